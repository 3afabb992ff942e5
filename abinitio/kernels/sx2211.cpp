// Kernel of class 17, (sp sp|dd): a d-d bra and an sp-sp ket.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dframe_core.h"

namespace {

using namespace ov::kernels::dframe;

using L17 = Layout<kD, kD, kSp, kSp>;

// Computed positions by flags: the bra flag keeps j <= i, the ket flag l <= k.
constexpr auto kAll = select_interleaved<L17>([](int, int, int, int) { return true; });
constexpr auto kBra = select_interleaved<L17>([](int i, int j, int, int) { return j <= i; });
constexpr auto kKet = select_interleaved<L17>([](int, int, int k, int l) { return l <= k; });
constexpr auto kBoth = select_interleaved<L17>([](int i, int j, int k, int l) { return j <= i && l <= k; });
static_assert(kBra.n == 336 && kKet.n == 360 && kBoth.n == 210);
// Without the ket flag the lists keep every component of shell 4 and are
// walked by runs of them.
constexpr auto kRunsAll = sp4_runs(kAll);
constexpr auto kRunsBra = sp4_runs(kBra);
static_assert(kRunsAll.n == 144 && kRunsBra.n == 84);

// The rest of the block, copied from the computed position with the
// exchanged indices put back in order.
template <bool bra, bool ket>
constexpr auto mirror_copies() {
  return select_copies<L17>([](int i, int j, int k, int l) { return (bra && j > i) || (ket && l > k); },
                            [](int& i, int& j, int& k, int& l) {
                              if (bra && j > i) std::swap(i, j);
                              if (ket && l > k) std::swap(k, l);
                            });
}
constexpr auto kMirrorBra = mirror_copies<true, false>();
constexpr auto kMirrorKet = mirror_copies<false, true>();
constexpr auto kMirrorBoth = mirror_copies<true, true>();
static_assert(kMirrorBra.n == 240 && kMirrorKet.n == 216 && kMirrorBoth.n == 366);

struct Work {
  BraPairs bra;
  double acc[L17::size];
  RootSet set;
};

}  // namespace

void sx2211_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exp1, coef1, n2, exp2, coef2, n3, exp3, coef3, n4, exp4, coef4, A, B, C, D, S, ld,
                               pairs, off1, off2, off3, off4, same_bra, same_ket, unused_fabcd, bound_bra, bound_ket,
                               t_pair, t_quartet] = ov::kernels::kernel_order(q);
  const bool half_bra = (same_bra & 1) != 0, half_ket = (same_ket & 1) != 0;
  assert((!half_bra || off1 == off2) && "sx2211_: bra flag set for two different bra shells");
  assert((!half_ket || off3 == off4) && "sx2211_: ket flag set for two different ket shells");
  Work& w = work.get<Work>(ov::kernels::WorkSlot::sx2211);
  const Centres ctr(A, B, C, D);
  const double Bmax = std::max(bound_bra, bound_ket);
  BraPair* bra = w.bra.room(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  const int nbra =
      dd_bra_pairs(n1, exp1, coef1, n2, exp2, coef2, ctr, S * kTwoPi52, ld, pairs, off1, off2, bound_bra, t_pair, bra);

  std::fill(block, block + L17::size, 0.0);
  const auto& terms = half_bra ? (half_ket ? kBoth : kBra) : (half_ket ? kKet : kAll);
  double rw[8];

  for (int32_t k = 0; k < n3; ++k) {
    const double gamma = exp3[k];
    const double cs3 = coef3[4 * k], cp3 = coef3[4 * k + 1], cmax3 = coef3[4 * k + 3];
    for (int32_t l = 0; l < n4; ++l) {
      const double delta = exp4[l];
      const double cs4 = coef4[4 * l], cp4 = coef4[4 * l + 1], cmax4 = coef4[4 * l + 3];
      const double q = gamma + delta;
      const double kq = pairs[pair_at(ld, off3 + k, off4 + l)] / q;
      if (!(kq * cmax3 * cmax4 * bound_ket > t_pair)) continue;
      // Ket coefficient products in (k, l) order, l fastest: the two sp
      // primitives' four combinations stay out of the per-root arithmetic.
      const double css = cs3 * cs4 * kq, csp = cs3 * cp4 * kq, cps = cp3 * cs4 * kq, cpp = cp3 * cp4 * kq;
      const double cprod[16] = {css, csp, csp, csp, cps, cpp, cpp, cpp, cps, cpp, cpp, cpp, cps, cpp, cpp, cpp};
      const double ket_est = std::max({std::fabs(css), std::fabs(csp), std::fabs(cps), std::fabs(cpp)});
      const KetPair ket = ket_pair(gamma, delta, ctr);

      std::fill(w.acc, w.acc + L17::size, 0.0);
      for (int b = 0; b < nbra; ++b) {
        const BraPair& br = bra[b];
        const double v = 1.0 / std::sqrt(br.p + q);
        if (!(std::fabs(br.pref * v) * ket_est * Bmax > t_quartet)) continue;
        const double pref = br.pref * v;
        const double rho = br.p * q / (br.p + q);
        ryscal_(rho * distance2(br, ket, ctr), rw, 4);
        quartet_tables<4, 2, 2, 1, 1>(rw, pref, rho, br, ket, ctr, w.set);
        if (half_ket)
          accumulate_set<4>(w.acc, terms, w.set);
        else
          accumulate_runs<4>(w.acc, half_bra ? kRunsBra : kRunsAll, w.set);
      }
      // Over the whole block by runs of the 16 ket components: a position
      // outside the list holds 0 in the accumulator, and the signed zero it
      // adds leaves the block entry (+0, which never turns -0 by sums) as
      // it is; the copies below overwrite those entries anyway.
      for (int g = 0; g < L17::size; g += 16)
        for (int c = 0; c < 16; ++c) block[g + c] += cprod[c] * w.acc[g + c];
    }
  }
  if (half_bra && half_ket)
    apply_copies(block, kMirrorBoth);
  else if (half_bra)
    apply_copies(block, kMirrorBra);
  else if (half_ket)
    apply_copies(block, kMirrorKet);
}
