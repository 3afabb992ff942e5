#include "abinitio/deriv/eftgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "abinitio/intbase/oracle/boys.h"

namespace {

using ov::deriv::boys_lookup;

std::vector<double> table() {
  std::vector<double> t(ov::deriv::kFtabSize);
  eftgen_(t.data());
  return t;
}

TEST(Eftgen, ZeroArgumentGivesOneOverOddNumbers) {
  const auto t = table();
  double F[6];
  boys_lookup(t.data(), 0.0, 5, F);
  for (int m = 0; m <= 5; ++m) EXPECT_NEAR(F[m], 1.0 / (2 * m + 1), 1e-15) << m;
}

TEST(Eftgen, RandomArgumentsAgreeWithTheOracle) {
  const auto t = table();
  std::mt19937_64 rng(20261227);
  std::uniform_real_distribution<double> T(0.0, 15.0);
  double worst = 0.0;
  for (int n = 0; n < 2000; ++n) {
    const double x = T(rng);
    double F[6];
    boys_lookup(t.data(), x, 5, F);
    for (int m = 0; m <= 5; ++m) {
      const double ref = static_cast<double>(ov::oracle::boys(m, x));
      worst = std::max(worst, std::fabs(F[m] - ref) / ref);
    }
  }
  // The series stops at a 1e-7 term ratio: about 4.7e-8 near T = 9.2.
  EXPECT_LT(worst, 5e-8);
}

TEST(Eftgen, LastTableIntervalAndTheAsymptoticSwitch) {
  const auto t = table();
  double F[6];
  boys_lookup(t.data(), 14.99, 5, F);
  for (int m = 0; m <= 5; ++m) {
    const double ref = static_cast<double>(ov::oracle::boys(m, 14.99L));
    EXPECT_NEAR(F[m], ref, 1e-8 * ref) << m;
  }
  boys_lookup(t.data(), 15.0, 5, F);
  // sqrt(0.7853981633974483 / 15), the stored pi/4 over T.
  EXPECT_DOUBLE_EQ(F[0], 0.22882280821594222);
  for (int m = 1; m <= 5; ++m) EXPECT_DOUBLE_EQ(F[m], F[m - 1] * (2 * m - 1) / 30.0) << m;
}

// The test hook that stands in for the table: double precision over the
// table's range and beyond, where the table's asymptotic form drops
// exp(-T); the table again once it is cleared.
TEST(Eftgen, ExactHookAgreesWithTheOracleToDoublePrecision) {
  const auto t = table();
  std::mt19937_64 rng(20261228);
  std::uniform_real_distribution<double> T(0.0, 60.0);
  ov::deriv::set_exact_boys_for_testing(true);
  double worst = 0.0;
  for (int n = 0; n < 2000; ++n) {
    const double x = n == 0 ? 0.0 : n == 1 ? 40.0 : T(rng);
    double F[6];
    boys_lookup(t.data(), x, 5, F);
    for (int m = 0; m <= 5; ++m) {
      const double ref = static_cast<double>(ov::oracle::boys(m, x));
      worst = std::max(worst, std::fabs(F[m] - ref) / ref);
    }
  }
  ov::deriv::set_exact_boys_for_testing(false);
  EXPECT_LT(worst, 1e-14);
  double F[6];
  boys_lookup(t.data(), 15.0, 5, F);
  EXPECT_DOUBLE_EQ(F[0], 0.22882280821594222);
}

TEST(Eftgen, NotANumberNeverBecomesAnIndex) {
  const auto t = table();
  double F[6];
  boys_lookup(t.data(), std::nan(""), 5, F);
  for (double v : F) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
