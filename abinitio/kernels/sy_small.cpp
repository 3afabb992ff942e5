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

void sy2100_(double* block, int32_t n1, const double* exps1, const double* coef1, int32_t n2, const double* exps2,
             const double* coef2, int32_t n3, const double* exps3, const double* coef3, int32_t n4,
             const double* exps4, const double* coef4, const double* R1, const double* R2, const double* R3,
             const double* R4, double weight, int32_t ld, const double* E, int32_t o1, int32_t o2, int32_t o3,
             int32_t o4) {
  static BraList list;
  const ShellArgs s1{n1, exps1, coef1, o1}, s2{n2, exps2, coef2, o2}, s3{n3, exps3, coef3, o3},
      s4{n4, exps4, coef4, o4};
  const Geometry g = geometry(R1, R2, R3, R4);
  BraPair* bra = list.room(static_cast<int64_t>(n1) * n2);
  const int nbra = build_bra(s1, s2, g, kTwoPi52 * weight, ld, E, kLimit, kSlotP, true, bra);
  std::fill(block, block + L2100::size, 0.0);
  direct_ket_loop<kD, kSp, kS, kS, 2>(block, s3, kSlotS, s4, kSlotS, bra, nbra, g, ld, E, kTerms2100,
                                      kTerms2100.start[1], kTerms2100.start[2]);
}

void sy2200_(double* block, int32_t n1, const double* exps1, const double* coef1, int32_t n2, const double* exps2,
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
  std::fill(block, block + L2200::size, 0.0);
  const int end = cd ? kTerms2200.start[1] : kTerms2200.start[2];
  direct_ket_loop<kD, kD, kS, kS, 3>(block, s3, kSlotS, s4, kSlotS, bra, nbra, g, ld, E, kTerms2200, end, end);
  if (cd) apply_copies(block, kCopies2200);
}

void sy2120_(double* block, int32_t n1, const double* exps1, const double* coef1, int32_t n2, const double* exps2,
             const double* coef2, int32_t n3, const double* exps3, const double* coef3, int32_t n4,
             const double* exps4, const double* coef4, const double* R1, const double* R2, const double* R3,
             const double* R4, double weight, int32_t ld, const double* E, int32_t o1, int32_t o2, int32_t o3,
             int32_t o4) {
  static BraList list;
  const ShellArgs s1{n1, exps1, coef1, o1}, s2{n2, exps2, coef2, o2}, s3{n3, exps3, coef3, o3},
      s4{n4, exps4, coef4, o4};
  const Geometry g = geometry(R1, R2, R3, R4);
  BraPair* bra = list.room(static_cast<int64_t>(n1) * n2);
  const int nbra = build_bra(s1, s2, g, kTwoPi52 * weight, ld, E, kLimit, kSlotP, true, bra);
  std::fill(block, block + L2120::size, 0.0);
  direct_ket_loop<kD, kSp, kD, kS, 3>(block, s3, kSlotD, s4, kSlotS, bra, nbra, g, ld, E, kTerms2120,
                                      kTerms2120.start[1], kTerms2120.start[2]);
}
