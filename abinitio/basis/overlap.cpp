// Overlap and kinetic-energy integrals of one primitive pair, added into the
// shared blocks s and t.
//
// Each Cartesian factor is expanded about the product centre P, so the
// one-dimensional overlap is sqrt(pi/p) E(i, j) and the three-dimensional
// one K (pi/p)^(3/2) Ex Ey Ez.  The kinetic energy applies -1/2 Laplacian to
// the primitive of A: per direction, with l the exponent of A and j that of B,
//   T_d = -1/2 l (l-1) E(l-2, j) + alpha (2l+1) E(l, j) - 2 alpha^2 E(l+2, j).
#include "abinitio/basis/oneint.h"
#include "abinitio/basis/oneint_terms.h"

namespace {

using namespace ov::oneint;

// Adds the pairs of the class into s, and into t when alpha_t is given.
void add_overlap_kinetic(const double& R, double h, const double* CX, const double* CY, const double* CZ,
                         const double& K, const double* alpha_t, const double* W, int32_t iclass, int32_t same) {
  const int ic = class_index(iclass);
  const ClassShape& sh = kShape[ic];
  Factors1D f[3];
  make_factors(CX, h, sh.la, sh.lb, false, f[0]);
  make_factors(CY, h, sh.la, sh.lb, false, f[1]);
  make_factors(CZ, h, sh.la, sh.lb, false, f[2]);
  const double g0 = K * R * R * R;
  OneIntBlocks& bk = oneint_blocks;
  for (int a = sh.a_first; a <= sh.a_last; ++a)
    for (int b = sh.b_first; b <= sh.b_last; ++b) {
      if (same == 0 && b < a) continue;
      const int* ea = kExp[a];
      const int* eb = kExp[b];
      double e[3];
      for (int d = 0; d < 3; ++d) e[d] = f[d].E[ea[d]][eb[d]];
      const double g = g0 * W[product_index(a, b)];
      bk.s[blk(b, a)] += g * e[0] * e[1] * e[2];
      if (!alpha_t) continue;
      const double al = *alpha_t;
      double tsum = 0.0;
      for (int d = 0; d < 3; ++d) {
        const int l = ea[d], j = eb[d];
        double td = al * (2 * l + 1) * e[d] - 2.0 * al * al * f[d].E[l + 2][j];
        if (l >= 2) td -= 0.5 * l * (l - 1) * f[d].E[l - 2][j];
        tsum += td * e[(d + 1) % 3] * e[(d + 2) % 3];
      }
      bk.t[blk(b, a)] += g * tsum;
    }
}

}  // namespace

void getst_(const double& R, const double* FB, const double* CX, const double* CY, const double* CZ,
            const double& K, const double& alphaA, const double* W, const int32_t& iclass, const int32_t& same) {
  add_overlap_kinetic(R, FB[0], CX, CY, CZ, K, &alphaA, W, iclass, same);
}

void gets1_(const double& R, const double& h, const double* CX, const double* CY, const double* CZ,
            const double& K, const double& /*unused*/, const double* W, const int32_t& iclass,
            const int32_t& same) {
  add_overlap_kinetic(R, h, CX, CY, CZ, K, nullptr, W, iclass, same);
}
