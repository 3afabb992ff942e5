// Rys root and weight samples for n = 1..5 roots, written by tools/rysgen
// (rysdata1.cpp .. rysdata5.cpp).  Block n holds n root series (root 1, the
// smallest, first) and then n weight series, each of kRysSamples[n] values at
// T_i = -0.1 + 0.05 (i - 1) = (i - 3)/20, i = 1..kRysSamples[n]: the roots
// x_k = t_k^2 and weights w_k of the n-point Gauss rule of exp(-T t^2) on
// 0 <= t <= 1, so that sum_k w_k x_k^m = F_m(T) for m < 2n.  13 significant
// digits.  The two samples below T = 0 and the last two serve only the
// differences of the interpolation tables.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::array<int32_t, 6> kRysSamples = {0, 666, 806, 946, 1066, 1206};

extern const double rysdata1[2 * 1 * 666];
extern const double rysdata2[2 * 2 * 806];
extern const double rysdata3[2 * 3 * 946];
extern const double rysdata4[2 * 4 * 1066];
extern const double rysdata5[2 * 5 * 1206];
