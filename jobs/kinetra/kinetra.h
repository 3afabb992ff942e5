// Kinetra, the back end of the "RunDyncon" step: hands the job file set to
// the outside profile library, prints its run times through the library's
// output and ends with 0xAB000000 OR the status (0 computed, 1 failed).
#pragma once

#include <cstdint>
#include <string>

namespace ov::kinetra {

inline constexpr uint32_t kProgramTag = 0xAB000000u;

// One time line: `format` takes hours, minutes and seconds (all truncated);
// hours grow past three digits when needed.
std::string FormatRunTime(const char* format, int64_t seconds);

// Seconds since this process started (from /proc/self/stat) and its user plus
// system time in seconds; -1 when unknown.
int64_t WallSeconds();
int64_t CpuSeconds();

// The time lines, each handed to the library's output and flushed, then ends
// the process with the tag and the status.
[[noreturn]] void FinishProfileRun(int status);

// The whole program after set_args.
[[noreturn]] void kinetra_main();

}  // namespace ov::kinetra
