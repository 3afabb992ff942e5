// The BLAS routines the engine's matrix code calls (OpenBLAS through
// FindBLAS), Fortran calling convention: every argument by address.  Counts
// and strides are the library's 32-bit integers.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

extern "C" {
void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
double dnrm2_(const int* n, const double* x, const int* incx);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
void dscal_(const int* n, const double* a, double* x, const int* incx);
// Single precision, for the grid kernels.
void saxpy_(const int* n, const float* a, const float* x, const int* incx, float* y, const int* incy);
void sscal_(const int* n, const float* a, float* x, const int* incx);
void scopy_(const int* n, const float* x, const int* incx, float* y, const int* incy);
// The matrix product of the MP2 transformations.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc);
}

namespace ov::matrix {

// C = alpha op(A) op(B) + beta C, every matrix by columns; op(X) is X for
// 'N' and its transpose for 'T'.  op(A) is m x k, op(B) k x n.  Nothing is
// done for an empty C; with k = 0 C is only scaled by beta.  Sizes and
// leading dimensions must fit the library's 32-bit integers.
inline void gemm(char ta, char tb, int64_t m, int64_t n, int64_t k, double alpha, const double* A, int64_t lda,
                 const double* B, int64_t ldb, double beta, double* C, int64_t ldc) {
  if (m <= 0 || n <= 0) return;
  [[maybe_unused]] constexpr int64_t kMax = INT32_MAX;
  assert(m <= kMax && n <= kMax && k <= kMax && lda <= kMax && ldb <= kMax && ldc <= kMax && "gemm: 32-bit sizes");
  const int im = static_cast<int>(m), in = static_cast<int>(n), ik = static_cast<int>(std::max<int64_t>(k, 0));
  // The library checks a leading dimension against the rows even when k = 0.
  const int ia = static_cast<int>(std::max<int64_t>(lda, 1)), ib = static_cast<int>(std::max<int64_t>(ldb, 1));
  const int ic = static_cast<int>(ldc);
  dgemm_(&ta, &tb, &im, &in, &ik, &alpha, A, &ia, B, &ib, &beta, C, &ic);
}

}  // namespace ov::matrix
