/*
 * Builds the matrix X that orthonormalises the basis functions, by representation where possible
 * and over the whole basis otherwise. formsv_ transforms S with U, takes the inverse square root
 * of each diagonal block, and transforms back. orthogonalise calls it first and turns to formv_
 * when there are no symmetry-adapted orbitals or a block is nearly singular.
 */
#include "abinitio/scf/orthog.h"

#include <cassert>
#include <cmath>

#include "abinitio/frame/exit.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/blas.h"
#include "utils/output.h"

using ov::mat::Sq;

void formsv_(const int32_t& n, const double* S, double* W1, double* W2, double* E,
             const int32_t& nrep, const int32_t* c1, const int32_t* c2, const double* U, double* X,
             int32_t& flag) {
  flag = 0;
  // Overlap in the symmetry-adapted basis: W2 = U^T S U.
  expand_(n, S, W2);
  sqmply_(n, W1, W2, U);
  tsqmply_(n, W2, U, W1);

  const int64_t nn = static_cast<int64_t>(n) * n;
  // The loop below writes diagonal blocks only, while the final product reads all of X, so the
  // rest must be zero.
  for (int64_t w = 0; w < nn; ++w) X[w] = 0.0;

  const Sq sa{W2, n};
  const Sq x{X, n};
  int64_t o = 0;
  for (int32_t k = 1; k <= nrep; ++k) {
    const int32_t w = c1[k - 1] * c2[k - 1];
    if (w == 0) continue;  // no functions: nothing to orthogonalise, no ratio to form
    assert(o + w <= n && "representation blocks exceed the basis");
    // W1 is free again after the transformation. It now holds the block as a dense w x w matrix
    // and, after the eigensolver, its eigenvectors.
    const Sq v{W1, w};
    for (int32_t q = 1; q <= w; ++q)
      for (int32_t p = 1; p <= w; ++p) v(p, q) = sa(o + p, o + q);
    ssqeig_ab_(w, W1, E);

    double smallest = E[0], largest = E[0];
    for (int32_t m = 1; m < w; ++m) {
      if (E[m] < smallest) smallest = E[m];
      if (E[m] > largest) largest = E[m];
    }
    // smallest / largest < 1e-12, written without the division so that a
    // non-positive largest eigenvalue counts as dependent too.
    if (!(largest > 0.0) || smallest < 1e-12 * largest) {
      flag = 1;
      return;
    }
    // The test above guarantees that every eigenvalue is positive here.
    for (int32_t m = 0; m < w; ++m) E[m] = 1.0 / std::sqrt(E[m]);

    // The block's S^(-1/2) = V diag(e^(-1/2)) V^T.
    for (int32_t p = 1; p <= w; ++p)
      for (int32_t q = 1; q <= p; ++q) {
        double sum = 0.0;
        for (int32_t m = 1; m <= w; ++m) sum += v(p, m) * v(q, m) * E[m - 1];
        x(o + p, o + q) = sum;
        x(o + q, o + p) = sum;
      }
    o += w;
  }

  // Back to the basis functions: X = U (block matrix).
  assert(nn <= 2147483647 && "dcopy_ takes a 32-bit count");
  const int count = static_cast<int>(nn), one = 1;
  // X is both factor and result of the product, so the factor is copied to W1 first.
  dcopy_(&count, X, &one, W1, &one);
  sqmply_(n, X, U, W1);
}

namespace ov::scf {

void orthogonalise(int32_t nbf, double* S, double* X, ov::symmetry::SymmetryTables& sym, bool& formsv_failed,
                   int32_t print, ov::frame::WorkArray& w, const char* instability_text) {
  const int64_t nn = int64_t{nbf} * nbf;
  double* W1 = w.reals(nn + 1);
  double* W2 = w.reals(nn + 1);
  double* E = w.reals(nbf);
  if (sym.sao) {
    int32_t flag = 0;
    formsv_(nbf, S, W1, W2, E, sym.nrep, sym.cnt, sym.deg, sym.U, X, flag);
    if (flag != 0) {
      formsv_failed = true;
      sym.sao = false;
      sym.nrep = 1;
      if (print >= 2) ov::out::write_line(instability_text);
    }
  }
  // Tested afresh instead of with an else, since a failed block attempt clears sym.sao above.
  // formsv_ leaves S unchanged, so formv_ still gets the original overlap.
  if (!sym.sao) {
    int32_t lindep = 0;
    formv_(nbf, S, X, W1, E, lindep);
    if (lindep != 0) ovexit_(66);
  }
}

}  // namespace ov::scf
