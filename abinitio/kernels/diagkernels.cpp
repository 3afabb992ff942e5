// The six diagonal kernels (diagkernels.h).
#include "abinitio/kernels/diagkernels.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dframe_core.h"
#include "abinitio/kernels/spkernels.h"

namespace {

using ov::kernels::DiagFrame;
using ov::kernels::DiagPair;
using ov::kernels::DiagShell;

// Constants of the s/sp diagonal kernels.
constexpr double kTwoPi52 = 34.98683665524972;    // 2 pi^(5/2)
constexpr double kQuarterPi = 0.785398163397448;  // F0(T) = sqrt(pi / 4T) for large T
constexpr double kAsymptoticT = 20.0;             // the Boys table ends here
constexpr double kOnAxis = 1e-12;                 // Q on the AB axis, s = 0

// 1 / (2 pi^(5/2)) of the d diagonal kernels, whose 2 pi^(5/2) is the Rys
// frame's 34.98683665525.
constexpr double kInvTwoPi52d = 0.028582178201868143;

// Coefficient row slots (0-based).
constexpr int kSlotS = 0, kSlotP = 1, kSlotD = 2;

// Primitive pairs a fixed list holds; longer contractions grow a heap list.
constexpr size_t kFixedPairs = 36;

template <class T>
class PairList {
 public:
  T* room(size_t n) {
    if (n <= kFixedPairs) return m_fixed.data();
    m_grown.resize(n);
    return m_grown.data();
  }

 private:
  std::array<T, kFixedPairs> m_fixed;
  std::vector<T> m_grown;
};

double pair_factor(const DiagPair& p, int32_t i, int32_t j) {
  return p.K[static_cast<int64_t>(p.A.off + i) + static_cast<int64_t>(p.ld) * (p.B.off + j)];
}

// F[0..n-1] = F_m(T): the table below T = 20, the asymptotic form from 20 on.
void boys(double T, double* F, int n) {
  if (T < kAsymptoticT) {
    sfsmall_(T, F, n);
    return;
  }
  F[0] = std::sqrt(kQuarterPi / T);
  for (int m = 1; m < n; ++m) F[m] = F[m - 1] * (m - 0.5) / T;
}

// A bra pair (a on A, b on B) of the axis frame: P = (0, 0, zP).
struct AxisBra {
  double zeta, zP;
  double w;     // the kernel's bra weight
  double h, a;  // e0101_: zeta kappa_s(b) / kappa_p(b), and w = -alpha R
};

// A ket pair (a' on C, b' on D) of the axis frame.
struct AxisKet {
  double eta, xQ, zQ, dQ;
  double qs, qp;  // e0000_ uses qs only
};

// The bra and ket pair lists of the axis frame: every primitive pair of
// (A, B), a outer and b inner; each kernel fills its bra weights.  The ket
// pairs sit on the second pair: D = C + R (sin t, 0, cos t).
struct AxisLists {
  PairList<AxisBra> bra_room;
  PairList<AxisKet> ket_room;
  AxisBra* bra = nullptr;
  AxisKet* ket = nullptr;
  int n = 0;

  AxisLists(const DiagPair& p, bool sp) {
    n = std::max(p.A.nprim, 0) * std::max(p.B.nprim, 0);
    if (n == 0) return;
    bra = bra_room.room(static_cast<size_t>(n));
    ket = ket_room.room(static_cast<size_t>(n));
    const DiagFrame& f = p.frame;
    int m = 0;
    for (int32_t a = 0; a < p.A.nprim; ++a)
      for (int32_t b = 0; b < p.B.nprim; ++b, ++m) {
        const double sum = p.A.exps[a] + p.B.exps[b];
        const double s = f.R * p.B.exps[b] / sum;  // |P - A|, |Q - C|
        bra[m].zeta = sum;
        bra[m].zP = s;
        AxisKet& k = ket[m];
        k.eta = sum;
        k.xQ = f.xC + s * f.sint;
        k.zQ = f.zC + s * f.cost;
        k.dQ = s - f.R;
        const double KE = pair_factor(p, a, b) / k.eta;
        k.qs = p.A.coef[4 * a + kSlotS] * p.B.coef[4 * b + kSlotS] * KE;
        k.qp = sp ? p.A.coef[4 * a + kSlotS] * p.B.coef[4 * b + kSlotP] * KE : 0.0;
      }
  }
};

// The local frame of a ket pair: Q turned to (-r, 0, zQ).
struct LocalFrame {
  double r, c, s;
};
LocalFrame local_frame(double xQ, double yC) {
  LocalFrame l;
  l.r = std::sqrt(xQ * xQ + yC * yC);
  l.c = 1.0;
  l.s = 0.0;
  if (l.r > kOnAxis) {
    l.c = -xQ / l.r;
    l.s = -yC / l.r;
  }
  if (std::fabs(l.s) <= kOnAxis) {
    l.s = 0.0;
    l.c = l.c > 0.0 ? 1.0 : -1.0;
  }
  return l;
}

// Turns one p index from the axis frame to molecular axes: the index has
// the given stride inside groups of 4 components, outer groups before it.
void turn(double* block, const double* M, int outer, int stride) {
  for (int o = 0; o < outer; ++o)
    for (int i = 0; i < stride; ++i) {
      double* v = block + o * 4 * stride + i;
      const double f1 = v[stride], f2 = v[2 * stride], f3 = v[3 * stride];
      for (int m = 0; m < 3; ++m) v[(m + 1) * stride] = M[3 * m] * f1 + M[3 * m + 1] * f2 + M[3 * m + 2] * f3;
    }
}

}  // namespace

void e0000_(double* block, const DiagPair& p) {
  block[0] = 0.0;
  AxisLists L(p, false);
  const AxisBra* bra = L.bra;
  const AxisKet* ket = L.ket;
  const int nb = L.n, nk = L.n;
  for (int32_t a = 0, m = 0; a < p.A.nprim; ++a)
    for (int32_t b = 0; b < p.B.nprim; ++b, ++m)
      L.bra[m].w = kTwoPi52 * p.A.coef[4 * a + kSlotS] * p.B.coef[4 * b + kSlotS] * pair_factor(p, a, b) / bra[m].zeta;
  const double y2 = p.frame.yC * p.frame.yC;
  double F0;
  for (int k = 0; k < nk; ++k) {
    const AxisKet& q = ket[k];
    const double r2 = q.xQ * q.xQ + y2;
    for (int b = 0; b < nb; ++b) {
      const AxisBra& e = bra[b];
      const double rho = 1.0 / (1.0 / e.zeta + 1.0 / q.eta);
      const double D = q.zQ - e.zP;
      boys(rho * (D * D + r2), &F0, 1);
      block[0] += F0 * e.w * q.qs / std::sqrt(e.zeta + q.eta);
    }
  }
}

void e0101_(double* block, const DiagPair& p) {
  std::fill(block, block + ov::kernels::kDiagWords0101, 0.0);
  const DiagFrame& f = p.frame;
  AxisLists L(p, true);
  if (L.n == 0) return;
  const AxisBra* bra = L.bra;
  const AxisKet* ket = L.ket;
  const int nb = L.n, nk = L.n;
  for (int32_t a = 0, m = 0; a < p.A.nprim; ++a)
    for (int32_t b = 0; b < p.B.nprim; ++b, ++m) {
      const double kp = p.B.coef[4 * b + kSlotP];
      assert(kp != 0.0 && "e0101_: an sp primitive with a zero p coefficient");
      AxisBra& e = L.bra[m];
      e.w = kTwoPi52 * p.A.coef[4 * a + kSlotS] * kp * pair_factor(p, a, b) / e.zeta / e.zeta;
      e.h = e.zeta * p.B.coef[4 * b + kSlotS] / kp;
      e.a = -p.A.exps[a] * f.R;
    }
  double F[3];
  for (int k = 0; k < nk; ++k) {
    const AxisKet& q = ket[k];
    const LocalFrame L = local_frame(q.xQ, f.yC);
    const double r = L.r, c = L.c, s = L.s, r2 = r * r;
    double S[10] = {};
    for (int b = 0; b < nb; ++b) {
      const AxisBra& e = bra[b];
      const double rho = 1.0 / (1.0 / e.zeta + 1.0 / q.eta);
      const double D = q.zQ - e.zP;
      boys(rho * (D * D + r2), F, 3);
      const double g = e.w / std::sqrt(e.zeta + q.eta);
      const double gF0 = g * F[0], gF1 = g * rho * F[1], gF2 = g * rho * rho * F[2];
      S[1] += e.h * gF0;
      S[2] += e.h * gF1;
      S[3] -= e.h * gF1 * D;
      S[4] -= gF1;
      S[5] -= gF2;
      S[6] += gF2 * D;
      S[7] += e.a * gF0 + gF1 * D;
      S[8] += e.a * gF1;
      S[9] -= D * (e.a * gF1 + gF2 * D);
    }
    const double ie = 1.0 / q.eta;
    const double H2 = r * S[2] * ie, H3 = S[3] * ie, H4 = r * S[4], H5 = (r2 * S[5] - S[4] / 2) * ie;
    const double H6 = r * S[6] * ie, H7 = r * (S[6] + S[8]) * ie, H8 = -S[4] / (2 * q.eta);
    const double H9 = (S[9] - S[4] / 2) * ie;
    const double qs = q.qs, qp = q.qp;
    const double Vx = qp * q.dQ * f.sint, Vz = qp * q.dQ * f.cost;
    block[0] += qs * S[1];
    block[1] += qp * c * H2 + Vx * S[1];
    block[2] += qp * s * H2;
    block[3] += qp * H3 + Vz * S[1];
    block[4] += qs * c * H4;
    block[5] += c * (qp * c * H5 + Vx * H4) + qp * s * s * H8;
    block[6] += qp * c * s * (H5 - H8);
    block[7] += c * (qp * H6 + Vz * H4);
    block[8] += qs * s * H4;
    block[9] += qp * c * s * (H5 - H8) + s * Vx * H4;
    block[10] += qp * (s * s * H5 + c * c * H8);
    block[11] += s * (qp * H6 + Vz * H4);
    block[12] += qs * S[7];
    block[13] += qp * c * H7 + Vx * S[7];
    block[14] += qp * s * H7;
    block[15] += qp * H9 + Vz * S[7];
  }
  turn(block, f.M, 4, 1);  // the ket's p index
  turn(block, f.M, 1, 4);  // the bra's p index
}

void e1111_(double* block, const DiagPair& p) {
  // The class 6 kernel's local-frame scheme is this kernel's scheme (bra
  // contracted per ket pair, ket moments about Q shifted to C and D, p
  // indices turned with M at the end), run on (A B|A B) with the second pair
  // placed by the frame.  Factors 1 and thresholds below every test value
  // keep every primitive pair and quartet.
  const DiagFrame& f = p.frame;
  constexpr double kKeepAll = -1.0;
  ov::kernels::AxisFrame frame;
  frame.rab = frame.rcd = f.R;
  frame.rab2 = frame.rcd2 = f.R2;
  frame.cosg = f.cost;
  frame.sing = f.sint;
  for (int m = 0; m < 9; ++m) frame.G[m] = f.M[m];
  frame.xc = f.xC, frame.yc = f.yC, frame.zc = f.zC;
  ov::kernels::QuartetArgs q;
  q.A = q.C = {p.A.nprim, p.A.exps, p.A.coef, p.A.off};
  q.B = q.D = {p.B.nprim, p.B.exps, p.B.coef, p.B.off};
  q.frame = &frame;
  q.ld = p.ld;
  q.pairs = p.K;
  q.tau = q.tau2 = kKeepAll;
  ov::kernels::Workspace own;
  sx1111_(block, q, p.work ? *p.work : own);
}

namespace {

namespace df = ov::kernels::dframe;

// Gauss-Hermite rules of a centred normal (nodes s_h for the weight
// exp(-s^2), weights summing to 1): y = s_h sqrt(h) has variance h/2.
struct HermiteRule {
  int n;
  double node[5], weight[5];
};
constexpr HermiteRule kHermite3 = {3, {0.0, 1.224744871391589, -1.224744871391589}, {2.0 / 3.0, 1.0 / 6.0, 1.0 / 6.0}};
constexpr HermiteRule kHermite4 = {4,
                                   {0.5246476232752904, -0.5246476232752904, 1.6506801238857847, -1.6506801238857847},
                                   {0.4541241452319315, 0.4541241452319315, 0.045875854768068464, 0.045875854768068464}};
constexpr HermiteRule kHermite5 = {
    5,
    {0.0, 0.9585724646138185, -0.9585724646138185, 2.0201828704560856, -2.0201828704560856},
    {0.5333333333333333, 0.22207592200561263, 0.22207592200561263, 0.011257411327720694, 0.011257411327720694}};

// E_z[(z + u)^m (z + v)^n] for z ~ N(0, tau), m, n <= 2.
double z_moment(int m, int n, double u, double v, double tau) {
  if (m < n) return z_moment(n, m, v, u, tau);
  switch (3 * m + n) {
    case 0: return 1.0;
    case 3: return u;
    case 4: return u * v + tau;
    case 6: return u * u + tau;
    case 7: return u * u * v + tau * (v + 2.0 * u);
    default: return u * u * v * v + tau * (u * u + v * v + 4.0 * u * v) + 3.0 * tau * tau;  // m = n = 2
  }
}

// The one-dimensional factors of one direction of the diagonal quartet
// (a b|a b): I[m][n] = E[(y + XA)^m (y + XB)^n (z + f (y + XC))^m
// (z + f (y + XD))^n] for m <= 2, n <= NB, the z expectation in closed form
// and the y expectation by the rule, exact for the degree 2 (m + n) in y.
template <int NB>
void diagonal_factors(const df::RootParams& r, int dir, const HermiteRule& rule, double (&I)[3][3]) {
  for (auto& row : I) std::fill(row, row + 3, 0.0);
  const double a = r.XA[dir], b = r.XB[dir], c = r.XC[dir], d = r.XD[dir];
  for (int h = 0; h < rule.n; ++h) {
    const double y = rule.node[h] * r.sqrt_h, w = rule.weight[h];
    const double ya = y + a, yb = y + b, u = r.f * (y + c), v = r.f * (y + d);
    const double pa[3] = {1.0, ya, ya * ya}, pb[3] = {1.0, yb, yb * yb};
    for (int m = 0; m <= 2; ++m)
      for (int n = 0; n <= NB; ++n) I[m][n] += w * pa[m] * pb[n] * z_moment(m, n, u, v, r.var_z);
  }
}

// One row of the pair table: primitive i of the d shell with primitive j of
// shell 2.
struct DiagRow {
  df::BraPair bra;   // p, P - A; pref = C_k with 2 pi^(5/2)
  df::KetPair ket;   // the same pair as the ket of the quartet
  double ket_pref;   // C_k without 2 pi^(5/2)
  double ratio;      // e2121_: s/p of the sp primitive, else 1
};

// Members: shell-2 kind (0 s, 1 sp, 2 d), Rys roots and the rule.
template <int KB>
struct DMember;
template <>
struct DMember<0> {
  static constexpr int roots = 3, slot = kSlotS;
  static constexpr const HermiteRule* rule = &kHermite3;
};
template <>
struct DMember<1> {
  static constexpr int roots = 4, slot = kSlotP;
  static constexpr const HermiteRule* rule = &kHermite4;
};
template <>
struct DMember<2> {
  static constexpr int roots = 5, slot = kSlotD;
  static constexpr const HermiteRule* rule = &kHermite5;
};

// The diagonal entries V(f, f) of (a b|a b), a the d shell, b of kind KB.
// Every ordered pair of table rows is one primitive quartet (ket rows outer,
// bra rows inner).  half: only the pairs mu >= nu (e2222_ on one shell).
template <int KB>
void diagonal_d(double* block, const DiagPair& p, bool half) {
  using Mem = DMember<KB>;
  constexpr int na = 6, nbc = df::components(KB), nf = na * nbc, NB = KB == 0 ? 0 : KB == 1 ? 1 : 2;
  std::fill(block, block + nf * nf, 0.0);
  const size_t npair = static_cast<size_t>(std::max(p.A.nprim, 0)) * static_cast<size_t>(std::max(p.B.nprim, 0));
  if (npair == 0) return;
  const df::Centres centres(p.A.centre, p.B.centre, p.A.centre, p.B.centre);
  PairList<DiagRow> rows_list;
  DiagRow* rows = rows_list.room(npair);
  int n = 0;
  for (int32_t i = 0; i < p.A.nprim; ++i)
    for (int32_t j = 0; j < p.B.nprim; ++j) {
      DiagRow& row = rows[n++];
      const double alpha = p.A.exps[i], beta = p.B.exps[j];
      df::bra_centre(alpha, beta, centres, row.bra);
      row.ket = df::ket_pair(alpha, beta, centres);
      const double cd = p.A.coef[4 * i + kSlotD], cb = p.B.coef[4 * j + Mem::slot];
      const double K = pair_factor(p, i, j);
      row.bra.pref = cd * cb * df::kTwoPi52 * K / row.bra.p;
      // e2222_ forms its ket prefactors without 2 pi^(5/2); the others
      // divide the table's by it.
      row.ket_pref = KB == 2 ? cd * cb * K / row.bra.p : row.bra.pref * kInvTwoPi52d;
      row.ratio = 1.0;
      if constexpr (KB == 1) {
        assert(cb != 0.0 && "e2121_: an sp primitive with a zero p coefficient");
        row.ratio = p.B.coef[4 * j + kSlotS] / cb;
      }
    }

  // Component powers of the function pairs.
  int pw[nf][3][2];
  for (int mu = 0; mu < na; ++mu)
    for (int nu = 0; nu < nbc; ++nu)
      for (int x = 0; x < 3; ++x) {
        pw[nbc * mu + nu][x][0] = df::power(df::kD, mu, x);
        pw[nbc * mu + nu][x][1] = df::power(KB, nu, x);
      }

  double rw[2 * Mem::roots];
  for (int k = 0; k < n; ++k) {
    const DiagRow& ket = rows[k];
    for (int b = 0; b < n; ++b) {
      const DiagRow& bra = rows[b];
      const double pq = bra.bra.p + ket.ket.q;
      const double rho = bra.bra.p * ket.ket.q / pq;
      const double T = rho * df::distance2(bra.bra, ket.ket, centres);
      const double pref = bra.bra.pref * ket.ket_pref / std::sqrt(pq);
      const double s_scale = bra.ratio * ket.ratio;  // shell-2 component s
      ryscal_(T, rw, Mem::roots);
      for (int r = 0; r < Mem::roots; ++r) {
        df::RootParams rp;
        df::root_params(rw[r], rho, bra.bra, ket.ket, centres, rp);
        double I[3][3][3];
        for (int x = 0; x < 3; ++x) diagonal_factors<NB>(rp, x, *Mem::rule, I[x]);
        const double wp = rw[Mem::roots + r] * pref;
        for (int f = 0; f < nf; ++f) {
          const int mu = f / nbc, nu = f % nbc;
          if (half && nu > mu) continue;
          double v = wp * I[0][pw[f][0][0]][pw[f][0][1]] * I[1][pw[f][1][0]][pw[f][1][1]] *
                     I[2][pw[f][2][0]][pw[f][2][1]];
          if (KB == 1 && nu == 0) v *= s_scale;
          block[f * (nf + 1)] += v;
        }
      }
    }
  }
  if (half)
    for (int mu = 0; mu < na; ++mu)
      for (int nu = 0; nu < mu; ++nu) {
        const int f = nbc * mu + nu, g = nbc * nu + mu;
        const double v = block[f * (nf + 1)];
        block[g * (nf + 1)] = v;
        block[f * nf + g] = v;
        block[g * nf + f] = v;
      }
}

}  // namespace

void e2020_(double* block, const DiagPair& p) { diagonal_d<0>(block, p, false); }

void e2121_(double* block, const DiagPair& p) { diagonal_d<1>(block, p, false); }

void e2222_(double* block, const DiagPair& p) {
  const bool same = (p.same_shell & 1) != 0;
  assert((!same || p.A.off == p.B.off) && "e2222_: the same-shell flag names two shells");
  diagonal_d<2>(block, p, same);
}
