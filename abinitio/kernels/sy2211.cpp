// Class 17 planar kernel (kernel shells d d sp sp): the ket's four s/p
// coefficient products applied once per ket primitive pair, through a
// ket-pair buffer; triangles of pairs made of one shell twice are copied.
#include <algorithm>
#include <cmath>

#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/planar_scheme.h"

using namespace ov::kernels::planar_family;

namespace {

using L2211 = Layout<kD, kD, kSp, kSp>;
// Groups by the two triangles: 0 (i2 <= i1, i4 <= i3), 1 (i2 > i1, i4 <= i3),
// 2 (i2 <= i1, i4 > i3), 3 (i2 > i1, i4 > i3).  F_CD drops groups 1 and 3,
// F_AB groups 2 and 3.
constexpr auto kTerms2211 =
    make_terms<L2211, 4>([](int i1, int i2, int i3, int i4) { return (i2 > i1 ? 1 : 0) + (i4 > i3 ? 2 : 0); });
static_assert(kTerms2211.start[1] == 115 && kTerms2211.start[2] == 188 && kTerms2211.start[3] == 251 &&
              kTerms2211.start[4] == 296);

constexpr auto swap12 = [](int& i1, int& i2, int&, int&) { std::swap(i1, i2); };
constexpr auto swap34 = [](int&, int&, int& i3, int& i4) { std::swap(i3, i4); };
// Under F_CD alone: (i2 i1|i3 i4) := (i1 i2|i3 i4) for i2 < i1.  Under both
// flags the same for i4 <= i3 first, then under F_AB (alone or with F_CD):
// (i1 i2|i4 i3) := (i1 i2|i3 i4) for i4 < i3.
constexpr auto kCopiesCd = make_copies<L2211>([](int i1, int i2, int, int) { return i2 < i1; }, swap12);
constexpr auto kCopiesCdLower =
    make_copies<L2211>([](int i1, int i2, int i3, int i4) { return i2 < i1 && i4 <= i3; }, swap12);
constexpr auto kCopiesAb = make_copies<L2211>([](int, int, int i3, int i4) { return i4 < i3; }, swap34);

// Slot of the ket coefficient table of a block position: ss, sp, ps, pp.
constexpr int ket_slot(int pos) {
  const int i4 = pos % 4, i3 = (pos / 4) % 4;
  return (i3 > 0 ? 2 : 0) + (i4 > 0 ? 1 : 0);
}

}  // namespace

void sy2211_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  // One ket primitive pair summed over all bra pairs and roots, without the
  // ket's coefficients.
  auto& w = work.get<BufferedWork<L2211::size, 1>>(ov::kernels::WorkSlot::sy2211);
  double(&ketpair)[L2211::size] = w.buffer[0];
  const bool cd = q.same_cd, ab = q.same_ab;
  assert((!cd || q.D.off == q.C.off) && "F_CD names kernel shells 1 and 2 as one shell");
  assert((!ab || q.B.off == q.A.off) && "F_AB names kernel shells 3 and 4 as one shell");
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] = open_quartet(q, w.list, kLimit, kSlotD, false);
  std::fill(block, block + L2211::size, 0.0);

  // The computed groups as ranges of the term list.
  const auto& st = kTerms2211.start;
  int ranges[2][2] = {{st[0], st[4]}, {0, 0}};
  int nranges = 1;
  if (cd && ab) {
    ranges[0][1] = st[1];
  } else if (cd) {
    ranges[0][1] = st[1];
    ranges[1][0] = st[2];
    ranges[1][1] = st[3];
    nranges = 2;
  } else if (ab) {
    ranges[0][1] = st[2];
  }

  Root roots[4];
  Tables t;
  for (int32_t k = 0; k < s3.n; ++k)
    for (int32_t l = 0; l < s4.n; ++l) {
      KetPair kp;
      if (!ket_pair(s3, k, s4, l, g, ld, E, kLimit, kp)) continue;
      const double cs3 = s3.c(k, kSlotS), cp3 = s3.c(k, kSlotP), cs4 = s4.c(l, kSlotS), cp4 = s4.c(l, kSlotP);
      const double table[4] = {cs3 * cs4 * kp.B, cs3 * cp4 * kp.B, cp3 * cs4 * kp.B, cp3 * cp4 * kp.B};
      for (int m = 0; m < nranges; ++m) clear(ketpair, kTerms2211, ranges[m][0], ranges[m][1]);
      for (int b = 0; b < nbra; ++b) {
        const BraPair& bp = bra[b];
        if (bp.K + kp.K > kLimit) continue;
        quartet_roots(bp, kp, g, bp.E * std::sqrt(1.0 / (bp.p + kp.q)), 4, roots);
        for (const Root& r : roots) {
          root_tables<kD, kD, kSp, kSp>(r, t);
          for (int m = 0; m < nranges; ++m) accumulate(ketpair, kTerms2211, ranges[m][0], ranges[m][1], t, r.W);
        }
      }
      for (int m = 0; m < nranges; ++m)
        for (int e = ranges[m][0]; e < ranges[m][1]; ++e) {
          const int p = kTerms2211.t[e].pos;
          block[p] += ketpair[p] * table[ket_slot(p)];
        }
    }
  if (cd && ab) {
    apply_copies(block, kCopiesCdLower);
    apply_copies(block, kCopiesAb);
  } else if (cd) {
    apply_copies(block, kCopiesCd);
  } else if (ab) {
    apply_copies(block, kCopiesAb);
  }
}
