// The primitive integrals of one s/sp quartet by the Obara-Saika relations,
// evaluated in small loops, and their contraction with the density factors
// into E, V_A, V_B, V_C and V_D.  Serves the classes with p functions in the
// ket (4 to 6).  Internal to the folder.
#pragma once

#include <cstdint>

#include "abinitio/deriv/kernel_frame.h"

namespace ov::deriv::detail {

// Primitive integrals [a b|c d]^(m) of every component quartet n = 64a + 16b
// + 4c + d with a < n[0], b < n[1], c < n[2], d < n[3], for the orders m0 ..
// m0 + mtop - (number of p components), in units of the prefactor and
// without coefficients.  Entry n + 256 m of I, m counted from m0.
inline constexpr int32_t kOsOrders = 6;
struct OsIntegrals {
  double I[256 * kOsOrders];
  double operator()(int32_t n, int32_t m) const { return I[n + 256 * m]; }
};

inline int32_t comp(int32_t n, int32_t pos) { return (n >> (2 * (3 - pos))) & 3; }
inline int32_t lower(int32_t n, int32_t pos) { return n & ~(3 << (2 * (3 - pos))); }

// The relations of shell i, j, k and l raise one component at a time; the
// first p position of n is raised last.
inline void os_integrals(const Quartet& q, const int32_t* ncomp, int32_t m0, int32_t mtop, OsIntegrals& out) {
  const double* F = q.F + m0;
  const double zetau = q.zeta * q.u, u2 = 0.5 * q.u;
  const double h_zeta = 0.5 / q.zeta, h_eta = 0.5 / q.eta;
  const double* offs[4] = {q.pa, q.pb, q.qc, q.qd};
  for (int32_t level = 0; level <= 4; ++level)
    for (int32_t a = 0; a < ncomp[0]; ++a)
      for (int32_t b = 0; b < ncomp[1]; ++b)
        for (int32_t c = 0; c < ncomp[2]; ++c)
          for (int32_t d = 0; d < ncomp[3]; ++d) {
            const int32_t cc[4] = {a, b, c, d};
            const int32_t np = (a > 0) + (b > 0) + (c > 0) + (d > 0);
            if (np != level) continue;
            const int32_t n = 64 * a + 16 * b + 4 * c + d;
            if (np == 0) {
              for (int32_t m = 0; m <= mtop; ++m) out.I[256 * m] = F[m];
              continue;
            }
            int32_t x = 0;
            while (cc[x] == 0) ++x;
            const int32_t t = cc[x] - 1;
            const int32_t r = lower(n, x);
            const bool bra = x < 2;
            const double w = bra ? q.wp[t] : q.wq[t];
            const int32_t partner = bra ? 1 - x : 5 - x;  // the other shell on the same side
            for (int32_t m = 0; m <= mtop - np; ++m) {
              double v = offs[x][t] * out(r, m) + w * out(r, m + 1);
              for (int32_t y = 0; y < 4; ++y) {
                if (y == x || cc[y] != cc[x]) continue;
                const int32_t r2 = lower(r, y);
                if (y == partner)
                  v += bra ? h_zeta * (out(r2, m) - q.etau * out(r2, m + 1))
                           : h_eta * (out(r2, m) - zetau * out(r2, m + 1));
                else
                  v += u2 * out(r2, m + 1);
              }
              out.I[n + 256 * m] = v;
            }
          }
}

// The weight of component quartet n: G_ij ru times the four coefficients,
// c_s at an s position and c_p at a p position.
inline double block_weight(const BraPair& p, const Quartet& q, int32_t n) {
  return p.G * q.ru * (comp(n, 0) ? p.cp_a : p.cs_a) * (comp(n, 1) ? p.cp_b : p.cs_b) *
         (comp(n, 2) ? q.cp_g : q.cs_g) * (comp(n, 3) ? q.cp_d : q.cs_d);
}

// E and the four V of the quartet's components from integrals of order m
// (0 or 1 of the table).
inline Value contract(const double* dfac, const BraPair& p, const Quartet& q, const int32_t* ncomp,
                      const OsIntegrals& I, int32_t m) {
  Value v;
  double* vx[4] = {v.va, v.vb, v.vc, v.vd};
  for (int32_t a = 0; a < ncomp[0]; ++a)
    for (int32_t b = 0; b < ncomp[1]; ++b)
      for (int32_t c = 0; c < ncomp[2]; ++c)
        for (int32_t d = 0; d < ncomp[3]; ++d) {
          const int32_t n = 64 * a + 16 * b + 4 * c + d;
          const double wd = block_weight(p, q, n) * dfac[n];
          v.e += wd * I(n, m);
          const int32_t cc[4] = {a, b, c, d};
          for (int32_t x = 0; x < 4; ++x)
            if (cc[x] > 0) vx[x][cc[x] - 1] += wd * I(lower(n, x), m);
        }
  return v;
}

// The estimate weight |c_s| + |c_p| of one primitive.
inline double sum_weight(const double* cwork, int32_t p) { return std::fabs(coef_s(cwork, p)) + std::fabs(coef_p(cwork, p)); }

}  // namespace ov::deriv::detail
