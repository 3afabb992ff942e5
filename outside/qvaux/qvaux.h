// Stand-in of the outside profile library that Kinetra drives.  The energy
// profile itself is not part of this build: C_startDyncon says so and fails,
// unless ORVANE_STANDIN_PROFILE=n asks it to leave n result file sets
// <base>.<k>.ovinput, .txt, .ovarchive and .ovproparc (k = 1..n; copies of the
// job's own files, or one line each when a file is missing), as a profile run
// would, and succeed.
//
// Kinetra runs detached, so its standard output goes nowhere: the output
// collected by C_setOutput is appended by C_flushOutput to <base>.txt of the
// job that C_startDyncon was given (and dropped before that).
#pragma once

#include <string>

namespace ov::qvaux {

// Runs the profile over the job file set of `base`: non-zero on success, 0 on
// failure.
int C_startDyncon(const std::string& base, const std::string& document, int edition);
void C_setOutput(const std::string& text);
void C_flushOutput();

}  // namespace ov::qvaux
