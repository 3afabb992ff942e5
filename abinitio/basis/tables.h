// Everett interpolation tables (evtab_) and the Boys-function tables of the
// one-electron attraction integrals (rysinit_, ryspol_), with the built-in
// order-6 Boys samples they start from.
//
// A table of n equally spaced samples f(1..n) becomes three arrays of n - 4
// entries, entry j at the grid point x(j + 2): the value a(j), the forward
// difference b(j) and the throwback-modified second difference c(j) / 6.  A
// reader with s = (x - x(3)) / spacing, k = trunc(s), p = s - k evaluates
//   a(k+1) + p b(k+1) - p(p-1)(p-2) c(k+1) + p(p-1)(p+1) c(k+2),
// so an argument must stay below x(n - 2).
#pragma once

#include <cstdint>

// Everett coefficients of the n samples f (Comrie's throwback, constant
// 0.18393, folds most of the fourth difference into c).  a, b, c: at least
// n - 4 doubles each.  n <= 4 writes nothing.
void evtab_(const int32_t& n, double* a, double* b, double* c, const double* f);

// F6(T) = integral_0^1 t^12 exp(-T t^2) dt at T = -0.05 + 0.025 (i - 1),
// i = 1 ... 806 (to T = 20.075), from tools/boysgen.  The two points below
// zero serve only as neighbours for the differences.
inline constexpr int32_t kBoysF6Points = 806;
inline constexpr double kBoysF6Origin = -0.05;
inline constexpr double kBoysF6Step = 0.025;
extern const double kBoysF6[kBoysF6Points];

// Rebuilds the interpolation tables of F0 ... F4 on T = 0, 0.025, ...,
// 20.025 (802 entries per order) by downward recursion from kBoysF6.  Cheap;
// every caller may run it at its entry.
void rysinit_();

// F0 ... F4 of n arguments: F[5i .. 5i+4] for T[i] (0-based i).  Below 20 by
// interpolation (relative error below 1e-10), from 20 on by the asymptotic
// formula F0 = sqrt(pi / T) / 2, Fm = F(m-1) (2m - 1) / (2T).  IW: 2n
// integers of work (the lists of the two branches).  iclass and the six
// per-nucleus arrays are accepted and not read (they may be null).  A T that
// is negative or not finite, or a call before the first rysinit_, ends the
// job with code 1.
void ryspol_(const double* T, double* F, const int32_t& iclass, const int32_t& n, const double* fx,
             const double* fy, const double* fz, const double* fx2, const double* fy2, const double* fz2,
             int32_t* IW);
