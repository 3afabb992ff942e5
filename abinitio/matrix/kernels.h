// The two dense storage forms of the engine and the kernels between them.
//
// Square matrix of order n: n*n doubles in column order, element (i, j) at
// offset (i-1) + (j-1)*ld with 1-based i, j (ld = n for the kernels below).
// Packed symmetric matrix of order n: n(n+1)/2 doubles, the lower triangle row
// by row, element (i, j) with i >= j at position i(i-1)/2 + j (1-based); the
// diagonal (i, i) sits at i(i+1)/2.
//
// Every numerical routine converts its 1-based indices through the helpers
// here, so the offsets are written once.
#pragma once

#include <cstdint>

namespace ov::mat {

// 1-based packed position of the pair (i, j), either order: the value a pair
// index table holds for (i, j).
constexpr int64_t packed_pos(int64_t i, int64_t j) {
  return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i;
}
// 0-based offset of packed element (i, j), either order.
constexpr int64_t packed_at(int64_t i, int64_t j) { return packed_pos(i, j) - 1; }
// Number of doubles in a packed matrix of order n.
constexpr int64_t packed_size(int64_t n) { return n * (n + 1) / 2; }
// 0-based offset of square element (i, j) with leading dimension ld.
constexpr int64_t sq_at(int64_t i, int64_t j, int64_t ld) { return (i - 1) + (j - 1) * ld; }

// 1-based view of a column-order matrix with leading dimension ld.
template <class T>
struct Sq {
  T* p;
  int64_t ld;
  T& operator()(int64_t i, int64_t j) const { return p[sq_at(i, j, ld)]; }
};
template <class T>
Sq(T*, int64_t) -> Sq<T>;

// 1-based view of a packed symmetric matrix; (i, j) and (j, i) are one element.
template <class T>
struct Packed {
  T* p;
  T& operator()(int64_t i, int64_t j) const { return p[packed_at(i, j)]; }
};
template <class T>
Packed(T*) -> Packed<T>;

}  // namespace ov::mat

// S(i, j) = S(j, i) = T(i(i-1)/2 + j) for i >= j: both triangles of the square
// S (order n) are written from the packed T.  T and S are different arrays.
// n <= 0 touches nothing.
void expand_(const int32_t& n, const double* T, double* S);
// C = A*B, square matrices of order n.  C must not share storage with A or B.
void sqmply_(const int32_t& n, double* C, const double* A, const double* B);
// C = transpose(A)*B, square matrices of order n.  C must not share storage
// with A or B.  With sqmply_(n, W, F, X) first, tsqmply_(n, F, X, W) forms
// transpose(X)*F*X in F.
void tsqmply_(const int32_t& n, double* C, const double* A, const double* B);

// f = 1/|x| (1.0 when |x| is 0, or n < 1) and y = f x, for vectors of n
// doubles; x and y may be the same array, which normalises in place and
// leaves the length as 1/f.  The norm is BLAS dnrm2.
void normlz_(const int32_t& n, double& f, const double* x, double* y);
// A = transpose(C) A C for the symmetric A (order n, column order): W = A^T C
// first, then the upper triangle of C^T W, mirrored into the lower.  W
// (n x n) is overwritten; A must not share storage with C or W.  n <= 0
// touches nothing.
void onetr_sq_(const int32_t& n, const double* C, double* W, double* A);
