// One-dimensional nuclear-attraction integrals of every Rys point of a
// primitive pair, from the moments of the transformed Gaussian and the
// expansion coefficients about P.
#include "abinitio/deriv/onederiv.h"

namespace {

using ov::deriv::cof_index;

// Slot 3i + j of every (i, j) the pair type needs other than (0, 0), for one
// axis: the moments J_0..J_4 (J_0 the axis's scale) times the expansion.
void fill_axis(const double* cof, const double* jm, int32_t la, int32_t lb, double* out) {
  for (int32_t i = 0; i <= la; ++i)
    for (int32_t j = 0; j <= lb; ++j) {
      if (i + j == 0) continue;
      double v = jm[i + j];
      for (int32_t k = 0; k < i + j; ++k) v += cof[cof_index(i, j, k)] * jm[k];
      out[3 * i + j] = v;
    }
}

// Moments J_0..J_order of an axis with scale s (1 for x and y, W for z).
void moments(double a, double c, double s, const double* hpow, int32_t order, double* jm) {
  const double h = hpow[0], h2 = hpow[1], h2x3 = hpow[2], h3 = hpow[3], h3x6 = hpow[4], h4 = hpow[5];
  const double u1 = a * c * s;
  const double u2 = a * (c * u1 - s);
  const double u3 = a * (c * u2 - 2.0 * u1);
  const double u4 = a * (c * u3 - 3.0 * u2);
  jm[0] = s;
  jm[1] = h * u1;
  if (order >= 2) jm[2] = h2 * u2 + h * s;
  if (order >= 3) jm[3] = h3 * u3 + h2x3 * u1;
  if (order >= 4) jm[4] = h4 * u4 + h3x6 * u2 + h2x3 * s;
}

}  // namespace

void xyzone_(const double* xcof, const double* ycof, const double* zcof, const double* hpow, const double* cpx,
             const double* cpy, const double* cpz, const double* wpt, const double* p2u, int32_t ityp, int32_t nat,
             double* xint, double* yint, double* zint) {
  using namespace ov::deriv;
  check_pair_type(ityp, "xyzone_");
  const int32_t la = pair_l_a(ityp), lb = pair_l_b(ityp), npts = pair_roots(ityp) * nat;
  for (int32_t k = 0; k < npts; ++k) {
    const double a = p2u[k];
    double jm[5];
    moments(a, cpx[k], 1.0, hpow, la + lb, jm);
    fill_axis(xcof, jm, la, lb, xint + 9 * k);
    moments(a, cpy[k], 1.0, hpow, la + lb, jm);
    fill_axis(ycof, jm, la, lb, yint + 9 * k);
    moments(a, cpz[k], wpt[k], hpow, la + lb, jm);
    fill_axis(zcof, jm, la, lb, zint + 9 * k);
    zint[9 * k] = wpt[k];
  }
}
