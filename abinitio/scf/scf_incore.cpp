// Energy, RMS change, density, damping and <S**2>: the small routines the
// in-core and direct SCF loops and the drivers share.
#include "abinitio/scf/scf_incore.h"

#include <algorithm>
#include <cmath>

#include "abinitio/matrix/kernels.h"

using ov::mat::Sq;

double evale_(const int32_t& n, const double* H, const double* F, const double* P,
              const int32_t* IA) {
  const int64_t ntt = ov::mat::packed_size(n);
  double e = 0.0;
  for (int64_t k = 0; k < ntt; ++k) e += (H[k] + F[k]) * P[k];
  // Each off-diagonal pair stands for two elements of the full trace, each
  // diagonal element for one: halving the whole sum would count the diagonal
  // at half weight, so half of it is taken off.
  const Sq ia{IA, n};
  double diag = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    const int64_t p = ia(i, i) - 1;
    diag += (H[p] + F[p]) * P[p];
  }
  return e - 0.5 * diag;
}

double rmdiff_(const int64_t& m, const double* A, const double* B) {
  double s = 0.0;
  for (int64_t k = 0; k < m; ++k) {
    const double d = A[k] - B[k];
    s += d * d;
  }
  return std::sqrt(s / static_cast<double>(m));
}

void buildp_(const int32_t& nocc, const int32_t& n, const double& factor, double* P, const double* C) {
  const Sq c{C, n};
  int64_t at = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int32_t k = 1; k <= nocc; ++k) s += c(i, k) * c(j, k);
      P[at++] = factor * s;
    }
}

void dampp_(const int64_t& m, const double& f, double* P, const double* Pold) {
  for (int64_t k = 0; k < m; ++k) P[k] += f * (Pold[k] - P[k]);
}

double uhfssq_(const int32_t& na, const int32_t& nb, const int32_t& n, const double* Ca,
               const double* Cb, const int64_t& /*ntt*/, const double* S, double* W1, double* W2) {
  expand_(n, S, W1);
  sqmply_(n, W2, W1, Cb);  // S Cb
  tsqmply_(n, W1, Ca, W2);  // Ca^T S Cb: overlaps of the alpha and beta orbitals
  const Sq ov{W1, n};
  double sum = 0.0;
  for (int32_t j = 1; j <= nb; ++j)
    for (int32_t i = 1; i <= na; ++i) sum += ov(i, j) * ov(i, j);
  const double sz = 0.5 * (na - nb);
  const double ssq = sz * (sz + 1.0) + nb - sum;
  // The overlap sum cannot exceed min(na, nb), so <S**2> >= |Sz|(|Sz| + 1);
  // rounding alone would take a pure spin state below it (a printed "-.000").
  const double s = std::fabs(sz);
  return std::max(ssq, s * (s + 1.0));
}
