/*
 * Carries the three job limits between the registry and the limits dialog, and converts single
 * values to and from their edit text. Zero stands for a value that is absent or left at its
 * default on both sides.
 */
#include "jobs/joblook/limits.h"

#include "jobs/monitor/monitor.h"
#include "platform/registry/registry.h"

namespace ov::joblook {

namespace reg = ov::platform::registry;

Limits ReadLimits() {
  const std::string key = ov::monitor::kParametersKey;
  Limits l;
  l.maxJobs = reg::read_dword(key, "MaxJobs").value_or(0);
  l.jobMemory = reg::read_dword(key, "JobMemory").value_or(0);
  l.jobDisk = reg::read_dword(key, "JobDisk").value_or(0);
  return l;
}

bool WriteLimits(const Limits& l) {
  const std::string key = ov::monitor::kParametersKey;
  // The chain stops at the first failed write; values written before it stay stored.
  return reg::write_dword(key, "MaxJobs", l.maxJobs) && reg::write_dword(key, "JobMemory", l.jobMemory) &&
         reg::write_dword(key, "JobDisk", l.jobDisk);
}

std::string LimitText(uint32_t value) { return value == 0 ? "Default" : std::to_string(value); }

uint32_t ParseLimitText(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + uint64_t(text[i] - '0');
    // Checked after each digit, so v fits 32 bits before the next multiplication and a long run of
    // digits cannot overflow the 64-bit sum.
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  return uint32_t(v);
}

}  // namespace ov::joblook
