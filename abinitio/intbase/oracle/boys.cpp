#include "abinitio/intbase/oracle/boys.h"

#include <cassert>
#include <cmath>

namespace ov::oracle {

namespace {

// Up to here the series is summed; beyond it the upward recurrence from
// F_0 = sqrt(pi/T) erf(sqrt T) / 2 loses nothing, since exp(-T) < 2e-22
// is far below every F_m (m <= 12, F_12(50) ~ 6e-14) there.
constexpr long double kSeriesLimit = 50.0L;

// F_m(T) = exp(-T) sum_i (2T)^i / ((2m+1)(2m+3)...(2m+2i+1)): positive terms,
// so the sum keeps full relative precision.
long double series(int m, long double T) {
  long double term = 1.0L / (2 * m + 1);
  long double sum = term;
  for (int i = 1; i < 10000; ++i) {
    term *= 2 * T / (2 * m + 2 * i + 1);
    sum += term;
    if (term < 1e-22L * sum) break;
  }
  return std::exp(-T) * sum;
}

long double upward(int m, long double T) {
  const long double pi = 3.141592653589793238462643383279502884L;
  long double f = 0.5L * std::sqrt(pi / T) * std::erf(std::sqrt(T));
  const long double e = std::exp(-T);
  for (int k = 0; k < m; ++k) f = ((2 * k + 1) * f - e) / (2 * T);
  return f;
}

// F_m(T) = (2m-1)!! / 2^(m+1) sqrt(pi / T^(2m+1)).
long double asymptotic(int m, long double T) {
  const long double pi = 3.141592653589793238462643383279502884L;
  long double f = 0.5L * std::sqrt(pi / T);
  for (int k = 0; k < m; ++k) f *= (2 * k + 1) / (2 * T);
  return f;
}

}  // namespace

long double boys(int m, long double T) {
  assert(m >= 0 && m <= kMaxBoysOrder && T >= 0);
  if (T > 1e4L) return asymptotic(m, T);
  return T <= kSeriesLimit ? series(m, T) : upward(m, T);
}

}  // namespace ov::oracle
