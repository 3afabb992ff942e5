#include "conformers/torsifind/random.h"

namespace ov::torsifind {
namespace {
uint32_t g_state = 1;
}  // namespace

int clockSeed(int64_t t) {
  const uint32_t u = static_cast<uint32_t>(t);
  const uint32_t s = (static_cast<uint32_t>(t % 256) << 20) - u * 0x7FFFFFFFu;
  const int32_t v = static_cast<int32_t>(s);
  // The one value without a positive counterpart stays as it is.
  return v < 0 && v != INT32_MIN ? -v : v;
}

void seedRandom(uint32_t seed) { g_state = seed; }

int nextRandom15() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

double randomUnit() { return nextRandom15() / 32768.0; }

}  // namespace ov::torsifind
