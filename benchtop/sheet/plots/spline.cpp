/*
 * Fits a natural cubic spline in two steps: SplineSecondDerivatives solves for the knots' second
 * derivatives, which SplineInterpolate then needs together with the same y.
 */
#include "benchtop/sheet/plots/spline.h"

#include <cstddef>
#include <new>
#include <vector>

namespace ov::benchtop {

int SplineSecondDerivatives(int n, const double* y, double* s) {
  if (n < 1) return 0;
  std::vector<double> u;
  try {
    u.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  // The tridiagonal system of unit spacing, decomposed downwards ...
  s[0] = u[0] = 0;
  for (int i = 1; i < n - 1; ++i) {
    const double p = 0.5 * s[i - 1] + 2;
    // Until the upward pass, s[i] holds an elimination factor, not a second derivative.
    s[i] = -0.5 / p;
    u[i] = (3 * (y[i + 1] - 2 * y[i] + y[i - 1]) - 0.5 * u[i - 1]) / p;
  }
  // ... and solved upwards.
  s[n - 1] = 0;
  for (int k = n - 2; k >= 0; --k) s[k] = s[k] * s[k + 1] + u[k];
  return 0;
}

double SplineInterpolate(const double* y, const double* s, double t) {
  // For t = 3.7, k = 3, b = 0.7 and a = 0.3; knot k + 1 is read too, hence t < n-1.
  const int k = static_cast<int>(t);
  const double b = t - k;
  const double a = k + 1 - t;
  return a * y[k] + b * y[k + 1] + ((a * a * a - a) * s[k] + (b * b * b - b) * s[k + 1]) / 6;
}

}  // namespace ov::benchtop
