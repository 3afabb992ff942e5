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

void sy2220_(double* block, int32_t n1, const double* exps1, const double* coef1, int32_t n2, const double* exps2,
             const double* coef2, int32_t n3, const double* exps3, const double* coef3, int32_t n4,
             const double* exps4, const double* coef4, const double* R1, const double* R2, const double* R3,
             const double* R4, double weight, int32_t ld, const double* E, int32_t o1, int32_t o2, int32_t o3,
             int32_t o4, int32_t fcd) {
  static BraList list;
  const bool cd = flag_set(fcd);
  assert((!cd || o1 == o2) && "F_CD names kernel shells 1 and 2 as one shell");
  const ShellArgs s1{n1, exps1, coef1, o1}, s2{n2, exps2, coef2, o2}, s3{n3, exps3, coef3, o3},
      s4{n4, exps4, coef4, o4};
  const Geometry g = geometry(R1, R2, R3, R4);
  BraPair* bra = list.room(static_cast<int64_t>(n1) * n2);
  const int nbra = build_bra(s1, s2, g, kTwoPi52 * weight, ld, E, kLimit, kSlotD, false, bra);
  std::fill(block, block + L2220::size, 0.0);
  const int end = cd ? kTerms2220.start[1] : kTerms2220.start[2];
  direct_ket_loop<kD, kD, kD, kS, 4>(block, s3, kSlotD, s4, kSlotS, bra, nbra, g, ld, E, kTerms2220, end, end);
  if (cd) apply_copies(block, kCopies2220);
}
