// Planar kernels of classes 8, 13 and 16 (kernel shells d sp s s, d d s s,
// d sp d s): every factor in closed form, accumulated straight into the
// block.
#include <algorithm>

#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/planar_scheme.h"

using namespace ov::kernels::planar_family;

namespace {

// Computed components of a member with an sp kernel shell 2: its p entries
// (group 0), then its s entries (group 1), which take the pair's c_s/c_p.
constexpr auto s_of_shell2_last = [](int, int i2, int, int) { return i2 == 0 ? 1 : 0; };

using L2100 = Layout<kD, kSp, kS, kS>;
constexpr auto kTerms2100 = make_terms<L2100, 2>(s_of_shell2_last);

using L2120 = Layout<kD, kSp, kD, kS>;
constexpr auto kTerms2120 = make_terms<L2120, 2>(s_of_shell2_last);

// (i1 i2) with i1 >= i2 first: the components computed when kernel shells
// 1 and 2 are one shell; the others are copied from their transposes.
using L2200 = Layout<kD, kD, kS, kS>;
constexpr auto kTerms2200 = make_terms<L2200, 2>([](int i1, int i2, int, int) { return i1 >= i2 ? 0 : 1; });
constexpr auto kCopies2200 = make_copies<L2200>([](int i1, int i2, int, int) { return i1 > i2; },
                                                [](int& i1, int& i2, int&, int&) { std::swap(i1, i2); });
static_assert(kTerms2200.start[1] == 13 && kTerms2200.start[2] == 20 && kCopies2200.n == 7);
static_assert(kTerms2100.start[2] == 14 && kTerms2120.start[2] == 76);

}  // namespace

void sy2100_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] =
      open_quartet(q, work.get<BraList>(ov::kernels::WorkSlot::sy2100), kLimit, kSlotP, true);
  std::fill(block, block + L2100::size, 0.0);
  direct_ket_loop<kD, kSp, kS, kS, 2>(block, s3, kSlotS, s4, kSlotS, bra, nbra, g, ld, E, kTerms2100,
                                      kTerms2100.start[1], kTerms2100.start[2]);
}

void sy2200_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  const bool cd = q.same_cd;
  assert((!cd || q.D.off == q.C.off) && "F_CD names kernel shells 1 and 2 as one shell");
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] =
      open_quartet(q, work.get<BraList>(ov::kernels::WorkSlot::sy2200), kLimit, kSlotD, false);
  std::fill(block, block + L2200::size, 0.0);
  const int end = cd ? kTerms2200.start[1] : kTerms2200.start[2];
  direct_ket_loop<kD, kD, kS, kS, 3>(block, s3, kSlotS, s4, kSlotS, bra, nbra, g, ld, E, kTerms2200, end, end);
  if (cd) apply_copies(block, kCopies2200);
}

void sy2120_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] =
      open_quartet(q, work.get<BraList>(ov::kernels::WorkSlot::sy2120), kLimit, kSlotP, true);
  std::fill(block, block + L2120::size, 0.0);
  direct_ket_loop<kD, kSp, kD, kS, 3>(block, s3, kSlotD, s4, kSlotS, bra, nbra, g, ld, E, kTerms2120,
                                      kTerms2120.start[1], kTerms2120.start[2]);
}
