// Class 20 planar kernel (kernel shells d d d sp): the sp shell carried by
// its p coefficient through a ket-pair buffer whose s entries (list 4) are
// rescaled by c_s/c_p.
#include <algorithm>
#include <cmath>

#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/planar_scheme.h"

using namespace ov::kernels::planar_family;

namespace {

using L2221 = Layout<kD, kD, kD, kSp>;
// (i1 i2|i3 i4) with i1 >= i2 first (262): computed when kernel shells 1 and
// 2 are one shell; the other 178 are copied from (i2 i1|i3 i4).
constexpr auto lower_first = [](int i1, int i2, int, int) { return i1 >= i2 ? 0 : 1; };
constexpr auto kTerms2221 = make_terms<L2221, 2>(lower_first);
constexpr auto kList4 = make_positions<L2221, 2>([](int, int, int, int i4) { return i4 == 0; }, lower_first);
constexpr auto kCopies2221 = make_copies<L2221>([](int i1, int i2, int, int) { return i1 > i2; },
                                                [](int& i1, int& i2, int&, int&) { std::swap(i1, i2); });
static_assert(kTerms2221.start[1] == 262 && kTerms2221.start[2] == 440 && kCopies2221.n == 178);
static_assert(kList4.start[1] == 68 && kList4.start[2] == 112);

}  // namespace

void sy2221_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  // One ket primitive pair summed over all bra pairs and roots.
  auto& w = work.get<BufferedWork<L2221::size, 1>>(ov::kernels::WorkSlot::sy2221);
  double(&ketpair)[L2221::size] = w.buffer[0];
  const bool cd = q.same_cd;
  assert((!cd || q.D.off == q.C.off) && "F_CD names kernel shells 1 and 2 as one shell");
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] = open_quartet(q, w.list, kLimit, kSlotD, false);
  std::fill(block, block + L2221::size, 0.0);
  const int g_end = cd ? 1 : 2;
  const int end = kTerms2221.start[g_end], end4 = kList4.start[g_end];

  Root roots[4];
  Tables t;
  for (int32_t k = 0; k < s3.n; ++k)
    for (int32_t l = 0; l < s4.n; ++l) {
      KetPair kp;
      if (!ket_pair(s3, k, s4, l, g, ld, E, kLimit, kp)) continue;
      assert(s4.c(l, kSlotP) != 0.0 && "an sp primitive carried by its s/p ratio needs a nonzero p coefficient");
      const double r4 = s4.c(l, kSlotS) / s4.c(l, kSlotP);
      const double Ecd = s3.c(k, kSlotD) * s4.c(l, kSlotP) * kp.B;
      clear(ketpair, kTerms2221, 0, end);
      for (int b = 0; b < nbra; ++b) {
        const BraPair& bp = bra[b];
        if (bp.K + kp.K > kLimit) continue;
        quartet_roots(bp, kp, g, bp.E * Ecd * std::sqrt(1.0 / (bp.p + kp.q)), 4, roots);
        for (const Root& r : roots) {
          root_tables<kD, kD, kD, kSp>(r, t);
          accumulate(ketpair, kTerms2221, 0, end, t, r.W);
        }
      }
      scale(ketpair, kList4, 0, end4, r4);
      add(block, ketpair, kTerms2221, 0, end);
    }
  if (cd) apply_copies(block, kCopies2221);
}
