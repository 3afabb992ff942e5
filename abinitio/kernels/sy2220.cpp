// Class 19 planar kernel (kernel shells d d d s): closed-form factors but
// for the three components with power 6 in one direction, accumulated
// straight into the block.
#include <algorithm>

#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/planar_scheme.h"

using namespace ov::kernels::planar_family;

namespace {

using L2220 = Layout<kD, kD, kD, kS>;
// (i1 i2|i3) with i1 >= i2 first (68): computed when kernel shells 1 and 2
// are one shell; the other 44 are copied from (i2 i1|i3).
constexpr auto kTerms2220 = make_terms<L2220, 2>([](int i1, int i2, int, int) { return i1 >= i2 ? 0 : 1; });
constexpr auto kCopies2220 = make_copies<L2220>([](int i1, int i2, int, int) { return i1 > i2; },
                                                [](int& i1, int& i2, int&, int&) { std::swap(i1, i2); });
static_assert(kTerms2220.start[1] == 68 && kTerms2220.start[2] == 112 && kCopies2220.n == 44);

}  // namespace

void sy2220_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  const bool cd = q.same_cd;
  assert((!cd || q.D.off == q.C.off) && "F_CD names kernel shells 1 and 2 as one shell");
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] =
      open_quartet(q, work.get<BraList>(ov::kernels::WorkSlot::sy2220), kLimit, kSlotD, false);
  std::fill(block, block + L2220::size, 0.0);
  const int end = cd ? kTerms2220.start[1] : kTerms2220.start[2];
  direct_ket_loop<kD, kD, kD, kS, 4>(block, s3, kSlotD, s4, kSlotS, bra, nbra, g, ld, E, kTerms2220, end, end);
  if (cd) apply_copies(block, kCopies2220);
}
