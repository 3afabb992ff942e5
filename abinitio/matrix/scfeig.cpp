/*
 * Forms the inverse square root of an overlap matrix and uses such an orthogonaliser X to turn a
 * Fock matrix into orbital energies and coefficients. Both Fock drivers transform F with X,
 * diagonalise through ssqeig_ab_ and multiply the eigenvectors by X again, overwriting F in place,
 * with W holding the intermediate product. One solves the whole matrix at once, the other block by
 * block, and only the latter needs the final exchange sort.
 */
#include "abinitio/matrix/scfeig.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/blas.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"
#include "utils/format.h"
#include "utils/output.h"

using ov::mat::Sq;

namespace {

constexpr int kOne = 1;

// y = x over count doubles; BLAS counts are 32-bit, so long runs go in pieces.
void copy(int64_t count, const double* x, double* y) {
  while (count > 0) {
    const int piece = static_cast<int>(std::min<int64_t>(count, INT_MAX));
    dcopy_(&piece, x, &kOne, y, &kOne);
    x += piece;
    y += piece;
    count -= piece;
  }
}

// Dot product of two contiguous columns of n elements.
double dot(int32_t n, const double* x, const double* y) {
  const int m = n;
  return ddot_(&m, x, &kOne, y, &kOne);
}

// j counts from 1; the offset is 64-bit because n * (j - 1) can pass the 32-bit range once n
// exceeds 46340.
const double* column(const double* A, int32_t n, int32_t j) { return A + static_cast<int64_t>(n) * (j - 1); }

[[noreturn]] void fail(const std::string& line) {
  ov::out::write_line("");
  ov::out::write_line(line);
  ovexit_(1);
}

}  // namespace

void formv_(const int32_t& n, const double* Sp, double* V, double* U, double* e, int32_t& lindep) {
  lindep = 0;
  expand_(n, Sp, U);  // Sp is not read again: e may share its storage
  ssqeig_ab_(n, U, e);

  // If no eigenvalue is positive, lmax stays 0 and the quotient is minus infinity or NaN, so the
  // test below still raises the flag.
  double lmax = 0.0, lmin = 100.0;
  for (int32_t k = 0; k < n; ++k) {
    lmax = std::max(lmax, e[k]);
    lmin = std::min(lmin, e[k]);
  }
  const double ratio = lmin / lmax;
  if (!(ratio >= 1e-12)) {  // a quotient that is not a number counts as unstable
    ov::out::write_line("");
    ov::out::write_line("  Numerical instability detected in FORMV: ");
    lindep = 1;
  }
  for (int32_t k = 0; k < n; ++k) e[k] = 1.0 / std::sqrt(e[k]);

  const Sq u{U, n};
  const Sq v{V, n};
  // V = U diag(e) U^T, computed for j <= i and mirrored, so both triangles agree to the last bit.
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int32_t k = 1; k <= n; ++k) s += u(i, k) * u(j, k) * e[k - 1];
      v(i, j) = s;
      v(j, i) = s;
    }
}

void fsymeig_(const int32_t& n, double* F, const double* X, double* E, double* W, double* /*W2*/,
              const int32_t& nirrep, const int32_t* cnt, const int32_t* deg) {
  using ov::fmt::I;
  // The blocks must tile F exactly: a larger sum would read past its end.
  int64_t total = 0;
  for (int32_t k = 1; k <= nirrep; ++k) {
    const int64_t m = static_cast<int64_t>(cnt[k - 1]) * deg[k - 1];
    if (cnt[k - 1] < 0 || deg[k - 1] < 0)
      fail("  ***ERROR*** FSYMEIG symmetry block" + I(k, 3) + " has a negative size");
    total += m;
  }
  if (total != n)
    fail("  ***ERROR*** FSYMEIG symmetry blocks cover" + I(total, 8) + " functions, the Fock matrix has" +
         I(n, 8));

  sqmply_(n, W, F, X);
  tsqmply_(n, F, X, W);

  const Sq f{F, n};
  int32_t o = 0;
  for (int32_t k = 1; k <= nirrep; ++k) {
    const int32_t m = cnt[k - 1] * deg[k - 1];
    if (m == 0) continue;
    // The solver expects leading dimension m, so the block is packed tightly at the front of W.
    // With blocks of 2 and 3, the second has o = 2: it starts at f(3, 3) and its energies go to E
    // + 2.
    for (int32_t c = 1; c <= m; ++c) copy(m, &f(o + 1, o + c), W + static_cast<int64_t>(m) * (c - 1));
    ssqeig_ab_(m, W, E + o);
    for (int32_t c = 1; c <= m; ++c) copy(m, W + static_cast<int64_t>(m) * (c - 1), &f(o + 1, o + c));
    o += m;
  }

  copy(static_cast<int64_t>(n) * n, F, W);
  sqmply_(n, F, X, W);
  // Each block is ascending only within itself: (-1, 3) followed by (0, 2) must still be merged
  // into -1, 0, 2, 3.
  eigsort_(n, E, F);
}

void fnsyeig_(const int32_t& n, double* F, const double* X, double* E, double* W) {
  const Sq f{F, n};
  const Sq w{W, n};
  // Columns of F stand in for its rows, which is valid only for a symmetric F.
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) w(i, j) = dot(n, column(F, n, i), column(X, n, j));
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const double s = dot(n, column(X, n, i), column(W, n, j));
      f(i, j) = s;
      f(j, i) = s;
    }
  ssqeig_ab_(n, F, E);
  copy(static_cast<int64_t>(n) * n, F, W);
  // This forms X^T V, which equals X V only because X is symmetric; a symmetry-adapted X would
  // give wrong coefficients here.
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) f(i, j) = dot(n, column(X, n, i), column(W, n, j));
}

void eigsort_(const int32_t& n, double* E, double* C) {
  const Sq c{C, n};
  // After pass i, E(i) is the smallest of the values from i on: (3, 1, 2) becomes (1, 3, 2), then
  // (1, 2, 3).
  for (int32_t i = 1; i < n; ++i)
    for (int32_t j = i + 1; j <= n; ++j) {
      if (!(E[j - 1] < E[i - 1])) continue;
      std::swap(E[i - 1], E[j - 1]);
      for (int32_t r = 1; r <= n; ++r) std::swap(c(r, i), c(r, j));
    }
}
