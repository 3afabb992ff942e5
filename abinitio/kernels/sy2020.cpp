// Class 15 planar kernel (kernel shells d s d s): every electron-1 moment
// by a Gauss-Hermite rule about the root's electron-1 centre.
#include <algorithm>
#include <cmath>

#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/planar_scheme.h"

using namespace ov::kernels::planar_family;

namespace {

// Two- and three-point Gauss-Hermite rules (weight exp(-z^2), weights
// normalised to a unit total) as single-precision values widened: 1/sqrt(2),
// weight 1/2 per sign; sqrt(3/2) with 1/6 per sign and 2/3 at the centre.
// They shift this member's components by up to about 7e-8 relative.
constexpr double kGh2Node = static_cast<double>(0.7071067690849304f);
constexpr double kGh2Weight = 0.5;
constexpr double kGh3Node = static_cast<double>(1.2247449159622192f);
constexpr double kGh3Centre = static_cast<double>(0.6666666865348816f);
constexpr double kGh3Weight = static_cast<double>(0.1666666716337204f);

using L2020 = Layout<kD, kS, kD, kS>;
// (i1|i3) with i1 >= i3 first: computed when bra and ket are one pair of
// shells; the others are copied from their transposes.
constexpr auto kTerms2020 = make_terms<L2020, 2>([](int i1, int, int i3, int) { return i1 >= i3 ? 0 : 1; });
constexpr auto kCopies2020 = make_copies<L2020>([](int i1, int, int i3, int) { return i1 > i3; },
                                                [](int& i1, int&, int& i3, int&) { std::swap(i1, i3); });
static_assert(kTerms2020.start[1] == 13 && kTerms2020.start[2] == 20 && kCopies2020.n == 7);

// (y + a)^t1 (beta y + c)^t3 at y.
double product(double y, double a, double beta, double c, int t1, int t3) {
  double f = 1.0;
  for (int i = 0; i < t1; ++i) f *= y + a;
  for (int i = 0; i < t3; ++i) f *= beta * y + c;
  return f;
}

// E[(y + a)^t1 (beta y + c)^t3] over y ~ N(0, g^2 / 2), a polynomial of
// degree t1 + t3: degree 0 or 1 exactly, 2 and 3 by the two-point rule, 4
// by the three-point rule.
double electron1(double g, double a, double beta, double c, int t1, int t3) {
  const int degree = t1 + t3;
  if (degree <= 1) return product(0.0, a, beta, c, t1, t3);
  if (degree <= 3) {
    const double y = kGh2Node * g;
    return kGh2Weight * product(y, a, beta, c, t1, t3) + kGh2Weight * product(-y, a, beta, c, t1, t3);
  }
  const double y = kGh3Node * g;
  return kGh3Centre * product(0.0, a, beta, c, t1, t3) + kGh3Weight * product(y, a, beta, c, t1, t3) +
         kGh3Weight * product(-y, a, beta, c, t1, t3);
}

// Factors of one direction with displacements a = X - A and c = beta (X - C')
// (both 0 in y): E[(y + a)^t1 (beta y + e + c)^t3] for t1, t3 <= 2, where the
// e^2 term of t3 = 2 adds ve E[(y + a)^t1].
void direction(const Root& r, double a, double c, double* I) {
  for (int t3 = 0; t3 <= 2; ++t3)
    for (int t1 = 0; t1 <= 2; ++t1) {
      double v = electron1(r.g, a, r.beta, c, t1, t3);
      if (t3 == 2) v += r.ve * electron1(r.g, a, r.beta, c, t1, 0);
      I[factor_index(t1, 0, t3, 0)] = v;
    }
}

}  // namespace

void sy2020_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  const bool abcd = q.same_abcd;
  assert((!abcd || (q.D.off == q.B.off && q.C.off == q.A.off)) && "F_ABCD names the bra and ket as one pair of shells");
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] =
      open_quartet(q, work.get<BraList>(ov::kernels::WorkSlot::sy2020), kLimit, kSlotS, false);
  std::fill(block, block + L2020::size, 0.0);
  const int end = abcd ? kTerms2020.start[1] : kTerms2020.start[2];

  Root roots[3];
  Tables t;
  for (int32_t k = 0; k < s3.n; ++k)
    for (int32_t l = 0; l < s4.n; ++l) {
      KetPair kp;
      if (!ket_pair(s3, k, s4, l, g, ld, E, kLimit, kp)) continue;
      const double Ecd = s3.c(k, kSlotD) * s4.c(l, kSlotS) * kp.B;
      for (int b = 0; b < nbra; ++b) {
        const BraPair& bp = bra[b];
        if (bp.K + kp.K > kLimit) continue;
        quartet_roots(bp, kp, g, bp.E * Ecd * std::sqrt(1.0 / (bp.p + kp.q)), 3, roots);
        for (const Root& r : roots) {
          direction(r, r.x.a, r.x.c, t.x);
          direction(r, 0.0, 0.0, t.y);
          direction(r, r.z.a, r.z.c, t.z);
          accumulate(block, kTerms2020, 0, end, t, r.W);
        }
      }
    }
  if (abcd) apply_copies(block, kCopies2020);
}
