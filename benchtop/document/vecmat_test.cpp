// The vector and matrix helpers against textbook forms: Rodrigues' rotation
// formula, the elementary rotations, translation matrices.
#include "benchtop/document/vecmat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "outside/davizo/molecule.h"

namespace bt = ov::benchtop;

namespace {

// Checks the vector and matrix helpers by value: small vectors worked by hand, then rotations
// against formulas built here, then matrices applied to molecules. A matrix is 16 doubles stored
// by rows, element (i, j) at 4 * i + j, with the translation in elements 12 to 14. Points are row
// vectors, so in a product the leftmost matrix acts first, and the rotation about a centre in the
// last test relies on that order.
constexpr double kPi = std::numbers::pi;

TEST(Vectors, NormalizeDotCrossDistance) {
  // A length of 1e-13 counts as no direction: the return is 0 and the vector is cleared, not blown
  // up to unit length.
  double tiny[3] = {1e-13, 0, 0};
  EXPECT_EQ(bt::VecNormalize(tiny), 0);
  EXPECT_EQ(tiny[0], 0.0);
  double v[3] = {3, 0, 4};
  EXPECT_EQ(bt::VecNormalize(v), 1);
  EXPECT_DOUBLE_EQ(v[0], 0.6);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_DOUBLE_EQ(v[2], 0.8);

  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  double z[3];
  bt::VecCross(x, y, z);  // right-handed: x cross y is z
  EXPECT_EQ(z[0], 0.0);
  EXPECT_EQ(z[1], 0.0);
  EXPECT_EQ(z[2], 1.0);
  // If the first result, 6.5, went into a too early, the second would come out as 3 * -2 - 6.5 * 4
  // = -32 instead of -10.
  double a[3] = {1, 2, 3};
  const double b[3] = {-2, 0.5, 4};
  bt::VecCross(a, b, a);  // in place
  EXPECT_EQ(a[0], 2 * 4 - 3 * 0.5);
  EXPECT_EQ(a[1], 3 * -2 - 1 * 4);
  EXPECT_EQ(a[2], 1 * 0.5 - 2 * -2);
  const double p[3] = {1, 2, 3}, q[3] = {4, 6, 3};
  EXPECT_EQ(bt::VecDot(p, q), 4 + 12 + 9);
  EXPECT_EQ(bt::VecDistance(p, q), 5.0);
  double s[3], t[3];
  bt::VecAdd(p, q, s);
  // s is (5, 8, 6), so taking q away gives p back, and doubling that in place makes (2, 4, 6).
  bt::VecSubtract(s, q, t);
  bt::VecScale(2, t, t);
  EXPECT_EQ(t[2], 6.0);
}

TEST(Matrices, QuarterTurnAboutZ) {
  double m[16];
  EXPECT_EQ(bt::MatRotation(m, kPi / 2, 0, 0, 1), m);
  const double row0[4] = {0, -1, 0, 0}, row1[4] = {1, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(m[c], row0[c], 1e-15) << c;
    EXPECT_NEAR(m[4 + c], row1[c], 1e-15) << c;
  }
}

// Rodrigues' formula: R = c I + s [k]x + (1 - c) k k^T, [k]x the cross-product
// matrix of the unit axis k.
void rodrigues(double angle, const double k[3], double r[3][3]) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double kx[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0.0) + s * kx[i][j] + (1 - c) * k[i] * k[j];
}

TEST(Matrices, RotationIsRodriguesFormula) {
  std::mt19937 gen(114);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 0; n < 20; ++n) {
    // A braced list is evaluated left to right, so with the fixed seed a failing n comes back with
    // the same axis on the next run.
    double k[3] = {u(gen), u(gen), u(gen)};
    // The formula in rodrigues() holds for a unit axis only.
    ASSERT_EQ(bt::VecNormalize(k), 1);
    const double angle = 4 * kPi * u(gen);
    double m[16], r[3][3];
    bt::MatRotation(m, angle, k[0], k[1], k[2]);
    rodrigues(angle, k, r);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[4 * i + j], r[i][j], 1e-14) << n << " " << i << j;
      EXPECT_EQ(m[4 * i + 3], 0.0);
      EXPECT_EQ(m[12 + i], 0.0);
    }
    EXPECT_EQ(m[15], 1.0);
  }
}

TEST(Matrices, AxesGiveTheElementaryRotations) {
  const double a = 0.7, c = std::cos(a), s = std::sin(a);
  const double rx[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
  const double ry[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
  const double rz[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  const double (*want[3])[3] = {rx, ry, rz};
  for (int axis = 0; axis < 3; ++axis) {
    double m[16];
    // The comparisons convert to 0 or 1, so axis 1 passes (0, 1, 0).
    bt::MatRotation(m, a, axis == 0, axis == 1, axis == 2);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[4 * i + j], want[axis][i][j], 1e-15) << axis << i << j;
  }
}

TEST(Matrices, TranslateScaleAndPreMultiply) {
  double m[16];
  bt::MatIdentity(m);
  bt::MatTranslate(m, 1, 2, 3);
  const double row3[4] = {1, 2, 3, 1};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m[12 + c], row3[c]);

  // MatTranslate is the pre-multiplication by the translation matrix.
  double r[16], by_product[16], t[16];
  bt::MatRotation(r, 0.3, 0.6, 0, 0.8);
  bt::MatCopy(by_product, r);
  bt::MatIdentity(t);
  t[12] = -4;
  t[13] = 0.5;
  t[14] = 2;
  // The second argument goes on the left of the product. The last row therefore ends as (-4, 0.5,
  // 2) times the rotation, not as the plain offset.
  EXPECT_EQ(bt::MatPreMultiply(by_product, t), 0);
  bt::MatTranslate(r, -4, 0.5, 2);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(r[i], by_product[i], 1e-15) << i;

  double i4[16], kept[16];
  bt::MatIdentity(i4);
  bt::MatCopy(kept, r);
  bt::MatPreMultiply(r, i4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], kept[i]) << i;

  bt::MatPreMultiply(r, r);  // in place: r squared
  double sq[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      sq[4 * i + j] = 0;
      for (int k = 0; k < 4; ++k) sq[4 * i + j] += kept[4 * i + k] * kept[4 * k + j];
    }
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(r[i], sq[i], 1e-15) << i;

  bt::MatIdentity(m);
  bt::MatScale(m, 2, 3, 4);
  EXPECT_EQ(m[0], 2.0);
  EXPECT_EQ(m[5], 3.0);
  EXPECT_EQ(m[10], 4.0);
  EXPECT_EQ(m[15], 1.0);
}

TEST(Matrices, SwapBytes4ReversesTheBytes) {
  const unsigned char in[4] = {1, 2, 3, 4};
  unsigned char out[4];
  bt::SwapBytes4(in, out);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[3], 1);
  unsigned char same[4] = {1, 2, 3, 4};
  // Swapping in place needs the old bytes held back: a plain copy from front to back would leave
  // 4, 3, 3, 4.
  bt::SwapBytes4(same, same);
  EXPECT_EQ(same[0], 4);
  EXPECT_EQ(same[3], 1);
}

ov::davizo::CAtom at(double x, double y, double z) {
  ov::davizo::CAtom a;
  a.z = 6;
  a.xyz[0] = x;
  a.xyz[1] = y;
  a.xyz[2] = z;
  return a;
}

TEST(Matrices, MoleculesTurnAsRowVectors) {
  ov::davizo::CMolecule m("m");
  m.AddAtom(at(1, 0, 0));
  double r[16];
  // A row vector (1, 0, 0) picks out the first row of the matrix, (0, -1, 0). Taken as a column it
  // would go to (0, 1, 0).
  m.DeltaRotateGlobal(bt::MatRotation(r, kPi / 2, 0, 0, 1));
  EXPECT_NEAR(m.GetAtom(0).xyz[0], 0.0, 1e-15);
  EXPECT_NEAR(m.GetAtom(0).xyz[1], -1.0, 1e-15);
  EXPECT_NEAR(m.GetAtom(0).xyz[2], 0.0, 1e-15);

  // The document's rotation about a centre c: identity, translate by c,
  // pre-multiply the rotation, translate by -c.  c stays where it is and a
  // point one unit along x from it turns as about the origin.
  const double c[3] = {2, -1, 5};
  double mat[16];
  bt::MatIdentity(mat);
  bt::MatTranslate(mat, c[0], c[1], c[2]);
  bt::MatPreMultiply(mat, r);
  bt::MatTranslate(mat, -c[0], -c[1], -c[2]);
  ov::davizo::CMolecule n("n");
  n.AddAtom(at(c[0], c[1], c[2]));
  // Worked through: (3, -1, 5) less c is (1, 0, 0), which turns to (0, -1, 0), and adding c gives
  // (2, -2, 5).
  n.AddAtom(at(c[0] + 1, c[1], c[2]));
  n.DeltaRotateGlobal(mat);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(n.GetAtom(0).xyz[k], c[k], 1e-14);
  EXPECT_NEAR(n.GetAtom(1).xyz[0], c[0], 1e-14);
  EXPECT_NEAR(n.GetAtom(1).xyz[1], c[1] - 1, 1e-14);
}

}  // namespace
