/*
 * Inverts a matrix in its own storage, one pivot step for each k. A step brings the largest
 * remaining element to (k, k), notes its row and column in L and M, and overwrites row and column
 * k with parts of the growing inverse. A last pass reads L and M backwards to undo the exchanges.
 */
#include "abinitio/matrix/inverse.h"

#include <cmath>

#include "abinitio/matrix/kernels.h"

void minv_(double* A, const int32_t& n, double& D, int32_t* L, int32_t* M) {
  D = 1.0;
  const ov::mat::Sq a{A, n};
  auto l = [L](int64_t k) -> int32_t& { return L[k - 1]; };
  auto m = [M](int64_t k) -> int32_t& { return M[k - 1]; };

  for (int64_t k = 1; k <= n; ++k) {
    // The first element of largest magnitude, scanning column by column.
    l(k) = static_cast<int32_t>(k);
    m(k) = static_cast<int32_t>(k);
    double b = a(k, k);
    for (int64_t j = k; j <= n; ++j)
      for (int64_t i = k; i <= n; ++i)
        if (std::fabs(b) < std::fabs(a(i, j))) {
          b = a(i, j);
          l(k) = static_cast<int32_t>(i);
          m(k) = static_cast<int32_t>(j);
        }

    if (const int64_t r = l(k); r > k)
      for (int64_t c = 1; c <= n; ++c) {
        // One of the two exchanged rows changes sign; the undoing pass negates to match, so the
        // two must be changed together.
        const double hold = -a(k, c);
        a(k, c) = a(r, c);
        a(r, c) = hold;
      }
    if (const int64_t c = m(k); c > k)
      for (int64_t r = 1; r <= n; ++r) {
        const double hold = -a(r, k);
        a(r, k) = a(r, c);
        a(r, c) = hold;
      }

    // The pivot is the largest element left, so zero means that nothing remains to eliminate with.
    if (b == 0.0 || std::isnan(b)) {
      D = 0.0;
      return;
    }
    for (int64_t i = 1; i <= n; ++i)
      if (i != k) a(i, k) = a(i, k) / (-b);
    // Column k already holds the factors divided by -b, so adding removes the multiple; row k must
    // still be undivided here.
    for (int64_t i = 1; i <= n; ++i) {
      if (i == k) continue;
      const double aik = a(i, k);
      for (int64_t j = 1; j <= n; ++j)
        if (j != k) a(i, j) = aik * a(k, j) + a(i, j);
    }
    for (int64_t j = 1; j <= n; ++j)
      if (j != k) a(k, j) = a(k, j) / b;
    a(k, k) = 1.0 / b;
  }

  // Undo the exchanges in reverse order: a row exchange of the elimination is
  // a column exchange of the inverse, and the other way round.
  for (int64_t k = n - 1; k >= 1; --k) {
    if (const int64_t c = l(k); c > k)
      for (int64_t r = 1; r <= n; ++r) {
        const double hold = a(r, k);
        a(r, k) = -a(r, c);
        a(r, c) = hold;
      }
    if (const int64_t r = m(k); r > k)
      for (int64_t c = 1; c <= n; ++c) {
        const double hold = a(k, c);
        a(k, c) = -a(r, c);
        a(r, c) = hold;
      }
  }
}
