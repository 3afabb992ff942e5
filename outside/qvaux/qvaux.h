// The profile library that Kinetra drives: an energy profile computed by the
// engine.  C_startDyncon reads the DYNCON records of <base>.ovinput
// (profile_input.h gives their fields), and for each point n writes
// <base>.<n>.ovinput, the job with a CONSTRAINT block holding the stepped
// coordinate (and any held one) at its value of point n and the geometry
// moved to those values, and runs the engine on it as a constrained
// optimisation at the job's method, through the back-end launch of the job
// driver (detached, at idle priority, its status record read back), waiting
// for each.  The engine leaves <base>.<n>.txt and .ovarchive, the series the
// job driver's PackDynconResults packs.  One table line per point (its
// values, its energy, the engine's exit code) goes to the output; a point
// that fails is reported there and the profile fails once the other points
// have run.
//
// Kinetra runs detached, so its standard output goes nowhere: the output
// collected by C_setOutput is appended by C_flushOutput to <base>.txt of the
// job that C_startDyncon was given (and dropped before that).
#pragma once

#include <string>

namespace ov::qvaux {

// Runs the profile over the job file set of `base`: non-zero on success, 0 on
// failure (a job input without a usable DYNCON block, a force-field method,
// or a point that failed), each with its line in the output.
int C_startDyncon(const std::string& base, const std::string& document, int edition);
void C_setOutput(const std::string& text);
void C_flushOutput();

// Tests: the engine program to run (empty: orbitalis of the installation
// directory).
void setProfileEngine(const std::string& program);

}  // namespace ov::qvaux
