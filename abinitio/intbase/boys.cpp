#include "abinitio/intbase/boys.h"

#include <cassert>
#include <cmath>

#include "abinitio/basis/tables.h"
#include "abinitio/frame/exit.h"
#include "utils/output.h"

namespace {

constexpr int kOrders = 6;
constexpr int32_t kRows = kBoysF6Points - 4;  // 802: T = 0 .. 20.025
constexpr double kStep = 0.025;
constexpr double kPerUnit = 40.0;  // 1 / kStep
constexpr double kLastT = 20.025;

// Column m (order m) of each table holds its kRows rows together: V[m][k] is
// F_m(0.025 k), D[m][k] the forward difference, S[m][k] the modified second
// difference over 6.
double g_V[kOrders][kRows];
double g_D[kOrders][kRows];
double g_S[kOrders][kRows];
bool g_built = false;

[[noreturn]] void stop_unbuilt() {
  ov::out::write_line("");
  ov::out::write_line("  Boys function table used before it was built");
  ov::out::write_line("");
  static const char kReason[] = "Boys function table used before it was built";
  ovexitsf_(1, kReason, static_cast<int>(sizeof kReason - 1));
}

}  // namespace

// The one-electron code keeps its own table of F0 ... F4 from the same
// samples (rysinit_ in basis/boys.cpp); see there why the two are not one.
void sfsmalli_() {
  // 1/(2m + 1) for m = 1..5; order 0 needs no division.
  static constexpr double kInverse[kOrders] = {1.0, 1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11};
  double Y[kBoysF6Points];
  for (int32_t j = 0; j < kBoysF6Points; ++j) Y[j] = kBoysF6[j];
  for (int m = kOrders - 1; m >= 0; --m) {
    // The abscissa is advanced by additions so that the third point is 0 exactly.
    double T = kBoysF6Origin;
    for (int32_t j = 0; j < kBoysF6Points; ++j) {
      Y[j] = 2.0 * T * Y[j] + std::exp(-T);
      if (m > 0) Y[j] *= kInverse[m];
      T += kStep;
    }
    evtab_(kBoysF6Points, g_V[m], g_D[m], g_S[m], Y);
  }
  g_built = true;
}

void sfsmall_(double T, double* F, int32_t n) {
  if (!g_built) stop_unbuilt();
  assert(n <= kOrders && "sfsmall_ holds orders 0..5");
  assert(T >= 0.0 && T < kLastT && "sfsmall_ covers 0 <= T < 20.025");
  const double x = kPerUnit * T;
  const int32_t k = static_cast<int32_t>(x);
  const double t = x - k;
  const double g = t * (t - 1.0);
  for (int32_t i = 0; i < n; ++i)
    F[i] = g_V[i][k] + t * g_D[i][k] - g_S[i][k] * (t - 2.0) * g + g_S[i][k + 1] * (t + 1.0) * g;
}
