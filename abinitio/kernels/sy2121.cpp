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

void sy2121_(double* block, int32_t n1, const double* exps1, const double* coef1, int32_t n2, const double* exps2,
             const double* coef2, int32_t n3, const double* exps3, const double* coef3, int32_t n4,
             const double* exps4, const double* coef4, const double* R1, const double* R2, const double* R3,
             const double* R4, double weight, int32_t ld, const double* E, int32_t o1, int32_t o2, int32_t o3,
             int32_t o4, int32_t fabcd) {
  static BraList list;
  // Quartet buffer (one bra pair with one ket pair) and ket-pair buffer (one
  // ket pair over all bra pairs), in the block's layout.
  static double quartet[L2121::size], ketpair[L2121::size];
  const bool abcd = flag_set(fabcd);
  assert((!abcd || (o1 == o3 && o2 == o4)) && "F_ABCD names the bra and ket as one pair of shells");
  const ShellArgs s1{n1, exps1, coef1, o1}, s2{n2, exps2, coef2, o2}, s3{n3, exps3, coef3, o3},
      s4{n4, exps4, coef4, o4};
  const Geometry g = geometry(R1, R2, R3, R4);
  BraPair* bra = list.room(static_cast<int64_t>(n1) * n2);
  const int nbra = build_bra(s1, s2, g, kTwoPi52 * weight, ld, E, kLimit2121, kSlotP, true, bra);
  std::fill(block, block + L2121::size, 0.0);
  const int g_end = abcd ? 1 : 2;
  const int end = kTerms2121.start[g_end], end2 = kList2.start[g_end], end4 = kList4.start[g_end];

  Root roots[4];
  Tables t;
  for (int32_t k = 0; k < n3; ++k)
    for (int32_t l = 0; l < n4; ++l) {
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
