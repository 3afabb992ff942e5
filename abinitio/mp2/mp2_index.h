// Index helpers of the in-core MP2 routines.  Orbital and function indices
// are 1-based in their meaning (orbitals ascending in energy); each helper
// turns them into the 0-based element of a column-major array in one place.
#pragma once

#include <cstdint>

#include "abinitio/twoint/supermatrix.h"

namespace ov::mp2 {

// Coefficients whose magnitude is at most this are skipped by the screened
// quarter steps: their terms lie below the accuracy of the integrals.
inline constexpr double kCoefficientScreen = 1.0e-8;

inline bool screened_out(double c) { return c <= kCoefficientScreen && c >= -kCoefficientScreen; }

// Element (r, c) of a column-major matrix with leading dimension ld.
inline int64_t at(int64_t r, int64_t c, int64_t ld) { return (c - 1) * ld + (r - 1); }

// Pair number of functions or orbitals k and l (the pair index table).
inline int64_t pair(const int32_t* ia, int32_t nbf, int32_t k, int32_t l) { return ov::twoint::pair_of(ia, nbf, k, l); }

// Element (P, Q) of the square store: npair x npair by columns.
inline double square_element(const double* G, int64_t npair, int64_t P, int64_t Q) { return G[at(P, Q, npair)]; }

// Element (P, Q) of the packed store through its row offsets.
inline double packed_element(const double* G, const int64_t* off, int64_t P, int64_t Q) {
  return G[ov::twoint::position(P, Q, off) - 1];
}

// Offset of row x of a packed upper triangle of order n by rows.
inline int64_t triangle_offset(int64_t x, int64_t n) { return x * (2 * n - x + 1) / 2 - n; }

}  // namespace ov::mp2
