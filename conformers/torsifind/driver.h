// The conformer search from the job to its exit code: read the job, seed
// the generator, let Bondrot propose the selection when the input names
// none, run the chosen search, prune and sort the list and run the property
// pass.
#pragma once

#include <string>

namespace ov::torsifind {

// Exit codes the search ends with besides 0 (Successful completion).
enum : int { kExitBadInput = 1, kExitNoConformer = 2, kExitInvalidOption = 4 };

// Runs the search of the job base and gives the program's exit code: 0 after
// a search (or after one whose final pass failed, with its message), 1 for
// an input that cannot be read, a refused selection or a fatal failure inside
// the search, 4 for too many expected conformers or an unknown method.  A
// molecule with one possible conformer ends the process with code 1, a list
// that cannot be made with 12, a search that kept no conformer with 2 after
// a line that says why (no trial reached a minimum, with the trial count).
int runConformerSearch(const std::string& base);

// The clock the seed is taken from (seconds; null restores time()).
void setSeedClock(long long (*clock)());

}  // namespace ov::torsifind
