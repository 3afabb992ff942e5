// Boys function F_m(T) = integral_0^1 t^(2m) exp(-T t^2) dt for m = 0..5 and
// 0 <= T < 20.025, by Everett interpolation (Comrie's throwback) on the grid
// T = 0, 0.025, ..., 20.025: the table of the s and sp class kernels, which
// switch to the asymptotic form themselves at T >= 20.  Relative error below
// about 1e-10.
#pragma once

#include <cassert>
#include <cstdint>

// Builds the value, difference and curvature tables (802 rows x 6 orders
// each) from the order-6 samples of the one-electron tables by the downward
// recurrence F_m = (2T F_{m+1} + exp(-T)) / (2m + 1).  A rebuild writes the
// same values.
void sfsmalli_();

// F[0..n-1] = F_0(T) .. F_{n-1}(T).  n < 1 writes nothing; n > 6 and T
// outside [0, 20.025) are the caller's error (asserted).  A call before the
// first sfsmalli_ ends the job.
void sfsmall_(double T, double* F, int32_t n);

namespace ov::boys {

inline constexpr int kOrders = 6;
inline constexpr int32_t kRows = 802;  // T = 0 .. 20.025 by 0.025
inline constexpr double kPerUnit = 40.0;

// One grid interval of the table: the value, forward difference and
// curvature of every order at its left node, and the curvature at its right
// node, so one evaluation reads three neighbouring cache lines.
struct alignas(64) Interval {
  double V[kOrders], D[kOrders], S[kOrders], S1[kOrders];
};
extern Interval g_table[kRows];
extern bool g_built;
[[noreturn]] void stop_unbuilt();

inline constexpr double kLastT = 20.025;  // the table covers 0 <= T < kLastT

// F_0 .. F_{n-1} at T from the table: the body of sfsmall_ and small.
[[gnu::always_inline]] inline void interpolate(double T, double* F, int n) {
  if (!g_built) stop_unbuilt();
  assert(n <= kOrders && "sfsmall_ holds orders 0..5");
  assert(T >= 0.0 && T < kLastT && "sfsmall_ covers 0 <= T < 20.025");
  const double x = kPerUnit * T;
  const int32_t k = static_cast<int32_t>(x);
  const double t = x - k;
  const double g = t * (t - 1.0);
  const Interval& r = g_table[k];
  for (int i = 0; i < n; ++i) F[i] = r.V[i] + t * r.D[i] - r.S[i] * (t - 2.0) * g + r.S1[i] * (t + 1.0) * g;
}

// sfsmall_ with the number of orders fixed at compile time, inline for the
// kernels' primitive loops.
template <int N>
inline void small(double T, double* F) {
  static_assert(N >= 1 && N <= kOrders, "the table holds orders 0..5");
  interpolate(T, F, N);
}

}  // namespace ov::boys
