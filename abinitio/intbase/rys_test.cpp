/*
 * Checks the Rys roots and weights against known quadrature rules, high-precision values, the
 * large-T formulas and the Boys function. The fixture builds the interpolation tables once before
 * its tests, because ryscal_ and rys_ end the job when called without them. Most tests fetch one
 * rule at a time through the helper at, which returns n roots followed by n weights. The later
 * tests cover unsupported root counts, the agreement of the vector and scalar calls, and
 * rebuilding the tables.
 */
#include "abinitio/intbase/rys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "abinitio/intbase/oracle/boys.h"

namespace {

// Indexed by root count; entry 0 is a placeholder. It must agree with the cutoffs in rys.cpp, or
// the tests would probe the wrong side of the switch.
const double kCutoff[6] = {0, 33.0, 40.0, 47.0, 53.0, 60.0};

class Rys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { srysinit_(); }
  // The buffer holds exactly 2n values, so n must be at least 1: n = 0 is served as one root and
  // would write two values into an empty vector.
  static std::vector<double> at(double T, int n) {
    std::vector<double> out(2 * n, -1.0);
    ryscal_(T, out.data(), n);
    return out;
  }
};

void expect_relative(double got, double want, double tol) { EXPECT_NEAR(got, want, tol * std::fabs(want)); }

}  // namespace

// At T = 0 the weight function is 1, so the rule is the positive half of a Legendre rule with
// squared nodes. For n = 1 the node 1/sqrt(3) becomes the root 1/3.
TEST_F(Rys, ZeroArgumentGivesGaussLegendreRules) {
  // Squared positive nodes and weights of the 2n-point Gauss-Legendre rule
  // (Abramowitz and Stegun, table 25.4).
  struct Case {
    int n;
    std::vector<double> x, w;
  };
  const double t3[3] = {0.238619186083197, 0.661209386466265, 0.932469514203152};
  const Case cases[] = {
      {1, {1.0 / 3}, {1.0}},
      {2, {0.115587109997, 0.7415557471458}, {0.6521451548626, 0.3478548451374}},
      {3, {t3[0] * t3[0], t3[1] * t3[1], t3[2] * t3[2]}, {0.467913934572691, 0.360761573048139, 0.171324492379170}},
  };
  for (const Case& c : cases) {
    const auto r = at(0.0, c.n);
    for (int k = 0; k < c.n; ++k) {
      EXPECT_NEAR(r[k], c.x[k], 1e-12) << "n " << c.n << " root " << k;
      EXPECT_NEAR(r[c.n + k], c.w[k], 1e-12) << "n " << c.n << " weight " << k;
    }
  }
}

TEST_F(Rys, OffTheGridMatchesHighPrecisionGaussRules) {
  // Gauss rules of exp(-T t^2) on [0, 1] in t^2 from 40-digit moments
  // (mpmath 1.2.1, Hankel system and polynomial roots), once by hand.
  struct Case {
    int n;
    double T;
    std::vector<double> x, w;
  };
  // T = 32.999 is 659.98 grid steps, so the interpolation also reads the curvature of point 660,
  // the upper end of the interval.
  const Case cases[] = {
      {1, 1.234, {0.23788980718495068}, {0.70509623363651966}},
      {3,
       5.0,
       {0.030277938254733228, 0.27368658126958297, 0.73599935472175099},
       {0.29940161411729344, 0.088797972752808858, 0.0075127227404112388}},
      // Last interval below the cutoff of n = 1: grid points 659 and 660.
      {1, 32.999, {0.015151974302251125}, {0.15427464333994564}},
  };
  for (const Case& c : cases) {
    const auto r = at(c.T, c.n);
    for (int k = 0; k < c.n; ++k) {
      expect_relative(r[k], c.x[k], 2e-10);
      expect_relative(r[c.n + k], c.w[k], 3e-9);
    }
  }
  EXPECT_NEAR(at(32.999, 1)[0], 0.01515197430225113, 1e-9 * 0.01515197430225113);
}

TEST_F(Rys, CutoffSwitchesToTheLargeArgumentForms) {
  // The cutoff itself belongs to the large-T branch, so these results can be compared exactly with
  // the formula.
  auto r = at(33.0, 1);
  EXPECT_EQ(r[0], 0.5 / 33.0);
  EXPECT_EQ(r[1], std::sqrt(0.785398163397448 / 33.0));
  EXPECT_NEAR(r[1], 0.154272305827641, 1e-15);
  // At every cutoff the weights add up to sqrt(pi / 4T) (g_k sum to 1) and
  // the roots are c_k / T.
  const double c5[5] = {0.117581320211778, 1.0745620124369, 3.08593744371754, 6.41472973366203, 11.8071894899717};
  for (int n = 1; n <= 5; ++n) {
    for (double T : {kCutoff[n], kCutoff[n] + 0.3, 250.0}) {
      r = at(T, n);
      double sum = 0;
      for (int k = 0; k < n; ++k) sum += r[n + k];
      EXPECT_NEAR(sum, std::sqrt(0.785398163397448 / T), 1e-14) << n << " " << T;
    }
  }
  r = at(60.0, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(r[k], c5[k] / 60.0);
}

TEST_F(Rys, MomentsReproduceTheBoysFunctionBelowTheCutoff) {
  std::mt19937 rng(11);
  for (int n = 1; n <= 5; ++n) {
    std::uniform_real_distribution<double> u(0.0, kCutoff[n]);
    for (int s = 0; s < 300; ++s) {
      // The first two samples pin the ends of the interpolated range, zero and the largest double
      // below the cutoff; the rest are random.
      const double T = s == 0 ? 0.0 : s == 1 ? std::nextafter(kCutoff[n], 0.0) : u(rng);
      const auto r = at(T, n);
      for (int k = 0; k < n; ++k) {
        // Roots must ascend strictly inside (0, 1); the first is compared with 0.
        EXPECT_GT(r[k], k == 0 ? 0.0 : r[k - 1]);
        EXPECT_LT(r[k], 1.0);
        EXPECT_GT(r[n + k], 0.0);
      }
      // An n-point Gauss rule is exact for powers up to 2n - 1, so n = 5 is checked for m = 0 to 9
      // and no further.
      for (int m = 0; m < 2 * n; ++m) {
        long double sum = 0;
        for (int k = 0; k < n; ++k) sum += r[n + k] * std::pow(static_cast<long double>(r[k]), m);
        const double f = static_cast<double>(ov::oracle::boys(m, T));
        ASSERT_NEAR(static_cast<double>(sum), f, 3e-9 * f) << "n " << n << " T " << T << " m " << m;
      }
    }
  }
}

// Uses its own 12-value buffer instead of at, which could not size one for 0 or -2. The untouched
// third value shows that only one root and one weight were written.
TEST_F(Rys, OtherRootCountsAreServedAsOne) {
  const auto one = at(7.3, 1);
  for (int n : {0, 6, -2}) {
    std::vector<double> out(12, -1.0);
    ryscal_(7.3, out.data(), n);
    EXPECT_EQ(out[0], one[0]);
    EXPECT_EQ(out[1], one[1]);
    EXPECT_EQ(out[2], -1.0);
  }
}

TEST_F(Rys, VectorCallEqualsScalarCallBitForBit) {
  // 1300 arguments straddling every cutoff, in one call per n.
  std::mt19937 rng(5);
  std::vector<double> T;
  for (int n = 1; n <= 5; ++n) {
    // Each n adds 240 random points and 2 exact ones around its cutoff, 1210 in all; wide draws
    // fill the list up to 1300.
    std::uniform_real_distribution<double> near(kCutoff[n] - 0.2, kCutoff[n] + 0.2);
    for (int i = 0; i < 240; ++i) T.push_back(near(rng));
    T.push_back(kCutoff[n]);
    T.push_back(std::nextafter(kCutoff[n], 0.0));
  }
  std::uniform_real_distribution<double> wide(0.0, 80.0);
  while (T.size() < 1300) T.push_back(wide(rng));
  for (int n = 1; n <= 5; ++n) {
    // The three extra values act as a guard: the first of them must still be -9 after the call.
    std::vector<double> out(T.size() * 2 * n + 3, -9.0);
    rys_(static_cast<int32_t>(T.size()), T.data(), out.data(), n);
    for (size_t i = 0; i < T.size(); ++i) {
      const auto r = at(T[i], n);
      // Compares bytes, so even a last-bit difference between the two entry points fails.
      ASSERT_EQ(std::memcmp(out.data() + i * 2 * n, r.data(), sizeof(double) * 2 * n), 0) << "n " << n << " T " << T[i];
    }
    EXPECT_EQ(out[T.size() * 2 * n], -9.0);
  }
  std::vector<double> out(4, -9.0);
  rys_(0, T.data(), out.data(), 2);
  EXPECT_EQ(out, std::vector<double>(4, -9.0));
}

// The arguments 0 to 32.95 are interpolated for all five n, while 52.9 is interpolated only for n
// = 4 and 5. Both loops must visit the same arguments in the same order for the byte comparison to
// line up.
TEST_F(Rys, RebuildingGivesTheSameValues) {
  std::vector<double> before, after;
  for (int n = 1; n <= 5; ++n)
    for (double T : {0.0, 0.05, 1.2345, 17.77, 32.95, 52.9}) {
      const auto r = at(T, n);
      before.insert(before.end(), r.begin(), r.end());
    }
  vrysinit_();
  for (int n = 1; n <= 5; ++n)
    for (double T : {0.0, 0.05, 1.2345, 17.77, 32.95, 52.9}) {
      const auto r = at(T, n);
      after.insert(after.end(), r.begin(), r.end());
    }
  EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof(double) * before.size()), 0);
}
