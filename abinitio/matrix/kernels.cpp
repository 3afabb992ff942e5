/*
 * Provides dense kernels on square arrays stored by columns: unpacking a triangle, the products AB
 * and A^T B, scaling a vector to unit length, and the transformation C^T A C. The matrix routines
 * return at once for n <= 0. Their plain loops write results while inputs are still being read, so
 * asserts reject the overlaps they test for.
 */
#include "abinitio/matrix/kernels.h"

#include <cassert>
#include <functional>

#include "abinitio/matrix/blas.h"

namespace {

// True when the blocks of na doubles at a and nb doubles at b overlap.
[[maybe_unused]] bool overlaps(const double* a, int64_t na, const double* b, int64_t nb) {
  // std::less orders pointers into different arrays, which a plain < does not guarantee. Blocks
  // that merely touch do not overlap.
  const std::less<const double*> lt;
  return lt(a, b + nb) && lt(b, a + na);
}

}  // namespace

using ov::mat::Sq;

void expand_(const int32_t& n, const double* T, double* S) {
  if (n <= 0) return;
  assert(!overlaps(S, int64_t{n} * n, T, ov::mat::packed_size(n)) && "expand_ needs separate arrays");
  const Sq s{S, n};
  const double* t = T;
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = 1; j <= i; ++j) {
      // T runs by rows of the lower triangle, so its third value lands on S(2, 2); diagonal
      // elements are written twice.
      s(j, i) = *t;
      s(i, j) = *t;
      ++t;
    }
}

void sqmply_(const int32_t& n, double* C, const double* A, const double* B) {
  if (n <= 0) return;
  assert(!overlaps(C, int64_t{n} * n, A, int64_t{n} * n) && !overlaps(C, int64_t{n} * n, B, int64_t{n} * n) &&
         "sqmply_ result must not alias its inputs");
  const Sq c{C, n};
  const Sq a{A, n};
  const Sq b{B, n};
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = 1; j <= n; ++j) {
      double sum = 0.0;
      for (int64_t k = 1; k <= n; ++k) sum += a(i, k) * b(k, j);
      c(i, j) = sum;
    }
}

void tsqmply_(const int32_t& n, double* C, const double* A, const double* B) {
  if (n <= 0) return;
  assert(!overlaps(C, int64_t{n} * n, A, int64_t{n} * n) && !overlaps(C, int64_t{n} * n, B, int64_t{n} * n) &&
         "tsqmply_ result must not alias its inputs");
  const Sq c{C, n};
  const Sq a{A, n};
  const Sq b{B, n};
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t i = 1; i <= n; ++i) {
      double sum = 0.0;
      for (int64_t k = 1; k <= n; ++k) sum += a(k, i) * b(k, j);
      c(i, j) = sum;
    }
}

void normlz_(const int32_t& n, double& f, const double* x, double* y) {
  const int one = 1;
  const double norm = n > 0 ? dnrm2_(&n, x, &one) : 0.0;
  // A zero vector gets f = 1 and is copied as zeros instead of dividing by zero. For (3, 4) the
  // norm is 5, f = 0.2 and y = (0.6, 0.8).
  f = norm > 0.0 ? 1.0 / norm : 1.0;
  for (int32_t i = 0; i < n; ++i) y[i] = f * x[i];
}

void onetr_sq_(const int32_t& n, const double* C, double* W, double* A) {
  if (n <= 0) return;
  [[maybe_unused]] const int64_t nn = int64_t{n} * n;
  assert(!overlaps(A, nn, C, nn) && !overlaps(A, nn, W, nn) && "onetr_sq_ needs separate arrays");
  const Sq<const double> c{C, n};
  const Sq w{W, n};
  const Sq a{A, n};
  // W becomes A^T C, which equals AC for the symmetric A this routine relies on.
  for (int64_t k = 1; k <= n; ++k)
    for (int64_t j = 1; j <= n; ++j) {
      double sum = 0.0;
      for (int64_t i = 1; i <= n; ++i) sum += a(i, j) * c(i, k);
      w(j, k) = sum;
    }
  // The sums run over i in ascending order, so the result is the same
  // whatever the later callers' BLAS.
  for (int64_t j = 1; j <= n; ++j)
    for (int64_t k = 1; k <= j; ++k) {
      double sum = 0.0;
      for (int64_t i = 1; i <= n; ++i) sum += w(i, k) * c(i, j);
      // Only k <= j is computed and then mirrored, so the result is exactly symmetric; A can be
      // overwritten because W now holds all that is needed of it.
      a(k, j) = sum;
      a(j, k) = sum;
    }
}
