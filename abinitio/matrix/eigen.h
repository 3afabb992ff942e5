// Eigen solvers for real symmetric matrices.
//
// ssqeig_ab_ is the engine's general solver (Householder reduction, shifted
// QR, ascending sort); jacobi_ is the cyclic threshold Jacobi used for the
// 3 x 3 moment tensor, whose eigenvector signs fix the standard orientation.
#pragma once

#include <cstdint>

// All eigenvalues and eigenvectors of the symmetric matrix A (order n, column
// order, leading dimension n).  Only the lower triangle and the diagonal are
// read.  On return E(1..n) is ascending and column j of A is the eigenvector of
// E(j).  Grows the shared scratch when n exceeds its capacity; solves share
// that scratch, so they run one at a time.  A non-finite element, or an
// eigenvalue that does not converge, ends the job with code 93.
void ssqeig_ab_(const int32_t& n, double* A, double* E);
// Replaces the shared scratch by vectors of exactly n elements under the
// label "SSQEIG" (the old vectors are released; contents are not kept).
void ssqeig_ab0_(const int64_t& n);
// The solver proper on explicit scratch of at least n elements each: e, d, e2
// and u are doubles, the three permutation vectors 32-bit integers.
void ssqeig_ab1_(const int32_t& n, double* A, double* E, double* e, double* d, double* e2,
                 int32_t* perm_sorted, int32_t* perm_column, int32_t* perm_holder, double* u);

// Typed view of the shared scratch of ssqeig_ab_.
struct SsqeigScratch {
  double* e = nullptr;
  double* d = nullptr;
  double* e2 = nullptr;
  double* u = nullptr;
  int32_t* perm_sorted = nullptr;
  int32_t* perm_column = nullptr;
  int32_t* perm_holder = nullptr;
  int64_t capacity = 0;
};
extern SsqeigScratch ssqeig_scratch;

// Cyclic threshold Jacobi diagonalisation of the symmetric A (order n,
// leading dimension lda).  Only the diagonal and the upper triangle are read
// and updated; A is overwritten.  eig(k) = final A(k, k), in index order (not
// sorted); column k of V (leading dimension ldv) is its eigenvector.  With
// sw = 1, pairs whose off-diagonal element and diagonal difference are both
// below 1e-5 are left alone.  At most 100 sweeps.
void jacobi_(const int32_t& n, double* A, double* eig, double* V, const int32_t& lda,
             const int32_t& ldv, const int32_t& sw);
