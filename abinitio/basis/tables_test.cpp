#include "abinitio/basis/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "abinitio/frame/exit.h"
#include "utils/test_support.h"

namespace {

// The reader's rule on a table built from samples at x0 + step (i - 1).
double everett(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c,
               double x0, double step, double x) {
  const double s = (x - (x0 + 2 * step)) / step;
  const int k = static_cast<int>(s);
  const double p = s - k;
  return a[k] + p * b[k] - p * (p - 1) * (p - 2) * c[k] + p * (p - 1) * (p + 1) * c[k + 1];
}

TEST(OneIntEvtab, ReproducesACubicBetweenGridPoints) {
  auto cubic = [](double x) { return 1.5 - 2.0 * x + 0.75 * x * x - 0.125 * x * x * x; };
  const int n = 24;
  const double x0 = -1.0, step = 0.3;
  std::vector<double> f(n), a(n - 4), b(n - 4), c(n - 4);
  for (int i = 0; i < n; ++i) f[i] = cubic(x0 + step * i);
  evtab_(n, a.data(), b.data(), c.data(), f.data());
  // Every interval between x(3) and x(n - 2), at irregular fractions.
  for (int k = 0; k < n - 5; ++k)
    for (double p : {0.0, 0.13, 0.5, 0.77, 0.999}) {
      const double x = x0 + step * (k + 2 + p);
      EXPECT_NEAR(everett(a, b, c, x0, step, x), cubic(x), 1e-13 * std::max(1.0, std::fabs(cubic(x)))) << x;
    }
}

TEST(OneIntEvtab, FiveSamplesGiveOneEntry) {
  const double f[5] = {1, 2, 4, 8, 16};
  double a[2] = {-7, -7}, b[2] = {-7, -7}, c[2] = {-7, -7};
  evtab_(5, a, b, c, f);
  EXPECT_EQ(a[0], 4.0);
  EXPECT_EQ(b[0], 4.0);
  // d2 = 8 - 8 + 2 = 2, d4 = 16 - 32 + 24 - 8 + 1 = 1.
  EXPECT_NEAR(c[0], (2.0 - 0.18393) / 6.0, 1e-16);
  EXPECT_EQ(a[1], -7.0);
  EXPECT_EQ(b[1], -7.0);
  EXPECT_EQ(c[1], -7.0);
}

TEST(OneIntEvtab, RuleIsExactOnTheGridPoints) {
  // A function with non-zero fourth differences, so c carries the throwback.
  const int n = 12;
  std::vector<double> f(n), a(n - 4), b(n - 4), c(n - 4);
  for (int i = 0; i < n; ++i) f[i] = std::exp(0.37 * i) + 1.0 / (i + 2.0);
  evtab_(n, a.data(), b.data(), c.data(), f.data());
  for (int k = 0; k + 1 < n - 4; ++k) {
    EXPECT_EQ(everett(a, b, c, 0.0, 1.0, k + 2.0), f[k + 2]);  // p = 0
    // p = 1 as a reader meets it at the end of interval k.
    const double p = 1.0;
    const double v = a[k] + p * b[k] - p * (p - 1) * (p - 2) * c[k] + p * (p - 1) * (p + 1) * c[k + 1];
    EXPECT_DOUBLE_EQ(v, f[k + 3]);
  }
}

TEST(OneIntEvtab, FourOrFewerSamplesWriteNothing) {
  const double f[4] = {1, 2, 3, 4};
  for (int32_t n : {-1, 0, 3, 4}) {
    double a = -7, b = -7, c = -7;
    evtab_(n, &a, &b, &c, f);
    EXPECT_EQ(a, -7.0);
    EXPECT_EQ(b, -7.0);
    EXPECT_EQ(c, -7.0);
  }
}

// Independent Boys values: F0 from erf, F1 ... F4 from the series of
// positive terms Fm(T) = e^-T sum_k (2T)^k / ((2m+1)(2m+3)...(2m+2k+1)) in
// long double.
long double boys_series(int m, long double t) {
  long double term = 1.0L / (2 * m + 1), sum = term;
  for (int k = 1; k < 1000 && term > 1e-30L * sum; ++k) {
    term *= 2 * t / (2 * m + 2 * k + 1);
    sum += term;
  }
  return std::exp(-t) * sum;
}
double boys_reference(int m, double t) {
  if (m == 0) return t == 0.0 ? 1.0 : 0.5 * std::sqrt(M_PI / t) * std::erf(std::sqrt(t));
  return static_cast<double>(boys_series(m, t));
}

std::vector<double> boys(const std::vector<double>& t) {
  const int32_t n = static_cast<int32_t>(t.size());
  std::vector<double> f(5 * t.size(), -7.0);
  std::vector<int32_t> iw(2 * t.size() + 1);
  ryspol_(t.data(), f.data(), 1, n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, iw.data());
  return f;
}

class OneIntBoys : public ::testing::Test {
 protected:
  void SetUp() override { rysinit_(); }
};

TEST_F(OneIntBoys, ZeroGivesTheExactOddReciprocals) {
  const std::vector<double> f = boys({0.0});
  EXPECT_EQ(f[0], 1.0);
  EXPECT_EQ(f[1], 1.0 / 3.0);
  EXPECT_EQ(f[2], 1.0 / 5.0);
  EXPECT_EQ(f[3], 1.0 / 7.0);
  EXPECT_EQ(f[4], 1.0 / 9.0);
}

TEST_F(OneIntBoys, F0OfOneIsHalfRootPiErfOne) {
  const double f0 = boys({1.0})[0];
  EXPECT_NEAR(f0, 0.5 * std::sqrt(M_PI) * std::erf(1.0), 1e-10 * f0);
  EXPECT_NEAR(f0, 0.746824132812427, 1e-10 * f0);
}

TEST_F(OneIntBoys, InterpolationMatchesTheSeriesBelowTwenty) {
  // 5000 arguments spread over [0, 20) by the golden-ratio sequence.  The
  // tables promise 1e-10; 2e-10 leaves room for the reference's own rounding.
  std::vector<double> t(5000);
  for (size_t i = 0; i < t.size(); ++i) t[i] = 20.0 * std::fmod(0.6180339887498949 * (i + 1), 1.0);
  t[0] = 0.0801;  // the worst interval of F4
  const std::vector<double> f = boys(t);
  double worst = 0.0;
  for (size_t i = 0; i < t.size(); ++i)
    for (int m = 0; m <= 4; ++m) {
      const double ref = boys_reference(m, t[i]);
      worst = std::max(worst, std::fabs(f[5 * i + m] - ref) / ref);
    }
  EXPECT_LT(worst, 2e-10);
}

TEST(OneIntBoysF6Data, HoldsTheSeriesValues) {
  // F6(-0.05) = 0.080331048674295151 by mpmath quadrature at 40 digits
  // (testdata/oneint/boys_mpmath.py, run once by hand), 0.080331048674296 to
  // the 14 digits the table promises; F6(0) = 1/13; F6(20.075) =
  // 4.9076272500998e-07.  Every 37th point against the positive series in
  // long double.
  EXPECT_NEAR(kBoysF6[0], 0.080331048674295151, 1e-13 * kBoysF6[0]);
  EXPECT_NEAR(kBoysF6[0], 0.080331048674296, 1e-13 * kBoysF6[0]);
  EXPECT_NEAR(kBoysF6[2], 1.0 / 13.0, 1e-13 / 13.0);
  EXPECT_NEAR(kBoysF6[805], 4.9076272500998e-07, 1e-13 * kBoysF6[805]);
  for (int i = 2; i < kBoysF6Points; i += 37) {
    const double t = (i - 2) * kBoysF6Step;
    EXPECT_NEAR(kBoysF6[i], static_cast<double>(boys_series(6, t)), 1e-13 * kBoysF6[i]) << t;
  }
}

TEST_F(OneIntBoys, TwentyTakesTheAsymptoticFormula) {
  const std::vector<double> f = boys({20.0});
  EXPECT_NEAR(f[0], 0.19816636488030054, 1e-14 * f[0]);  // sqrt(pi/20)/2
  EXPECT_NEAR(f[4], 8.127917309543578e-06, 1e-14 * f[4]);
  // The true F4(20) = 8.12785555e-06 (testdata/oneint/boys_mpmath.py): the
  // formula is knowingly off there by 8e-6 relative.
  EXPECT_GT(std::fabs(f[4] - 8.1278555493588377e-06), 5e-6 * f[4]);
}

TEST_F(OneIntBoys, JustBelowTwentyReadsTheLastIntervals) {
  const std::vector<double> f = boys({19.999999});
  // F4(19.999999) = 8.1278573780750589e-06 (testdata/oneint/boys_mpmath.py).
  EXPECT_NEAR(f[4], 8.1278573780750589e-06, 2e-10 * f[4]);
  EXPECT_NEAR(f[0], 0.19816636978413291, 2e-10 * f[0]);
}

TEST_F(OneIntBoys, LargeArgumentsFollowTheRatios) {
  const std::vector<double> f = boys({400.0});
  EXPECT_NEAR(f[0], 0.0443113462726379, 1e-15);
  for (int m = 1; m <= 4; ++m) EXPECT_NEAR(f[m] / f[m - 1], (m - 0.5) / 400.0, 1e-16) << m;
}

TEST_F(OneIntBoys, MixedArgumentsComeBackInInputOrder) {
  const std::vector<double> t = {25.0, 0.3, 20.0, 19.5, 0.0, 1000.0, 7.25};
  const std::vector<double> f = boys(t);
  for (size_t i = 0; i < t.size(); ++i) {
    const std::vector<double> one = boys({t[i]});
    for (int m = 0; m < 5; ++m) EXPECT_EQ(f[5 * i + m], one[m]) << t[i];
  }
  EXPECT_NEAR(f[5 * 1 + 2], boys_reference(2, 0.3), 1e-10 * f[5 * 1 + 2]);
}

TEST_F(OneIntBoys, NoArgumentsWriteNothing) {
  double f = -7.0;
  int32_t iw = -7;
  const double t = 1.0;
  ryspol_(&t, &f, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &iw);
  EXPECT_EQ(f, -7.0);
  EXPECT_EQ(iw, -7);
}

TEST_F(OneIntBoys, BadArgumentsEndTheJob) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), -1e-3, std::numeric_limits<double>::infinity()}) {
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput out;
    std::vector<double> f(10, -7.0);
    int32_t code = -1;
    try {
      const double t[2] = {1.0, bad};
      int32_t iw[4];
      ryspol_(t, f.data(), 1, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, iw);
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 1) << bad;
    EXPECT_NE(out.text().find("Boys-function argument is negative or not a finite number"), std::string::npos);
    for (double v : f) EXPECT_EQ(v, -7.0);  // nothing written before the end
  }
}

}  // namespace
