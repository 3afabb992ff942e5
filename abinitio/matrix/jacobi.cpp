// Cyclic threshold Jacobi.  The rotation rule, the thresholds and the 45-degree
// constant are the engine's own: the principal axes take their signs from the
// rotations made here, so the arithmetic must not be "improved".
#include <cmath>
#include <cstdint>

#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"

namespace {

using ov::mat::Sq;

// Sum of the squared scaled strict upper triangle.
double off_sum(int64_t n, const Sq<double>& a, double scale) {
  // Dividing by the largest magnitude of the starting matrix keeps the squares from overflowing.
  double s = 0.0;
  for (int64_t p = 2; p <= n; ++p)
    for (int64_t q = 1; q < p; ++q) {
      const double v = a(q, p) / scale;
      s += v * v;
    }
  return s;
}

}  // namespace

void jacobi_(const int32_t& n, double* A, double* eig, double* V, const int32_t& lda,
             const int32_t& ldv, const int32_t& sw) {
  if (n <= 0) return;
  const Sq a{A, lda};
  const Sq v{V, ldv};
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= n; ++i) v(i, j) = i == j ? 1.0 : 0.0;
  if (n < 2) {
    eig[0] = a(1, 1);
    return;
  }

  double offmax = 0.0;
  double scale = 0.0;
  for (int64_t p = 1; p <= n; ++p)
    for (int64_t q = 1; q <= p; ++q) {
      const double x = std::fabs(a(q, p));
      if (x > scale) scale = x;
      if (q < p && x > offmax) offmax = x;
    }

  // With negligible off-diagonal elements the diagonal is taken as it stands and V stays the unit
  // matrix.
  if (!(offmax < 1e-10 || scale < 1e-10)) {
    constexpr double kFloor = 1e-10;
    const double npairs = static_cast<double>((static_cast<int64_t>(n) * (n - 1)) / 2);
    double S = off_sum(n, a, scale);
    double limit = S * 1e-7;
    // The threshold is 0.99 of the root mean square off-diagonal element, so at least one element
    // reaches it. For diagonal 1, 3 and off-diagonal 1 it is 0.99.
    double threshold = std::sqrt(S / npairs) * scale * 0.99;
    if (threshold < kFloor) threshold = kFloor;

    int sweeps = 0;
    for (;;) {
      ++sweeps;
      bool rotated = false;
      for (int64_t p = 2; p <= n; ++p)
        for (int64_t q = 1; q < p; ++q) {
          const double apq = a(q, p);
          if (std::fabs(apq) < threshold) continue;
          const double diff = a(p, p) - a(q, q);
          if (sw == 1 && std::fabs(diff) < 1e-5 && std::fabs(apq) < 1e-5) continue;
          if (std::fabs(diff) * 1e-11 > std::fabs(apq)) continue;
          rotated = true;

          double c;
          double s;
          // Here t is half of tan(2 theta) and g half of cos(2 theta). For apq = 1 and diff = 2, t
          // = 0.5, g = 0.35355, c = 0.92388 and s = 0.38268, which is 22.5 degrees.
          if (std::fabs(apq) * 1e-11 < std::fabs(diff)) {
            const double t = apq / diff;
            const double g = 0.25 / std::sqrt(t * t + 0.25);
            c = std::sqrt(g + 0.5);
            s = 2.0 * t * g / c;
          } else {
            c = 0.707106781;
            s = 0.707106781;
          }

          // Only the upper triangle is stored, so the rotation runs in three ranges of r. The
          // first leaves a(q, q) and a(q, p) half rotated; the two diagonal lines and the step r =
          // p of the last range complete them, so the order matters. app is saved because a(p, p)
          // changes before a(q, q) uses it.
          const double app = a(p, p);
          for (int64_t r = 1; r <= q; ++r) {
            const double x = a(r, q);
            const double y = a(r, p);
            a(r, q) = c * x - s * y;
            a(r, p) = s * x + c * y;
          }
          for (int64_t r = q + 1; r <= p - 1; ++r) {
            const double x = a(r, p);
            const double y = a(q, r);
            a(r, p) = c * x + s * y;
            a(q, r) = c * y - s * x;
          }
          a(p, p) = c * app + s * apq;
          a(q, q) = c * a(q, q) - s * (c * apq - s * app);
          for (int64_t r = p; r <= n; ++r) {
            const double x = a(q, r);
            const double y = a(p, r);
            a(q, r) = c * x - s * y;
            a(p, r) = s * x + c * y;
          }
          for (int64_t r = 1; r <= n; ++r) {
            const double x = v(r, q);
            const double y = v(r, p);
            v(r, q) = c * x - s * y;
            v(r, p) = s * x + c * y;
          }

          // A rotation removes the square of apq from the sum, which saves a full summation. Once
          // S has dropped to 1e-7 of the last full sum, cancellation has spoiled it, even to a
          // negative value that sqrt could not take, so it is summed afresh.
          const double scaled = apq / scale;
          S -= scaled * scaled;
          if (S <= limit) {
            S = off_sum(n, a, scale);
            limit = S * 1e-7;
          }
          double next = std::sqrt(S / npairs) * scale * 0.99;
          // Just below kFloor on purpose: it lets the test after the sweep end the iteration.
          if (next < kFloor) next = 9.9e-11;
          if (next < threshold) threshold = next;
        }
      if (threshold < kFloor || sweeps >= 100) break;
      // A sweep without rotations would repeat itself unchanged, so the threshold is lowered.
      if (!rotated) threshold *= 0.2;
    }
  }

  for (int64_t k = 1; k <= n; ++k) eig[k - 1] = a(k, k);
}
