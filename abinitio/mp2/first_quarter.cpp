#include "abinitio/mp2/first_quarter.h"

#include <algorithm>

#include "abinitio/matrix/blas.h"
#include "abinitio/mp2/mp2_index.h"
#include "utils/alloc.h"

namespace ov::mp2 {

namespace {

// Rows of the store per band, and the rows of one stacked product: the band
// (kBand x npair), the stack (kStackRows x nbf) and the product stay within
// the caches while the band is worked on.
constexpr int64_t kBand = 32;
constexpr int64_t kStackRows = 2048;
// Columns of the transposing part of the band's gather per sweep.
constexpr int64_t kTile = 64;

// R[(c - 1) b + rr] = (c | r0 + rr) for every pair c: row r0 + rr of the
// symmetric store, from whichever triangle holds each element.
void gather_band(int64_t npair, const double* G, const int64_t* off, int64_t r0, int64_t b, double* R) {
  // c < r0: row c of the triangle holds the band's columns side by side.
  for (int64_t c = 1; c < r0; ++c) {
    const double* src = G + off[c - 1] + r0 - 1;
    std::copy(src, src + b, R + (c - 1) * b);
  }
  for (int64_t c = r0; c < r0 + b; ++c)
    for (int64_t rr = 0; rr < b; ++rr) R[(c - 1) * b + rr] = G[ov::twoint::position(c, r0 + rr, off) - 1];
  // c past the band: the band's own rows, read along and written across.
  for (int64_t c0 = r0 + b; c0 <= npair; c0 += kTile) {
    const int64_t c1 = std::min(npair, c0 + kTile - 1);
    for (int64_t rr = 0; rr < b; ++rr) {
      const double* row = G + off[r0 + rr - 1] - 1;  // row[c] = (r0 + rr | c) for c >= r0 + rr
      for (int64_t c = c0; c <= c1; ++c) R[(c - 1) * b + rr] = row[c];
    }
  }
}

}  // namespace

QuarterBatch::QuarterBatch(int32_t want, int64_t slab, double* one) : T_(one), slab_(slab) {
  want = std::max(want, 1);
  const int64_t most = std::max<int64_t>(1, kBatchWords / std::max<int64_t>(slab, 1));
  int32_t nb = static_cast<int32_t>(std::min<int64_t>(want, most));
  const int32_t passes = (want + nb - 1) / nb;
  nb = (want + passes - 1) / passes;
  for (; nb > 1; --nb) {
    double* block = memgrab_(slab * nb, "MP2 T1  ", 0);
    if (block) {
      T_ = block;
      words_ = slab * nb;
      owned_ = true;
      break;
    }
  }
  nb_ = owned_ ? nb : 1;
}

QuarterBatch::~QuarterBatch() {
  if (owned_) memjunk_(T_, words_);
}

void coefficient_columns(int32_t nbf, const double* C, int64_t ldc, int32_t first, int32_t nb, bool screen,
                         std::vector<double>& out) {
  out.resize(static_cast<size_t>(int64_t{nbf} * std::max(nb, 0)));
  for (int32_t k = 0; k < nb; ++k) {
    const double* src = C + ldc * (first - 1 + k);
    double* dst = out.data() + int64_t{nbf} * k;
    for (int32_t m = 0; m < nbf; ++m) dst[m] = screen && screened_out(src[m]) ? 0.0 : src[m];
  }
}

void first_quarter_batch(int32_t nbf, int64_t npair, const double* G, const int64_t* off, const int32_t* ia,
                         const double* Cb, int32_t nb, double* T) {
  if (nb <= 0 || npair <= 0) return;
  const int64_t N = nbf, M = npair;
  const int64_t band = std::min(kBand, M);
  const int64_t chunk = std::clamp<int64_t>(kStackRows / band, 1, N);
  std::vector<double> R(static_cast<size_t>(M * band)), A(static_cast<size_t>(band * chunk * N)),
      out(static_cast<size_t>(band * chunk * nb));
  for (int64_t r0 = 1; r0 <= M; r0 += band) {
    const int64_t b = std::min(band, M - r0 + 1);
    gather_band(M, G, off, r0, b, R.data());
    for (int64_t n0 = 1; n0 <= N; n0 += chunk) {
      const int64_t nn = std::min(chunk, N - n0 + 1), rows = b * nn;
      // A(rr + (n - n0) b, m) = (r0 + rr | mn): the band's rows unpacked
      // for the functions n of the chunk, stacked.
      for (int32_t m = 1; m <= nbf; ++m) {
        double* col = A.data() + (m - 1) * rows;
        for (int64_t n = n0; n < n0 + nn; ++n) {
          const double* src = R.data() + (pair(ia, nbf, m, static_cast<int32_t>(n)) - 1) * b;
          std::copy(src, src + b, col + (n - n0) * b);
        }
      }
      ov::matrix::gemm('N', 'N', rows, nb, N, 1.0, A.data(), rows, Cb, N, 0.0, out.data(), rows);
      for (int64_t k = 0; k < nb; ++k)
        for (int64_t n = n0; n < n0 + nn; ++n) {
          const double* src = out.data() + (n - n0) * b + k * rows;
          std::copy(src, src + b, T + (r0 - 1) + (n - 1) * M + k * M * N);
        }
    }
  }
}

}  // namespace ov::mp2
