/*
 * Checks the quartet frame, the d rotation built from it and the table of d-normalisation
 * products. run_frame gathers the outputs of frmps_ into a Frame, whose local() applies G
 * independently of the code under test, so that C - A, AB and CD can be mapped again and compared.
 * Special axis cases are compared with written-out matrices, random quartets with the properties
 * that a proper rotation must have. The frames also feed ptod_, whose matrix must turn local
 * coordinate products into laboratory ones.
 */
#include "abinitio/intbase/axis_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "abinitio/intbase/quartet.h"

using namespace ov::intbase;

namespace {

using Vec = std::array<double, 3>;

struct Frame {
  double rab, rab2, rcd, rcd2, cosine, sine;
  double G[9];
  double xc, yc, zc;
  // G v for a laboratory vector v.
  Vec local(const Vec& v) const {
    Vec r{};
    for (int m = 0; m < 3; ++m) r[m] = G[m] * v[0] + G[m + 3] * v[1] + G[m + 6] * v[2];
    return r;
  }
  // A std::array compares element by element in EXPECT_EQ, where the plain array member would
  // compare addresses.
  std::array<double, 9> g() const {
    std::array<double, 9> a{};
    std::copy(G, G + 9, a.begin());
    return a;
  }
};

Frame run_frame(const Vec& A, const Vec& B, const Vec& C, const Vec& D) {
  Frame f{};
  frmps_(A.data(), B.data(), C.data(), D.data(), f.rab, f.rab2, f.rcd, f.rcd2, f.cosine, f.sine, f.G, f.xc, f.yc, f.zc);
  return f;
}

Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double norm(const Vec& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

const std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// G orthonormal with determinant +1, local z along AB and D - C in the local
// xz plane at angle (cos, sin), sin >= 0.
void expect_frame_properties(const Frame& f, const Vec& A, const Vec& B, const Vec& C, const Vec& D, double tol) {
  // G is stored by columns, so G[i + 3 * k] runs along row i: this is the dot product of local
  // axes i and j.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += f.G[i + 3 * k] * f.G[j + 3 * k];
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, tol);
    }
  const double* g = f.G;
  const double det =
      g[0] * (g[4] * g[8] - g[7] * g[5]) - g[3] * (g[1] * g[8] - g[7] * g[2]) + g[6] * (g[1] * g[5] - g[4] * g[2]);
  // Orthonormal rows alone would also admit a mirror image with determinant -1.
  EXPECT_NEAR(det, 1.0, tol);
  const Vec ab = f.local(minus(B, A)), cd = f.local(minus(D, C));
  EXPECT_NEAR(ab[0], 0.0, tol);
  EXPECT_NEAR(ab[1], 0.0, tol);
  EXPECT_NEAR(ab[2], f.rab, tol);
  // With sine never negative, D - C must point towards positive local x. This fixes the direction
  // of the x axis, which AB alone leaves open.
  EXPECT_NEAR(cd[0], f.rcd * f.sine, tol);
  EXPECT_NEAR(cd[1], 0.0, tol);
  EXPECT_NEAR(cd[2], f.rcd * f.cosine, tol);
  EXPECT_GE(f.sine, 0.0);
  EXPECT_NEAR(f.cosine * f.cosine + f.sine * f.sine, 1.0, tol);
  EXPECT_NEAR(f.rab, norm(minus(B, A)), tol);
  EXPECT_NEAR(f.rcd, norm(minus(D, C)), tol);
}

}  // namespace

// Passing the same point twice makes both pairs zero. The coordinates are exact in binary, so C -
// A = (1, 1.25, -3) can be compared without a tolerance.
TEST(Frmps, CoincidentPairsGiveTheLaboratoryFrame) {
  const Vec A = {0.5, -1.0, 2.0}, C = {1.5, 0.25, -1.0};
  const Frame f = run_frame(A, A, C, C);
  EXPECT_EQ(f.rab, 0.0);
  EXPECT_EQ(f.rab2, 0.0);
  EXPECT_EQ(f.rcd, 0.0);
  EXPECT_EQ(f.cosine, 1.0);
  EXPECT_EQ(f.sine, 0.0);
  EXPECT_EQ(f.g(), kIdentity);
  EXPECT_EQ(f.xc, 1.0);
  EXPECT_EQ(f.yc, 1.25);
  EXPECT_EQ(f.zc, -3.0);
}

// For AB = (2, 0, 0) with a parallel CD, rho and rab are both 2, so the local axes are (0, 0, 1),
// (0, -1, 0) and (1, 0, 0); read by columns that is the G of the table. For AB along -z both y and
// z change sign, which keeps the determinant at +1.
TEST(Frmps, AxisCasesTable) {
  struct Case {
    const char* what;
    Vec A, B, C, D;
    double cosine, sine;
    std::array<double, 9> G;
  };
  const Case cases[] = {
      {"AB along -z, CD zero", {0, 0, 1}, {0, 0, -1}, {2, 0, 0}, {2, 0, 0}, -1, 0, {1, 0, 0, 0, -1, 0, 0, 0, -1}},
      {"AB along +z, CD zero", {0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {2, 0, 0}, 1, 0, kIdentity},
      {"AB along z, CD parallel, opposite", {0, 0, 0}, {0, 0, 2}, {1, 1, 0}, {1, 1, -3}, -1, 0, kIdentity},
      {"AB along -z, CD antiparallel",
       {0, 0, 0},
       {0, 0, -2},
       {1, 1, 0},
       {1, 1, 3},
       -1,
       0,
       {1, 0, 0, 0, -1, 0, 0, 0, -1}},
      {"AB zero, CD along -z", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, -2}, -1, 0, kIdentity},
      {"AB zero, CD along +z", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 2}, 1, 0, kIdentity},
      {"AB zero, CD along x", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {3, 0, 0}, 0, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      // Local z = x, local y = -y, local x = z.
      {"AB along x, CD parallel", {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {4, 1, 0}, 1, 0, {0, 0, 1, 0, -1, 0, 1, 0, 0}},
      {"AB along x, CD antiparallel", {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {-4, 1, 0}, -1, 0, {0, 0, 1, 0, -1, 0, 1, 0, 0}},
      {"AB along x, CD zero: angle to the z axis",
       {0, 0, 0},
       {2, 0, 0},
       {0, 1, 0},
       {0, 1, 0},
       0,
       1,
       {0, 0, 1, 0, -1, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Frame f = run_frame(c.A, c.B, c.C, c.D);
    EXPECT_EQ(f.cosine, c.cosine);
    EXPECT_EQ(f.sine, c.sine);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(f.G[i], c.G[i], 1e-15) << i;
    const Vec ca = f.local(minus(c.C, c.A));
    EXPECT_NEAR(f.xc, ca[0], 1e-15);
    // frmps_ cuts a small yc to zero, so the expected value gets the same cut.
    EXPECT_NEAR(f.yc, std::fabs(ca[1]) <= 1e-4 ? 0.0 : ca[1], 1e-15);
    EXPECT_NEAR(f.zc, ca[2], 1e-15);
  }
}

TEST(Frmps, ParallelPairsUseTheFrameOfABAlone) {
  // Off the z axis, parallel within 1e-10 of cos: sin 0 and G (B - A) along z.
  const Vec A = {0.3, -0.2, 0.1}, B = {1.3, 0.8, 1.1}, C = {2, 2, 2};
  for (double sign : {1.0, -1.0}) {
    // Stretching z by 5e-6 turns CD by about 2.4e-6 radians, so cos differs from 1 by about 3e-12,
    // well inside the limit of 1e-10. Cosine and sine must then be exactly the sign and 0.
    const Vec D = {2 + sign * 2.0, 2 + sign * 2.0, 2 + sign * 2.0 * (1 + 5e-6)};
    const Frame f = run_frame(A, B, C, D);
    EXPECT_EQ(f.sine, 0.0);
    EXPECT_EQ(f.cosine, sign);
    const Vec ab = f.local(minus(B, A));
    EXPECT_NEAR(ab[0], 0.0, 1e-15);
    EXPECT_NEAR(ab[1], 0.0, 1e-15);
    EXPECT_NEAR(ab[2], std::sqrt(3.0), 1e-15);
  }
  // Just outside the parallel limit: cos = 1 - 2e-10, sin = 2e-5.
  const Frame f = run_frame({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1 + 2e-5, 0});
  EXPECT_LT(f.cosine, 0.9999999999);
  EXPECT_NEAR(f.sine, 2e-5, 1e-12);
}

TEST(Frmps, SmallDifferencesAreCutInTheAxesButKeptInCMinusA) {
  // 1e-07 in x is 0 in AB, so AB lies on z; C - A keeps it.
  const Vec A = {0, 0, 0}, B = {1e-07, 0, 1.5}, C = {1e-07, 0.5, 2.0};
  // C passed twice makes CD zero, so the frame depends on AB alone.
  Frame f = run_frame(A, B, C, C);
  EXPECT_EQ(f.rab2, 2.25);
  EXPECT_EQ(f.rab, 1.5);
  EXPECT_EQ(f.g(), kIdentity);
  EXPECT_EQ(f.xc, 1e-07);
  EXPECT_EQ(f.yc, 0.5);
  EXPECT_EQ(f.zc, 2.0);

  // The cut is below 2e-07: a pair 2e-07 apart is kept, 1.9e-07 is not.
  f = run_frame(A, {2e-07, 0, 0}, C, C);
  // The comparisons are strict, for the component and for the squared length, so a value exactly
  // at the limit survives both.
  EXPECT_NEAR(f.rab, 2e-07, 1e-22);
  f = run_frame(A, {1.9e-07, 0, 0}, C, C);
  EXPECT_EQ(f.rab, 0.0);
  EXPECT_EQ(f.rab2, 0.0);
  // 3e-07 off the axis tilts the frame.
  f = run_frame(A, {3e-07, 0, 1.5}, C, C);
  EXPECT_NE(f.g(), kIdentity);
  EXPECT_NEAR(f.local({3e-07, 0, 1.5})[0], 0.0, 1e-15);
}

// AB along +z with CD zero gives the identity frame, so the y of C is its local y. The limit 1e-4
// itself still becomes 0.
TEST(Frmps, SmallLocalYOfCBecomesZero) {
  const Vec A = {0, 0, 0}, B = {0, 0, 1};
  struct Case {
    double y, want;
  };
  for (const Case c :
       {Case{5e-05, 0.0}, Case{-5e-05, 0.0}, Case{1e-04, 0.0}, Case{2e-04, 2e-04}, Case{-2e-04, -2e-04}}) {
    const Vec C = {0.3, c.y, 0.7};
    const Frame f = run_frame(A, B, C, C);
    EXPECT_EQ(f.yc, c.want) << c.y;
    EXPECT_EQ(f.xc, 0.3);
  }
}

TEST(Frmps, RandomQuartetsGiveOrthonormalFrames) {
  // The fixed seed repeats the same quartets, so the number in the trace identifies a failing one.
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  const auto point = [&] { return Vec{u(rng), u(rng), u(rng)}; };
  for (int n = 0; n < 1000; ++n) {
    const Vec A = point(), B = point(), C = point(), D = point();
    const Frame f = run_frame(A, B, C, D);
    SCOPED_TRACE(n);
    expect_frame_properties(f, A, B, C, D, 1e-13);
    const Vec ca = f.local(minus(C, A));
    EXPECT_NEAR(f.xc, ca[0], 1e-13);
    // Values inside the cut are skipped, as yc is 0 there.
    if (std::fabs(ca[1]) > 1e-4) {
      EXPECT_NEAR(f.yc, ca[1], 1e-13);
    }
    EXPECT_NEAR(f.zc, ca[2], 1e-13);
  }
  // The degenerate shapes keep the same properties.
  const Vec A = {0.1, 0.2, 0.3}, C = {-1, 0.5, 2};
  // AB is zero and CD = (0, 2, 2), so the frame only turns about z to bring CD into the local xz
  // plane; cosine and sine are both about 0.707.
  expect_frame_properties(run_frame(A, A, C, {-1, 2.5, 4}), A, A, C, {-1, 2.5, 4}, 1e-13);
  expect_frame_properties(run_frame(A, {1, 1, 1}, C, C), A, {1, 1, 1}, C, C, 1e-13);
}

TEST(Ptod, RotatesLocalProductsIntoLaboratoryProducts) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const auto point = [&] { return Vec{u(rng), u(rng), u(rng)}; };
  // The order xx, yy, zz, xy, xz, yz must match the rows and columns of R.
  const auto products = [](const Vec& p) {
    return std::array<double, 6>{p[0] * p[0], p[1] * p[1], p[2] * p[2], p[0] * p[1], p[0] * p[2], p[1] * p[2]};
  };
  for (int n = 0; n < 200; ++n) {
    const Frame f = run_frame(point(), point(), point(), point());
    double R[36];
    ptod_(f.G, R);
    const Vec p = point();
    const auto lab = products(p);
    const auto loc = products(f.local(p));
    for (int j = 0; j < 6; ++j) {
      double v = 0;
      // Column j is summed over the local products. The mixed ones appear once in loc, so R itself
      // carries the factor 2 that squares such as xx need.
      for (int i = 0; i < 6; ++i) v += R[i + 6 * j] * loc[i];
      EXPECT_NEAR(v, lab[j], 1e-13) << "product " << j;
    }
  }
}

TEST(Setnorm, ProductsAndRangesOfTheDClasses) {
  // The fill values -1 and -5 cannot be results, so an entry that was not written shows up.
  std::vector<double> products(4518, -1.0);
  std::vector<int32_t> ranges(42, -5);
  setnorm_(products.data(), ranges.data());
  const double s3 = 1.73205080756888;
  EXPECT_EQ((std::vector<double>(products.begin(), products.begin() + 6)), (std::vector<double>{1, 1, 1, s3, s3, s3}));
  EXPECT_EQ(ranges[2 * 7 - 2], 1);
  EXPECT_EQ(ranges[2 * 7 - 1], 6);
  EXPECT_EQ(ranges[2 * 8 - 2], 7);
  EXPECT_EQ(ranges[2 * 8 - 1], 30);
  // Class 21 has four d shells, 6^4 = 1296 products, and 4518 - 1296 + 1 = 3223.
  EXPECT_EQ(ranges[2 * 21 - 2], 3223);
  EXPECT_EQ(ranges[2 * 21 - 1], 4518);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(ranges[i], -5) << "classes 1-6 are not written";
  for (int c = 7; c <= 21; ++c) {
    EXPECT_EQ(ranges[2 * c - 1] - ranges[2 * c - 2] + 1, kClassSize[c]) << c;
    // ranges[2c-3] is the last position of class c-1, so the blocks must follow without a gap.
    // Class 7 is left out because the entry before it still holds the fill value.
    if (c > 7) {
      EXPECT_EQ(ranges[2 * c - 2], ranges[2 * c - 3] + 1) << c;
    }
  }
  // Class 21, A fastest: (A xy, B xx, C xx, D xz) and (A yz, B xy, C zz, D xz).
  const int32_t first21 = 3223;
  // The offset is A + 6 B + 36 C + 216 D with components from 0: xy is 3 and xz is 4, giving 3 +
  // 864. Each mixed component brings one factor s3, so the next line, with yz, xy and xz, expects
  // three.
  EXPECT_EQ(products[first21 - 1 + 3 + 216 * 4], s3 * s3);
  EXPECT_EQ(products[first21 - 1 + 5 + 6 * 3 + 36 * 2 + 216 * 4], s3 * s3 * s3);
  // Class 8 (s s|sp d): only D's component counts, the slowest index.
  for (int k = 0; k < 24; ++k) EXPECT_EQ(products[6 + k], k / 4 >= 3 ? s3 : 1.0) << k;
}
