/*
 * Computes the derivative integrals of one shell quartet by Rys quadrature and contracts them into
 * dder. The ket pairs are tabulated first; then each bra pair meets each ket pair that passes the
 * screening. Such a primitive quartet gets its roots and weights, two-dimensional integrals in
 * rys2d, one derivative array per moving group of centres, and a contraction with the density
 * lists. Intermediate results live in the caller's scratch and work arrays, so calls running
 * together need separate ones; the test switch for the loop cut is shared by the whole process.
 */
#include "abinitio/dderiv/spdgrad.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "abinitio/dderiv/dclasses.h"
#include "abinitio/dderiv/dloops.h"
#include "abinitio/dderiv/drecur.h"
#include "abinitio/dderiv/xyzint.h"
#include "abinitio/intbase/rys.h"

namespace {

using ov::dderiv::DList;
using ov::dderiv::SpdKetPair;
using ov::dderiv::SpdQuartet;

constexpr double kTwoPi52 = 34.98683665525;  // 2 pi^(5/2)
constexpr int kMaxRoots = ov::dderiv::kSpdMaxRoots;
constexpr int kMaxChannels = ov::dderiv::kSpdMaxChannels;

// Centres of one derivative combination, as bits: shell 1 (A), 2 (B), 3 (C).
constexpr int kA = 1, kB = 2, kC = 4;

// The centre combinations of each icent, by slot (0: none).
constexpr int kSlots[15][3] = {{0, 0, 0},         {kA | kB | kC, 0, 0}, {kA, 0, 0},   {kA | kB, 0, 0},
                               {kA | kC, 0, 0},   {kA | kB, 0, kC},     {kA | kC, kB, 0}, {kA, kB | kC, 0},
                               {kA, 0, kC},       {kA, kB, 0},          {kA, kB, kC}, {0, 0, kC},
                               {0, kB, 0},        {0, kB | kC, 0},      {0, kB, kC}};

// Per-root coefficients of one centre combination (Algorithms, step 7).
struct Coeffs {
  // Derivatives, with respect to the moving centres, of the recurrence shifts of shells 1 to 4,
  // one value per root.
  double fi[kMaxRoots], fj[kMaxRoots], fk[kMaxRoots], fl[kMaxRoots];
};

bool g_loop_cut_off = false;

}  // namespace

void ov::dderiv::set_loop_cut_off_for_testing(bool off) { g_loop_cut_off = off; }

void spdgrad_(const SpdQuartet& q, double* dder) {
  // Cleared ahead of the early return, so unselected and fully screened quartets give zeros.
  for (int s = 0; s < 9; ++s) dder[s] = 0.0;
  const auto& sh = q.shells;
  // One selected atom among the four is enough to compute the whole quartet. The flags are read in
  // mode 1 only.
  if (q.mode == 1 && q.flags[sh[0].atom - 1] == 0 && q.flags[sh[1].atom - 1] == 0 && q.flags[sh[2].atom - 1] == 0 &&
      q.flags[sh[3].atom - 1] == 0)
    return;
  assert(q.scratch != nullptr && "spdgrad_: the caller's working storage");
  assert(q.iclass >= 7 && q.iclass <= 21 && "spdgrad_: a d-shell class 7..21");
  assert(q.icent >= 1 && q.icent <= 14 && "spdgrad_: a centre code 1..14");
  assert(q.nroots >= 2 && q.nroots <= kMaxRoots && "spdgrad_: 2..5 roots");
  // With asserts compiled out, a class or centre code outside its range falls back to 7 or 1,
  // which bounds the lookups in nblk2d and kSlots.
  const int32_t iclass = (q.iclass >= 7 && q.iclass <= 21) ? q.iclass : 7;
  const int icent = (q.icent >= 1 && q.icent <= 14) ? q.icent : 1;
  const int32_t T = ov::dderiv::nblk2d[iclass];
  const int n = q.nroots;
  // Channels run over the roots of x, then y, then z: with three roots, the second root of y is
  // channel 1 * 3 + 1 = 4.
  const int nch = 3 * n;

  // Step 1: the atoms in the standard frame.
  double X[4][3];
  for (int s = 0; s < 4; ++s)
    for (int p = 0; p < 3; ++p) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += q.rmat[p + 3 * k] * sh[s].pos[k];
      X[s][p] = v;
    }

  auto kpair = [&](const ov::dderiv::SpdShell& s1, int p1, const ov::dderiv::SpdShell& s2, int p2) {
    return q.kpair[(s1.offset + p1) + static_cast<std::ptrdiff_t>(q.ldk) * (s2.offset + p2)];
  };
  // w counts from 1. Words 1 and 2 enter the coefficient products, word 4 only the screening
  // estimates.
  auto word = [](const ov::dderiv::SpdShell& s, int p, int w) { return s.cwork[4 * p + w - 1]; };

  // Step 4: the ket-pair table.
  const int nket = sh[2].nprim * sh[3].nprim;
  ov::dderiv::SpdWork& ws = *q.scratch;
  std::vector<SpdKetPair>& kets = ws.kets;
  // The table only grows, so entries past nket may be left from an earlier quartet and are not
  // read.
  if (static_cast<int>(kets.size()) < nket) kets.resize(nket);
  double* const rys2d = ws.rys2d.data();
  {
    int kl = 0;
    for (int k = 0; k < sh[2].nprim; ++k)
      for (int l = 0; l < sh[3].nprim; ++l, ++kl) {
        SpdKetPair& K = kets[kl];
        const double c = sh[2].exx[k], d = sh[3].exx[l];
        K.eta = c + d;
        K.wc = c / K.eta;
        K.wd = d / K.eta;
        K.he = 1 / (2 * K.eta);
        const double kp = kpair(sh[2], k, sh[3], l);
        K.kfac = kp / K.eta;
        for (int p = 0; p < 3; ++p) {
          // G is the derivative of the exponent -c d / eta |C - D|^2 with respect to C.
          K.G[p] = 2 * c * d / K.eta * (X[3][p] - X[2][p]);
          K.Q[p] = K.wc * X[2][p] + K.wd * X[3][p];
          for (int r = 0; r < n; ++r) {
            K.QC[p * n + r] = K.Q[p] - X[2][p];
            K.QD[p * n + r] = K.Q[p] - X[3][p];
          }
        }
        K.p1 = word(sh[2], k, 1) * word(sh[3], l, 1);
        K.p2 = word(sh[2], k, 2) * word(sh[3], l, 1);
        // Flag 2 drops the ket pair outright, flag 1 drops it only against a bra pair that is
        // flagged too. With dfmax 1e-3, both words 1 and kp 1e-5 the estimate is 1e-7, hence flag
        // 1.
        const double est = 10 * q.dfmax * word(sh[2], k, 4) * word(sh[3], l, 4) * kp;
        K.flag = est < 1e-12 ? 2 : (est < 1e-6 ? 1 : 0);
      }
  }

  // When shells 1 and 2 are the same s shell, primitives (i, j) and (j, i) contribute equally, so
  // j stops at i and the off-diagonal pairs are doubled: three primitives take 6 passes instead of
  // 9.
  const bool half = (iclass == 7 || iclass == 8 || iclass == 13) && sh[0].shell == sh[1].shell;
  // A slot holds the shells that move together with the atom it stands for. Centre code 5 has
  // shells 1 and 2 in slot 0, shell 3 in slot 2 and nothing in slot 1.
  const int* slots = kSlots[icent];
  int nslots = 0;
  for (int s = 0; s < 3; ++s) nslots += slots[s] != 0;

  double PA[kMaxChannels], PB[kMaxChannels], PQ[kMaxChannels], Bt[kMaxChannels];
  double cprod[16] = {};
  Coeffs co[3];
  double rw[2 * kMaxRoots];

  // Step 5: the bra loop.
  for (int i = 0; i < sh[0].nprim; ++i) {
    const int jend = half ? i + 1 : sh[1].nprim;
    for (int j = 0; j < jend; ++j) {
      double kij = kpair(sh[0], i, sh[1], j);
      if (half && j != i) kij *= 2;
      const double est = 10 * q.dfmax * word(sh[0], i, 4) * word(sh[1], j, 4) * kij;
      if (est < 1e-12) continue;
      const int flag_ij = est < 1e-6 ? 1 : 0;
      const double a = sh[0].exx[i], b = sh[1].exx[j];
      const double zeta = a + b, wa = a / zeta, wb = b / zeta, hz = 1 / (2 * zeta);
      double P[3], GAB[3];
      for (int p = 0; p < 3; ++p) {
        P[p] = wa * X[0][p] + wb * X[1][p];
        GAB[p] = 2 * a * b / zeta * (X[1][p] - X[0][p]);
        for (int r = 0; r < n; ++r) {
          PA[p * n + r] = P[p] - X[0][p];
          PB[p * n + r] = P[p] - X[1][p];
        }
      }
      const double b11 = word(sh[0], i, 1) * word(sh[1], j, 1), b12 = word(sh[0], i, 1) * word(sh[1], j, 2);
      const double b21 = word(sh[0], i, 2) * word(sh[1], j, 1), b22 = word(sh[0], i, 2) * word(sh[1], j, 2);
      const double bra = q.wsym * kTwoPi52 * kij / zeta;

      // Step 6: every ket pair that survives the screening.
      for (int kl = 0; kl < nket; ++kl) {
        const SpdKetPair& K = kets[kl];
        if (K.flag + flag_ij >= 2) continue;
        const double eta = K.eta;
        // Completes the usual prefactor 2 pi^(5/2) / (zeta eta sqrt(zeta + eta)); 1 / zeta came
        // with bra and 1 / eta with kfac.
        const double pre = bra * K.kfac / std::sqrt(zeta + eta);
        // Dividing by pre lets the loops compare bare list weights: at pre = 1e-3 a weight must
        // exceed 1e-6.
        const double thr = g_loop_cut_off ? 0.0 : 1e-9 / pre;
        // cprod by sp code 1 + 8 a_i + 4 a_j + 2 a_k (odd codes only).
        cprod[0] = b11 * K.p1;
        cprod[2] = b11 * K.p2;
        cprod[4] = b12 * K.p1;
        cprod[6] = b12 * K.p2;
        cprod[8] = b21 * K.p1;
        cprod[10] = b21 * K.p2;
        cprod[12] = b22 * K.p1;
        cprod[14] = b22 * K.p2;
        const double rho = zeta * eta / (zeta + eta);
        double pq2 = 0;
        for (int p = 0; p < 3; ++p) pq2 += (K.Q[p] - P[p]) * (K.Q[p] - P[p]);
        double targ = rho * pq2;
        int32_t nr = n;
        ryscal_(targ, rw, nr);
        for (int p = 0; p < 3; ++p)
          for (int r = 0; r < n; ++r) {
            PQ[p * n + r] = K.Q[p] - P[p];
            Bt[p * n + r] = 2 * rho * rw[r];
          }
        for (int r = 0; r < n; ++r) {
          // x and y start from 1 and z alone carries prefactor and weight, so the product of the
          // three contains them once.
          rys2d[T * r] = 1.0;
          rys2d[T * (n + r)] = 1.0;
          rys2d[T * (2 * n + r)] = pre * rw[n + r];
        }
        // The ket shift is Q - C - bt he (Q - P), opposite in sign to the bra's, hence the negated
        // he.
        const double hk = -K.he;
        const int32_t ich = nch;
        xyzint_(rys2d, PQ, PB, PA, K.QD, K.QC, Bt, hk, hz, ich, T, iclass);

        // Steps 7 and 8: multipliers and coefficients of each slot's centres.
        const double* dg[3] = {nullptr, nullptr, nullptr};
        int used[3] = {0, 0, 0}, nu = 0;
        for (int s = 0; s < 3; ++s) {
          const int m = slots[s];
          if (m == 0) continue;
          double* M = q.work + 3 * n * s;
          Coeffs& c = co[s];
          for (int r = 0; r < n; ++r) {
            // Bt is the same for the three axes, so its first n entries suffice.
            const double bt = Bt[r];
            double fi = 0, fj = 0, fk = 0, fl = 0;
            // Moving A shifts P by wa, so P - A changes by wa - 1 = -wb, P - B by wa, and bt hz (Q
            // - P) by -wa bt hz. With a = 1, b = 3 and bt = 0.8, hz is 0.125, fi is -0.775 and fj
            // is 0.225.
            if (m & kA) fi += -wb - wa * bt * hz, fj += wa - wa * bt * hz, fk += wa * bt * K.he, fl += wa * bt * K.he;
            if (m & kB) fi += wb - wb * bt * hz, fj += -wa - wb * bt * hz, fk += wb * bt * K.he, fl += wb * bt * K.he;
            if (m & kC)
              fi += K.wc * bt * hz, fj += K.wc * bt * hz, fk += -K.wd - K.wc * bt * K.he, fl += K.wc - K.wc * bt * K.he;
            c.fi[r] = fi, c.fj[r] = fj, c.fk[r] = fk, c.fl[r] = fl;
            for (int p = 0; p < 3; ++p) {
              // The multiplier is the derivative of the exponents themselves: the pair Gaussian
              // gives GAB or G, the Rys factor the term in bt (Q - P).
              const double btpq = bt * PQ[p * n + r];
              double v = 0;
              if (m & kA) v += GAB[p] + wa * btpq;
              if (m & kB) v += -GAB[p] + wb * btpq;
              if (m & kC) v += K.G[p] - K.wc * btpq;
              M[p * n + r] = v;
            }
          }
          double* out = ws.drys2d[nu].data();
          if (m & kC) {
            // fi and fj differ only when exactly one of A and B moves; otherwise they are equal
            // and derivaacd_ needs just fi.
            if ((m & (kA | kB)) == kA || (m & (kA | kB)) == kB)
              derivabcd_(rys2d, out, M, c.fi, c.fj, c.fk, c.fl, iclass);
            else
              derivaacd_(rys2d, out, M, c.fi, c.fk, c.fl, iclass);
          } else {
            // With C at rest the two ket shifts change alike, fl equals fk, and fk alone is
            // passed.
            derivabcc_(rys2d, out, M, c.fi, c.fj, c.fk, iclass);
          }
          dg[nu] = out;
          // Derivative arrays are packed by nu while work and dder go by slot, so used records
          // which slot each array belongs to.
          used[nu++] = s;
        }

        // Steps 9 and 10: contraction into the slots.
        ++ws.loop_calls[nslots == 1 ? 0 : nslots == 2 ? 1 : q.ishape == 2 ? 3 : 2];
        // For centre code 14 used is {1, 2}: results go to dder + 3 and dder + 6, and the first
        // triple stays zero because shell 1 sits on shell 4's atom. Only code 10 fills all three
        // slots, where arrays and slots coincide.
        if (nslots == 1) {
          loopi_(dder + 3 * used[0], rys2d, dg[0], cprod, *q.dlist1, *q.dlist2, *q.dlist3, T, nr);
        } else if (nslots == 2) {
          loopik_(dder + 3 * used[0], dder + 3 * used[1], rys2d, dg[0], dg[1], cprod, *q.dlist1, *q.dlist2, T, nr,
                  thr);
        } else if (q.ishape == 2) {
          loopijkp_(dder, rys2d, dg[0], dg[1], dg[2], cprod, *q.dlist1, *q.dlist2, T, nr, thr);
        } else {
          loopijk_(dder, rys2d, dg[0], dg[1], dg[2], cprod, *q.dlist1, T, nr, thr);
        }
      }
    }
  }
}
