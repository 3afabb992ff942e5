// Two-dimensional Rys integrals: the worked class 7 and 8 forms, every class
// against the generic raising-rule builder raised in two orders, the
// uncoupled (Bt = 0) factorisation against the closed one-dimensional
// moments, what is and is not written, and root sums against the oracle's
// primitive integrals.
#include "abinitio/dderiv/xyzint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "abinitio/dderiv/test_components.h"
#include "abinitio/dderiv/test_rys2d.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/rys.h"

namespace {

using ov::dderiv::testing::kCount;
using ov::dderiv::testing::kExp;
using ov::dderiv::testing::Primitive;
using ov::dderiv::testing::Rys2d;
using ov::dderiv::testing::RysTerms;
using ov::dderiv::testing::rys_terms;
using ov::dderiv::testing::types;

// Fills the buffer before a call. An entry the kernel skips, or a write past the end, then shows
// up in an exact comparison, since -777.25 has an exact binary form.
constexpr double kSentinel = -777.25;

// d holds the radices t_p + 1 and T their product, the block length. nr is the number of roots
// used for the class.
struct Cls {
  int d[4];
  int T, nr;
};

// Integer division in nr is intended. Types (0, 0, 0, 2) give d = {1, 1, 1, 3}, T = 3 and nr = 3 /
// 2 + 1 = 2; types (2, 2, 2, 2) give T = 81 and nr = 9 / 2 + 1 = 5.
Cls cls_of(int c) {
  const int* t = types(c);
  Cls k{{t[0] + 1, t[1] + 1, t[2] + 1, t[3] + 1}, 1, (t[0] + t[1] + t[2] + t[3] + 1) / 2 + 1};
  k.T = k.d[0] * k.d[1] * k.d[2] * k.d[3];
  return k;
}

// Inputs of one call: per-channel arrays and the two scalars.
struct Input {
  int n = 0;  // channels
  // I0 is not an argument of the kernel: run() stores it as the first entry of the channel's
  // block.
  std::vector<double> PQ, PB, PA, QD, QC, Bt, I0;
  double hb = 0, hk = 0;
};

// The channels are drawn independently, as the recurrence links no two of them. hk is negated
// because the kernel expects -1/(2 eta); with these ranges B10 and B01 stay positive.
Input random_input(std::mt19937_64& rng, int nch) {
  std::uniform_real_distribution<double> u(-1.2, 1.2), pos(0.05, 0.9);
  Input in;
  in.n = nch;
  for (auto* v : {&in.PQ, &in.PB, &in.PA, &in.QD, &in.QC, &in.I0}) {
    v->resize(nch);
    for (double& x : *v) x = u(rng);
  }
  in.Bt.resize(nch);
  for (double& x : in.Bt) x = pos(rng);
  in.hb = pos(rng);
  in.hk = -pos(rng);
  return in;
}

// room must be at least T times the channel count. Whatever lies beyond that keeps the sentinel,
// which lets the callers test for overruns.
std::vector<double> run(const Input& in, int cls, int T, int room) {
  std::vector<double> g(room, kSentinel);
  // Must precede the call, because the kernel reads entry 1 of a block as the start of its
  // recurrence.
  for (int m = 0; m < in.n; ++m) g[T * m] = in.I0[m];
  const int32_t nch = in.n, t = T, ic = cls;
  xyzint_(g.data(), in.PQ.data(), in.PB.data(), in.PA.data(), in.QD.data(), in.QC.data(), in.Bt.data(), in.hk,
          in.hb, nch, t, ic);
  return g;
}

// Builder values of channel m in the canonical order and with the shells
// reversed (so it raises shell 4 before shell 1), at powers p.
struct Builders {
  Rys2d fwd, rev;
};

// Spells out the shifts and B coefficients from the formulas in the header. Reversing the shells
// swaps bra and ket, so rev takes the shifts backwards and exchanges b10 with b01, while b00 is
// symmetric and stays.
Builders builders(const Input& in, int m) {
  const double hb = in.hb, hk = in.hk, bt = in.Bt[m];
  const double ca = in.PA[m] + hb * bt * in.PQ[m], cb = in.PB[m] + hb * bt * in.PQ[m];
  const double cc = in.QC[m] + hk * bt * in.PQ[m], cd = in.QD[m] + hk * bt * in.PQ[m];
  const double b10 = hb - hb * hb * bt, b01 = -hk - hk * hk * bt, b00 = -hb * hk * bt;
  return {Rys2d({ca, cb, cc, cd}, b10, b01, b00, in.I0[m]), Rys2d({cd, cc, cb, ca}, b01, b10, b00, in.I0[m])};
}

// Splits a 0-based offset in a block into its powers, undoing the mixed radix. In class 8, with d
// = {1, 1, 2, 3}, offset 5 gives 5 / 3 % 2 = 1 and 5 % 3 = 2, so (0, 0, 1, 2).
std::array<int, 4> power_of(const Cls& K, int e) {
  return {e / (K.d[1] * K.d[2] * K.d[3]), e / (K.d[2] * K.d[3]) % K.d[1], e / K.d[3] % K.d[2], e % K.d[3]};
}

TEST(xyzint, WorkedFormsOfClasses7And8) {
  std::mt19937_64 rng(3507);
  const Input in = random_input(rng, 6);
  // Six channels fill 18 values here and 36 for class 8, so room 40 leaves sentinels after both.
  const auto g7 = run(in, 7, 3, 40);
  const auto g8 = run(in, 8, 6, 40);
  for (int m = 0; m < in.n; ++m) {
    const double bt = in.Bt[m], i0 = in.I0[m];
    const double cc = in.QC[m] + in.hk * bt * in.PQ[m], cd = in.QD[m] + in.hk * bt * in.PQ[m];
    const double b01 = -in.hk - in.hk * in.hk * bt;
    const double e1 = cd * i0, e2 = cd * e1 + b01 * i0;
    EXPECT_EQ(g7[3 * m], i0);
    EXPECT_NEAR(g7[3 * m + 1], e1, 1e-15);
    EXPECT_NEAR(g7[3 * m + 2], e2, 1e-15);
    // k12 raises l from (k, l) = (1, 1). Lowering k leaves e1 and lowering l leaves k1, each with
    // weight 1, hence the sum after b01.
    const double k1 = cc * i0, k11 = cd * k1 + b01 * i0, k12 = cd * k11 + b01 * (e1 + k1);
    const double want[6] = {i0, e1, e2, k1, k11, k12};
    for (int e = 0; e < 6; ++e) EXPECT_NEAR(g8[6 * m + e], want[e], 1e-15) << m << " " << e;
  }
  // Class 7 writes two entries per channel and nothing after the last one.
  EXPECT_EQ(g7[3 * in.n], kSentinel);
  EXPECT_EQ(g8[6 * in.n], kSentinel);
}

TEST(xyzint, EveryClassMatchesTheBuilderInTwoOrders) {
  std::mt19937_64 rng(3511);
  for (int c = 7; c <= 21; ++c) {
    const Cls K = cls_of(c);
    const int nch = 3 * K.nr;
    const Input in = random_input(rng, nch);
    const auto g = run(in, c, K.T, K.T * nch + 8);
    for (int m = 0; m < nch; ++m) {
      const Builders b = builders(in, m);
      double mx = 0;
      // The tolerance scales with the largest entry of the block, since a small entry may result
      // from cancellation between larger terms.
      for (int e = 0; e < K.T; ++e) mx = std::max(mx, std::fabs(g[K.T * m + e]));
      for (int e = 0; e < K.T; ++e) {
        const auto p = power_of(K, e);
        const double got = g[K.T * m + e];
        EXPECT_NEAR(got, b.fwd.at(p), 1e-14 * mx) << "class " << c << " channel " << m << " entry " << e;
        // The reversed builder is indexed by the reversed powers. Agreement with both builders
        // shows that the result does not depend on which shell is raised first.
        EXPECT_NEAR(got, b.rev.at({p[3], p[2], p[1], p[0]}), 1e-14 * mx) << "class " << c << " entry " << e;
      }
      EXPECT_EQ(g[K.T * m], in.I0[m]);
    }
    for (int e = K.T * nch; e < K.T * nch + 8; ++e) EXPECT_EQ(g[e], kSentinel) << "class " << c;
  }
}

// The one-dimensional Gaussian moment polynomial of one pair without
// coupling: sum over binomial terms of a^(i-u) b^(j-v) <x^(u+v)>, with
// <x^2n> = (2n-1)!! h^n for h = 1/(2 zeta).
double pair_factor(int i, int j, double a, double b, double h) {
  // Powers stay at 2 or below, where C(n, k) is 1 or n.
  auto binom = [](int n, int k) { return k == 0 || k == n ? 1.0 : static_cast<double>(n); };
  // For i = 2, j = 0 the sum is a^2 + h: u = 0 gives a^2, u = 1 is odd and drops out, u = 2 gives
  // h. That equals raising twice with shift a and B = h.
  double s = 0;
  for (int u = 0; u <= i; ++u)
    for (int v = 0; v <= j; ++v) {
      const int n = u + v;
      // Odd moments of a centred Gaussian vanish by symmetry.
      if (n % 2) continue;
      double mom = 1;
      // Builds (n - 1)!!: n = 4 gives 3 * 1 = 3, and n = 0 skips the loop and leaves 1.
      for (int q = n - 1; q > 0; q -= 2) mom *= q;
      s += binom(i, u) * binom(j, v) * std::pow(a, i - u) * std::pow(b, j - v) * mom * std::pow(h, n / 2);
    }
  return s;
}

TEST(xyzint, UncoupledChannelsFactoriseIntoBraAndKet) {
  std::mt19937_64 rng(3513);
  for (int c = 7; c <= 21; ++c) {
    const Cls K = cls_of(c);
    const int nch = 3 * K.nr;
    Input in = random_input(rng, nch);
    // Bt = 0 makes B00 zero and reduces the shifts to PA, PB, QC and QD, so bra and ket separate.
    std::fill(in.Bt.begin(), in.Bt.end(), 0.0);
    const auto g = run(in, c, K.T, K.T * nch);
    for (int m = 0; m < nch; ++m)
      for (int e = 0; e < K.T; ++e) {
        const auto p = power_of(K, e);
        const double want = in.I0[m] * pair_factor(p[0], p[1], in.PA[m], in.PB[m], in.hb) *
                            pair_factor(p[2], p[3], in.QC[m], in.QD[m], -in.hk);
        EXPECT_NEAR(g[K.T * m + e], want, 1e-13 * std::max(1.0, std::fabs(want))) << c << " " << e;
      }
  }
}

// The recurrence is linear in I0 with no constant term, so a zero start must give zeros
// throughout. An unwritten entry would still hold the sentinel and fail.
TEST(xyzint, ZeroFirstEntryGivesAZeroBlock) {
  std::mt19937_64 rng(3517);
  for (int c = 7; c <= 21; ++c) {
    const Cls K = cls_of(c);
    const int nch = 3 * K.nr;
    Input in = random_input(rng, nch);
    std::fill(in.I0.begin(), in.I0.end(), 0.0);
    const auto g = run(in, c, K.T, K.T * nch + 1);
    for (int e = 0; e < K.T * nch; ++e) EXPECT_EQ(g[e], 0.0) << c << " " << e;
    EXPECT_EQ(g[K.T * nch], kSentinel);
  }
}

TEST(xyzint, StrayClassCodesRunClass7) {
  std::mt19937_64 rng(3519);
  const Input in = random_input(rng, 6);
  const auto want = run(in, 7, 3, 40);
  for (int c : {0, 6, 22}) {
    // With assertions on, the call must die with this message. Under NDEBUG the statement simply
    // runs, and the comparison below checks the fallback, including the untouched tail.
    EXPECT_DEBUG_DEATH(run(in, c, 3, 40), "d-shell class");
#ifdef NDEBUG
    EXPECT_EQ(run(in, c, 3, 40), want) << c;
#endif
  }
}

// With ryscal_ roots and first entries 1 (x), 1 (y) and K w_r (z), the root
// sum of Ix Iy Iz is the primitive integral of every component quartet.
TEST(xyzint, RootSumsAreTheOraclePrimitiveIntegrals) {
  vrysinit_();
  std::mt19937_64 rng(3523);
  std::uniform_real_distribution<double> a(0.3, 1.6), x(-1.1, 1.1);
  for (int trial = 0; trial < 3; ++trial)
    for (int c = 7; c <= 21; ++c) {
      const Cls K = cls_of(c);
      const int* ty = types(c);
      Primitive q;
      for (int s = 0; s < 4; ++s) {
        q.alpha[s] = a(rng);
        for (double& v : q.centre[s]) v = x(rng);
      }
      // Root 0 suffices, because only zeta, eta, rho, P and Q are read from the result and none of
      // them depends on t2.
      const RysTerms R0 = rys_terms(q, 0.0);
      const double zeta = R0.zeta, eta = R0.eta, rho = R0.rho;
      double PQ2 = 0, AB2 = 0, CD2 = 0;
      for (int k = 0; k < 3; ++k) {
        PQ2 += (R0.P[k] - R0.Q[k]) * (R0.P[k] - R0.Q[k]);
        AB2 += (q.centre[0][k] - q.centre[1][k]) * (q.centre[0][k] - q.centre[1][k]);
        CD2 += (q.centre[2][k] - q.centre[3][k]) * (q.centre[2][k] - q.centre[3][k]);
      }
      // Prefactor of the (ss|ss) integral: the Coulomb constant times the Gaussian product factors
      // of both pairs.
      const double Kpre = 2 * std::pow(M_PI, 2.5) / (zeta * eta * std::sqrt(zeta + eta)) *
                          std::exp(-q.alpha[0] * q.alpha[1] / zeta * AB2 - q.alpha[2] * q.alpha[3] / eta * CD2);
      std::vector<double> rw(2 * K.nr);
      ryscal_(rho * PQ2, rw.data(), K.nr);
      Input in;
      in.n = 3 * K.nr;
      in.hb = 1 / (2 * zeta);
      in.hk = -1 / (2 * eta);
      // Direction outside and root inside gives the channel order m = r + n (c - 1) that the
      // kernel expects.
      for (int ax = 0; ax < 3; ++ax)
        for (int r = 0; r < K.nr; ++r) {
          // PQ is Q - P. With hb Bt = rho t^2 / zeta this moves the bra shift towards Q, and the
          // negative hk moves the ket shift towards P.
          in.PQ.push_back(R0.Q[ax] - R0.P[ax]);
          in.PB.push_back(R0.P[ax] - q.centre[1][ax]);
          in.PA.push_back(R0.P[ax] - q.centre[0][ax]);
          in.QD.push_back(R0.Q[ax] - q.centre[3][ax]);
          in.QC.push_back(R0.Q[ax] - q.centre[2][ax]);
          in.Bt.push_back(2 * rho * rw[r]);
          // Prefactor and weight go into z alone, so the product over the three directions carries
          // them once.
          in.I0.push_back(ax < 2 ? 1.0 : Kpre * rw[K.nr + r]);
        }
      const auto g = run(in, c, K.T, K.T * in.n);
      std::vector<double> got, want;
      int comp[4];
      for (comp[0] = 0; comp[0] < kCount[ty[0]]; ++comp[0])
        for (comp[1] = 0; comp[1] < kCount[ty[1]]; ++comp[1])
          for (comp[2] = 0; comp[2] < kCount[ty[2]]; ++comp[2])
            for (comp[3] = 0; comp[3] < kCount[ty[3]]; ++comp[3]) {
              int l[4][3], e0[3];
              for (int s = 0; s < 4; ++s)
                for (int ax = 0; ax < 3; ++ax) l[s][ax] = kExp[ty[s]][comp[s]][ax];
              // Offset of the powers along one axis, with l fastest. In class 7 the xy component
              // has exponents (1, 1, 0), so e0 = {1, 1, 0}.
              for (int ax = 0; ax < 3; ++ax)
                e0[ax] = ((l[0][ax] * K.d[1] + l[1][ax]) * K.d[2] + l[2][ax]) * K.d[3] + l[3][ax];
              double sum = 0;
              for (int r = 0; r < K.nr; ++r) {
                double f = 1;
                // Picks the block of direction ax and root r. For class 7, ax = 2 and r = 1 start
                // at (2 * 2 + 1) * 3 = 15. The sqrt(3) normalisation of mixed d components is not
                // applied.
                for (int ax = 0; ax < 3; ++ax) f *= g[(ax * K.nr + r) * K.T + e0[ax]];
                sum += f;
              }
              got.push_back(sum);
              want.push_back(static_cast<double>(ov::oracle::primitive_eri(
                  q.alpha[0], q.centre[0].data(), l[0], q.alpha[1], q.centre[1].data(), l[1], q.alpha[2],
                  q.centre[2].data(), l[2], q.alpha[3], q.centre[3].data(), l[3])));
            }
      // Components that are small or vanish are judged against the largest integral of the
      // quartet, which is why they are all collected before comparing.
      double mx = 0;
      for (double v : want) mx = std::max(mx, std::fabs(v));
      for (size_t n = 0; n < got.size(); ++n) ASSERT_NEAR(got[n], want[n], 2e-8 * mx) << "class " << c << " " << n;
    }
}

}  // namespace
