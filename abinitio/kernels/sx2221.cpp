// Kernel of class 20, (sp d|dd): a d-d bra and a d-sp ket, with its
// summation step.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dframe_core.h"

namespace {

using namespace ov::kernels::dframe;

using L20 = Layout<kD, kD, kD, kSp>;

// The products every quartet needs (i >= j) and those only a quartet with two
// different bra shells needs (i < j); sum2221_ reads the first list over
// one root's own tables, the kernel both over its interleaved ones.
constexpr auto kUpper = select_terms<L20>([](int i, int j, int, int) { return i >= j; });
constexpr auto kUpperSet = interleaved(kUpper);
constexpr auto kLowerSet = select_interleaved<L20>([](int i, int j, int, int) { return i < j; });
constexpr auto kMirror = select_copies<L20>([](int i, int j, int, int) { return i < j; },
                                            [](int& i, int& j, int&, int&) { std::swap(i, j); });
static_assert(kUpper.n == 504 && kLowerSet.n == 360 && kMirror.n == 360);
// Both walked by runs of shell 4's four components.
constexpr auto kUpperRuns = sp4_runs(kUpperSet);
constexpr auto kLowerRuns = sp4_runs(kLowerSet);
static_assert(kUpperRuns.n == 126 && kLowerRuns.n == 90);

struct Work {
  BraPairs bra;
  double acc[L20::size];
  RootSet set;
};

}  // namespace

void sum2221_(double* acc, const double* FX, const double* FY, const double* FZ, double XAx, double XAy, double XBx,
              double XBy, double W) {
  double x[kFactors], y[kFactors], z[kFactors];
  x[0] = y[0] = 1.0;
  z[0] = W;
  for (int n = 1; n < kFactors; ++n) {
    if (n != 1 && n != 3) {
      x[n] = FX[n - 1];
      y[n] = FY[n - 1];
    }
    z[n] = FZ[n - 1];
  }
  x[1] = XAx;
  y[1] = XAy;
  x[3] = XBx;
  y[3] = XBy;
  accumulate(acc, kUpper, x, y, z);
}

void sx2221_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exp1, coef1, n2, exp2, coef2, n3, exp3, coef3, n4, exp4, coef4, A, B, C, D, S, ld,
                               pairs, off1, off2, off3, off4, same_bra, unused_fab, unused_fabcd, bound_bra, bound_ket,
                               t_pair, t_quartet] = ov::kernels::kernel_order(q);
  const bool half = (same_bra & 1) != 0;
  assert((!half || off1 == off2) && "sx2221_: class flag set for two different bra shells");
  Work& w = work.get<Work>(ov::kernels::WorkSlot::sx2221);
  const Centres ctr(A, B, C, D);
  const double Bmax = std::max(bound_bra, bound_ket);
  BraPair* bra = w.bra.room(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  const int nbra =
      dd_bra_pairs(n1, exp1, coef1, n2, exp2, coef2, ctr, S * kTwoPi52, ld, pairs, off1, off2, bound_bra, t_pair, bra);

  std::fill(block, block + L20::size, 0.0);
  double rw[8];

  for (int32_t k = 0; k < n3; ++k) {
    const double gamma = exp3[k];
    const double cd3 = coef3[4 * k + 2];
    for (int32_t l = 0; l < n4; ++l) {
      const double delta = exp4[l];
      const double cs4 = coef4[4 * l], cp4 = coef4[4 * l + 1];
      const double q = gamma + delta;
      const double kq = pairs[pair_at(ld, off3 + k, off4 + l)] / q;
      const double ket_est = std::fabs(cd3) * std::max(std::fabs(cs4), std::fabs(cp4)) * kq;
      if (!(ket_est * bound_ket > t_pair)) continue;
      assert(cp4 != 0.0 && "sx2221_: sp primitive of shell 4 without p coefficient");
      // The p coefficient rides in the prefactor; the s integrals are
      // corrected once per ket pair through the accumulator.
      const double e = cd3 * cp4 * kq;
      const double ratio = cs4 / cp4;
      const KetPair ket = ket_pair(gamma, delta, ctr);

      std::fill(w.acc, w.acc + L20::size, 0.0);
      for (int b = 0; b < nbra; ++b) {
        const BraPair& br = bra[b];
        const double v = 1.0 / std::sqrt(br.p + q);
        if (!(std::fabs(br.pref) * v * ket_est * Bmax > t_quartet)) continue;
        const double pref = br.pref * e * v;
        const double rho = br.p * q / (br.p + q);
        ryscal_(rho * distance2(br, ket, ctr), rw, 4);
        quartet_tables<4, 2, 2, 2, 1>(rw, pref, rho, br, ket, ctr, w.set);
        // The roots' products of the positions i >= j, each position
        // receiving them in root order as four sum2221_ steps add them.  Its
        // XA and XB scalars are the tables' entries 1 and 3 (E[y + a] is
        // +0 + a, which differs from a at most in the sign of a zero, and a
        // zero product adds nothing to a sum that never holds -0).
        accumulate_runs<4>(w.acc, kUpperRuns, w.set);
        // The positions i < j.
        if (!half) accumulate_runs<4>(w.acc, kLowerRuns, w.set);
      }
      add_sp4<L20::size>(block, w.acc, ratio);
    }
  }
  if (half) apply_copies(block, kMirror);
}
