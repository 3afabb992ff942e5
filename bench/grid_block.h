// Shared by the benchmarks that lay atoms on blocks of a cubic lattice.
#pragma once

#include <array>

namespace ov::bench {

// Sides a <= b <= c with a b c = n, as equal as possible.
inline std::array<int, 3> block(int n) {
  std::array<int, 3> best{1, 1, n};
  for (int a = 1; a * a * a <= n; ++a) {
    if (n % a != 0) continue;
    for (int b = a; a * b * b <= n; ++b)
      if ((n / a) % b == 0) best = {a, b, n / a / b};
  }
  return best;
}

}  // namespace ov::bench
