// Kernel of class 19, (s d|dd): a d-d bra and a d-s ket.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dframe_core.h"

namespace {

using namespace ov::kernels::dframe;

using L19 = Layout<kD, kD, kD, kS>;

// With the class flag only i >= j is computed and i < j copied.
constexpr auto kAll = select_interleaved<L19>([](int, int, int, int) { return true; });
constexpr auto kHalf = select_interleaved<L19>([](int i, int j, int, int) { return i >= j; });
constexpr auto kMirror = select_copies<L19>([](int i, int j, int, int) { return i < j; },
                                            [](int& i, int& j, int&, int&) { std::swap(i, j); });
// Of the 36 (i, j) pairs, 21 have i >= j and 15 have i < j; times the 6 components of shell 3 and
// 1 of shell 4 this gives 126 and 90, together the whole block of 216.
static_assert(kHalf.n == 126 && kMirror.n == 90);

struct Work {
  BraPairs bra;
  RootSet set;
};

}  // namespace

void sx2220_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  [[maybe_unused]] const auto [n1, exp1, coef1, n2, exp2, coef2, n3, exp3, coef3, n4, exp4, coef4, A, B, C, D, S, ld,
                               pairs, off1, off2, off3, off4, same_bra, unused_fab, unused_fabcd, bound_bra, bound_ket,
                               t_pair, t_quartet] = ov::kernels::kernel_order(q);
  const bool half = (same_bra & 1) != 0;
  assert((!half || off1 == off2) && "sx2220_: class flag set for two different bra shells");
  Work& w = work.get<Work>(ov::kernels::WorkSlot::sx2220);
  const Centres ctr(A, B, C, D);
  const double Bmax = std::max(bound_bra, bound_ket);
  BraPair* bra = w.bra.room(static_cast<size_t>(n1) * static_cast<size_t>(n2));
  const int nbra =
      dd_bra_pairs(n1, exp1, coef1, n2, exp2, coef2, ctr, S * kTwoPi52, ld, pairs, off1, off2, bound_bra, t_pair, bra);

  // The loops only add to the block, so it must start at zero, and it stays zero if screening
  // drops every quartet.
  std::fill(block, block + L19::size, 0.0);
  // Four roots, then their four weights: the angular momenta 2 + 2 + 2 + 0 make 6, and 6 / 2 + 1 =
  // 4 roots are exact for that.
  double rw[8];

  for (int32_t k = 0; k < n3; ++k) {
    const double gamma = exp3[k];
    const double cd3 = coef3[4 * k + 2];
    for (int32_t l = 0; l < n4; ++l) {
      const double delta = exp4[l];
      // From here q is the ket's exponent sum and hides the argument q, already unpacked above.
      const double q = gamma + delta;
      const double kq = pairs[pair_at(ld, off3 + k, off4 + l)] / q;
      const double e = cd3 * coef4[4 * l] * kq;
      // The negated > also skips a NaN estimate.
      if (!(std::fabs(e) * bound_ket > t_pair)) continue;
      const KetPair ket = ket_pair(gamma, delta, ctr);

      for (int b = 0; b < nbra; ++b) {
        const BraPair& br = bra[b];
        const double v = 1.0 / std::sqrt(br.p + q);
        const double pref = br.pref * e * v;
        // Bmax, the larger bound, keeps a quartet that either bound alone would keep.
        if (!(std::fabs(pref) * Bmax > t_quartet)) continue;
        const double rho = br.p * q / (br.p + q);
        ryscal_(rho * distance2(br, ket, ctr), rw, 4);
        quartet_tables<4, 2, 2, 2, 0>(rw, pref, rho, br, ket, ctr, w.set);
        if (half)
          accumulate_fixed<4, kHalf>(block, w.set);
        else
          accumulate_fixed<4, kAll>(block, w.set);
      }
    }
  }
  // Under the flag the i < j entries are still zero here and are filled once, from finished sums.
  if (half) apply_copies(block, kMirror);
}
