#include "abinitio/matrix/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ov::mat::Sq;

TEST(PackedIndex, FollowsTheLowerTriangleRowByRow) {
  // (1,1) (2,1) (2,2) (3,1) (3,2) (3,3) (4,1)
  EXPECT_EQ(ov::mat::packed_pos(1, 1), 1);
  EXPECT_EQ(ov::mat::packed_pos(3, 2), 5);
  EXPECT_EQ(ov::mat::packed_pos(2, 3), 5);
  EXPECT_EQ(ov::mat::packed_pos(4, 1), 7);
  EXPECT_EQ(ov::mat::packed_pos(7, 7), ov::mat::packed_size(7));
  EXPECT_EQ(ov::mat::sq_at(2, 3, 5), 11);
  // Orders whose packed size passes 2^31 stay exact.
  EXPECT_EQ(ov::mat::packed_size(70000), 2450035000LL);
}

TEST(Expand, UnpacksBothTriangles) {
  const double t[6] = {1, 2, 3, 4, 5, 6};
  double s[9];
  expand_(3, t, s);
  const double rows[3][3] = {{1, 2, 4}, {2, 3, 5}, {4, 5, 6}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ((Sq{s, 3}(i, j)), rows[i - 1][j - 1]) << i << "," << j;
}

TEST(Kernels, NonPositiveOrderTouchesNothing) {
  double t[1] = {7.0};
  double s[1] = {-1.0};
  expand_(0, t, s);
  sqmply_(-3, s, t, t);
  tsqmply_(0, s, t, t);
  EXPECT_EQ(s[0], -1.0);
}

TEST(Kernels, OrderOneMultipliesNumbers) {
  const double a = 3.0, b = -2.5;
  double c = 0.0;
  sqmply_(1, &c, &a, &b);
  EXPECT_EQ(c, -7.5);
  tsqmply_(1, &c, &b, &a);
  EXPECT_EQ(c, -7.5);
}

// A 3 x 3 product worked by hand: A = [[1 2 0] [0 1 3] [4 0 1]] (rows),
// B = [[1 0 2] [1 1 0] [0 2 1]].  A*B = [[3 2 2] [1 7 3] [4 2 9]],
// A^T*B = [[1 8 6] [3 1 4] [3 5 1]].
TEST(Kernels, ProductsMatchHandWorkedValues) {
  const double A[9] = {1, 0, 4, 2, 1, 0, 0, 3, 1};  // column order
  const double B[9] = {1, 1, 0, 0, 1, 2, 2, 0, 1};
  const double ab[3][3] = {{3, 2, 2}, {1, 7, 3}, {4, 2, 9}};
  const double atb[3][3] = {{1, 8, 6}, {3, 1, 4}, {3, 5, 1}};
  double C[9];
  sqmply_(3, C, A, B);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ((Sq{C, 3}(i, j)), ab[i - 1][j - 1]);
  tsqmply_(3, C, A, B);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ((Sq{C, 3}(i, j)), atb[i - 1][j - 1]);
}

// The engine's transform pair: W = F X, then F = X^T W.
void transform(int n, std::vector<double>& F, const std::vector<double>& X) {
  std::vector<double> W(n * n);
  sqmply_(n, W.data(), F.data(), X.data());
  tsqmply_(n, F.data(), X.data(), W.data());
}

TEST(Kernels, TransformWithIdentityLeavesFUnchanged) {
  const int n = 4;
  std::vector<double> F(n * n), X(n * n, 0.0);
  for (int k = 0; k < n * n; ++k) F[k] = 0.37 * k - 1.1 * (k % 3);
  for (int i = 1; i <= n; ++i) Sq{X.data(), n}(i, i) = 1.0;
  const std::vector<double> F0 = F;
  transform(n, F, X);
  EXPECT_EQ(F, F0);
}

TEST(Kernels, RotationOfSymmetricMatrixStaysSymmetric) {
  const int n = 3;
  // Rotation by 0.7 rad about the unit axis (1, 2, 2)/3 (Rodrigues' formula).
  const double ax[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  const double c = std::cos(0.7), s = std::sin(0.7);
  std::vector<double> X(9);
  const Sq x{X.data(), 3};
  const double k[3][3] = {{0, -ax[2], ax[1]}, {ax[2], 0, -ax[0]}, {-ax[1], ax[0], 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      x(i + 1, j + 1) = (i == j ? c : 0.0) + s * k[i][j] + (1 - c) * ax[i] * ax[j];
  std::vector<double> F = {2.0, -1.0, 0.5, -1.0, 3.0, 0.25, 0.5, 0.25, -4.0};
  double trace0 = F[0] + F[4] + F[8];
  transform(n, F, X);
  const Sq f{F.data(), 3};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j < i; ++j) EXPECT_NEAR(f(i, j), f(j, i), 1e-14);
  EXPECT_NEAR(f(1, 1) + f(2, 2) + f(3, 3), trace0, 1e-13);  // similarity keeps the trace
}

TEST(Normlz, UnitVectorAndItsLength) {
  struct Case {
    std::vector<double> x;
    double f;
    std::vector<double> y;
  };
  const Case cases[] = {
      {{3.0, 4.0}, 0.2, {0.6, 0.8}},
      {{0.0, 0.0, 0.0}, 1.0, {0.0, 0.0, 0.0}},  // zero vector: f = 1, y = x
      {{-2.0}, 0.5, {-1.0}},
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.x.size());
    std::vector<double> y(c.x.size(), 99.0);
    double f = 0.0;
    normlz_(n, f, c.x.data(), y.data());
    EXPECT_NEAR(f, c.f, 1e-15);
    for (size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(y[i], c.y[i], 1e-15);
    // In place gives the same bits as out of place.
    std::vector<double> z = c.x;
    double g = 0.0;
    normlz_(n, g, z.data(), z.data());
    EXPECT_EQ(g, f);
    EXPECT_EQ(z, y);
  }
  // n = 0 writes nothing and gives f = 1.
  double untouched = 7.0, f = 0.0;
  normlz_(0, f, &untouched, &untouched);
  EXPECT_EQ(f, 1.0);
  EXPECT_EQ(untouched, 7.0);
}

TEST(OnetrSq, CongruenceTransform) {
  double W[9];
  // T = I leaves a symmetric M unchanged; T = [[0,1],[1,0]] swaps its diagonal.
  const double I2[4] = {1, 0, 0, 1};
  const double swap[4] = {0, 1, 1, 0};
  double M[4] = {2.0, 0.5, 0.5, -3.0};
  onetr_sq_(2, I2, W, M);
  EXPECT_EQ(std::vector<double>(M, M + 4), (std::vector<double>{2.0, 0.5, 0.5, -3.0}));
  onetr_sq_(2, swap, W, M);
  EXPECT_EQ(std::vector<double>(M, M + 4), (std::vector<double>{-3.0, 0.5, 0.5, 2.0}));
  // A general 3 x 3 case against the triple product written out, and exact
  // symmetry of the result.
  const double C[9] = {1, 2, 0, -1, 0.5, 3, 0.25, -2, 1};
  double A[9] = {4, 1, -2, 1, 3, 0.5, -2, 0.5, 5};
  double want[9] = {};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) want[k + 3 * j] += C[p + 3 * k] * A[p + 3 * q] * C[q + 3 * j];
  onetr_sq_(3, C, W, A);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(A[k + 3 * j], want[k + 3 * j], 1e-12);
      EXPECT_EQ(A[k + 3 * j], A[j + 3 * k]);
    }
  onetr_sq_(0, C, W, A);  // n = 0 does nothing
  EXPECT_NEAR(A[0], want[0], 1e-12);
}

}  // namespace

#ifndef NDEBUG
namespace {

TEST(KernelsDeathTest, ResultSharingAnInputIsRefused) {
  double w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_DEATH(sqmply_(2, w, w, w + 4), "alias");
  EXPECT_DEATH(tsqmply_(2, w + 2, w + 4, w), "alias");
  EXPECT_DEATH(expand_(2, w + 1, w), "separate");
  // Packed matrix just before the square one in one work array: no overlap.
  double work[3 + 4] = {1, 2, 3};
  expand_(2, work, work + 3);
  EXPECT_EQ(work[3 + 3], 3.0);
}

}  // namespace
#endif
