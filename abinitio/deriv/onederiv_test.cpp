// Kernels of the one-electron gradient, each against an independent form:
// the binomial expansion evaluated directly, the closed-form s-s overlap and
// kinetic derivatives, and Gauss rules / the reference Boys function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "abinitio/deriv/onederiv.h"
#include "abinitio/intbase/oracle/boys.h"

namespace {

using ov::deriv::cof_index;

// Entries each pair type supplies per axis (the tables of the coefficient
// routine's contract).
const std::vector<std::vector<int>> kSupplied = {
    {},
    {3, 9, 18, 19},
    {0, 3, 4, 9, 11, 13, 18, 19, 20, 21},
    {0, 1, 2, 3, 4, 6, 8, 9, 11, 13, 14, 16, 18, 19, 20, 21, 22, 23, 24},
    {0, 3, 4, 5, 9, 11, 13, 18, 19, 20, 21, 25, 26, 27, 28, 29},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
    {}};

TEST(Formcone, SuppliedEntriesReproduceTheProductAndNothingElseIsWritten) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  const int la[7] = {0, 0, 0, 0, 1, 1, 2}, lb[7] = {0, 0, 1, 2, 1, 2, 2};
  // Entries written per axis, equal to the length of each kSupplied row, so count and membership
  // together fix the exact set. Type 6 fills all 43 and needs no list.
  const int counts[7] = {0, 4, 10, 19, 16, 29, 43};
  for (int ityp = 1; ityp <= 6; ++ityp)
    for (int trial = 0; trial < 20; ++trial) {
      const double pa[3] = {u(rng), u(rng), u(rng)}, pb[3] = {u(rng), u(rng), u(rng)};
      std::vector<double> cof(129, std::numeric_limits<double>::quiet_NaN());
      formcone_(pa, pb, cof.data(), ityp);
      for (int axis = 0; axis < 3; ++axis) {
        int written = 0;
        for (int e = 0; e < 43; ++e) written += !std::isnan(cof[43 * axis + e]);
        EXPECT_EQ(written, counts[ityp]) << "type " << ityp;
        if (ityp < 6) {
          for (int e : kSupplied[static_cast<size_t>(ityp)]) EXPECT_FALSE(std::isnan(cof[43 * axis + e]));
        }
        // Pairs the attraction factors read: every coefficient; the rest:
        // the even-k part only, checked as the even part of the polynomial.
        for (int i = 0; i <= la[ityp] + 3; ++i)
          for (int j = 0; j <= lb[ityp]; ++j) {
            // (0, 0) is the constant 1 and has no coefficient below its leading power.
            if (i + j == 0) continue;
            // Above la the table may lack odd-k entries, for which cof_index returns -1; the skip
            // in poly keeps that index from being used.
            const bool full = i <= la[ityp];
            const double y = u(rng);
            auto poly = [&](double yy) {
              // The leading coefficient is 1 and is not stored, so the sum starts from y^(i+j).
              double v = std::pow(yy, i + j);
              for (int k = 0; k < i + j; ++k)
                if (full || k % 2 == 0) v += cof[43 * axis + cof_index(i, j, k)] * std::pow(yy, k);
              return v;
            };
            // With x = P + y, x - A is y + PA and x - B is y + PB.
            auto exact = [&](double yy) { return std::pow(yy + pa[axis], i) * std::pow(yy + pb[axis], j); };
            double got = poly(y), want = exact(y);
            if (!full) {  // even part: (f(y) + f(-y)) / 2, plus the odd top power
              // Averaging f(y) and f(-y) removes the odd powers, but poly still carries the
              // leading one when i + j is odd, so it is added back. For (1, 0) in type 1 the
              // average is PA and both sides become y + PA.
              want = 0.5 * (exact(y) + exact(-y)) + ((i + j) % 2 ? std::pow(y, i + j) : 0.0);
            }
            EXPECT_NEAR(got, want, 1e-13 * std::max(1.0, std::fabs(want))) << ityp << " (" << i << "," << j << ")";
          }
      }
    }
}

// Every stored coefficient lies below the leading power, so each of its terms has a factor PA or
// PB and vanishes with them.
TEST(Formcone, ZeroShiftsGiveZeros) {
  const double z[3] = {0, 0, 0};
  for (int ityp = 1; ityp <= 6; ++ityp) {
    std::vector<double> cof(129, std::numeric_limits<double>::quiet_NaN());
    formcone_(z, z, cof.data(), ityp);
    for (double c : cof) {
      if (!std::isnan(c)) {
        EXPECT_EQ(c, 0.0);
      }
    }
  }
}

TEST(Formcone, TellingValues) {
  const double pa[3] = {0.3, 0, 0}, pb[3] = {-0.7, 0, 0};
  std::vector<double> c(129);
  formcone_(pa, pb, c.data(), 6);
  // Unequal A and B expose swapped arguments: (2, 1) c_2 is 2A + B = -0.1, while A + 2B would be
  // -1.1.
  const double A = 0.3, B = -0.7;
  EXPECT_NEAR(c[13], 2 * A + B, 1e-15);                                    // (2,1) c_2
  EXPECT_NEAR(c[15], 2 * A * A * B + 2 * A * B * B, 1e-15);                // (2,2) c_1
  EXPECT_NEAR(c[21], 3 * A * A + 3 * A * B, 1e-15);                        // (3,1) c_2
  EXPECT_NEAR(c[23], A * A * A + 6 * A * A * B + 3 * A * B * B, 1e-15);    // (3,2) c_2
  EXPECT_NEAR(c[42], 5 * A + 2 * B, 1e-15);                                // (5,2) c_6
}

TEST(PairTypes, OutsideOneToSixAbort) {
  // The threadsafe style re-runs the test binary for each death statement; the quoted text must
  // match what the dying process prints to stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const double z[3] = {0, 0, 0};
  double cof[129];
  EXPECT_DEATH(formcone_(z, z, cof, 7), "pair type 7");
  EXPECT_DEATH(formcone_(z, z, cof, 0), "pair type 0");
}

// Type 1, a = b = 1, A = 0, B = (1, 0, 0): dS/dA_x = S, dT/dA_x = 2S with
// S = (pi/2)^(3/2) exp(-1/2) (closed forms of the s-s overlap and kinetic
// integrals, differentiated by hand).
TEST(Derst, SsClosedForm) {
  const double a = 1, b = 1, p = a + b;
  const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0};
  double PA[3], PB[3];
  for (int q = 0; q < 3; ++q) {
    const double P = (a * A[q] + b * B[q]) / p;
    PA[q] = P - A[q];
    PB[q] = P - B[q];
  }
  std::vector<double> cof(129);
  formcone_(PA, PB, cof.data(), 1);
  const double h = 0.5 / p, hpow[6] = {h, h * h, 3 * h * h, h * h * h, 6 * h * h * h, h * h * h * h};
  // Unit coefficients and factors leave the bare derivatives to compare with the closed forms.
  double cpair[7] = {1, 1, 1, 1, 1, 1, 1}, pfac[100], wfac[100];
  std::fill(pfac, pfac + 100, 1.0);
  std::fill(wfac, wfac + 100, 1.0);
  // derst_ adds to its outputs, so they must start at zero.
  double dsa[3] = {0, 0, 0}, dta[3] = {0, 0, 0};
  // The three tables lie 43 entries apart in cof. The prefactor exp(-ab/p) is exp(-1/2) because |A
  // - B| = 1.
  derst_(dsa, dta, std::sqrt(M_PI / p), hpow, cof.data(), cof.data() + 43, cof.data() + 86, std::exp(-a * b / p), a,
         cpair, wfac, pfac, 1, -1);
  const double S = std::pow(M_PI / 2, 1.5) * std::exp(-0.5);
  EXPECT_NEAR(dsa[0], 1.194077663824459, 1e-14);
  EXPECT_NEAR(dta[0], 2.388155327648917, 1e-14);
  EXPECT_NEAR(dsa[0], S, 1e-14);
  EXPECT_NEAR(dta[0], 2 * S, 1e-14);
  // A and B differ only along x, so both integrals are stationary in y and z.
  for (int q = 1; q < 3; ++q) {
    EXPECT_NEAR(dsa[q], 0.0, 1e-15);
    EXPECT_NEAR(dta[q], 0.0, 1e-15);
  }
}

class Rysg : public ::testing::Test {
 protected:
  // rysg_ ends the run when its tables are missing, so they are built once before the first test
  // of the suite.
  static void SetUpTestSuite() { vrysinitg_(); }
  static void one(double x, int n, double* r, double* w) { rysg_(1, &x, r, w, n); }
};

// X = 0: squared nodes and weights of the 2n-point Gauss-Legendre rule
// (Abramowitz and Stegun table 25.4, squared here in long double).
TEST_F(Rysg, AtZeroTheGaussLegendreRows) {
  struct Row {
    int n;
    std::vector<double> t2, w;
  };
  // The weights of each row sum to F_0(0) = 1.
  const std::vector<Row> rows = {
      {1, {1.0 / 3.0}, {1.0}},
      {2, {0.1155871099970479, 0.7415557471458092}, {0.6521451548625461, 0.3478548451374539}},
      {3, {0.05693911596700735, 0.4371978527510939, 0.8694993949182623},
       {0.467913934572691, 0.3607615730481386, 0.1713244923791703}}};
  for (const Row& row : rows) {
    double r[5], w[5];
    one(0.0, row.n, r, w);
    for (int i = 0; i < row.n; ++i) {
      EXPECT_NEAR(r[i], row.t2[static_cast<size_t>(i)], 1e-11) << row.n;
      EXPECT_NEAR(w[i], row.w[static_cast<size_t>(i)], 1e-11) << row.n;
    }
  }
}

TEST_F(Rysg, OneRootIsTheBoysRatio) {
  // One root and weight must reproduce two moments, W = F_0 and W t^2 = F_1, hence t^2 = F_1 /
  // F_0.
  double r[5], w[5];
  // F_1/F_0 and F_0 at 1.234 (mpmath quadrature, 30 digits).
  one(1.234, 1, r, w);
  EXPECT_NEAR(r[0], 0.2378898071849507, 1e-10);
  EXPECT_NEAR(w[0], 0.7050962336365197, 1e-10);
  // At and above the table limit: t^2 = 1/(2X), W = sqrt(pi/(4X)).
  one(40.0, 1, r, w);
  EXPECT_DOUBLE_EQ(r[0], 0.0125);
  EXPECT_NEAR(w[0], 0.14012478040994822, 1e-16);
}

TEST_F(Rysg, MomentsAreTheBoysFunctionAndTheAsymptoticWeightsSumToF0) {
  // Per root count, the argument from which the asymptotic form is checked; below it the moments
  // are compared. Slot 0 is unused.
  const int xmax[6] = {0, 33, 40, 47, 53, 60};
  std::mt19937 rng(11);
  for (int n = 1; n <= 5; ++n) {
    std::uniform_real_distribution<double> below(0.0, xmax[n]);
    for (int t = 0; t < 300; ++t) {
      // The first trial takes the largest double below the limit, the very end of the lower range.
      const double x = t == 0 ? std::nextafter(double(xmax[n]), 0.0) : below(rng);
      double r[5], w[5];
      one(x, n, r, w);
      // An n-point rule reproduces 2n moments: the sum of W t^(2m) is F_m for m < 2n. r already
      // holds t^2, so its power is m.
      for (int m = 0; m < 2 * n; ++m) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += w[i] * std::pow(r[i], m);
        const double want = static_cast<double>(ov::oracle::boys(m, x));
        EXPECT_NEAR(sum, want, 3e-9 * want) << "n " << n << " x " << x << " m " << m;
      }
    }
    for (double x : {double(xmax[n]), xmax[n] + 0.01, 75.5, 1e3, 1e6}) {
      double r[5], w[5];
      one(x, n, r, w);
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += w[i];
      // The constant is pi / 4, giving the large-x form of F_0; the relative tolerance is about
      // two units of rounding.
      const double want = std::sqrt(0.785398163397448 / x);
      EXPECT_NEAR(sum, want, 4e-16 * want) << n << " " << x;
      for (int i = 0; i + 1 < n; ++i) EXPECT_LT(r[i], r[i + 1]);
    }
  }
}

TEST_F(Rysg, BlocksGiveEveryPointItsOwnValueAndKeepHigherPlaces) {
  std::mt19937 rng(3);
  // Arguments up to 70 fall on both sides of the limits 40 and 60 used above for two and five
  // roots, so a long call mixes both ranges.
  std::uniform_real_distribution<double> u(0.0, 70.0);
  for (int npts : {0, 511, 512, 1024, 1030})
    for (int n : {2, 5}) {
      std::vector<double> x(static_cast<size_t>(npts));
      for (double& v : x) v = u(rng);
      // Roots and weights are positive, so -9 marks an untouched place.
      std::vector<double> r(5 * x.size(), -9.0), w(5 * x.size(), -9.0);
      rysg_(npts, x.data(), r.data(), w.data(), n);
      for (int k = 0; k < npts; ++k) {
        double r1[5], w1[5];
        one(x[static_cast<size_t>(k)], n, r1, w1);
        for (int i = 0; i < 5; ++i) {
          const size_t at = 5 * static_cast<size_t>(k) + i;
          // A point's result must not depend on its neighbours or its place in the call, hence
          // exact equality with the single-point run.
          EXPECT_EQ(r[at], i < n ? r1[i] : -9.0);
          EXPECT_EQ(w[at], i < n ? w1[i] : -9.0);
        }
      }
    }
}

TEST_F(Rysg, RootCountOutsideOneToFiveAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  double x = 1.0, r[5], w[5];
  // The suite has already built the tables, so the pattern checks for the root-count abort and not
  // the missing-table exit.
  EXPECT_DEATH(rysg_(1, &x, r, w, 6), "6 roots");
  EXPECT_DEATH(rysg_(1, &x, r, w, 0), "0 roots");
}

}  // namespace
