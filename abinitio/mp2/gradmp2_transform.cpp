// The gradient integral transformation: T, every MO integral with an
// occupied smaller index in its first pair, in one pass over the store.
#include <algorithm>

#include "abinitio/mp2/gradmp2.h"
#include "abinitio/mp2/gradmp2_index.h"
#include "abinitio/mp2/quarters.h"

using ov::mp2::grad::el;
using ov::mp2::grad::tab;

namespace {

// For every occupied MO i and every j >= i, (ij|kl) over the pairs (k,l)
// at or after (i,j) in row order, from the first quarters (i nu|r) of the
// store; screen: the second quarter skips |C(nu,j)| <= 1e-8.  H: one
// orbital's first quarter (M x N).
void transform_rows(const ov::mp2::StoreView& s, int32_t o, int64_t npo, const double* C, const int32_t* IA,
                    bool screen, double* H, double* T) {
  const int32_t N = s.nbf;
  std::vector<double> Cs;
  ov::mp2::screened_copy(N, C, screen, Cs);
  ov::mp2::QuarterScratch q;
  ov::mp2::for_each_first_quarter(s, C, 1, o, false, H, [&](int32_t i, const double* Hi) {
    ov::mp2::quarter_rows(N, s.npair, s.ia, Hi, Cs.data(), i, C, i, N, i, true, q,
                          [&](int32_t j, int32_t k, const double* z, int32_t rf) {
                            const int64_t r0 = tab(IA, N, i, j);
                            for (int32_t l = (k == i ? j : k); l <= N; ++l) {
                              const int64_t c = tab(IA, N, k, l);
                              T[el(r0, c, npo)] = z[l - rf];
                              if (k <= o) T[el(c, r0, npo)] = z[l - rf];
                            }
                          });
  });
}

}  // namespace

void rmp2gtr_(const int32_t& o, const int32_t& N, const int64_t& npo, const double* C, const int64_t& M,
              const double* G, const int32_t* IJ, const int32_t* IA, double* H, double* /*w*/, double* /*S*/,
              double* /*Q*/, double* /*V*/, double* T) {
  transform_rows({G, M, nullptr, N, IJ}, o, npo, C, IA, false, H, T);
}

void rmp2gtrs_(const int32_t& o, const int32_t& N, const int64_t& npo, const double* C, const int64_t& M,
               const double* G, const int32_t* IJ, const int64_t* IOFF, const int32_t* IA, double* H, double* /*w*/,
               double* /*S*/, double* /*Q*/, double* /*V*/, double* T) {
  transform_rows({G, M, IOFF, N, IJ}, o, npo, C, IA, true, H, T);
}
