// Derivatives of the one-dimensional attraction factors with respect to the
// first centre A and to the nucleus C, by the Rys transfer relation.
#include "abinitio/deriv/onederiv.h"

void dxyzone_(const ov::deriv::PointGeometry& pts, double aop, double bop, const double* hpow, const double* gab,
              int32_t ityp, int32_t nat, const ov::deriv::FactorBlocks& f) {
  using namespace ov::deriv;
  check_pair_type(ityp, "dxyzone_");
  const int32_t la = pair_l_a(ityp), lb = pair_l_b(ityp), npts = pair_roots(ityp) * nat;
  const double h = hpow[0];
  const double* cp[3] = {pts.cpx, pts.cpy, pts.cpz};
  const double* in[3] = {f.xint, f.yint, f.zint};
  double* da[3] = {f.dxa, f.dya, f.dza};
  double* dc[3] = {f.dxc, f.dyc, f.dzc};
  for (int32_t k = 0; k < npts; ++k) {
    const double a = pts.p2u[k];
    const double g = aop * a, e1 = aop - g * h, e1m1 = -bop - g * h, u = h * a;
    for (int32_t axis = 0; axis < 3; ++axis) {
      const double c = cp[axis][k];
      const double d0 = g * c + gab[axis], fn = -a * c;
      const double* I = in[axis] + 9 * k;
      // Slot 0 of x and y is 1 by definition and never stored.
      const double i00 = axis == 2 ? I[0] : 1.0;
      auto at = [&](int32_t i, int32_t j) { return i + j == 0 ? i00 : I[3 * i + j]; };
      for (int32_t i = 0; i <= la; ++i)
        for (int32_t j = 0; j <= lb; ++j) {
          const double low_a = i > 0 ? i * at(i - 1, j) : 0.0, low_b = j > 0 ? j * at(i, j - 1) : 0.0;
          da[axis][9 * k + 3 * i + j] = d0 * at(i, j) + e1 * low_b + e1m1 * low_a;
          dc[axis][9 * k + 3 * i + j] = fn * at(i, j) + u * (low_a + low_b);
        }
    }
  }
}
