// Nuclear-attraction integrals of one primitive pair, summed over the nuclei
// and added into the shared block v.
//
// With q = C - P and tau the Boys variable, each direction's factor
// (x - Ax)^i (x - Bx)^j, expanded about P, integrates to the polynomial
//   G(tau) = sum_k c_k sum_{even l <= k} C(k, l) (q tau)^(k-l) (l-1)!! h^(l/2) (1 - tau)^(l/2),
// and the attraction by C is w_C sum_m e_m Fm(p |q|^2), e_m the coefficients
// of Gx Gy Gz.  Writing G(tau) = sum_m tau^m sum_n q^n gamma(n, m - n) puts
// every part that does not depend on the nucleus into gamma, formed once per
// primitive pair; the loop over the nuclei only forms powers of q.
#include "abinitio/basis/oneint.h"
#include "abinitio/basis/oneint_terms.h"

namespace {

using namespace ov::oneint;

// gamma(n, r) of one direction and one exponent pair (i, j), n + r <= i + j
// <= 4, zero elsewhere.
struct Gamma {
  double g[5][3];
};

void make_gamma(const double* C, double h, int i, int j, Gamma& out) {
  static constexpr double kBinom[5][5] = {
      {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
  const double even[5] = {1.0, 0.0, h, 0.0, 3.0 * h * h};  // (l-1)!! h^(l/2)
  const int top = i + j;
  for (int n = 0; n < 5; ++n)
    for (int r = 0; r < 3; ++r) out.g[n][r] = 0.0;
  for (int n = 0; n <= top; ++n)
    for (int l = 0; n + l <= top; l += 2) {
      // beta(n, l) spread over (1 - tau)^(l/2) = sum_r C(l/2, r) (-tau)^r.
      const double beta = expansion_coef(C, i, j, n + l) * kBinom[n + l][l] * even[l];
      for (int r = 0; r <= l / 2; ++r) out.g[n][r] += (r % 2 == 0 ? 1.0 : -1.0) * kBinom[l / 2][r] * beta;
    }
}

}  // namespace

void getv_(const double* FB, const double* CX, const double* CY, const double* CZ, const double& twop, const double* W,
           const int32_t& iclass, const int32_t& same, const ov::oneint::NuclearTerms& nuclei) {
  const int32_t n = nuclei.n;
  const double *wc = nuclei.wc, *fboys = nuclei.fboys;
  const double *qx = nuclei.qx, *qy = nuclei.qy, *qz = nuclei.qz;
  const double *qx2 = nuclei.qx2, *qy2 = nuclei.qy2, *qz2 = nuclei.qz2;
  if (n <= 0) return;
  const int ic = class_index(iclass);
  const ClassShape& sh = kShape[ic];
  const int top = sh.la + sh.lb;  // highest Boys order of the class
  const double h = FB[0];

  const double* tables[3] = {CX, CY, CZ};
  Gamma gam[3][3][3];  // direction, i, j
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i <= sh.la; ++i)
      for (int j = 0; j <= sh.lb; ++j)
        if (i + j > 0) make_gamma(tables[d], h, i, j, gam[d][i][j]);

  // h^m (2p)^m: unity up to rounding; the tabulated Fm are used as they are.
  const double tp2 = twop * twop;
  const double scale[5] = {1.0, FB[0] * twop, FB[1] * tp2, FB[3] * tp2 * twop, FB[5] * tp2 * tp2};

  const OneIntBlocks& bk = oneint_blocks;
  double acc[100] = {};
  for (int32_t c = 0; c < n; ++c) {
    double g[5];
    for (int m = 0; m <= top; ++m) g[m] = wc[c] * fboys[5 * c + m] * scale[m];
    // Per direction, the polynomial e(i, j; tau) at this nucleus.
    const double q[3] = {qx[c], qy[c], qz[c]};
    const double q2[3] = {qx2[c], qy2[c], qz2[c]};
    double poly[3][3][3][5];
    for (int d = 0; d < 3; ++d) {
      const double qp[5] = {1.0, q[d], q2[d], q2[d] * q[d], q2[d] * q2[d]};
      for (int i = 0; i <= sh.la; ++i)
        for (int j = 0; j <= sh.lb; ++j) {
          double* e = poly[d][i][j];
          if (i + j == 0) {
            e[0] = 1.0;
            continue;
          }
          const Gamma& gm = gam[d][i][j];
          for (int m = 0; m <= i + j; ++m) {
            double sum = 0.0;
            for (int k = m < 2 ? 0 : m - 2; k <= m; ++k) sum += qp[k] * gm.g[k][m - k];
            e[m] = sum;
          }
        }
    }
    for (int a = sh.a_first; a <= sh.a_last; ++a)
      for (int b = sh.b_first; b <= sh.b_last; ++b) {
        if (same == 0 && b < a) continue;
        const int* ea = kExp[a];
        const int* eb = kExp[b];
        const int lx = ea[0] + eb[0], ly = ea[1] + eb[1], lz = ea[2] + eb[2];
        const double* px = poly[0][ea[0]][eb[0]];
        const double* py = poly[1][ea[1]][eb[1]];
        const double* pz = poly[2][ea[2]][eb[2]];
        double e[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        for (int u = 0; u <= lx; ++u)
          for (int v = 0; v <= ly; ++v) {
            const double xy = px[u] * py[v];
            for (int w = 0; w <= lz; ++w) e[u + v + w] += xy * pz[w];
          }
        // The nucleus-free parts come from the factor blocks of formf_:
        // e0 = f where formf_ wrote it (class 4: the p-p pairs only), and
        // in class 6 e1 = xyz + the q-weighted first-order factors of the
        // directions the pair has.
        if (ic >= 3 && (ic != 4 || (a >= 2 && b >= 2))) e[0] = bk.f[blk(b, a)];
        if (ic == 6) {
          const int m = dblk(b, a);
          double e1 = bk.xyz[m];
          if (lx >= 1) e1 += q[0] * bk.x[m];
          if (ly >= 1) e1 += q[1] * bk.y[m];
          if (lz >= 1) e1 += q[2] * bk.z[m];
          e[1] = e1;
        }
        double sum = 0.0;
        for (int m = 0; m <= lx + ly + lz; ++m) sum += e[m] * g[m];
        acc[blk(b, a)] += sum;
      }
  }

  double* v = oneint_blocks.v;
  for (int a = sh.a_first; a <= sh.a_last; ++a)
    for (int b = sh.b_first; b <= sh.b_last; ++b) {
      if (same == 0 && b < a) continue;
      v[blk(b, a)] += W[product_index(a, b)] * acc[blk(b, a)];
    }
}
