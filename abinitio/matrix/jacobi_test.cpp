#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"

namespace {

using ov::mat::Sq;

TEST(Jacobi, TwoByTwoClosedForm) {
  // Eigenvalues 2 -+ sqrt(2); one rotation by 22.5 degrees (tan 2theta = 1).
  double A[4] = {1.0, 1.0, 1.0, 3.0};
  double e[2], V[4];
  jacobi_(2, A, e, V, 2, 2, 0);
  EXPECT_NEAR(e[0], 0.585786437626905, 1e-12);
  EXPECT_NEAR(e[1], 3.414213562373095, 1e-12);
  EXPECT_NEAR(V[2], 0.3826834323650898, 1e-12);  // sin 22.5
  EXPECT_NEAR(V[3], 0.9238795325112868, 1e-12);  // cos 22.5
  EXPECT_NEAR(V[0], 0.9238795325112868, 1e-12);
  EXPECT_NEAR(V[1], -0.3826834323650898, 1e-12);
}

TEST(Jacobi, EqualDiagonalUsesTheFixed45DegreeConstant) {
  double A[4] = {2.0, 1.0, 1.0, 2.0};
  double e[2], V[4];
  jacobi_(2, A, e, V, 2, 2, 0);
  EXPECT_EQ(V[0], 0.707106781);
  EXPECT_EQ(V[1], -0.707106781);
  EXPECT_EQ(V[2], 0.707106781);
  EXPECT_EQ(V[3], 0.707106781);
  // The rounded constant leaves the eigenvalues 1 and 3 to about 1e-9.
  EXPECT_NEAR(e[0], 1.0, 1e-8);
  EXPECT_NEAR(e[1], 3.0, 1e-8);
}

TEST(Jacobi, NoRotationCases) {
  struct Case {
    const char* name;
    std::vector<double> a;
  };
  const Case cases[] = {
      {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"diagonal", {5, 0, 0, 0, -1, 0, 0, 0, 2}},
      {"tiny off-diagonal", {5, 0, 0, 3e-11, -1, 0, 0, -5e-11, 2}},
  };
  for (const Case& c : cases) {
    std::vector<double> A = c.a;
    double e[3], V[9];
    jacobi_(3, A.data(), e, V, 3, 3, 0);
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(e[i - 1], (Sq{c.a.data(), 3}(i, i))) << c.name;
      for (int j = 1; j <= 3; ++j) EXPECT_EQ((Sq{V, 3}(i, j)), i == j ? 1.0 : 0.0) << c.name;
    }
  }
}

TEST(Jacobi, OrderOne) {
  double A = -4.5, e = 0.0, V = 0.0;
  jacobi_(1, &A, &e, &V, 1, 1, 0);
  EXPECT_EQ(e, -4.5);
  EXPECT_EQ(V, 1.0);
}

// A moment-like tensor held in a 3 x 3 block of a larger array (leading
// dimensions 4 and 5) with the lower triangle holding garbage: A V = V diag(e)
// for the symmetric completion from the upper triangle, V orthonormal.
TEST(Jacobi, LeadingDimensionsAndUpperTriangleOnly) {
  const double sym[3][3] = {{4.0, 1.2, -0.7}, {1.2, 2.5, 0.3}, {-0.7, 0.3, 1.1}};
  std::vector<double> A(4 * 3, 99.0), V(5 * 3, -7.0);
  const Sq a{A.data(), 4};
  for (int i = 1; i <= 3; ++i)
    for (int j = i; j <= 3; ++j) a(i, j) = sym[i - 1][j - 1];
  double e[3];
  for (int sw : {0, 1}) {
    std::vector<double> Aw = A;
    jacobi_(3, Aw.data(), e, V.data(), 4, 5, sw);
    const Sq v{V.data(), 5};
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) {
        double av = 0.0, vtv = 0.0;
        for (int j = 1; j <= 3; ++j) {
          av += sym[i - 1][j - 1] * v(j, k);
          vtv += v(j, i) * v(j, k);
        }
        EXPECT_NEAR(av, e[k - 1] * v(i, k), 1e-9);
        EXPECT_NEAR(vtv, i == k ? 1.0 : 0.0, 1e-12);
      }
    EXPECT_NEAR(e[0] + e[1] + e[2], 7.6, 1e-12);  // trace
    EXPECT_EQ(V[3], -7.0);                        // rows past n untouched
    EXPECT_EQ(Aw[3], 99.0);
  }
}

}  // namespace
