// An optional non-separable two-particle density over basis-function pairs,
// as the derivative factor builders read it: Gamma(K, L) for pair numbers
// K <= L (K = P(P-1)/2 + Q for functions P >= Q) stored as a packed upper
// triangle by rows of order m = nbf(nbf+1)/2, element (K, L) at the 0-based
// position (K-1)(2m-K)/2 + L - 1.  A factor builder adds Gamma(mn, ls) to
// the Hartree-Fock element DD - xfac/4 (DD + DD) of the function quartet
// (m n|l s), so with the builders' permutational weights its two-particle
// energy is 1/2 sum over all m, n, l, s of Gamma(mn, ls) (mn|ls).
#pragma once

#include <algorithm>
#include <cstdint>

namespace ov::intbase {

struct PackedGamma {
  const double* values = nullptr;  // null: no non-separable term
  int64_t npair = 0;               // m

  static int64_t pair(int64_t p, int64_t q) {
    const int64_t hi = std::max(p, q), lo = std::min(p, q);
    return hi * (hi - 1) / 2 + lo;
  }
  // Gamma of functions (m n|l s), 1-based.
  double at(int32_t m, int32_t n, int32_t l, int32_t s) const {
    int64_t K = pair(m, n), L = pair(l, s);
    if (K > L) std::swap(K, L);
    return values[(K - 1) * (2 * npair - K) / 2 + L - 1];
  }
};

}  // namespace ov::intbase
