// Class 18 planar kernel (kernel shells d sp d sp): both sp shells carried
// by the p coefficient, their s entries rescaled by c_s/c_p per bra pair
// (list 2) and per ket pair (list 4).  Screening limit 21.0.
#include <algorithm>
#include <cmath>

#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/planar_scheme.h"

using namespace ov::kernels::planar_family;

namespace {

// This member screens at 21.0 where the family uses 30.0: it drops the
// contributions below e^-21 (which the general class-18 kernel keeps).
constexpr double kLimit2121 = 21.0;

using L2121 = Layout<kD, kSp, kD, kSp>;
// Pair indices 4 i1 + i2 (bra) and 4 i3 + i4 (ket), 0-based; components with
// bra >= ket first (160): computed when bra and ket are one pair of shells.
constexpr int bra_index(int i1, int i2) { return 4 * i1 + i2; }
constexpr auto upper_first = [](int i1, int i2, int i3, int i4) {
  return bra_index(i1, i2) >= bra_index(i3, i4) ? 0 : 1;
};
constexpr auto kTerms2121 = make_terms<L2121, 2>(upper_first);
// List 2 (s of kernel shell 2) and list 4 (s of kernel shell 4), the
// components computed under the flag first.
constexpr auto kList2 = make_positions<L2121, 2>([](int, int i2, int, int) { return i2 == 0; }, upper_first);
constexpr auto kList4 = make_positions<L2121, 2>([](int, int, int, int i4) { return i4 == 0; }, upper_first);
// (i3 i4|i1 i2) := (i1 i2|i3 i4) for bra > ket.
constexpr auto kCopies2121 = make_copies<L2121>(
    [](int i1, int i2, int i3, int i4) { return bra_index(i1, i2) > bra_index(i3, i4); },
    [](int& i1, int& i2, int& i3, int& i4) {
      std::swap(i1, i3);
      std::swap(i2, i4);
    });
static_assert(kTerms2121.start[1] == 160 && kTerms2121.start[2] == 296 && kCopies2121.n == 136);
static_assert(kList2.start[1] == 35 && kList2.start[2] == 76 && kList4.start[1] == 47 && kList4.start[2] == 76);

}  // namespace

void sy2121_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  // Quartet buffer (one bra pair with one ket pair) and ket-pair buffer (one
  // ket pair over all bra pairs), in the block's layout.
  auto& w = work.get<BufferedWork<L2121::size, 2>>(ov::kernels::WorkSlot::sy2121);
  double(&quartet)[L2121::size] = w.buffer[0];
  double(&ketpair)[L2121::size] = w.buffer[1];
  const bool abcd = q.same_abcd;
  assert((!abcd || (q.D.off == q.B.off && q.C.off == q.A.off)) && "F_ABCD names the bra and ket as one pair of shells");
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] = open_quartet(q, w.list, kLimit2121, kSlotP, true);
  std::fill(block, block + L2121::size, 0.0);
  const int g_end = abcd ? 1 : 2;
  const int end = kTerms2121.start[g_end], end2 = kList2.start[g_end], end4 = kList4.start[g_end];

  Root roots[4];
  Tables t;
  for (int32_t k = 0; k < s3.n; ++k)
    for (int32_t l = 0; l < s4.n; ++l) {
      KetPair kp;
      if (!ket_pair(s3, k, s4, l, g, ld, E, kLimit2121, kp)) continue;
      assert(s4.c(l, kSlotP) != 0.0 && "an sp primitive carried by its s/p ratio needs a nonzero p coefficient");
      const double r4 = s4.c(l, kSlotS) / s4.c(l, kSlotP);
      const double Ecd = s3.c(k, kSlotD) * s4.c(l, kSlotP) * kp.B;
      clear(ketpair, kTerms2121, 0, end);
      for (int b = 0; b < nbra; ++b) {
        const BraPair& bp = bra[b];
        if (bp.K + kp.K > kLimit2121) continue;
        quartet_roots(bp, kp, g, bp.E * Ecd * std::sqrt(1.0 / (bp.p + kp.q)), 4, roots);
        clear(quartet, kTerms2121, 0, end);
        for (const Root& r : roots) {
          root_tables<kD, kSp, kD, kSp>(r, t);
          accumulate(quartet, kTerms2121, 0, end, t, r.W);
        }
        scale(quartet, kList2, 0, end2, bp.ratio);
        add(ketpair, quartet, kTerms2121, 0, end);
      }
      scale(ketpair, kList4, 0, end4, r4);
      add(block, ketpair, kTerms2121, 0, end);
    }
  if (abcd) apply_copies(block, kCopies2121);
}
