// The frame every s/sp derivative kernel follows: the ket pass, the four
// screens, the bra pass with its inner loop, the chain rule onto the centres
// of shells i, j and k.  A class supplies its Boys order, its bra estimate
// and the value E of the density-weighted integrals of one primitive quartet
// with its derivatives V_A = dE/dPA and V_B = dE/dPB, for the Boys functions
// from order `raise` up (0 and then 1: the raised evaluation gives the P - Q
// derivative).  Internal to the folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "abinitio/deriv/eftgen.h"
#include "abinitio/deriv/spderiv.h"

namespace ov::deriv::detail {

inline constexpr double kTwoPiFiveHalves = 34.98683665525;

inline double coef_s(const double* cwork, int32_t p) { return cwork[4 * (p - 1)]; }
inline double coef_p(const double* cwork, int32_t p) { return cwork[4 * (p - 1) + 1]; }
inline double coef_w(const double* cwork, int32_t p) { return cwork[4 * (p - 1) + 3]; }
inline double pair_factor(const double* kpair, int32_t n, int32_t p, int32_t q) {
  return kpair[(p - 1) + static_cast<int64_t>(n) * (q - 1)];
}

// What a class sees of one bra primitive pair.
struct BraPair {
  int32_t alpha = 0, beta = 0;
  double zeta = 0, G = 0;  // G = 2 pi^(5/2) K_AB / zeta (doubled as the frame says)
  double cs_a = 0, cp_a = 0, cs_b = 0, cp_b = 0;
};

// What a class sees of one primitive quartet.
struct Quartet {
  double pa[3], pb[3], wp[3];  // P - A, P - B, -eta u (P - Q)
  double qc[3], qd[3], wq[3];  // Q - C, Q - D, zeta u (P - Q)
  double zeta, etau;           // zeta and eta u
  double eta, u;               // eta and 1 / (zeta + eta)
  double ru;                   // sqrt(u) F_kl, doubled as the frame says
  double rkl;                  // ru c_s(gamma) c_s(delta)
  double cs_g, cp_g, cs_d, cp_d;  // ket contraction coefficients
  const double* F;             // Boys functions from order 0
};

// One class's evaluation: E, V_A, V_B and, for p functions in the ket,
// V_C = dE/dQC and V_D = dE/dQD.
struct Value {
  double e = 0;
  double va[3] = {0, 0, 0};
  double vb[3] = {0, 0, 0};
  double vc[3] = {0, 0, 0};
  double vd[3] = {0, 0, 0};
};

// Class interface (static members):
//   kOrders          highest Boys order used;
//   estimate(a, p)   bra pair estimate e_ij;
//   first_screen(a)  the density bound of the first screen;
//   ket_weight(c, p) optional: the per-primitive weight of the ket estimate
//                    (slot 4 of cwork when absent);
//   value(a, p, q, raise) E, V_A, V_B with F[raise + m] in place of F_m.
template <class Class>
void kernel_frame(const KernelArgs& a, bool planar) {
  static std::vector<KetPair> own;
  std::vector<KetPair>& ket = a.ket != nullptr ? *a.ket : own;
  const Screens& scr = screens();
  const bool eq_ij = (a.eq_ij & 1) != 0, eq_kl = (a.eq_kl & 1) != 0, eq_ijkl = (a.eq_ijkl & 1) != 0;

  double R[4][3];
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t q = 0; q < 3; ++q) R[c][q] = a.coords[3 * (a.atoms[c] - 1) + q];
  if (planar)  // the twins read x and z only
    for (auto& r : R) r[1] = 0.0;
  double AB[3], CD[3];
  for (int32_t q = 0; q < 3; ++q) {
    AB[q] = R[0][q] - R[1][q];
    CD[q] = R[2][q] - R[3][q];
  }

  // First pass: the ket pairs, stored once for every bra pair.
  const auto nk = static_cast<size_t>(std::max(0, a.last[2] - a.first[2] + 1));
  const auto nl = static_cast<size_t>(std::max(0, a.last[3] - a.first[3] + 1));
  ket.resize(nk * nl);
  size_t npair = 0;
  double mkl = 0.0;
  for (int32_t g = a.first[2]; g <= a.last[2]; ++g) {
    const int32_t dlast = eq_kl ? g : a.last[3];
    for (int32_t d = a.first[3]; d <= dlast; ++d) {
      KetPair& k = ket[npair++];
      const double eg = a.EXX[g - 1], ed = a.EXX[d - 1];
      k.gamma = g;
      k.delta = d;
      k.eta = eg + ed;
      k.g_eta = eg / k.eta;
      k.gd_eta = eg * ed / k.eta;
      for (int32_t q = 0; q < 3; ++q) k.q[q] = (eg * R[2][q] + ed * R[3][q]) / k.eta;
      k.fkl = pair_factor(a.kpair, a.nprim, g, d) / k.eta;
      if (eq_kl && g != d) k.fkl *= 2.0;
      k.coef = coef_s(a.cwork, g) * coef_s(a.cwork, d);
      double ekl = 0.0;
      if constexpr (requires { Class::ket_weight(a.cwork, g); })
        ekl = k.fkl * Class::ket_weight(a.cwork, g) * Class::ket_weight(a.cwork, d);
      else
        ekl = k.fkl * coef_w(a.cwork, g) * coef_w(a.cwork, d);
      k.ekl2 = ekl * ekl;
      mkl = std::max(mkl, std::fabs(ekl));
    }
  }
  if (Class::first_screen(a) * mkl < scr.quartet) return;

  double* dg = a.dgrad;
  double F[6];
  for (int32_t al = a.first[0]; al <= a.last[0]; ++al) {
    const int32_t blast = eq_ij ? al : a.last[1];
    for (int32_t be = a.first[1]; be <= blast; ++be) {
      BraPair p;
      p.alpha = al;
      p.beta = be;
      const double ea = a.EXX[al - 1], eb = a.EXX[be - 1];
      p.zeta = ea + eb;
      p.G = kTwoPiFiveHalves * pair_factor(a.kpair, a.nprim, al, be) / p.zeta;
      if (eq_ij && al != be) p.G *= 2.0;
      p.cs_a = coef_s(a.cwork, al);
      p.cp_a = coef_p(a.cwork, al);
      p.cs_b = coef_s(a.cwork, be);
      p.cp_b = coef_p(a.cwork, be);
      const double eij = Class::estimate(a, p);
      if (eij * mkl < scr.pair) continue;
      const double eij2 = eij * eij;
      const double a_z = ea / p.zeta, b_z = eb / p.zeta, ab_z = ea * eb / p.zeta;
      double P[3];
      Quartet qt;
      for (int32_t q = 0; q < 3; ++q) {
        P[q] = (ea * R[0][q] + eb * R[1][q]) / p.zeta;
        qt.pa[q] = P[q] - R[0][q];
        qt.pb[q] = P[q] - R[1][q];
      }
      qt.zeta = p.zeta;
      qt.F = F;
      double S0 = 0.0, SA[3] = {0, 0, 0}, SB[3] = {0, 0, 0}, Gs[3] = {0, 0, 0};
      for (size_t n = 0; n < npair; ++n) {
        const KetPair& k = ket[n];
        if (eq_ijkl && (k.gamma > al || (k.gamma == al && k.delta > be))) continue;
        const double u = 1.0 / (p.zeta + k.eta);
        const double s = eij2 * k.ekl2 * u;
        if (s < scr.primitive) continue;
        const double rho = p.zeta * k.eta * u;
        double PQ[3];
        for (int32_t q = 0; q < 3; ++q) PQ[q] = P[q] - k.q[q];
        const double T = rho * (PQ[0] * PQ[0] + PQ[1] * PQ[1] + PQ[2] * PQ[2]);
        qt.ru = std::sqrt(u) * k.fkl;
        if (eq_ijkl && !(al == k.gamma && be == k.delta)) qt.ru *= 2.0;
        qt.rkl = qt.ru * k.coef;
        if (s < scr.primitive_t * T) continue;
        boys_lookup(a.ftab, T, Class::kOrders, F);
        qt.etau = k.eta * u;
        qt.eta = k.eta;
        qt.u = u;
        qt.cs_g = coef_s(a.cwork, k.gamma);
        qt.cp_g = coef_p(a.cwork, k.gamma);
        qt.cs_d = coef_s(a.cwork, k.delta);
        qt.cp_d = coef_p(a.cwork, k.delta);
        const double zetau = p.zeta * u, d_eta = 1.0 - k.g_eta;
        for (int32_t q = 0; q < 3; ++q) {
          qt.wp[q] = -qt.etau * PQ[q];
          qt.wq[q] = zetau * PQ[q];
          qt.qc[q] = k.q[q] - R[2][q];
          qt.qd[q] = k.q[q] - R[3][q];
        }
        const Value v0 = Class::value(a, p, qt, 0);
        const Value v1 = Class::value(a, p, qt, 1);
        for (int32_t q = 0; q < 3; ++q) {
          const double g = zetau * (v1.vc[q] + v1.vd[q]) - qt.etau * (v1.va[q] + v1.vb[q]) - 2.0 * rho * PQ[q] * v1.e;
          dg[2 + 3 * q] += k.g_eta * v0.vd[q] - d_eta * v0.vc[q] - 2.0 * k.gd_eta * CD[q] * v0.e - k.g_eta * g;
          SA[q] += v0.va[q];
          SB[q] += v0.vb[q];
          Gs[q] += g;
        }
        S0 += v0.e;
      }
      for (int32_t q = 0; q < 3; ++q) {
        dg[3 * q] += a_z * SB[q] - b_z * SA[q] - 2.0 * ab_z * AB[q] * S0 + a_z * Gs[q];
        dg[1 + 3 * q] += b_z * SA[q] - a_z * SB[q] + 2.0 * ab_z * AB[q] * S0 + b_z * Gs[q];
      }
    }
  }
}

// Closed-shell factors over the component ranges n[0..3] of shells whose
// first functions are first[0..3] (1-based).
inline void closed_factors(const int32_t* first, const int32_t* n, double f, const double* D, double* dfac,
                           double& dfmax, int32_t nbf, double xfac) {
  auto Dm = [&](int32_t r, int32_t c) { return D[(r - 1) + static_cast<int64_t>(nbf) * (c - 1)]; };
  const double x = 0.25 * xfac;
  dfmax = 0.0;
  for (int32_t ia = 0; ia < n[0]; ++ia)
    for (int32_t ib = 0; ib < n[1]; ++ib)
      for (int32_t ic = 0; ic < n[2]; ++ic)
        for (int32_t id = 0; id < n[3]; ++id) {
          const int32_t mu = first[0] + ia, nu = first[1] + ib, la = first[2] + ic, si = first[3] + id;
          const double v = f * (Dm(mu, nu) * Dm(la, si) - x * (Dm(mu, si) * Dm(nu, la) + Dm(nu, si) * Dm(mu, la)));
          dfac[64 * ia + 16 * ib + 4 * ic + id] = v;
          dfmax = std::max(dfmax, std::fabs(v));
        }
}

}  // namespace ov::deriv::detail
