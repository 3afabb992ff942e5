// Standard-frame rotations against closed forms: the unit and quarter-turn
// cases of two atoms, random pairs and triples (the rotated atoms on z or in
// one y plane), the planar and general four-atom cases, and coincident atoms.
#include "abinitio/dderiv/drot.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;  // by columns

Vec rotated(const Mat& R, const Vec& v) {
  Vec o{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) o[i] += R[i + 3 * j] * v[j];
  return o;
}

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

void expect_unit(const Mat& R) {
  for (int i = 0; i < 9; ++i) EXPECT_EQ(R[i], (i % 4 == 0) ? 1.0 : 0.0) << i;
}

// Orthonormal columns alone would also admit a reflection; the determinant of +1 rules that out.
void expect_rotation(const Mat& R, double tol) {
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double d = 0;
      for (int k = 0; k < 3; ++k) d += R[k + 3 * a] * R[k + 3 * b];
      EXPECT_NEAR(d, a == b ? 1.0 : 0.0, tol);
    }
  const double det = R[0] * (R[4] * R[8] - R[7] * R[5]) - R[3] * (R[1] * R[8] - R[7] * R[2]) +
                     R[6] * (R[1] * R[5] - R[4] * R[2]);
  EXPECT_NEAR(det, 1.0, tol);
}

Vec random_point(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  return {u(rng), u(rng), u(rng)};
}

// The pairs differ by (0, 0, 2), (0, 0, -2) and (5e-9, -5e-9, 3). The second shows that the order
// of the atoms does not matter here, the third that x and y offsets below 1e-8 are ignored.
// Starting irot and iframe at 7 proves that the early return still writes both.
TEST(drot2, PairsAlongZKeepTheUnitMatrix) {
  const Vec a{0, 0, 2}, b{0, 0, 0}, tiny{5e-9, -5e-9, 3};
  for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}, std::pair{tiny, b}}) {
    Mat R;
    int32_t irot = 7, iframe = 7;
    drot2_(p.data(), q.data(), R.data(), irot, iframe);
    expect_unit(R);
    EXPECT_EQ(irot, 0);
    EXPECT_EQ(iframe, 3);
  }
}

TEST(drot2, QuarterTurnAboutMinusY) {
  const Vec a{1, 0, 0}, b{0, 0, 0};
  Mat R;
  int32_t irot = 0, iframe = 0;
  drot2_(a.data(), b.data(), R.data(), irot, iframe);
  // Rows (0, 0, -1), (0, 1, 0), (1, 0, 0): the rotation by pi/2 about -y.
  const double rows[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(R[i + 3 * j], rows[i][j], 1e-15) << i << j;
  const Vec z = rotated(R, a);
  EXPECT_NEAR(z[0], 0, 1e-15);
  EXPECT_NEAR(z[1], 0, 1e-15);
  EXPECT_NEAR(z[2], 1, 1e-15);
  EXPECT_EQ(irot, -1);
  EXPECT_EQ(iframe, 3);
}

// The difference a - b must land on +z, not merely on the z axis, so swapping the atoms changes
// the matrix for a general pair.
TEST(drot2, RandomPairsGoOntoPlusZ) {
  std::mt19937_64 rng(201);
  for (int n = 0; n < 1000; ++n) {
    const Vec a = random_point(rng), b = random_point(rng);
    Mat R;
    int32_t irot, iframe;
    drot2_(a.data(), b.data(), R.data(), irot, iframe);
    expect_rotation(R, 1e-14);
    Vec v = sub(a, b);
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& c : v) c /= len;
    const Vec z = rotated(R, v);
    EXPECT_NEAR(z[0], 0, 1e-14);
    EXPECT_NEAR(z[1], 0, 1e-14);
    EXPECT_NEAR(z[2], 1, 1e-14);
  }
}

TEST(drot3, PlaneAndLineCases) {
  // All three atoms have y = 0. With a - b = (1.5, 0, 0.7) and a - c = (-0.4, 0, 3.1) the cross
  // product is (0, -4.93, 0), so the normal lies along y and the matrix stays the unit one.
  const Vec a{0.3, 0, 1.1}, b{-1.2, 0, 0.4}, c{0.7, 0, -2.0};
  Mat R;
  int32_t irot, iframe;
  drot3_(a.data(), b.data(), c.data(), R.data(), irot, iframe);
  expect_unit(R);
  EXPECT_EQ(irot, 0);
  EXPECT_EQ(iframe, 2);

  // On a line along z, p - q and p - r point opposite ways, so their cosine is -1 and drot3_ goes
  // through drot2_. The unit matrix comes back with irot -1, because drot3_ overwrites the 0 set
  // there.
  const Vec p{0, 0, 1}, q{0, 0, -0.5}, r{0, 0, 3};
  drot3_(p.data(), q.data(), r.data(), R.data(), irot, iframe);
  expect_unit(R);
  EXPECT_EQ(irot, -1);
  EXPECT_EQ(iframe, 2);
}

// Measures how far the rotated points differ in y. The rotation is about the origin with no shift,
// so atoms in one plane share a y value that need not be zero.
double y_spread(const Mat& R, const std::initializer_list<Vec>& pts) {
  double lo = 1e300, hi = -1e300;
  for (const Vec& p : pts) {
    const double y = rotated(R, p)[1];
    lo = std::min(lo, y), hi = std::max(hi, y);
  }
  return hi - lo;
}

TEST(drot3, RandomTriplesShareOneY) {
  std::mt19937_64 rng(301);
  for (int n = 0; n < 1000; ++n) {
    const Vec a = random_point(rng), b = random_point(rng), c = random_point(rng);
    Mat R;
    int32_t irot, iframe;
    drot3_(a.data(), b.data(), c.data(), R.data(), irot, iframe);
    expect_rotation(R, 1e-13);
    EXPECT_EQ(iframe, 2);
    EXPECT_LT(y_spread(R, {a, b, c}), 1e-12);
  }
}

// Holds the three outputs of one call, so that two calls can be compared as a whole.
struct Frame {
  Mat R;
  int32_t irot, iframe;
};

Frame frame3(const Vec& a, const Vec& b, const Vec& c) {
  Frame f;
  drot3_(a.data(), b.data(), c.data(), f.R.data(), f.irot, f.iframe);
  return f;
}
Frame frame4(const Vec& a, const Vec& b, const Vec& c, const Vec& d) {
  Frame f;
  drot4_(a.data(), b.data(), c.data(), d.data(), f.R.data(), f.irot, f.iframe);
  return f;
}

// Exact equality is fair, even for doubles: where drot4_ delegates, it passes the same atoms on to
// drot3_ and leaves the result untouched.
void expect_same(const Frame& f, const Frame& g) {
  EXPECT_EQ(f.irot, g.irot);
  EXPECT_EQ(f.iframe, g.iframe);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f.R[i], g.R[i]) << i;
}

TEST(drot4, PlaneTestAtTheTolerance) {
  const Vec a{0.2, 0.1, 0.3}, b{1.5, -0.4, 0.9}, c{-0.8, 1.1, 0.2};
  // Unit normal of the plane of a, b, c.
  Vec u = sub(a, b), w = sub(a, c);
  Vec n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& v : n) v /= ln;
  // The point a + 0.5 (b - a) + 0.7 (c - a) lies in the plane up to rounding, so off(h) sits at
  // distance h from it. The two heights bracket the 1e-8 limit: 1e-9 takes the planar branch and
  // 2e-8 the general one.
  const Vec inplane{a[0] + 0.5 * (b[0] - a[0]) + 0.7 * (c[0] - a[0]), a[1] + 0.5 * (b[1] - a[1]) + 0.7 * (c[1] - a[1]),
                    a[2] + 0.5 * (b[2] - a[2]) + 0.7 * (c[2] - a[2])};
  auto off = [&](double h) { return Vec{inplane[0] + h * n[0], inplane[1] + h * n[1], inplane[2] + h * n[2]}; };
  expect_same(frame4(a, b, c, off(1e-9)), frame3(a, b, c));
  const Frame general = frame4(a, b, c, off(2e-8));
  expect_unit(general.R);
  EXPECT_EQ(general.irot, 0);
  EXPECT_EQ(general.iframe, 1);
}

TEST(drot4, CollinearTripleTakesTheFrameOfABD) {
  // a - b = (-1, -1, -1) and a - c = (1, 1, 1), a cosine of -1. A, B and C then define no plane,
  // so D has to supply the third point.
  const Vec a{0.1, 0.2, 0.3}, b{1.1, 1.2, 1.3}, c{-0.9, -0.8, -0.7}, d{0.5, -1.0, 2.0};
  expect_same(frame4(a, b, c, d), frame3(a, b, d));
}

TEST(drot4, NeverLinear) {
  std::mt19937_64 rng(401);
  for (int n = 0; n < 500; ++n) {
    const Vec a = random_point(rng), b = random_point(rng), c = random_point(rng), d = random_point(rng);
    EXPECT_NE(frame4(a, b, c, d).iframe, 3);
    // Collinear and coplanar variants of the same atoms.
    EXPECT_NE(frame4(a, b, Vec{2 * b[0] - a[0], 2 * b[1] - a[1], 2 * b[2] - a[2]}, d).iframe, 3);
    EXPECT_EQ(frame4(a, b, Vec{0, 0, 0}, Vec{0, 0, 5}).iframe != 3, true);
  }
  // Four atoms on z pass through drot4_, drot3_ and drot2_ in turn; the kind 3 set by the last is
  // turned into 2 on the way back.
  const Vec z0{0, 0, 0}, z1{0, 0, 1}, z2{0, 0, 2}, z3{0, 0, 3};
  EXPECT_EQ(frame4(z0, z1, z2, z3).iframe, 2);
}

// A zero vector divided by its length would leave NaN in the matrix, which this check catches.
bool finite(const Mat& R) {
  for (double v : R)
    if (!std::isfinite(v)) return false;
  return true;
}

TEST(drot_coincident, NoDivisionByZero) {
  // near lies 1e-9 from a, inside the 1e-8 limit but not equal to it, so the tests cover both
  // nearly and exactly coincident atoms.
  const Vec a{0.4, -0.3, 1.2}, b{1.4, 0.7, -0.2}, near{0.4 + 1e-9, -0.3, 1.2};
  // drot3_: a pair on one spot frames the two distinct positions.
  for (const auto& [p, q, r] : {std::tuple{a, near, b}, std::tuple{a, b, near}, std::tuple{a, a, b}}) {
    const Frame f = frame3(p, q, r);
    EXPECT_TRUE(finite(f.R));
    EXPECT_EQ(f.irot, -1);
    EXPECT_EQ(f.iframe, 2);
    // Exact pairs share y to rounding; the 1e-9 bohr pair within its offset.
    EXPECT_LT(y_spread(f.R, {p, q, r}), (q == a) ? 1e-12 : 1e-9);
  }
  // With all three atoms on one spot there is no direction to turn, so the matrix is the unit one,
  // yet irot is still -1.
  const Frame all = frame3(a, a, near);
  expect_unit(all.R);
  EXPECT_EQ(all.irot, -1);
  EXPECT_EQ(all.iframe, 2);
  // drot4_: the molecular frame.
  const Vec d{-1.0, 2.0, 0.5};
  // The first call puts B on A, the second C on A; these are the two pairs that drot4_ checks
  // before anything else.
  for (const auto& f : {frame4(a, near, b, d), frame4(a, b, a, d)}) {
    expect_unit(f.R);
    EXPECT_EQ(f.irot, 0);
    EXPECT_EQ(f.iframe, 1);
  }
  // Other coincident pairs fall into the line or plane branches: finite, and
  // never the linear kind.
  const Vec c{0.9, -1.1, 0.3};
  // With C on B the two directions are equal and drot3_ gets A, B and D. With D on A, B or C, D
  // lies in the plane of the other three and drot3_ gets A, B and C.
  for (const auto& f : {frame4(a, b, b, d), frame4(a, b, c, a), frame4(a, b, c, b), frame4(a, b, c, c)}) {
    EXPECT_TRUE(finite(f.R));
    EXPECT_NE(f.iframe, 3);
  }
}

}  // namespace
