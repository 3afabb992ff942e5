// BFGS and Powell's symmetric (PSB) Hessian updates, as in Fletcher,
// Practical Methods of Optimization (1987), ch. 3, written for the Hessian
// itself rather than its inverse.
#include "abinitio/optimise/hessupd.h"

#include "abinitio/matrix/blas.h"
#include "abinitio/matrix/kernels.h"
#include "utils/output.h"

using ov::mat::Sq;

void dmmult_(const int32_t& n, const double* A, const double* x, double* y) {
  for (int32_t i = 0; i < n; ++i) y[i] = 0.0;
  const int one = 1;
  for (int64_t j = 1; j <= n; ++j) daxpy_(&n, &x[j - 1], A + ov::mat::sq_at(1, j, n), &one, y, &one);
}

void updhes_(const int32_t& n, const int32_t& kind, const int32_t& print, double* H, const double* s,
             const double* gnew, const double* gold, double* work1, double* work2) {
  const int one = 1;
  const Sq h{H, n};
  double* hs = work2;
  dmmult_(n, H, s, hs);

  if (kind == kUpdatePowell) {
    if (print > 1) {
      ov::out::write_line("");
      ov::out::write_line("  Hessian updated using Powell update");
    }
    double* r = work2;  // y - H s, in place of H s
    for (int32_t i = 0; i < n; ++i) r[i] = (gnew[i] - gold[i]) - hs[i];
    const double d = ddot_(&n, s, &one, s, &one);
    if (d == 0.0) return;  // no step: nothing to learn, and t would be 0/0
    const double t = ddot_(&n, r, &one, s, &one) / d;
    for (int64_t j = 1; j <= n; ++j)
      for (int64_t i = 1; i <= j; ++i) {
        const double si = s[i - 1], sj = s[j - 1];
        const double v = h(i, j) + (si * r[j - 1] + sj * r[i - 1] - si * sj * t) / d;
        h(i, j) = v;
        h(j, i) = v;
      }
    return;
  }

  if (kind == kUpdateBfgs) {
    if (print > 1) {
      ov::out::write_line("");
      ov::out::write_line("  Hessian updated using BFGS update");
    }
    double* y = work1;
    for (int32_t i = 0; i < n; ++i) y[i] = gnew[i] - gold[i];
    const double a = ddot_(&n, y, &one, s, &one);
    if (a < 1e-8) {
      if (print > 1) {
        ov::out::write_line("  Hereditary positive definiteness endangered");
        ov::out::write_line("  Hessian update skipped this cycle");
      }
      return;
    }
    // s.Hs = 0 with y.s > 0 leaves H s = 0 for a positive semi-definite H:
    // that term is then zero, not 0/0.
    const double b = ddot_(&n, s, &one, hs, &one);
    for (int64_t j = 1; j <= n; ++j)
      for (int64_t i = 1; i <= j; ++i) {
        double v = h(i, j) + y[i - 1] * y[j - 1] / a;
        if (b != 0.0) v -= hs[i - 1] * hs[j - 1] / b;
        h(i, j) = v;
        h(j, i) = v;
      }
  }
}
