/*
 * Checks the table-driven sfsmall_ against exact values, fixed figures and the long double
 * reference function. The suite builds the table once before its first test, because a lookup
 * without it ends the job. Accuracy tests compare relatively; those for T = 0, untouched output
 * and rebuilding ask for equality.
 */
#include "abinitio/intbase/boys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "abinitio/intbase/oracle/boys.h"

namespace {

class Boys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sfsmalli_(); }
  static std::vector<double> at(double T) {
    std::vector<double> F(6, -1.0);
    sfsmall_(T, F.data(), 6);
    return F;
  }
};

// The tolerance scales with the wanted value: F_5 near T = 20 is about 1.8e-6, so an absolute
// bound of 2e-10 would let a relative error of 1e-4 pass.
void expect_relative(double got, double want, double tol) { EXPECT_NEAR(got, want, tol * std::fabs(want)); }

}  // namespace

TEST_F(Boys, ZeroArgumentGivesTheReciprocalOddNumbersExactly) {
  EXPECT_EQ(at(0.0), (std::vector<double>{1.0, 1.0 / 3, 1.0 / 5, 1.0 / 7, 1.0 / 9, 1.0 / 11}));
}

TEST_F(Boys, ReferenceFigures) {
  // sqrt(pi)/2 erf(1); T = 19.99 by 30-digit quadrature (mpmath 1.2.1).
  expect_relative(at(1.0)[0], 0.746824132812427, 2e-10);
  const auto F = at(19.99);
  expect_relative(F[0], 0.198215925006504, 2e-10);
  expect_relative(F[5], 1.833752602267397e-06, 2e-10);
}

TEST_F(Boys, AgreesWithTheReferenceFunctionOverTheWholeTable) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 20.025);
  // The last entry is the largest double below the open bound. If 40 T rounds up to 801 there,
  // that is still a row of the table, read with t = 0.
  std::vector<double> Ts = {1e-9, 0.0125, 19.999, 20.02, std::nextafter(20.025, 0.0)};
  while (Ts.size() < 400) Ts.push_back(u(rng));
  for (double T : Ts) {
    const auto F = at(T);
    for (int m = 0; m < 6; ++m) expect_relative(F[m], static_cast<double>(ov::oracle::boys(m, T)), 2e-10);
  }
  // On a node the value is the tabulated one, far closer than the
  // interpolation: the order-6 samples and the recurrence keep ~1e-14.
  for (int k : {1, 7, 40, 399, 800}) {
    const double T = 0.025 * k;
    const auto F = at(T);
    for (int m = 0; m < 6; ++m) expect_relative(F[m], static_cast<double>(ov::oracle::boys(m, T)), 1e-13);
  }
}

TEST_F(Boys, WritesOnlyTheOrdersAskedFor) {
  // Boys values are positive, so -1 marks a slot that was not written.
  std::vector<double> F(6, -1.0);
  sfsmall_(3.3, F.data(), 0);
  EXPECT_EQ(F, std::vector<double>(6, -1.0));
  sfsmall_(3.3, F.data(), -4);
  EXPECT_EQ(F, std::vector<double>(6, -1.0));
  sfsmall_(3.3, F.data(), 1);
  EXPECT_EQ(F[0], at(3.3)[0]);
  EXPECT_EQ(F[1], -1.0);
}

TEST_F(Boys, RebuildingGivesIdenticalTables) {
  std::vector<double> before, after;
  // The offset 0.0123 gives t = 0.492, where value, difference and both curvatures all contribute.
  // k stops at 800 because 801 would give T = 20.0373, outside the table.
  for (int k = 0; k < 801; ++k) {
    const auto F = at(0.025 * k + 0.0123);
    before.insert(before.end(), F.begin(), F.end());
  }
  sfsmalli_();
  for (int k = 0; k < 801; ++k) {
    const auto F = at(0.025 * k + 0.0123);
    after.insert(after.end(), F.begin(), F.end());
  }
  EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof(double) * before.size()), 0);
}

#ifndef NDEBUG
TEST_F(Boys, ArgumentsOutsideTheTableAreAssertions) {
  std::vector<double> F(7);
  EXPECT_DEATH(sfsmall_(1.0, F.data(), 7), "orders 0..5");
  EXPECT_DEATH(sfsmall_(20.025, F.data(), 6), "0 <= T < 20.025");
  EXPECT_DEATH(sfsmall_(-0.01, F.data(), 6), "0 <= T < 20.025");
}
#endif
