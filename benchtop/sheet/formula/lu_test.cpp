// LUDecompose and LUBackSubstitute: the pivot rule, permutation and parity
// on small matrices worked by hand, the factors against numpy's determinant,
// the zero-row report, and a large system checked by its residual.
#include "benchtop/sheet/formula/lu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using ov::benchtop::LUBackSubstitute;
using ov::benchtop::LUDecompose;

namespace {

// In each column the diagonal offers 1 and the rows below offer 0, so no step swaps: perm[i] is i
// and parity is +1. The starting values -1 and 0.0 differ from the expected ones, which shows that
// both outputs are written.
TEST(LU, IdentityGivesItself) {
  for (int n : {1, 3, 7}) {
    std::vector<double> a(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) a[static_cast<size_t>(i * n + i)] = 1.0;
    const std::vector<double> identity = a;
    std::vector<int> perm(static_cast<size_t>(n), -1);
    double parity = 0.0;
    ASSERT_EQ(LUDecompose(a.data(), n, perm.data(), &parity), 0);
    EXPECT_EQ(a, identity);
    EXPECT_EQ(parity, 1.0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(perm[static_cast<size_t>(i)], i);
  }
}

TEST(LU, ZeroRowIsReportedBeforeAnythingChanges) {
  // Only the middle row is zero, so the report must come from looking at every row before the
  // first elimination step. Parity starts at -7 to show that it is set to 1.0 even on this path.
  std::vector<double> a = {4, 1, 2, 0, 0, 0, 1, 5, 3};
  const std::vector<double> before = a;
  int perm[3];
  double parity = -7.0;
  EXPECT_EQ(LUDecompose(a.data(), 3, perm, &parity), 1);
  EXPECT_EQ(a, before);
  EXPECT_EQ(parity, 1.0);
}

TEST(LU, SwapOfTwoRows) {
  double a[4] = {0, 1, 1, 0};
  int perm[2];
  double parity;
  ASSERT_EQ(LUDecompose(a, 2, perm, &parity), 0);
  EXPECT_EQ(parity, -1.0);
  // The entries are swap partners, not a rearranged list of rows, so 1 may appear twice: step 0
  // swaps rows 0 and 1, step 1 leaves row 1 in place.
  EXPECT_EQ(perm[0], 1);
  EXPECT_EQ(perm[1], 1);
  double b[2] = {3, 5};  // x = (5, 3)
  LUBackSubstitute(a, 2, perm, b);
  EXPECT_EQ(b[0], 5.0);
  EXPECT_EQ(b[1], 3.0);
}

TEST(LU, EqualScaledCandidatesChooseTheLaterRow) {
  // Rows 0 and 1 offer |1|/2 and |-2|/4 in column 0: row 1 is the pivot.
  double a[4] = {1, 2, -2, 4};
  int perm[2];
  double parity;
  ASSERT_EQ(LUDecompose(a, 2, perm, &parity), 0);
  EXPECT_EQ(perm[0], 1);
  EXPECT_EQ(parity, -1.0);
  // Factors of [[-2, 4], [1, 2]]: l = -0.5, u11 = 2 - (-0.5)(4) = 4.
  EXPECT_EQ(a[0], -2.0);
  EXPECT_EQ(a[1], 4.0);
  EXPECT_EQ(a[2], -0.5);
  EXPECT_EQ(a[3], 4.0);
  double b[2] = {5, 6};  // x + 2y = 5, -2x + 4y = 6: x = 1, y = 2
  // The swap turns b into (6, 5). Forward: 5 - (-0.5)(6) = 8. Backward: y = 8 / 4 = 2, then x = (6
  // - 4 * 2) / -2 = 1.
  LUBackSubstitute(a, 2, perm, b);
  EXPECT_EQ(b[0], 1.0);
  EXPECT_EQ(b[1], 2.0);
}

TEST(LU, PivotTurningZeroBecomesTiny) {
  // The second pivot is exactly 0 after elimination: it reads 1e-20.
  double a[4] = {1, 2, 2, 4};
  int perm[2];
  double parity;
  // Both rows offer 0.5 in column 0, so the later one, (2, 4), is the pivot. Then l = 0.5 and u11
  // = 2 - 0.5 * 4 = 0.
  ASSERT_EQ(LUDecompose(a, 2, perm, &parity), 0);
  EXPECT_EQ(a[3], 1.0e-20);
}

TEST(LU, FactorsAndParityGiveNumpysDeterminant) {
  // numpy.linalg.det and numpy.linalg.solve (testdata/regression_reference.txt).
  double a[16] = {2, -1, 0, 3, 4, 1, -2, 1, -2, 5, 1, 0, 1, 0, 3, -4};
  int perm[4];
  double parity;
  ASSERT_EQ(LUDecompose(a, 4, perm, &parity), 0);
  // Each row swap flips the determinant's sign, so the product of U's diagonal has to start from
  // parity.
  double det = parity;
  for (int i = 0; i < 4; ++i) det *= a[i * 4 + i];
  EXPECT_NEAR(det, -296.0, 1e-12 * 296.0);
  double b[4] = {1, 2, 3, 4};
  LUBackSubstitute(a, 4, perm, b);
  const double x[4] = {0.8479729729729731, 0.7263513513513513, 1.0641891891891893, 0.010135135135135167};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], x[i], 1e-14) << i;
}

TEST(LU, LargeDiagonallyDominantSystemSolves) {
  // 201 unknowns: the regression's 200 variables and its constant.
  const int n = 201;
  const size_t un = static_cast<size_t>(n);
  std::vector<double> a(un * un), x(un), b(un, 0.0);
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The unsigned product wraps modulo 2^32, so the sequence is the same on every platform. The
    // top 24 bits over 2^24, less 0.5, give values in [-0.5, 0.5).
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
  };
  for (size_t i = 0; i < un; ++i) {
    x[i] = next() * 10.0;
    double row = 0.0;
    for (size_t j = 0; j < un; ++j) {
      a[i * un + j] = next();
      row += std::fabs(a[i * un + j]);
    }
    // The sum includes the old diagonal entry, so the new one exceeds the sum of the other
    // magnitudes in its row by at least 1. Such a matrix is never singular.
    a[i * un + i] = row + 1.0;
  }
  for (size_t i = 0; i < un; ++i) {
    for (size_t j = 0; j < un; ++j) b[i] += a[i * un + j] * x[j];
  }
  // Both calls overwrite their input, and the residual below needs the original a and b.
  std::vector<double> lu = a, solution = b;
  std::vector<int> perm(un);
  double parity;
  ASSERT_EQ(LUDecompose(lu.data(), n, perm.data(), &parity), 0);
  LUBackSubstitute(lu.data(), n, perm.data(), solution.data());
  double residual = 0.0, norm = 0.0;
  for (size_t i = 0; i < un; ++i) {
    double r = -b[i];
    for (size_t j = 0; j < un; ++j) r += a[i * un + j] * solution[j];
    residual += r * r;
    norm += b[i] * b[i];
  }
  EXPECT_LT(std::sqrt(residual / norm), 1e-12);
  for (size_t i = 0; i < un; ++i) EXPECT_NEAR(solution[i], x[i], 1e-10 * (1.0 + std::fabs(x[i])));
}

TEST(LU, LeadingZerosOfTheRightHandSide) {
  // [[2, 0, 0], [1, 3, 0], [4, 5, 6]] with b = (0, 0, 6): x = (0, 0, 1).
  double a[9] = {2, 0, 0, 1, 3, 0, 4, 5, 6};
  int perm[3];
  double parity;
  // No rows swap here: the scaled candidates are 1, 1/3, 2/3 in column 0 and 1, 5/6 in column 1.
  // So b keeps its two leading zeros and the forward pass starts at its last entry.
  ASSERT_EQ(LUDecompose(a, 3, perm, &parity), 0);
  double b[3] = {0, 0, 6};
  LUBackSubstitute(a, 3, perm, b);
  EXPECT_NEAR(b[0], 0.0, 1e-15);
  EXPECT_NEAR(b[1], 0.0, 1e-15);
  EXPECT_NEAR(b[2], 1.0, 1e-15);
}

}  // namespace
