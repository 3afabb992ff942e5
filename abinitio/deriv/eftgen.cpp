/*
 * Tabulates the Boys functions and evaluates them for the kernels. eftgen_ computes each order on
 * a grid of step 0.05, by series up to T = 9 and by an asymptotic expansion above, then stores
 * values and differences. boys_lookup interpolates in that table below T = 15, so the table must
 * be filled first, and uses a closed form beyond it. A shared flag diverts lookups with T at least
 * 0 to a direct evaluation.
 */
#include "abinitio/deriv/eftgen.h"

#include <cmath>

namespace {

// The 305 stored points plus two on either side, which the fourth difference needs.
constexpr int32_t kPoints = 309;  // T = -0.10 .. 15.30
constexpr double kHalfRootPi = 0.88622692;
constexpr double kQuarterPi = 0.7853981633974483;

// Ascending series, 0.5 exp(-T) times the sum of T^k / ((m + 0.5) ... (m + 0.5 + k)). At T = 0
// only the first term survives, giving 1 / (2m + 1).
double series(int32_t m, double T) {
  double t = 1.0 / (m + 0.5);
  double s = t;
  for (int32_t k = 1; k <= 49; ++k) {
    t = t * T / (m + 0.5 + k);
    s += t;
    if (std::fabs(t / s) < 1e-7) break;
  }
  return 0.5 * std::exp(-T) * s;
}

double asymptotic(int32_t m, double T) {
  double a = kHalfRootPi / (std::sqrt(T) * std::pow(T, m));
  for (int32_t i = m; i >= 1; --i) a *= i - 0.5;
  const double tail = std::exp(-T) / (2.0 * T);
  const double r = tail / a;
  double s = 1.0, u = 1.0;
  // The expansion eventually diverges; this cap ends it while the factor |m + 0.5 - k| / T is
  // still below 1.
  const int32_t terms = static_cast<int32_t>(T) + m - 1;
  for (int32_t k = 1; k <= terms; ++k) {
    u = u * (m + 0.5 - k) / T;
    s += u;
    if (std::fabs(u * r / s) <= 1e-7) break;
  }
  return a - tail * s;
}

}  // namespace

void eftgen_(double* ftab) {
  static double work[kPoints];  // values on the extended grid, reused
  for (int32_t m = 0; m < ov::deriv::kFtabOrders; ++m) {
    // T is advanced before use, so the first point is -0.10 and work[2] is T = 0.
    double T = -0.15;
    for (int32_t p = 0; p < kPoints; ++p) {
      T += 0.05;  // repeated addition, as the table has always been built
      work[p] = T <= 9.0 ? series(m, T) : asymptotic(m, T);
    }
    double* f = ftab + m * ov::deriv::kFtabOrderSize;
    for (int32_t n = 0; n < ov::deriv::kFtabBlock; ++n) {
      const double* w = work + n;  // w[2] is T_n
      const double d2 = w[3] - 2.0 * w[2] + w[1];
      const double d4 = w[4] - 4.0 * w[3] + 6.0 * w[2] - 4.0 * w[1] + w[0];
      f[n] = w[2];
      f[ov::deriv::kFtabBlock + n] = w[3] - w[2];
      // Everett interpolation with the fourth difference folded into the second; the division by 6
      // is done here so that the lookup need not.
      f[2 * ov::deriv::kFtabBlock + n] = (d2 - 0.184 * d4) / 6.0;
    }
  }
}

namespace ov::deriv {

namespace {

bool g_exact = false;

// F_0 .. F_mmax at T (at least 0) to double precision.
void exact_boys(double T, int32_t mmax, double* F) {
  const long double t = T, e = std::exp(-t);
  if (T < 40.0) {
    long double term = 1.0L / (mmax + 0.5L), sum = term;
    for (int32_t k = 1; k < 2000 && term > 1e-21L * sum; ++k) {
      term *= t / (mmax + 0.5L + k);
      sum += term;
    }
    long double f = 0.5L * e * sum;
    F[mmax] = static_cast<double>(f);
    // Downward recursion adds positive terms only, so no digits cancel.
    for (int32_t m = mmax - 1; m >= 0; --m) {
      f = (2.0L * t * f + e) / (2.0L * m + 1.0L);
      F[m] = static_cast<double>(f);
    }
    return;
  }
  long double f = std::sqrt(0.785398163397448309615660845819875721L / t);
  F[0] = static_cast<double>(f);
  for (int32_t m = 0; m < mmax; ++m) {
    f = ((2.0L * m + 1.0L) * f - e) / (2.0L * t);
    F[m + 1] = static_cast<double>(f);
  }
}

}  // namespace

void set_exact_boys_for_testing(bool exact) { g_exact = exact; }

void boys_lookup(const double* ftab, double T, int32_t mmax, double* F) {
  if (g_exact && T >= 0.0) {
    exact_boys(T, mmax, F);
    return;
  }
  static constexpr double kHalfOdd[5] = {0.5, 1.5, 2.5, 3.5, 4.5};
  if (T >= 0.0 && T < 15.0) {
    const double x = 20.0 * T;
    const auto n = static_cast<int32_t>(x);
    const double p = x - n;
    // Both weights vanish at p = 0, returning the stored value. T = 0.125 gives n = 2, p = 0.5 and
    // c2 = c3 = -0.375.
    const double c2 = -p * (p - 1.0) * (p - 2.0), c3 = (p + 1.0) * p * (p - 1.0);
    for (int32_t m = 0; m <= mmax; ++m) {
      const double* f = ftab + m * kFtabOrderSize;
      F[m] = f[n] + p * f[kFtabBlock + n] + c2 * f[2 * kFtabBlock + n] + c3 * f[2 * kFtabBlock + n + 1];
    }
    return;
  }
  F[0] = std::sqrt(kQuarterPi / T);
  // Upward recursion without its exp(-T) term; kHalfOdd has five entries, which limits mmax to 5.
  for (int32_t m = 0; m < mmax; ++m) F[m + 1] = F[m] * kHalfOdd[m] / T;
}

}  // namespace ov::deriv
