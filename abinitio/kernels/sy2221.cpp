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

void sy2221_(double* block, int32_t n1, const double* exps1, const double* coef1, int32_t n2, const double* exps2,
             const double* coef2, int32_t n3, const double* exps3, const double* coef3, int32_t n4,
             const double* exps4, const double* coef4, const double* R1, const double* R2, const double* R3,
             const double* R4, double weight, int32_t ld, const double* E, int32_t o1, int32_t o2, int32_t o3,
             int32_t o4, int32_t fcd) {
  static BraList list;
  // One ket primitive pair summed over all bra pairs and roots.
  static double ketpair[L2221::size];
  const bool cd = flag_set(fcd);
  assert((!cd || o1 == o2) && "F_CD names kernel shells 1 and 2 as one shell");
  const ShellArgs s1{n1, exps1, coef1, o1}, s2{n2, exps2, coef2, o2}, s3{n3, exps3, coef3, o3},
      s4{n4, exps4, coef4, o4};
  const Geometry g = geometry(R1, R2, R3, R4);
  BraPair* bra = list.room(static_cast<int64_t>(n1) * n2);
  const int nbra = build_bra(s1, s2, g, kTwoPi52 * weight, ld, E, kLimit, kSlotD, false, bra);
  std::fill(block, block + L2221::size, 0.0);
  const int g_end = cd ? 1 : 2;
  const int end = kTerms2221.start[g_end], end4 = kList4.start[g_end];

  Root roots[4];
  Tables t;
  for (int32_t k = 0; k < n3; ++k)
    for (int32_t l = 0; l < n4; ++l) {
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
