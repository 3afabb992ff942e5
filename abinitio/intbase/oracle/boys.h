// Reference Boys function of the integral oracle, in long double:
// F_m(T) = integral_0^1 t^(2m) exp(-T t^2) dt for 0 <= m <= 12 and T >= 0,
// relative error below 1e-14: orders to 8 for (dd|dd), to 9 for the moments
// of five Rys roots, and a few spare.  Past T = 1e4 (two heavy atoms' core
// primitives reach it) the asymptotic form, whose neglected exp(-T) terms
// are below any double there.  Test use only.
#pragma once

namespace ov::oracle {

inline constexpr int kMaxBoysOrder = 12;

long double boys(int m, long double T);

}  // namespace ov::oracle
