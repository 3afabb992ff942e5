// The local-frame scheme shared by the six s/sp class kernels (spkernels.h).
//
// Frame: A = 0, B = (0, 0, |AB|), C = (xc, yc, zc), D = C + |CD| (sin, 0, cos).
// Every bra product centre P = (0, 0, P_z) lies on the z axis; Q of a ket
// pair is (Q_x, yc, Q_z).  One call:
//   1. zero the block; bra pair list (p, 1/p, P_z, the weighted bra
//      coefficient products W = 2 pi^(5/2) weight K/p c_A c_B), ket pair list
//      (q, Q, Q - C, Q - D, the unit vector n from Q toward the AB axis and
//      the ket coefficient products K/q c_C c_D), each after its pair test;
//   2. per ket pair, bra sums: for every surviving bra pair the primitive
//      integrals [A-monomial | Q-monomial] by the Obara-Saika relations
//      (bra built on A with P - A = (0, 0, P_z), ket built about Q, so the
//      ket needs no Q - C), weighted by W / sqrt(p + q) and added per bra
//      coefficient class.  Class 6 keeps 170 sums per ket pair (10 for
//      (s s|, 40 for (s p|, 30 for (p s|, 90 for (p p|), 130 when A = B,
//      since B's p functions then need no A - B term;
//   3. per ket pair, combination: B's p functions from the A monomials by
//      (x - B) = (x - A) + (A - B), the ket functions moved from Q to C and D
//      by (x - C) = (x - Q) + (Q - C) (a copy when C = D), each element
//      times the ket coefficient product of its C and D components;
//   4. at the end each p index turned from local to laboratory axes.
// Everything that depends on one pair alone is computed once per call in its
// list, so the double loop over the lists does only the Boys function, the
// recurrences and the sums.
// Monomials of degree <= 2 are numbered 0 = 1; 1, 2, 3 = x, y, z;
// 4 .. 9 = xx, yy, zz, xy, xz, yz.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "abinitio/intbase/boys.h"
#include "abinitio/kernels/quartet_args.h"

namespace ov::kernels::sp {

inline constexpr double kTwoPi52 = 34.98683665524972;    // 2 pi^(5/2)
inline constexpr double kQuarterPi = 0.785398163397448;  // F_0(T) -> sqrt(pi / 4T)
inline constexpr double kAsymptoticT = 20.0;             // the Boys table ends here
inline constexpr double kGeometricZero = 1e-12;          // Q on the axis, n_y = 0

using ov::kernels::ShellArg;

// The quartet record with the frame spelled out, as the scheme reads it: a
// copy in the kernel's own frame, so the hot loops keep every value in
// registers while they write the block.
struct Args {
  double* block;
  ShellArg A, B, C, D;
  double rab, rab2, rcd, rcd2, cosg, sing;
  double G[9];
  double xc, yc, zc, weight;
  int32_t ld;
  const double* K;
  double fab, fcd, tau, tau2;
  bool same_ab;
};

// C's local y.  frmps_ sets |y| <= 1e-4 to 0, which moves a ket lying just
// off the plane of the AB axis by up to 1e-4 bohr (relative errors of 2e-6
// in the block); with the centres at hand the unsnapped value is taken, by
// frmps_'s own sum, and only rounding noise (<= 1e-12) stays 0, so a ket in
// the plane keeps the planar path and its bit-identical block.
inline double ket_y(const QuartetArgs& q, const AxisFrame& f) {
  if (f.yc != 0.0 || q.RA == nullptr || q.RC == nullptr) return f.yc;
  const double ca[3] = {q.RC[0] - q.RA[0], q.RC[1] - q.RA[1], q.RC[2] - q.RA[2]};
  const double y = f.G[1] * ca[0] + f.G[4] * ca[1] + f.G[7] * ca[2];
  return std::fabs(y) > kGeometricZero ? y : 0.0;
}

// frmps_ takes AB and CD within 1.4e-5 rad of each other as parallel and
// lays CD along the z axis, which moves D off by up to 1.4e-5 |CD| (1e-6
// relative in the block for an angle of 1e-6).  With the centres at hand
// the frame is turned about z so that the true CD lies in its xz plane;
// pairs parallel to rounding noise keep the frame as it is.
inline void turn_to_cd(Args& a, const QuartetArgs& q) {
  if (a.sing != 0.0 || a.rab2 == 0.0 || a.rcd2 == 0.0 || q.RC == nullptr || q.RD == nullptr) return;
  const double dc[3] = {q.RD[0] - q.RC[0], q.RD[1] - q.RC[1], q.RD[2] - q.RC[2]};
  const double x = a.G[0] * dc[0] + a.G[3] * dc[1] + a.G[6] * dc[2];
  const double y = a.G[1] * dc[0] + a.G[4] * dc[1] + a.G[7] * dc[2];
  const double z = a.G[2] * dc[0] + a.G[5] * dc[1] + a.G[8] * dc[2];
  const double t = std::hypot(x, y), r = std::sqrt(t * t + z * z);
  if (!(t > kGeometricZero * r)) return;
  const double c = x / t, s = y / t;
  for (int k = 0; k < 9; k += 3) {
    const double g1 = a.G[k], g2 = a.G[k + 1];
    a.G[k] = c * g1 + s * g2;
    a.G[k + 1] = -s * g1 + c * g2;
  }
  const double xc = a.xc, yc = a.yc;
  a.xc = c * xc + s * yc;
  a.yc = -s * xc + c * yc;
  if (std::fabs(a.yc) <= kGeometricZero) a.yc = 0.0;
  a.sing = t / r;
  a.cosg = z / r;
}

inline Args unpack(double* block, const QuartetArgs& q) {
  const AxisFrame& f = *q.frame;
  Args a{block, q.A,    q.B,         q.C,  q.D,      f.rab, f.rab2,  f.rcd,  f.rcd2, f.cosg, f.sing, {},
         f.xc,  ket_y(q, f), f.zc, q.weight, q.ld,  q.pairs, q.f_ab, q.f_cd, q.tau,  q.tau2, q.same_ab};
  std::copy(f.G, f.G + 9, a.G);
  turn_to_cd(a, q);
  return a;
}

// Coefficient record slots (0-based): s, p, screening magnitude.
inline constexpr int kSlotS = 0, kSlotP = 1, kSlotMax = 3;

namespace detail {

inline constexpr int kStart[4] = {0, 1, 4, 10};  // first monomial of degree 0, 1, 2; total
inline constexpr int kPairAxes[10][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1},
                                         {2, 2}, {3, 3}, {1, 2}, {1, 3}, {2, 3}};
// Monomial of axes i, j (1..3); i = 0 gives the monomial of axis j alone.
constexpr int raise(int i, int j) {
  if (i == 0) return j;
  if (i == j) return 3 + i;
  const int lo = i < j ? i : j, hi = i < j ? j : i;
  return lo == 1 ? (hi == 2 ? 7 : 8) : 9;
}
// Power of axis k (1..3) in monomial m, and the monomial lowered by it.
constexpr int power(int m, int k) {
  if (m == 0) return 0;
  if (m < 4) return m == k ? 1 : 0;
  return (kPairAxes[m][0] == k) + (kPairAxes[m][1] == k);
}
constexpr int lower(int m, int k) {
  if (m < 4) return 0;
  return kPairAxes[m][0] == k ? kPairAxes[m][1] : kPairAxes[m][0];
}

}  // namespace detail

struct BraPair {
  double p, ip, pz;
  double w[2][2];  // by (A s/p, B s/p)
  double mbra;     // largest |w|
};

struct KetPair {
  double q, iq;
  double qz, rho2;
  double xq, yq;        // (P - Q) x and y: rho n_x, rho n_y
  double qc[4], qd[4];  // Q - C and Q - D by axis 1..3 (y is 0)
  double e[2][2];       // K/q c_C c_D by (C s/p, D s/p)
  double mket;          // largest |e| times max(fab, fcd)
};

// Member rules of one class.  M provides: la, lb, lc, ld (0 s, 1 sp);
// divide (pair tests as value > tau / f instead of value f > tau); triangle
// (the bra may run over its triangle when A and B are one shell); quartet
// (quartet test); planar (the n_y rule); rho_shift (added to rho);
// shortcuts (A = B and C = D formula sets).
template <class M>
class Kernel {
 public:
  static constexpr int LA = M::la, LB = M::lb, LC = M::lc, LD = M::ld;
  static constexpr int LAB = LA + LB, LCD = LC + LD, L = LAB + LCD;
  static constexpr int NA = 1 + 3 * LA, NB = 1 + 3 * LB, NC = 1 + 3 * LC, ND = 1 + 3 * LD;
  static constexpr int NBLOCK = NA * NB * NC * ND;
  static constexpr int MA = detail::kStart[LAB + 1], MQ = detail::kStart[LCD + 1];

  // The kernel's work storage (a workspace slot): pair lists and the bra
  // sums of one ket pair.
  struct Work {
    std::vector<BraPair> bras;
    std::vector<KetPair> kets;
    double sums[2][2][MA][MQ];
  };

  static void run(double* block, const QuartetArgs& q, Work& w) {
    const Args a = unpack(block, q);
    std::fill(a.block, a.block + NBLOCK, 0.0);
    build_bras(a, w.bras);
    if (w.bras.empty()) return;
    build_kets(a, w.kets);
    if (w.kets.empty()) return;
    if (M::shortcuts && a.rab2 == 0.0)
      loop<true>(a, w);
    else
      loop<false>(a, w);
    rotate(a.block, a.G);
  }

 private:
  static double magnitude(const ShellArg& s, int i, int l) {
    return l ? s.c[4 * i + kSlotMax] : std::fabs(s.c[4 * i + kSlotS]);
  }
  static bool passes(double value, double factor, double tau) {
    return M::divide ? value > tau / factor : value * factor > tau;
  }
  static double pair_factor(const Args& a, int32_t p, int32_t q) {
    return a.K[static_cast<int64_t>(p) + static_cast<int64_t>(a.ld) * q];
  }

  static void build_bras(const Args& a, std::vector<BraPair>& bras) {
    bras.clear();
    if (a.A.n <= 0 || a.B.n <= 0) return;
    bras.reserve(static_cast<size_t>(a.A.n) * a.B.n);
    const double scale = kTwoPi52 * a.weight;
    const bool triangle = M::triangle && a.same_ab;
    for (int32_t i = 0; i < a.A.n; ++i) {
      const int32_t jend = triangle ? i + 1 : a.B.n;
      for (int32_t j = 0; j < jend; ++j) {
        BraPair b;
        b.p = a.A.e[i] + a.B.e[j];
        b.ip = 1.0 / b.p;
        // The two orders of an off-diagonal pair of one shell give equal
        // (ss| contributions.
        const double twice = (triangle && j != i) ? 2.0 : 1.0;
        const double E = pair_factor(a, a.A.off + i, a.B.off + j) * b.ip * twice;
        if (!passes(E * magnitude(a.A, i, LA) * magnitude(a.B, j, LB), a.fab, a.tau)) continue;
        b.pz = a.B.e[j] * a.rab * b.ip;
        b.mbra = 0.0;
        for (int ka = 0; ka <= LA; ++ka)
          for (int kb = 0; kb <= LB; ++kb) {
            b.w[ka][kb] = scale * E * a.A.c[4 * i + (ka ? kSlotP : kSlotS)] * a.B.c[4 * j + (kb ? kSlotP : kSlotS)];
            b.mbra = std::max(b.mbra, std::fabs(b.w[ka][kb]));
          }
        bras.push_back(b);
      }
    }
  }

  static void build_kets(const Args& a, std::vector<KetPair>& kets) {
    kets.clear();
    if (a.C.n <= 0 || a.D.n <= 0) return;
    kets.reserve(static_cast<size_t>(a.C.n) * a.D.n);
    const double fmax = std::max(a.fab, a.fcd);
    const double cy2 = a.yc * a.yc;
    for (int32_t k = 0; k < a.C.n; ++k)
      for (int32_t l = 0; l < a.D.n; ++l) {
        KetPair t;
        t.q = a.C.e[k] + a.D.e[l];
        t.iq = 1.0 / t.q;
        const double E = pair_factor(a, a.C.off + k, a.D.off + l) * t.iq;
        if (!passes(E * magnitude(a.C, k, LC) * magnitude(a.D, l, LD), a.fcd, a.tau)) continue;
        const double S = a.D.e[l] * a.rcd * t.iq;  // Q from C along CD
        const double SD = S - a.rcd;
        const double qx = a.xc + S * a.sing;
        t.qz = a.zc + S * a.cosg;
        t.rho2 = qx * qx + cy2;
        const double rho = std::sqrt(t.rho2) + M::rho_shift;
        double nx = 1.0, ny = 0.0;
        if (rho > kGeometricZero) {
          nx = -qx / rho;
          ny = -a.yc / rho;
        }
        if (M::planar && std::fabs(ny) <= kGeometricZero) ny = 0.0;
        t.xq = rho * nx;
        t.yq = rho * ny;
        t.qc[0] = t.qd[0] = 0.0;
        t.qc[1] = S * a.sing;
        t.qc[2] = 0.0;
        t.qc[3] = S * a.cosg;
        t.qd[1] = SD * a.sing;
        t.qd[2] = 0.0;
        t.qd[3] = SD * a.cosg;
        t.mket = 0.0;
        for (int kc = 0; kc <= LC; ++kc)
          for (int kd = 0; kd <= LD; ++kd) {
            t.e[kc][kd] = E * a.C.c[4 * k + (kc ? kSlotP : kSlotS)] * a.D.c[4 * l + (kd ? kSlotP : kSlotS)];
            t.mket = std::max(t.mket, std::fabs(t.e[kc][kd]));
          }
        t.mket *= fmax;
        kets.push_back(t);
      }
  }

  // First and end monomial of the bra sums of coefficient class (ka, kb):
  // A's own degree ka up to ka + kb, for B's p function needs both the raised
  // monomial and, through A - B, the unraised one.  With A = B only the
  // raised one.
  template <bool AbZero>
  static constexpr int first_monomial(int ka, int kb) {
    return detail::kStart[AbZero ? ka + kb : ka];
  }
  static constexpr int end_monomial(int ka, int kb) { return detail::kStart[ka + kb + 1]; }

  template <bool AbZero>
  static void loop(const Args& a, Work& w) {
    for (const KetPair& k : w.kets) {
      if (k.yq == 0.0)
        ket_pair<AbZero, true>(a, k, w);
      else
        ket_pair<AbZero, false>(a, k, w);
    }
  }

  // One ket pair's bra sums and its part of the block.  Planar: (P - Q)_y is
  // 0 (the planar rule of the class set n_y to 0, or C lies in the plane of
  // the AB axis), so W - P and W - Q have y components 0 and every quantity
  // odd in y is a zero, never read but as a product with one of those y
  // components or with (Q - C)_y, (Q - D)_y, which are 0 as well; such terms
  // are left out, and the block's elements odd in y keep their +0.  A
  // dropped term could only change the sign of a zero, and a block element,
  // which starts at +0 and only has terms added, reads the same either way.
  template <bool AbZero, bool Planar>
  static void ket_pair(const Args& a, const KetPair& k, Work& w) {
    double F[L + 1];
    double V[MA][MQ];
    auto& sums = w.sums;
    clear<AbZero, Planar, 0, 0>(sums);
    if constexpr (LB == 1) clear<AbZero, Planar, 0, 1>(sums);
    if constexpr (LA == 1) clear<AbZero, Planar, 1, 0>(sums);
    if constexpr (LA == 1 && LB == 1) clear<AbZero, Planar, 1, 1>(sums);
    bool any = false;
    for (const BraPair& b : w.bras) {
      const double u = 1.0 / std::sqrt(b.p + k.q);
      if (M::quartet && !(b.mbra * k.mket * u > a.tau2)) continue;
      any = true;
      const double dz = k.qz - (AbZero ? 0.0 : b.pz);
      const double r = 1.0 / (b.ip + k.iq);
      const double T = r * (dz * dz + k.rho2);
      boys(T, F);
      primitive<AbZero, Planar>(F, r, b.ip, k.iq, k.xq, k.yq, -dz, b.pz, V);
      accumulate<AbZero, Planar, 0, 0>(b.w[0][0] * u, V, sums);
      if constexpr (LB == 1) accumulate<AbZero, Planar, 0, 1>(b.w[0][1] * u, V, sums);
      if constexpr (LA == 1) accumulate<AbZero, Planar, 1, 0>(b.w[1][0] * u, V, sums);
      if constexpr (LA == 1 && LB == 1) accumulate<AbZero, Planar, 1, 1>(b.w[1][1] * u, V, sums);
    }
    if (any) combine<AbZero, Planar>(a, k, sums);
  }

  // The product of monomials m and q is odd in y.
  static constexpr bool odd_y(int m, int q) { return ((detail::power(m, 2) + detail::power(q, 2)) & 1) != 0; }

  // Bra sums of coefficient class (KA, KB) = 0.
  template <bool AbZero, bool Planar, int KA, int KB>
  static void clear(double (&sums)[2][2][MA][MQ]) {
    constexpr int first = first_monomial<AbZero>(KA, KB), end = end_monomial(KA, KB);
#pragma GCC unroll 10
    for (int m = first; m < end; ++m)
#pragma GCC unroll 10
      for (int q = 0; q < MQ; ++q)
        if (!(Planar && odd_y(m, q))) sums[KA][KB][m][q] = 0.0;
  }

  // Bra sums of coefficient class (KA, KB) += w V.
  template <bool AbZero, bool Planar, int KA, int KB>
  static void accumulate(double w, const double (&V)[MA][MQ], double (&sums)[2][2][MA][MQ]) {
    constexpr int first = first_monomial<AbZero>(KA, KB), end = end_monomial(KA, KB);
#pragma GCC unroll 10
    for (int m = first; m < end; ++m)
#pragma GCC unroll 10
      for (int q = 0; q < MQ; ++q)
        if (!(Planar && odd_y(m, q))) sums[KA][KB][m][q] += w * V[m][q];
  }

  static void boys(double T, double* F) {
    if (T < kAsymptoticT) {
      ov::boys::small<L + 1>(T, F);
      return;
    }
    F[0] = std::sqrt(kQuarterPi / T);
    for (int m = 1; m <= L; ++m) F[m] = F[m - 1] * (m - 0.5) / T;
  }

  // V[m][q] = [A-monomial m | Q-monomial q] of one primitive quartet without
  // its prefactor: F the Boys values, X = P - Q, P - A = (0, 0, pz).  Planar
  // (xy = 0): the entries odd in y are not formed, nor the terms with a y
  // component of W - P or W - Q as a factor (see ket_pair).
  template <bool AbZero, bool Planar>
  static void primitive(const double* F, double r, double ip, double iq, double xx, double xy, double xz, double pz,
                        double (&V)[MA][MQ]) {
    using detail::kPairAxes;
    const double rp = r * ip, rq = r * iq;
    const double wp[4] = {0.0, -rp * xx, -rp * xy, -rp * xz};  // W - P
    const double wq[4] = {0.0, rq * xx, rq * xy, rq * xz};     // W - Q
    const double pa3 = AbZero ? 0.0 : pz;
    const double h2p = 0.5 * ip, h2q = 0.5 * iq, h2pq = 0.5 * rp * iq;  // 1/2p, 1/2q, 1/2(p+q)
    // A y component of W - P or W - Q that is 0 in the planar case.
    constexpr auto zero_y = [](int axis) { return Planar && axis == 2; };

    // Bra on A: [m|0]^(n) for n <= L - deg m.  The loops are short and of
    // fixed length; unrolled they leave straight-line code per class.
    double Bv[MA][L + 1];
#pragma GCC unroll 10
    for (int n = 0; n <= L; ++n) Bv[0][n] = F[n];
    if constexpr (LAB >= 1) {
#pragma GCC unroll 10
      for (int i = 1; i <= 3; ++i)
#pragma GCC unroll 10
        for (int n = 0; n < L; ++n)
          if (!zero_y(i)) Bv[i][n] = wp[i] * F[n + 1];
      if (!AbZero)
#pragma GCC unroll 10
        for (int n = 0; n < L; ++n) Bv[3][n] += pa3 * F[n];
    }
    if constexpr (LAB >= 2) {
#pragma GCC unroll 10
      for (int m = 4; m < 10; ++m) {
        const int i = kPairAxes[m][0], j = kPairAxes[m][1];
        if (Planar && odd_y(m, 0)) continue;
#pragma GCC unroll 10
        for (int n = 0; n + 1 < L; ++n) {
          // In the planar case i = 2 only for yy, whose first term is 0.
          double v = zero_y(i) ? 0.0 : wp[i] * Bv[j][n + 1];
          if (i == 3 && !AbZero) v += pa3 * Bv[j][n];
          if (i == j) {
            const double t = h2p * (F[n] - rp * F[n + 1]);
            v = zero_y(i) ? t : v + t;
          }
          Bv[m][n] = v;
        }
      }
    }
#pragma GCC unroll 10
    for (int m = 0; m < MA; ++m)
      if (!(Planar && odd_y(m, 0))) V[m][0] = Bv[m][0];
    if constexpr (LCD >= 1) {
      // Ket about Q: [m|k]^(n) for n < LCD.
      double K1[MA][4][LCD];
#pragma GCC unroll 10
      for (int m = 0; m < MA; ++m)
#pragma GCC unroll 10
        for (int k = 1; k <= 3; ++k) {
          if (Planar && odd_y(m, k)) continue;
          const int pk = detail::power(m, k), lo = detail::lower(m, k);
#pragma GCC unroll 10
          for (int n = 0; n < LCD; ++n) {
            // Planar, k = 2: m holds y (pk > 0), the first term is 0.
            double v = zero_y(k) ? 0.0 : wq[k] * Bv[m][n + 1];
            if (pk) {
              const double t = pk * h2pq * Bv[lo][n + 1];
              v = zero_y(k) ? t : v + t;
            }
            K1[m][k][n] = v;
          }
          V[m][k] = K1[m][k][0];
        }
      if constexpr (LCD >= 2) {
#pragma GCC unroll 10
        for (int m = 0; m < MA; ++m)
#pragma GCC unroll 10
          for (int q = 4; q < 10; ++q) {
            if (Planar && odd_y(m, q)) continue;
            const int k = kPairAxes[q][0], l = kPairAxes[q][1];
            // Planar, k = 2 (yy, or yz with m odd in y): the first term is 0
            // and one of the others is there.
            bool have = !zero_y(k);
            double v = have ? wq[k] * K1[m][l][1] : 0.0;
            if (k == l) {
              const double t = h2q * (Bv[m][0] - rq * Bv[m][1]);
              v = have ? v + t : t;
              have = true;
            }
            const int pk = detail::power(m, k);
            if (pk) {
              const double t = pk * h2pq * K1[detail::lower(m, k)][l][1];
              v = have ? v + t : t;
            }
            V[m][q] = v;
          }
      }
    }
  }

  // Adds the local-frame block of one ket pair from its bra sums.  (Q - C)_y
  // and (Q - D)_y are 0, so the terms they multiply are left out (see
  // ket_pair); in the planar case so are the elements odd in y and the bra
  // parts odd in y, which only such terms read.
  template <bool AbZero, bool Planar>
  static void combine(const Args& a, const KetPair& k, const double (&sums)[2][2][MA][MQ]) {
    const bool cd_apart = !M::shortcuts || a.rcd2 > 0.0;
    const double ab_z = -a.rab;  // (A - B)_z
    double sv[MQ];
#pragma GCC unroll 4
    for (int ia = 0; ia < NA; ++ia) {
      const int ka = ia > 0;
#pragma GCC unroll 4
      for (int ib = 0; ib < NB; ++ib) {
        const int kb = ib > 0;
        const int ybra = (ia == 2) + (ib == 2);
        // Bra part with A and B in place, as a function of the Q monomial.
        const auto odd = [&](int q) { return Planar && ((ybra + detail::power(q, 2)) & 1); };
        if (kb == 0) {
#pragma GCC unroll 10
          for (int q = 0; q < MQ; ++q)
            if (!odd(q)) sv[q] = sums[ka][0][ia][q];
        } else {
          const int up = detail::raise(ia, ib);
#pragma GCC unroll 10
          for (int q = 0; q < MQ; ++q)
            if (!odd(q)) sv[q] = sums[ka][1][up][q];
          if (ib == 3 && !AbZero)
#pragma GCC unroll 10
            for (int q = 0; q < MQ; ++q)
              if (!odd(q)) sv[q] += ab_z * sums[ka][1][ia][q];
        }
        double* out = a.block + (ia * NB + ib) * NC * ND;
#pragma GCC unroll 4
        for (int ic = 0; ic < NC; ++ic) {
          const int kc = ic > 0;
#pragma GCC unroll 4
          for (int id = 0; id < ND; ++id) {
            const int kd = id > 0;
            if (Planar && ((ybra + (ic == 2) + (id == 2)) & 1)) continue;
            const bool sc = ic != 2, sd = id != 2;  // the shift by Q - C, Q - D is not 0
            double v;
            if (!cd_apart) {
              v = sv[ic == 0 ? id : id == 0 ? ic : detail::raise(ic, id)];
            } else if (ic == 0) {
              v = id == 0 ? sv[0] : sd ? sv[id] + k.qd[id] * sv[0] : sv[id];
            } else if (id == 0) {
              v = sc ? sv[ic] + k.qc[ic] * sv[0] : sv[ic];
            } else {
              v = sv[detail::raise(ic, id)];
              if (sd) v += k.qd[id] * sv[ic];
              if (sc) v += k.qc[ic] * sv[id];
              if (sc && sd) v += k.qc[ic] * k.qd[id] * sv[0];
            }
            out[ic * ND + id] += k.e[kc][kd] * v;
          }
        }
      }
    }
  }

  // Turns every p index from local to laboratory axes: lab a = sum_m G(m, a) v_m.
  static void rotate(double* block, const double* G) {
    if constexpr (LA == 1) turn<1, NB * NC * ND>(block, G);
    if constexpr (LB == 1) turn<NA, NC * ND>(block, G);
    if constexpr (LC == 1) turn<NA * NB, ND>(block, G);
    if constexpr (LD == 1) turn<NA * NB * NC, 1>(block, G);
  }
  // One p index of the given stride, with Outer blocks before it.
  template <int Outer, int Stride>
  static void turn(double* block, const double* G) {
    for (int o = 0; o < Outer; ++o)
#pragma GCC unroll 4
      for (int i = 0; i < Stride; ++i) {
        double* v = block + o * 4 * Stride + i;
        const double v1 = v[Stride], v2 = v[2 * Stride], v3 = v[3 * Stride];
        v[Stride] = G[0] * v1 + G[1] * v2 + G[2] * v3;
        v[2 * Stride] = G[3] * v1 + G[4] * v2 + G[5] * v3;
        v[3 * Stride] = G[6] * v1 + G[7] * v2 + G[8] * v3;
      }
  }
};

}  // namespace ov::kernels::sp
