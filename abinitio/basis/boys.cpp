// Boys-function tables of the one-electron attraction integrals: F0 ... F4
// by Everett interpolation below T = 20 and by the asymptotic formula above.
#include <cmath>

#include "abinitio/basis/tables.h"
#include "abinitio/frame/exit.h"
#include "utils/output.h"

namespace {

constexpr int kOrders = 5;     // F0 ... F4
constexpr int kEntries = 802;  // T = 0, 0.025, ..., 20.025
constexpr double kSplit = 20.0;
constexpr double kPerStep = 40.0;  // 1 / 0.025

// Per order m: value, forward difference and curvature entry of every grid
// point; module storage for the whole process.
struct BoysTables {
  double value[kOrders][kEntries];
  double diff[kOrders][kEntries];
  double curv[kOrders][kEntries];
  bool built = false;
};
BoysTables g_tab;

[[noreturn]] void stop(const char* message) {
  ov::out::write_line("");
  ov::out::write_line(message);
  ov::out::write_line("");
  ovexit_(1);
}

}  // namespace

// intbase/boys.cpp builds a second table of the same functions from the
// same samples (sfsmalli_, orders 0 to 5, for the two-electron kernels).  The
// two stay apart on purpose: this one places the abscissae as (i - 2) * step
// and interpolates in its own order of operations, sfsmalli_ advances them by
// repeated additions; 788 of the 806 abscissae differ in their last bits, so
// one shared table would move the last bits of either the one-electron or the
// two-electron integrals.
void rysinit_() {
  // sm: the doubles nearest 1/(2m + 1), m = 0 ... 5.
  static const double kInvOdd[6] = {1.0, 1.0 / 3.0, 1.0 / 5.0, 1.0 / 7.0, 1.0 / 9.0, 1.0 / 11.0};
  double work[kBoysF6Points];
  double expmt[kBoysF6Points];
  double t[kBoysF6Points];
  for (int32_t i = 0; i < kBoysF6Points; ++i) {
    t[i] = (i - 2) * kBoysF6Step;  // -0.05, -0.025, 0 (exactly), ...
    expmt[i] = std::exp(-t[i]);
    work[i] = kBoysF6[i];
  }
  // Downward recursion Fm = (2T F(m+1) + exp(-T)) / (2m + 1): stable, each
  // step damps the error of the order above.
  for (int m = 5; m >= 0; --m) {
    for (int32_t i = 0; i < kBoysF6Points; ++i) {
      const double v = 2.0 * t[i] * work[i] + expmt[i];
      work[i] = m == 0 ? v : v * kInvOdd[m];
    }
    if (m <= 4) evtab_(kBoysF6Points, g_tab.value[m], g_tab.diff[m], g_tab.curv[m], work);
  }
  g_tab.built = true;
}

void ryspol_(const double* T, double* F, const int32_t& /*iclass*/, const int32_t& n, const double* /*fx*/,
             const double* /*fy*/, const double* /*fz*/, const double* /*fx2*/, const double* /*fy2*/,
             const double* /*fz2*/, int32_t* IW) {
  if (n <= 0) return;
  if (!g_tab.built) stop("  Boys-function tables used before they were built");

  // Split into the two lists first, so each branch is a plain loop.
  int32_t* low = IW;       // arguments below 20
  int32_t* high = IW + n;  // arguments of 20 and above
  int32_t nlow = 0, nhigh = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double ti = T[i];
    // NaN fails both tests; an infinite or negative T would read past the
    // tables or give nonsense.
    if (!(ti >= 0.0) || !std::isfinite(ti)) stop("  Boys-function argument is negative or not a finite number");
    if (ti >= kSplit)
      high[nhigh++] = i;
    else
      low[nlow++] = i;
  }

  for (int32_t l = 0; l < nlow; ++l) {
    const int32_t i = low[l];
    const double s = kPerStep * T[i];
    const int32_t k = static_cast<int32_t>(s);  // entry k + 1, 1-based
    const double p = s - k;
    const double q1 = (p - 1.0) * p;
    const double q2 = (p - 2.0) * q1;
    const double q3 = q1 * (p + 1.0);
    double* out = F + 5 * static_cast<int64_t>(i);
    for (int m = 0; m < kOrders; ++m)
      out[m] = g_tab.value[m][k] + p * g_tab.diff[m][k] - q2 * g_tab.curv[m][k] + q3 * g_tab.curv[m][k + 1];
  }

  for (int32_t l = 0; l < nhigh; ++l) {
    const int32_t i = high[l];
    const double u = 1.0 / T[i];
    double* out = F + 5 * static_cast<int64_t>(i);
    // Upward recursion without its exp(-T) term: off by about e^-T.
    out[0] = std::sqrt(0.785398163397448 * u);
    out[1] = out[0] * 0.5 * u;
    out[2] = out[1] * 1.5 * u;
    out[3] = out[2] * 2.5 * u;
    out[4] = out[3] * 3.5 * u;
  }
}
