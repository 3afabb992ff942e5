// Index helpers of the MP2 gradient routines: 1-based orbital, pair and
// combined indices to 0-based elements, written once.
#pragma once

#include <cstdint>

namespace ov::mp2::grad {

// Element (r, c) of a column-order matrix with leading dimension ld.
inline int64_t el(int64_t r, int64_t c, int64_t ld) { return (c - 1) * ld + (r - 1); }

// Entry (p, q) of an n x n integer table (IJ, IA, IJ').
inline int32_t tab(const int32_t* t, int32_t n, int32_t p, int32_t q) { return t[el(p, q, n)]; }

// Coefficients at or below this magnitude are skipped by the screened
// transformations: their terms lie below the accuracy of the integrals.
inline constexpr double kScreen = 1.0e-8;
inline bool kept(double c) { return c > kScreen || c < -kScreen; }

// Read access to T (npo x M) by the row-ordered numbers of two MO pairs;
// the row pair's smaller index must be occupied.
struct TBlock {
  const double* t;
  int64_t npo;
  const int32_t* ia;
  int32_t n;
  double operator()(int32_t p, int32_t q, int32_t r, int32_t s) const {
    return t[el(tab(ia, n, p, q), tab(ia, n, r, s), npo)];
  }
};

}  // namespace ov::mp2::grad
