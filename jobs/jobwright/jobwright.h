// Jobwright, the job driver: reads its job command line, and in document mode
// waits for a job slot in the monitor table, runs the document and leaves a
// finished record with the outcome; direct mode runs one job file set for a
// program that waits for it.
#pragma once

#include <cstdint>

namespace ov::jobwright {

// The whole program after set_args: returns the exit code (0 after a
// document, whatever its outcome; 1 for a missing, overlong or incomplete
// "*PATH*" or "?NAME?" value; in direct mode the last back end's whole
// 32-bit code, 0 when none started).
uint32_t jobwright_main();

}  // namespace ov::jobwright
