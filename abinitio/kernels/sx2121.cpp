// Kernels of the classes with an sp-d bra: 18 (sp d|sp d) and 16 (s d|sp d).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dframe_core.h"

namespace {

using namespace ov::kernels::dframe;

// Below this T the 4-root rule comes from the Rys tables, from here on from
// its large-T form (the switch ryscal_ makes for 4 roots too).
constexpr double kAsymptoticT = 53.0;

using L18 = Layout<kD, kSp, kD, kSp>;
using L16 = Layout<kD, kSp, kD, kS>;

// Class 18 products split by the s component of shell 2 (those take the bra
// ratio); with the class flag only the bra index 4i + j >= ket index 4k + l.
constexpr auto kAll18S = select_interleaved<L18>([](int, int j, int, int) { return j == 0; });
constexpr auto kAll18P = select_interleaved<L18>([](int, int j, int, int) { return j != 0; });
// With 6 d and 4 sp components, 4i + j runs from 0 to 23, so the two half lists together hold 24 *
// 25 / 2 = 300 of the 576 products, the diagonal included.
constexpr auto kHalf18S =
    select_interleaved<L18>([](int i, int j, int k, int l) { return j == 0 && 4 * i + j >= 4 * k + l; });
constexpr auto kHalf18P =
    select_interleaved<L18>([](int i, int j, int k, int l) { return j != 0 && 4 * i + j >= 4 * k + l; });
// A position left out by the half lists takes the value with bra and ket exchanged: (0, 1, 2, 3)
// has 1 < 11 and is copied from (2, 3, 0, 1), which is computed.
constexpr auto kMirror18 = select_copies<L18>([](int i, int j, int k, int l) { return 4 * i + j < 4 * k + l; },
                                              [](int& i, int& j, int& k, int& l) {
                                                std::swap(i, k);
                                                std::swap(j, l);
                                              });
static_assert(kHalf18S.n + kHalf18P.n == 300 && kMirror18.n == 276);
// The whole lists by runs of shell 4's four components.
constexpr auto kRuns18S = sp4_runs(kAll18S);
// Only the full lists can be walked by runs: the half condition may cut a run of four, as i = k =
// 0, j = 1 keeps l = 0 and 1 but drops 2 and 3.
constexpr auto kRuns18P = sp4_runs(kAll18P);
static_assert(kRuns18S.n == 36 && kRuns18P.n == 108);

constexpr auto kAll16S = select_interleaved<L16>([](int, int j, int, int) { return j == 0; });
constexpr auto kAll16P = select_interleaved<L16>([](int, int j, int, int) { return j != 0; });

// Scratch of class 18. acc gathers the bra sums of one ket pair before the ket ratio is applied;
// set carries the tables of one primitive quartet from quartet_tables to the accumulate calls.
struct Work18 {
  BraPairs bra;
  double acc[L18::size];
  RootSet set;
};

// No accumulator here: shell 4 is a plain s shell, so no ket ratio is left to apply and the
// products go straight into the block.
struct Work16 {
  BraPairs bra;
  RootSet set;
};

}  // namespace

void sx2121_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exp1, coef1, n2, exp2, coef2, n3, exp3, coef3, n4, exp4, coef4, A, B, C, D, S, ld,
                               pairs, off1, off2, off3, off4, unused_fcd, unused_fab, same_quartet, bound_bra,
                               bound_ket, t_pair, t_quartet] = ov::kernels::kernel_order(q);
  // The flag thins the components, not the primitives: the loops below still pair every surviving
  // bra pair with every surviving ket pair, and the skipped components are copied at the end.
  const bool half = (same_quartet & 1) != 0;
  assert((!half || (off1 == off3 && off2 == off4)) && "sx2121_: class flag set for a quartet whose bra is not its ket");
  Work18& w = work.get<Work18>(ov::kernels::WorkSlot::sx2121);
  const Centres ctr(A, B, C, D);
  const double Bmax = std::max(bound_bra, bound_ket);
  const double SK = S * kTwoPi52;

  // Bra pre-pass: d primitive on A, sp primitive on B.
  BraPair* bra = w.bra.room(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  // Surviving pairs are packed at the front of the array, so the quartet loop runs over nbra
  // entries. With none left the block stays zero.
  int nbra = 0;
  for (int32_t i = 0; i < n1; ++i) {
    const double alpha = exp1[i];
    const double skd = SK * coef1[4 * i + 2];
    for (int32_t j = 0; j < n2; ++j) {
      const double beta = exp2[j];
      const double cs = coef2[4 * j], cp = coef2[4 * j + 1], cmax = coef2[4 * j + 3];
      const double p = alpha + beta;
      const double kp = pairs[pair_at(ld, off1 + i, off2 + j)] / p;
      // Written as a negated "greater than" so that a value equal to the threshold is dropped, and
      // a NaN too.
      if (!(std::fabs(skd) * cmax * kp * bound_bra > t_pair)) continue;
      assert(cp != 0.0 && "sx2121_: sp primitive of shell 2 without p coefficient");
      BraPair& e = bra[nbra++];
      bra_centre(alpha, beta, ctr, e);
      // pref carries the p coefficient, and products with the s component are multiplied by cs /
      // cp to exchange it for the s one. With cs = 0.6 and cp = 0.2 the ratio is 3, and 0.2 * 3
      // gives back 0.6. This needs cp nonzero.
      e.ratio = cs / cp;
      e.pref = skd * cp * kp;
      // The estimate uses cmax rather than cp, so a pair with a small p but a large s coefficient
      // is not screened out on its p part alone.
      e.est = std::fabs(skd) * kp * cmax;
    }
  }

  std::fill(block, block + L18::size, 0.0);
  // Two values for each of four roots: the total angular momentum 2 + 1 + 2 + 1 = 6 needs 6 / 2 +
  // 1 = 4 of them.
  double rw[8];

  for (int32_t k = 0; k < n3; ++k) {
    const double gamma = exp3[k];
    const double cd = coef3[4 * k + 2];
    for (int32_t l = 0; l < n4; ++l) {
      const double delta = exp4[l];
      const double cs = coef4[4 * l], cp = coef4[4 * l + 1], cmax = coef4[4 * l + 3];
      const double q = gamma + delta;
      const double kq = pairs[pair_at(ld, off3 + k, off4 + l)] / q;
      if (!(std::fabs(cd) * cmax * kq * bound_ket > t_pair)) continue;
      assert(cp != 0.0 && "sx2121_: sp primitive of shell 4 without p coefficient");
      const KetPair ket = ket_pair(gamma, delta, ctr);
      const double ket_ratio = cs / cp;
      const double ket_pref = cd * cp * kq;
      const double ket_est = std::fabs(cd) * kq * cmax;

      // Cleared for each ket pair, because add_sp4 below scales by this pair's ratio; sums left
      // from an earlier pair would be added again with the wrong one.
      std::fill(w.acc, w.acc + L18::size, 0.0);
      for (int b = 0; b < nbra; ++b) {
        const BraPair& br = bra[b];
        // Completes the factor 1 / (p q sqrt(p + q)) of a primitive integral; 1 / p is already in
        // kp and 1 / q in kq.
        const double lambda = 1.0 / std::sqrt(br.p + q);
        // The test stands before the root search and the tables, so a negligible quartet costs
        // little more than one square root.
        if (!(br.est * ket_est * lambda * Bmax > t_quartet)) continue;
        const double pref = br.pref * ket_pref * lambda;
        const double rho = br.p * q / (br.p + q);
        const double T = rho * distance2(br, ket, ctr);
        if (T < kAsymptoticT)
          ryscal_(T, rw, 4);
        else
          asymptotic_roots4(T, rw);
        // The template numbers are the root count and then the highest angular momentum of shells
        // 1 to 4, 2 for d and 1 for sp.
        quartet_tables<4, 2, 1, 2, 1>(rw, pref, rho, br, ket, ctr, w.set);
        if (half) {
          accumulate_set<4>(w.acc, kHalf18P, w.set);
          accumulate_set<4, true>(w.acc, kHalf18S, w.set, br.ratio);
        } else {
          accumulate_runs<4>(w.acc, kRuns18P, w.set);
          accumulate_runs<4, true>(w.acc, kRuns18S, w.set, br.ratio);
        }
      }
      // The ket ratio once per ket pair, on the positions of shell 4's s.
      add_sp4<L18::size>(block, w.acc, ket_ratio);
    }
  }
  // Must follow the last ket pair: the sources are then complete sums with both ratios applied.
  if (half) apply_copies(block, kMirror18);
}

void sx2120_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  // None of the three sameness flags is used: a d shell cannot equal an sp or s shell, so neither
  // the two shells of a pair nor bra and ket can coincide, and the full lists are needed.
  [[maybe_unused]] const auto [n1, exp1, coef1, n2, exp2, coef2, n3, exp3, coef3, n4, exp4, coef4, A, B, C, D, S, ld,
                               pairs, off1, off2, off3, off4, unused_fcd, unused_fab, unused_fabcd, bound_bra,
                               bound_ket, t_pair, t_quartet] = ov::kernels::kernel_order(q);
  Work16& w = work.get<Work16>(ov::kernels::WorkSlot::sx2120);
  const Centres ctr(A, B, C, D);
  const double Bmax = std::max(bound_bra, bound_ket);
  const double SK = S * kTwoPi52;

  // Bra pre-pass; unlike class 18 its pair test leaves the scale factor out.
  BraPair* bra = w.bra.room(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  int nbra = 0;
  for (int32_t i = 0; i < n1; ++i) {
    const double alpha = exp1[i];
    const double cd = coef1[4 * i + 2];
    for (int32_t j = 0; j < n2; ++j) {
      const double beta = exp2[j];
      const double cs = coef2[4 * j], cp = coef2[4 * j + 1];
      const double cmax = std::max(std::fabs(cs), std::fabs(cp));
      const double p = alpha + beta;
      const double kp = pairs[pair_at(ld, off1 + i, off2 + j)] / p;
      if (!(std::fabs(cd) * cmax * kp * bound_bra > t_pair)) continue;
      assert(cp != 0.0 && "sx2120_: sp primitive of shell 2 without p coefficient");
      BraPair& e = bra[nbra++];
      bra_centre(alpha, beta, ctr, e);
      e.ratio = cs / cp;
      e.pref = SK * cd * cp * kp;
      e.est = std::fabs(SK * cd) * kp * cmax;
    }
  }

  std::fill(block, block + L16::size, 0.0);
  double rw[6];

  for (int32_t k = 0; k < n3; ++k) {
    const double gamma = exp3[k];
    const double cd = coef3[4 * k + 2];
    for (int32_t l = 0; l < n4; ++l) {
      const double delta = exp4[l];
      const double q = gamma + delta;
      const double kq = pairs[pair_at(ld, off3 + k, off4 + l)] / q;
      // The s coefficient of shell 4 enters directly, so the magnitude of this prefactor also
      // serves as the ket estimate in both tests.
      const double ket_pref = cd * coef4[4 * l] * kq;
      if (!(std::fabs(ket_pref) * bound_ket > t_pair)) continue;
      const KetPair ket = ket_pair(gamma, delta, ctr);

      for (int b = 0; b < nbra; ++b) {
        const BraPair& br = bra[b];
        const double lambda = 1.0 / std::sqrt(br.p + q);
        if (!(br.est * std::fabs(ket_pref) * lambda * Bmax > t_quartet)) continue;
        const double pref = br.pref * ket_pref * lambda;
        const double rho = br.p * q / (br.p + q);
        // Total angular momentum 2 + 1 + 2 = 5 needs three roots, 5 / 2 rounded down plus 1.
        ryscal_(rho * distance2(br, ket, ctr), rw, 3);
        quartet_tables<3, 2, 1, 2, 0>(rw, pref, rho, br, ket, ctr, w.set);
        // The p and s lists are disjoint and together cover the block, so each component receives
        // one contribution per primitive quartet; the s part alone takes the ratio.
        accumulate_fixed<3, kAll16P>(block, w.set);
        accumulate_fixed<3, kAll16S, true>(block, w.set, br.ratio);
      }
    }
  }
}
