// The BFGS and Powell updates: the hand-worked one-dimensional case, the
// secant condition, exact symmetry and the skipped updates.
#include "abinitio/optimise/hessupd.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

// The arrays are in column order, so A(i, j) sits at index i - 1 + 2 (j - 1).
TEST(Dmmult, IdentityAndAGeneralMatrix) {
  const double I[4] = {1, 0, 0, 1};
  const double A[4] = {1, 3, 2, 4};  // rows (1 2) and (3 4)
  const double x[2] = {5, -1};
  // Nonzero start values show that the product clears y before it accumulates; the second call
  // likewise starts from the first result (5, -1).
  double y[2] = {9, 9};
  dmmult_(2, I, x, y);
  EXPECT_EQ(y[0], 5.0);
  EXPECT_EQ(y[1], -1.0);
  dmmult_(2, A, x, y);
  // Row by row: 1*5 + 2*(-1) = 3 and 3*5 + 4*(-1) = 11.
  EXPECT_EQ(y[0], 3.0);
  EXPECT_EQ(y[1], 11.0);
}

TEST(Updhes, OneDimensionalCaseOfBothUpdates) {
  // H = 2, s = 1, y = 3: BFGS 2 + 9/3 - 4/2 = 3, Powell 2 + (1 + 1 - 1)/1 = 3.
  for (int32_t kind : {kUpdateBfgs, kUpdatePowell}) {
    // With n = 1 plain scalars serve as the arrays, and their addresses are passed.
    double H = 2.0, w1 = 0, w2 = 0;
    // These values and every intermediate are exact in binary, so the result can be compared with
    // ==.
    const double s = 1.0, gnew = 3.5, gold = 0.5;
    updhes_(1, kind, 0, &H, &s, &gnew, &gold, &w1, &w2);
    EXPECT_EQ(H, 3.0) << kind;
  }
}

TEST(Updhes, PowellLeavesAnExactModelAlone) {
  const double H0[4] = {2.0, 0.5, 0.5, 1.0};
  double H[4] = {2.0, 0.5, 0.5, 1.0};
  const double s[2] = {0.1, -0.2};
  const double gold[2] = {0.3, 0.4};
  const double gnew[2] = {gold[0] + 2.0 * 0.1 + 0.5 * -0.2, gold[1] + 0.5 * 0.1 + 1.0 * -0.2};  // y = H s
  double w1[2], w2[2];
  // H s = (0.1, -0.15) equals y up to rounding, so the residual y - H s, and with it the whole
  // correction, vanishes to within the tolerance.
  updhes_(2, kUpdatePowell, 0, H, s, gnew, gold, w1, w2);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(H[k], H0[k], 1e-15);
  // A zero step teaches nothing: H unchanged, no 0/0.
  const double zero[2] = {0.0, 0.0};
  // gnew - gold is still nonzero here, so it is the test on s.s, ahead of the division, that keeps
  // H unchanged.
  updhes_(2, kUpdatePowell, 0, H, zero, gnew, gold, w1, w2);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(H[k], H0[k], 1e-15);
}

TEST(Updhes, BfgsSkipsWhenCurvatureIsNotPositive) {
  struct Case {
    double ys;  // y . s of the case
    double gnew1;
  };
  // s = (1, 0); y = (ys, 1).
  for (const Case c : {Case{0.0, 0.0}, Case{-1.0, -1.0}}) {
    double H[4] = {2.0, 0.5, 0.5, 1.0};
    const double s[2] = {1.0, 0.0};
    const double gold[2] = {0.0, 0.0};
    // Since s = (1, 0), y.s is just the first component of y; the second does not affect it.
    const double gnew[2] = {c.gnew1, 1.0};
    double w1[2], w2[2];
    ov::testing::CapturedOutput out;
    // The messages appear only for print above 1, hence the 2.
    updhes_(2, kUpdateBfgs, 2, H, s, gnew, gold, w1, w2);
    // The skip returns before any element of H is written, so exact equality holds.
    EXPECT_EQ(std::vector<double>(H, H + 4), (std::vector<double>{2.0, 0.5, 0.5, 1.0})) << c.ys;
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"", "  Hessian updated using BFGS update",
                                                     "  Hereditary positive definiteness endangered",
                                                     "  Hessian update skipped this cycle"}));
  }
}

TEST(Updhes, RandomCasesStaySymmetricAndBfgsMeetsTheSecantCondition) {
  std::mt19937 gen(20261227);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int32_t n = 9;
  for (int trial = 0; trial < 20; ++trial) {
    for (int32_t kind : {kUpdateBfgs, kUpdatePowell}) {
      // A positive definite start M M^T + 1 and a step with y . s > 0.
      std::vector<double> M(n * n), H(n * n, 0.0), s(n), gold(n), gnew(n), w1(n), w2(n);
      for (double& v : M) v = u(gen);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          // Entries (i, j) and (j, i) sum the same products in the same order, so the start is
          // exactly symmetric; the added unit diagonal keeps its eigenvalues at 1 or above, apart
          // from rounding.
          for (int k = 0; k < n; ++k) H[i + j * n] += M[i + k * n] * M[j + k * n];
          if (i == j) H[i + j * n] += 1.0;
        }
      for (int i = 0; i < n; ++i) {
        s[i] = 0.1 * u(gen);
        gold[i] = u(gen);
      }
      double ys = 0.0;
      // Only the noise in gnew is redrawn, s stays fixed. The bound 1e-3 lies far above the 1e-8
      // below which BFGS would skip and leave the secant condition unmet.
      do {
        ys = 0.0;
        for (int i = 0; i < n; ++i) {
          gnew[i] = gold[i] + 3.0 * s[i] + 0.05 * u(gen);
          ys += (gnew[i] - gold[i]) * s[i];
        }
      } while (ys < 1e-3);
      updhes_(n, kind, 0, H.data(), s.data(), gnew.data(), gold.data(), w1.data(), w2.data());
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) ASSERT_EQ(H[i + j * n], H[j + i * n]) << kind;  // bitwise
      // Both updates satisfy H_new s = y.
      for (int i = 0; i < n; ++i) {
        // For BFGS the y term times s gives y and the other cancels H s; for Powell the correction
        // times s gives r = y - H s.
        double hs = 0.0;
        for (int j = 0; j < n; ++j) hs += H[i + j * n] * s[j];
        EXPECT_NEAR(hs, gnew[i] - gold[i], 1e-12) << kind << " " << i;
      }
    }
  }
}

TEST(Updhes, BfgsWithAFlatHessianAddsOnlyTheGradientTerm) {
  // H = 0, so H s = 0 and s.Hs = 0: the second term is zero, not 0/0.
  double H[4] = {0, 0, 0, 0};
  const double s[2] = {1.0, 1.0};
  const double gold[2] = {0.0, 0.0};
  const double gnew[2] = {1.0, 1.0};  // y . s = 2
  double w1[2], w2[2];
  updhes_(2, kUpdateBfgs, 0, H, s, gnew, gold, w1, w2);
  // Each element is 0 + 1*1/2 = 0.5, with a = y.s = 2.
  for (double v : H) EXPECT_EQ(v, 0.5);
}

}  // namespace
