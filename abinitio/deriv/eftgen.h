// The Boys-function table of the s/sp derivative kernels and the one lookup
// every kernel uses.
#pragma once

#include <cstdint>

namespace ov::deriv {

// Orders 0..5, each 915 doubles: values, differences and modified second
// differences on T = 0.05 n, n = 0..304.
inline constexpr int32_t kFtabOrders = 6;
inline constexpr int32_t kFtabBlock = 305;
inline constexpr int32_t kFtabOrderSize = 3 * kFtabBlock;
inline constexpr int32_t kFtabSize = kFtabOrders * kFtabOrderSize;

// F_0 .. F_mmax at T (mmax <= 5) into F: cubic interpolation in ftab for
// 0 <= T < 15, the asymptotic form otherwise (a NaN stays a NaN, never an
// index).
void boys_lookup(const double* ftab, double T, int32_t mmax, double* F);

// Tests only: while set, boys_lookup returns F_m(T) to double precision
// (series and downward recursion in long double, the asymptotic form with
// its exponential term from T = 40) in place of the table's cubic
// interpolation, whose relative accuracy is about 1e-7.
void set_exact_boys_for_testing(bool exact);

}  // namespace ov::deriv

// Fills ftab (kFtabSize doubles); needs nothing else.
void eftgen_(double* ftab);
