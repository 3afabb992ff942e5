/*
 * Turns distances into spline values in separate steps: spline_setup derives second derivatives
 * once per table, spline_locate_batch converts abscissas into weights and interval numbers, and
 * spline_eval_batch combines these with a table on the same grid. One located batch can therefore
 * serve several tables, and both values and slopes. spline_eval_point does the whole lookup for a
 * single abscissa with its own bisection. The state kept between calls is a probe counter, which
 * does not affect results.
 */
#include "graphics/grid/numerical/splines.h"

#include <cassert>
#include <cmath>
#include <vector>

namespace ov::graphics::grid {

namespace {
int64_t g_search_steps = 0;
}  // namespace

// The rows hold kBatch slots, so n must not exceed kBatch.
void point_geometry(int n, const double* points, const double* centre, PointRows& rows) {
  for (int p = 0; p < n; ++p) {
    const double dx = points[3 * p] - centre[0], dy = points[3 * p + 1] - centre[1], dz = points[3 * p + 2] - centre[2];
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    rows.r[p] = r;
    if (r > 0) {
      const double rinv = 1.0 / r;
      rows.ux[p] = dx * rinv, rows.uy[p] = dy * rinv, rows.uz[p] = dz * rinv, rows.rinv[p] = rinv;
      rows.at_centre[p] = false;
    } else {
      // No direction exists here; any unit vector keeps the harmonics finite.
      rows.ux[p] = 0, rows.uy[p] = 0, rows.uz[p] = 1, rows.rinv[p] = 0;
      rows.at_centre[p] = true;
    }
  }
}

void spline_locate_batch(const double* grid, int count, const double* abscissas, SplineRows& rows, int* intervals,
                         int n) {
  if (n < 1) return;
  assert(count >= 2 && "a spline grid needs two points");
  const double* x = grid;
  const double* spacing_inv = grid + count;
  int lo = 0;  // interval of the previous point, from 0 here
  for (int p = 0; p < n; ++p) {
    double c = abscissas[p];
    if (c <= x[0]) {
      // Clamping c along with lo gives A = 1 and B = 0, so C and D vanish and the first table
      // value results.
      lo = 0, c = x[0];
    } else if (c >= x[count - 1]) {
      // The last node belongs to the interval below it, which keeps lo + 1 a valid index.
      lo = count - 2, c = x[count - 1];
    } else if (!(x[lo] <= c && c < x[lo + 1])) {
      // Hunt outwards from the previous interval with doubling steps until
      // x[a] <= c < x[b], then bisect.
      int a, b;
      if (c >= x[lo + 1]) {
        a = lo + 1;
        int step = 1;
        // From lo = 0 towards interval 5 of a long grid, [a, b] goes [1, 2], [2, 4], [4, 8];
        // bisection then tries 6 and 5 and ends with a = 5.
        b = a + step;
        while (b < count - 1 && x[b] <= c) ++g_search_steps, a = b, step *= 2, b = a + step;
        ++g_search_steps;
        // The clamp test has already shown c < x[count - 1], so the last node is a valid upper
        // end.
        if (b > count - 1) b = count - 1;
      } else {
        b = lo;
        int step = 1;
        a = b - step;
        while (a > 0 && x[a] > c) ++g_search_steps, b = a, step *= 2, a = b - step;
        ++g_search_steps;
        if (a < 0) a = 0;
      }
      while (b - a > 1) {
        ++g_search_steps;
        const int mid = (a + b) / 2;
        (x[mid] <= c ? a : b) = mid;
      }
      lo = a;
    }
    const double h = x[lo + 1] - x[lo];
    const double hinv = spacing_inv[lo];
    const double A = (x[lo + 1] - c) * hinv, B = (c - x[lo]) * hinv;
    rows.A[p] = A;
    rows.B[p] = B;
    rows.C[p] = (A * A * A - A) * h * h / 6.0;
    rows.D[p] = (B * B * B - B) * h * h / 6.0;
    // The minus sign from the falling weight A is left out here; spline_eval_batch subtracts the
    // dA term instead.
    rows.dA[p] = (3.0 * A * A - 1.0) * h / 6.0;
    rows.dB[p] = (3.0 * B * B - 1.0) * h / 6.0;
    rows.hinv[p] = hinv;
    intervals[p] = lo + 1;
  }
}

void spline_eval_batch(const double* table, const double* second, const SplineRows& rows, const int* intervals,
                       double* out, int n, int slope) {
  for (int p = 0; p < n; ++p) {
    const int k = intervals[p] - 1;
    if (slope == 0)
      out[p] = rows.A[p] * table[k] + rows.B[p] * table[k + 1] + rows.C[p] * second[k] + rows.D[p] * second[k + 1];
    else
      out[p] = (table[k + 1] - table[k]) * rows.hinv[p] - rows.dA[p] * second[k] + rows.dB[p] * second[k + 1];
  }
}

void spline_setup(const double* x, const double* y, double* second, int n) {
  if (n < 1) return;
  std::vector<double> u(static_cast<size_t>(n), 0.0);
  second[0] = 0;
  // Forward elimination of the tridiagonal system: second[i] temporarily holds the factor on
  // second[i + 1], and u[i] the constant part. Strictly ascending x keeps the divisors nonzero.
  for (int i = 1; i < n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * second[i - 1] + 2.0;
    second[i] = (sig - 1.0) / p;
    u[i] = (6.0 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) / (x[i + 1] - x[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  second[n - 1] = 0;
  // Back substitution must run downwards, since each entry needs the finished one above it.
  for (int k = n - 2; k >= 0; --k) second[k] = second[k] * second[k + 1] + u[k];
}

void spline_eval_point(const double* x, const double* y, const double* second, int n, double x0, double& value) {
  if (n < 1) return;
  if (x0 >= x[n - 1]) {
    value = y[n - 1];
    return;
  }
  if (x0 <= x[0]) {
    value = y[0];
    return;
  }
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    (x0 >= x[mid] ? lo : hi) = mid;
  }
  const double h = x[lo + 1] - x[lo];
  const double hinv = x[n + lo];
  const double A = (x[lo + 1] - x0) * hinv, B = (x0 - x[lo]) * hinv;
  value = A * y[lo] + B * y[lo + 1] + ((A * A * A - A) * second[lo] + (B * B * B - B) * second[lo + 1]) * h * h *
                                          0.16666666666666666;
}

void accumulate_scaled_product(int n, double f, const double* a, const double* b, double* acc) {
  if (f == 1.0) {
    for (int k = 0; k < n; ++k) acc[k] += a[k] * b[k];
  } else if (f == 0.0) {
    // The earlier contents of acc are dropped, not kept, and a and b are not read.
    for (int k = 0; k < n; ++k) acc[k] = 0;
  } else {
    for (int k = 0; k < n; ++k) acc[k] += f * a[k] * b[k];
  }
}

void zero_reals(int n, float* array) {
  for (int k = 0; k < n; ++k) array[k] = 0.0f;
}

namespace testing {
int64_t spline_search_steps() { return g_search_steps; }
void reset_spline_search_steps() { g_search_steps = 0; }
}  // namespace testing

}  // namespace ov::graphics::grid
