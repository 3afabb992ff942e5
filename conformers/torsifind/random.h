// The search's random numbers: the seed taken from the clock and the
// project's own 15-bit generator, so a seed gives the same run everywhere.
#pragma once

#include <cstdint>

namespace ov::torsifind {

// The seed of a clock time t (seconds): s = (t mod 256) x 2^20 - t x 0x7FFFFFFF
// in 32-bit arithmetic, read as a signed value and negated when negative.
int clockSeed(int64_t t);

// x = x 214013 + 2531011 (mod 2^32); the value is (x >> 16) & 0x7FFF.
void seedRandom(uint32_t seed);
int nextRandom15();
// The next value / 32768: in [0, 1).
double randomUnit();

}  // namespace ov::torsifind
