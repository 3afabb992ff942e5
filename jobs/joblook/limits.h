// The three limits of the Options menu's "Limits" dialog, as the registry
// keeps them under the Parameters key shared with Jobwright.
#pragma once

#include <cstdint>
#include <string>

namespace ov::joblook {

inline constexpr int kUpDownMax = 4000;   // both up-downs run 0..4000
inline constexpr int kMemoryStep = 10;    // MB per up-down position
inline constexpr int kDiskStep = 100;
inline constexpr int kMaxJobsEntries = 6; // "Unlimited", "1" .. "5"

struct Limits {
  uint32_t maxJobs = 0;    // 0: no limit
  uint32_t jobMemory = 0;  // MB, 0: "Default"
  uint32_t jobDisk = 0;    // MB, 0: "Default"
};

// Missing values read as 0.
Limits ReadLimits();
// Writes MaxJobs, JobMemory and JobDisk in that order; false when a write failed.
bool WriteLimits(const Limits& limits);

// The edit text of a value: decimal, or "Default" for 0.
std::string LimitText(uint32_t value);
// The leading decimal number of an edit text ("C" locale, leading blanks
// skipped), 0 for "Default" or a text without one; capped at 0xFFFFFFFF.
uint32_t ParseLimitText(const std::string& text);

}  // namespace ov::joblook
