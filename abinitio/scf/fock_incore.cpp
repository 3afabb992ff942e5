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

// Rows p and p + 1 of the store in one sweep: row p holds columns p ..
// ntt-1 (a), row p + 1 columns p + 1 .. ntt-1 (b).  Each row's sum against W
// runs over its columns in order, and every element of G receives row p's
// term before row p + 1's, exactly as when the rows are swept one after the
// other, so G is the same to the last bit; the two independent sums and the
// shared reads and writes of W and G make the sweep faster.  sa, sb: whether
// the row scatters into G (its weight above the cut).
template <bool sa, bool sb>
void row_pair(const double* __restrict a, const double* __restrict b, const double* __restrict W,
              double* __restrict G, int64_t p, int64_t ntt) {
  const double wa = W[p], wb = W[p + 1];
  double suma = a[0] * wa, sumb = b[0] * wb;
  suma += a[1] * W[p + 1];
  if constexpr (sa) G[p + 1] += a[1] * wa;
  for (int64_t c = p + 2; c < ntt; ++c) {
    const double x = a[c - p], y = b[c - p - 1];
    suma += x * W[c];
    sumb += y * W[c];
    if constexpr (sa) G[c] += x * wa;
    if constexpr (sb) G[c] += y * wb;
  }
  G[p] += suma;
  G[p + 1] += sumb;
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
  int64_t p = 0;
  for (; p + 1 < ntt; p += 2) {
    const int64_t len = ntt - p;  // SM(p, p) .. SM(p, ntt), then row p + 1
    const double* next = row + len;
    const bool sa = std::abs(W[p]) > kScatterCut, sb = std::abs(W[p + 1]) > kScatterCut;
    if (sa && sb)
      row_pair<true, true>(row, next, W, G, p, ntt);
    else if (sa)
      row_pair<true, false>(row, next, W, G, p, ntt);
    else if (sb)
      row_pair<false, true>(row, next, W, G, p, ntt);
    else
      row_pair<false, false>(row, next, W, G, p, ntt);
    row = next + (len - 1);
  }
  if (p < ntt) G[p] += row[0] * W[p];  // the last row: its diagonal element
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
