// Nuclear-attraction derivatives of one primitive pair, summed over the Rys
// roots of each nucleus and contracted with the pair's density block.
#include "abinitio/deriv/onederiv.h"

namespace {
// Exponents of x, y and z for each component: 0 is s, 1 to 3 are p, and 4 to 9 are d in the order
// xx, yy, zz, xy, xz, yz.
constexpr int32_t kPow[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                 {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
// The -1 entries, d on A with s or p on B, are never indexed, since the pair types keep the A
// momentum no higher than that of B.
constexpr int32_t kSlot[3][3] = {{0, 1, 2}, {3, 4, 5}, {-1, -1, 6}};
int32_t kind(int32_t comp) { return comp == 0 ? 0 : (comp < 4 ? 1 : 2); }
// Momentum 1 denotes a combined sp shell, so its range is 0 to 3 including s, while a d shell
// covers 4 to 9 alone.
int32_t first_comp(int32_t l) { return l == 2 ? 4 : 0; }
int32_t last_comp(int32_t l) { return l == 0 ? 0 : (l == 1 ? 3 : 9); }
}  // namespace

void derv_(double* dvc, double* dva, const double* cpair, int32_t ityp, int32_t neq, int32_t nat,
           const ov::deriv::FactorBlocks& f, const double* pfac) {
  using namespace ov::deriv;
  check_pair_type(ityp, "derv_");
  const int32_t la = pair_l_a(ityp), lb = pair_l_b(ityp), n = pair_roots(ityp);
  // A shell with itself: the triangle a <= b, the density block holding the
  // factor 2 of the pairs left out.
  const bool triangle = neq == 0 && (ityp == 4 || ityp == 6);
  for (int32_t c = 0; c < nat; ++c) {
    // Summed locally and assigned after the pair loop, so dvc and dva are overwritten for each
    // nucleus, whereas derst_ adds to its outputs.
    double sc[3] = {0, 0, 0}, sa[3] = {0, 0, 0};
    for (int32_t ka = first_comp(la); ka <= last_comp(la); ++ka)
      for (int32_t kb = triangle ? ka : first_comp(lb); kb <= last_comp(lb); ++kb) {
        const double K = cpair[kSlot[kind(ka)][kind(kb)]] * pfac[kb + 10 * ka];
        // Factor slots are 3 * (power on A) + (power on B). For ka = 7 (xy) and kb = 4 (xx) this
        // gives sx = 5, sy = 3, sz = 0.
        const int32_t sx = 3 * kPow[ka][0] + kPow[kb][0], sy = 3 * kPow[ka][1] + kPow[kb][1],
                      sz = 3 * kPow[ka][2] + kPow[kb][2];
        double tc[3] = {0, 0, 0}, ta[3] = {0, 0, 0};
        for (int32_t r = 0; r < n; ++r) {
          // Nine slots per root with the roots of a nucleus adjacent, the layout dxyzone_ writes.
          // Nucleus 2, root 1 of 3 starts at 9 * 7 = 63.
          const int64_t b = 9 * (static_cast<int64_t>(c) * n + r);
          // Slot 0 of x and y is 1 by definition and is not stored, so it must not be read; slot 0
          // of z is a stored value.
          const double ix = sx == 0 ? 1.0 : f.xint[b + sx], iy = sy == 0 ? 1.0 : f.yint[b + sy], iz = f.zint[b + sz];
          tc[0] += f.dxc[b + sx] * iy * iz;
          tc[1] += ix * f.dyc[b + sy] * iz;
          tc[2] += ix * iy * f.dzc[b + sz];
          ta[0] += f.dxa[b + sx] * iy * iz;
          ta[1] += ix * f.dya[b + sy] * iz;
          ta[2] += ix * iy * f.dza[b + sz];
        }
        for (int32_t q = 0; q < 3; ++q) {
          sc[q] += K * tc[q];
          sa[q] += K * ta[q];
        }
      }
    for (int32_t q = 0; q < 3; ++q) {
      dvc[3 * c + q] = sc[q];
      dva[3 * c + q] = sa[q];
    }
  }
}
