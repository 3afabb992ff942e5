// Class 7 planar kernel (kernel shells d s s s): the family's telling member,
// with the two-root moments written out.
#include <algorithm>
#include <cmath>

#include "abinitio/kernels/planar_family.h"
#include "abinitio/kernels/planar_scheme.h"

using namespace ov::kernels::planar_family;

void sy2000_(double* block, const ov::kernels::QuartetArgs& q, ov::kernels::Workspace& work) {
  const auto [s1, s2, s3, s4, g, ld, E, bra, nbra] =
      open_quartet(q, work.get<BraList>(ov::kernels::WorkSlot::sy2000), kLimit, kSlotS, false);

  // Per root, with G = X - A: E[(x - A)^2] = G^2 + D_r / 2 in x and z, G_x G_z
  // for xz, and D_r / 2 alone for yy (every y offset is 0).  The variance
  // sum is added to xx and zz at the end.
  double xx = 0.0, yy = 0.0, zz = 0.0, xz = 0.0;
  Root roots[2];
  for (int32_t k = 0; k < s3.n; ++k)
    for (int32_t l = 0; l < s4.n; ++l) {
      KetPair kp;
      if (!ket_pair(s3, k, s4, l, g, ld, E, kLimit, kp)) continue;
      const double Ecd = s3.c(k, kSlotS) * s4.c(l, kSlotS) * kp.B;
      for (int b = 0; b < nbra; ++b) {
        const BraPair& bp = bra[b];
        if (bp.K + kp.K > kLimit) continue;
        quartet_roots(bp, kp, g, bp.E * Ecd * std::sqrt(1.0 / (bp.p + kp.q)), 2, roots);
        for (const Root& r : roots) {
          const double Gx = r.x.a, Gz = r.z.a;
          xx += r.W * Gx * Gx;
          zz += r.W * Gz * Gz;
          xz += r.W * Gx * Gz;
          yy += r.W * r.v1;
        }
      }
    }
  block[0] = xx + yy;
  block[1] = yy;
  block[2] = zz + yy;
  block[3] = 0.0;
  block[4] = xz;
  block[5] = 0.0;
}
