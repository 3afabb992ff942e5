// Kernels of the classes with a d-d bra and an s or s-sp ket: 13 (ss|dd) and
// 14 (s sp|dd).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dframe_core.h"

namespace {

using namespace ov::kernels::dframe;

using L13 = Layout<kD, kD, kS, kS>;
using L14 = Layout<kD, kD, kSp, kS>;

// Turns a skipped position into its source by exchanging the two d indices; the ket indices stay,
// so (1, 4, k, l) is read from (4, 1, k, l).
constexpr auto swap_bra = [](int& i, int& j, int&, int&) { std::swap(i, j); };

// With the class flag only j <= i is computed and j > i copied.
constexpr auto kAll13 = select_interleaved<L13>([](int, int, int, int) { return true; });
// The triangle j <= i of the 6 by 6 d components has 6 * 7 / 2 = 21 members, which leaves 15 to
// copy.
constexpr auto kHalf13 = select_interleaved<L13>([](int i, int j, int, int) { return j <= i; });
constexpr auto kMirror13 = select_copies<L13>([](int i, int j, int, int) { return j > i; }, swap_bra);
static_assert(kHalf13.n == 21 && kMirror13.n == 15);

// Class 14 products split by the s component of shell 3 (those take the ket
// ratio).
constexpr auto kAll14S = select_interleaved<L14>([](int, int, int k, int) { return k == 0; });
constexpr auto kAll14P = select_interleaved<L14>([](int, int, int k, int) { return k != 0; });
// The bra triangle applies to each of the four components of shell 3: 21 products with s and 63
// with p, 84 in all, and 15 * 4 = 60 copies.
constexpr auto kHalf14S = select_interleaved<L14>([](int i, int j, int k, int) { return k == 0 && j <= i; });
constexpr auto kHalf14P = select_interleaved<L14>([](int i, int j, int k, int) { return k != 0 && j <= i; });
constexpr auto kMirror14 = select_copies<L14>([](int i, int j, int, int) { return j > i; }, swap_bra);
static_assert(kHalf14S.n + kHalf14P.n == 84 && kMirror14.n == 60);

// Used by both kernels, each through its own workspace slot. Neither needs an accumulator, since
// the products are summed directly into the block.
struct Work {
  BraPairs bra;
  RootSet set;
};

}  // namespace

void sx2200_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exp1, coef1, n2, exp2, coef2, n3, exp3, coef3, n4, exp4, coef4, A, B, C, D, S, ld,
                               pairs, off1, off2, off3, off4, same_bra, unused_fab, unused_fabcd, bound_bra, bound_ket,
                               t_pair, t_quartet] = ov::kernels::kernel_order(q);
  // Only the lowest bit counts. When set, both d shells are the same, so exchanging i and j leaves
  // the integral unchanged.
  const bool half = (same_bra & 1) != 0;
  assert((!half || off1 == off2) && "sx2200_: class flag set for two different bra shells");
  Work& w = work.get<Work>(ov::kernels::WorkSlot::sx2200);
  const Centres ctr(A, B, C, D);
  const double Bmax = std::max(bound_bra, bound_ket);
  BraPair* bra = w.bra.room(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  // S and the constant are handed over here and must not be multiplied in again: the loops below
  // build their prefactor from br.pref alone.
  const int nbra =
      dd_bra_pairs(n1, exp1, coef1, n2, exp2, coef2, ctr, S * kTwoPi52, ld, pairs, off1, off2, bound_bra, t_pair, bra);

  std::fill(block, block + L13::size, 0.0);
  // Three roots with two values each, as the total angular momentum 2 + 2 = 4 needs 4 / 2 + 1 = 3.
  double rw[6];

  for (int32_t k = 0; k < n3; ++k) {
    const double gamma = exp3[k];
    const double cs3 = coef3[4 * k];
    for (int32_t l = 0; l < n4; ++l) {
      const double delta = exp4[l];
      const double q = gamma + delta;
      const double kq = pairs[pair_at(ld, off3 + k, off4 + l)] / q;
      // Both ket shells are s, so one signed product serves all components; the tests take its
      // magnitude and pref keeps its sign.
      const double e = cs3 * coef4[4 * l] * kq;
      if (!(std::fabs(e) * bound_ket > t_pair)) continue;
      const KetPair ket = ket_pair(gamma, delta, ctr);

      for (int b = 0; b < nbra; ++b) {
        const BraPair& br = bra[b];
        const double v = 1.0 / std::sqrt(br.p + q);
        // No separate estimate is needed here, because this is the prefactor itself, without a
        // ratio still to come.
        if (!(std::fabs(br.pref * e * v) * Bmax > t_quartet)) continue;
        const double pref = br.pref * e * v;
        const double rho = br.p * q / (br.p + q);
        ryscal_(rho * distance2(br, ket, ctr), rw, 3);
        quartet_tables<3, 2, 2, 0, 0>(rw, pref, rho, br, ket, ctr, w.set);
        if (half)
          accumulate_fixed<3, kHalf13>(block, w.set);
        else
          accumulate_fixed<3, kAll13>(block, w.set);
      }
    }
  }
  // Done once after the primitive sums, when the sources hold their final values; the targets have
  // received nothing until now.
  if (half) apply_copies(block, kMirror13);
}

void sx2210_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exp1, coef1, n2, exp2, coef2, n3, exp3, coef3, n4, exp4, coef4, A, B, C, D, S, ld,
                               pairs, off1, off2, off3, off4, same_bra, unused_fab, unused_fabcd, bound_bra, bound_ket,
                               t_pair, t_quartet] = ov::kernels::kernel_order(q);
  const bool half = (same_bra & 1) != 0;
  assert((!half || off1 == off2) && "sx2210_: class flag set for two different bra shells");
  Work& w = work.get<Work>(ov::kernels::WorkSlot::sx2210);
  const Centres ctr(A, B, C, D);
  const double Bmax = std::max(bound_bra, bound_ket);
  BraPair* bra = w.bra.room(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  const int nbra =
      dd_bra_pairs(n1, exp1, coef1, n2, exp2, coef2, ctr, S * kTwoPi52, ld, pairs, off1, off2, bound_bra, t_pair, bra);

  std::fill(block, block + L14::size, 0.0);
  // Still three roots: the total is now 2 + 2 + 1 = 5, and 5 / 2 rounded down plus 1 is 3.
  double rw[6];

  for (int32_t k = 0; k < n3; ++k) {
    const double gamma = exp3[k];
    const double cs3 = coef3[4 * k], cp3 = coef3[4 * k + 1];
    const double cmax3 = std::max(std::fabs(cs3), std::fabs(cp3));
    for (int32_t l = 0; l < n4; ++l) {
      const double delta = exp4[l];
      const double cs4 = coef4[4 * l];
      const double q = gamma + delta;
      const double kq = pairs[pair_at(ld, off3 + k, off4 + l)] / q;
      // Screens on the larger of the s and p coefficients of shell 3. With cs3 = 0.5 and cp3 =
      // 0.01 a test on the p product alone would judge the s components 50 times too small.
      const double ket_est = std::fabs(cs4) * std::fabs(kq) * cmax3;
      if (!(ket_est * bound_ket > t_pair)) continue;
      assert(cp3 != 0.0 && "sx2210_: sp primitive of shell 3 without p coefficient");
      const double e = cp3 * cs4 * kq;
      // The prefactor holds cp3, so the k = 0 products are multiplied by cs3 / cp3; in the example
      // above 0.01 * 50 restores 0.5.
      const double ratio = cs3 / cp3;
      const KetPair ket = ket_pair(gamma, delta, ctr);

      for (int b = 0; b < nbra; ++b) {
        const BraPair& br = bra[b];
        const double v = 1.0 / std::sqrt(br.p + q);
        // Takes ket_est in place of e, so that the quartet is kept when either its s or its p part
        // may matter.
        if (!(std::fabs(br.pref * v) * ket_est * Bmax > t_quartet)) continue;
        const double pref = br.pref * e * v;
        const double rho = br.p * q / (br.p + q);
        ryscal_(rho * distance2(br, ket, ctr), rw, 3);
        quartet_tables<3, 2, 2, 1, 0>(rw, pref, rho, br, ket, ctr, w.set);
        if (half) {
          // The ratio belongs to the ket pair but is applied within each primitive quartet, which
          // lets both lists add to the block without an intermediate sum.
          accumulate_fixed<3, kHalf14P>(block, w.set);
          accumulate_fixed<3, kHalf14S, true>(block, w.set, ratio);
        } else {
          accumulate_fixed<3, kAll14P>(block, w.set);
          accumulate_fixed<3, kAll14S, true>(block, w.set, ratio);
        }
      }
    }
  }
  // Copies whole bra positions for all four components of shell 3; the ratio is already in the
  // sources and is not applied again.
  if (half) apply_copies(block, kMirror14);
}
