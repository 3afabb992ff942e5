#include "abinitio/matrix/kernels.h"

#include <cassert>
#include <functional>

namespace {

// True when the blocks of na doubles at a and nb doubles at b overlap.
[[maybe_unused]] bool overlaps(const double* a, int64_t na, const double* b, int64_t nb) {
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
