#include "abinitio/scf/fock_incore.h"

#include <cmath>

#include "abinitio/matrix/kernels.h"

namespace {

// Rows whose weight is this small skip the scatter: the restricted SCF passes
// the density change, whose elements die away as it converges.
constexpr double kScatterCut = 1e-10;

// Halves the weights of the n diagonal pairs.
template <class Real>
void halve_diagonal(Real* W, const int32_t& n, const int32_t* IA) {
  const ov::mat::Sq ia{IA, n};
  for (int32_t i = 1; i <= n; ++i) W[ia(i, i) - 1] *= static_cast<Real>(0.5);
}

}  // namespace

void buildf_(double* G, const double* D, const double* SM, const int32_t& n, const int64_t& ntt,
             const int32_t* IA, double* W) {
  for (int64_t p = 0; p < ntt; ++p) {
    W[p] = 2.0 * D[p];
    G[p] = 0.0;
  }
  halve_diagonal(W, n, IA);

  const double* row = SM;  // SM(p, p)
  for (int64_t p = 0; p < ntt; ++p) {
    const int64_t len = ntt - p;  // SM(p, p) .. SM(p, ntt)
    const double wp = W[p];
    double sum = row[0] * wp;
    if (std::abs(wp) > kScatterCut) {
      // Row sum and column scatter in one sweep, so the row is read once.
      for (int64_t q = 1; q < len; ++q) {
        sum += row[q] * W[p + q];
        G[p + q] += row[q] * wp;
      }
    } else {
      for (int64_t q = 1; q < len; ++q) sum += row[q] * W[p + q];
    }
    G[p] += sum;
    row += len;
  }
}

void buildfsp_(double* G, const double* D, const float* SM, const int32_t& n, const int64_t& ntt,
               const int32_t* IA, float* W, float* A) {
  for (int64_t p = 0; p < ntt; ++p) {
    W[p] = static_cast<float>(2.0 * D[p]);
    A[p] = 0.0f;
  }
  halve_diagonal(W, n, IA);

  const float* row = SM;
  for (int64_t p = 0; p < ntt; ++p) {
    const int64_t len = ntt - p;
    const float wp = W[p];
    double sum = static_cast<double>(row[0]) * wp;  // formed in double, stored in single
    if (std::abs(wp) > 1e-10f) {
      for (int64_t q = 1; q < len; ++q) {
        sum += static_cast<double>(row[q]) * W[p + q];
        A[p + q] += row[q] * wp;
      }
    } else {
      for (int64_t q = 1; q < len; ++q) sum += static_cast<double>(row[q]) * W[p + q];
    }
    A[p] += static_cast<float>(sum);
    row += len;
  }
  for (int64_t p = 0; p < ntt; ++p) G[p] = static_cast<double>(A[p]);
}

void buildfu_(const int32_t& n, const int64_t& ntt, const double* Pa, const double* Pb,
              const double* SMR, const double* SMX, const int32_t* IA, double* T, double* W,
              double* Ga, double* Gb) {
  for (int64_t p = 0; p < ntt; ++p) T[p] = Pa[p] + Pb[p];
  buildf_(Ga, T, SMR, n, ntt, IA, W);  // J(Pa + Pb) - K(Pa + Pb)/2
  for (int64_t p = 0; p < ntt; ++p) T[p] = 0.5 * (Pa[p] - Pb[p]);
  buildf_(Gb, T, SMX, n, ntt, IA, W);  // K(Pa - Pb)/2
  for (int64_t p = 0; p < ntt; ++p) {
    const double half_spin_k = Gb[p];
    Gb[p] = Ga[p] + half_spin_k;
    Ga[p] = Ga[p] - half_spin_k;
  }
}
