#include "abinitio/matrix/axisangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct AxisAngle {
  double axis[3];
  double angle;
  double scale;
};

AxisAngle convert(const double* Q) {
  AxisAngle r{{9, 9, 9}, 9, 9};
  rm2vec_(Q, r.axis, r.angle, r.scale);
  return r;
}

// Rodrigues' formula, column order: the right-handed rotation by theta about
// the unit axis a.
std::vector<double> rodrigues(const double* a, double theta, double factor = 1.0) {
  const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
  const double k[3][3] = {{0, -a[2], a[1]}, {a[2], 0, -a[0]}, {-a[1], a[0], 0}};
  std::vector<double> q(9);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q[i + 3 * j] = factor * ((i == j ? c : 0.0) + s * k[i][j] + t * a[i] * a[j]);
  return q;
}

TEST(Rm2vec, SpecialMatrices) {
  struct Case {
    const char* name;
    std::vector<double> q;  // column order
    double axis[3];
    double angle;
    double scale;
  };
  const Case cases[] = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1}, 0.0, 1.0},
      {"quarter turn about z", {0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 1}, -M_PI / 2, 1.0},
      {"half turn about x", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0}, M_PI, 1.0},
      {"inversion", {-1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 0, 0}, 0.0, -1.0},
  };
  for (const Case& c : cases) {
    const AxisAngle r = convert(c.q.data());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.axis[k], c.axis[k], 1e-15) << c.name << " " << k;
    EXPECT_NEAR(r.angle, c.angle, 1e-15) << c.name;
    EXPECT_NEAR(r.scale, c.scale, 1e-15) << c.name;
  }
}

TEST(VNormd1, PreDividesLargeVectorsAndRefusesTinyOnes) {
  double v[3] = {2000, 0, 0};
  double len = -1.0;
  EXPECT_EQ(V_Normd1(v, &len), 1);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(len, 1.0);

  double w[3] = {3, 0, -4};
  EXPECT_EQ(V_Normd1(w, &len), 1);
  EXPECT_DOUBLE_EQ(w[0], 0.6);
  EXPECT_DOUBLE_EQ(w[2], -0.8);
  EXPECT_DOUBLE_EQ(len, 5.0);

  double zero[3] = {0, 0, 0};
  len = -1.0;
  EXPECT_EQ(V_Normd1(zero, &len), 0);
  EXPECT_EQ(len, -1.0);

  double tiny[3] = {1e-13, -2e-13, 0};
  EXPECT_EQ(V_Normd1(tiny, &len), 0);
  EXPECT_EQ(tiny[0], 0.0);
  EXPECT_EQ(tiny[1], 0.0);
}

// Expected result for Rodrigues(a, theta): the routine reports the rotation
// in the sense of the transpose, so (a, -theta), then the sign rule (largest
// component of the axis positive, angle negated with it).
AxisAngle expected(const double* a, double theta, double scale) {
  AxisAngle e{{a[0], a[1], a[2]}, -theta, scale};
  int big = 0;
  if (a[1] * a[1] > a[0] * a[0]) big = 1;
  if (a[2] * a[2] > a[big] * a[big]) big = 2;
  if (a[big] < 0) {
    for (double& x : e.axis) x = -x;
    e.angle = -e.angle;
  }
  return e;
}

void expect_round_trip(const double* a, double theta, double factor, const char* what,
                       double tol = 1e-9) {
  const std::vector<double> q = rodrigues(a, theta, factor);
  const AxisAngle r = convert(q.data());
  const AxisAngle e = expected(a, theta, factor);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.axis[k], e.axis[k], tol) << what << " theta " << theta;
  EXPECT_NEAR(r.angle, e.angle, tol) << what << " theta " << theta;
  EXPECT_NEAR(r.scale, e.scale, 1e-12) << what << " theta " << theta;
}

TEST(Rm2vec, RodriguesRoundTrip) {
  std::mt19937 gen(314159);
  auto rnd = [&] { return gen() / 4294967296.0; };  // [0, 1)
  for (int trial = 0; trial < 20; ++trial) {
    double a[3];
    double len = 0.0;
    do {
      for (double& x : a) x = 2.0 * rnd() - 1.0;
      len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    } while (len < 0.1);
    for (double& x : a) x /= len;
    const double theta = (2.0 * rnd() - 1.0) * (M_PI - 1e-3);
    expect_round_trip(a, theta, 1.0, "random");
    const double bounded = (2.0 * rnd() - 1.0) * (M_PI - 0.1);
    expect_round_trip(a, bounded, 2.0, "random, doubled");
  }
}

// Either side of the start of the near-half-turn branch (pi - 0.1) the
// reported rotation is the same, for plain and scaled matrices.  That branch
// takes the components from square roots of diagonal differences, so a zero
// component comes out near sqrt(1e-16).
TEST(Rm2vec, NearHalfTurns) {
  const double s3 = 1.0 / std::sqrt(3.0);
  const double axes[][3] = {{s3, -s3, s3}, {0.6, 0.0, -0.8}, {-0.48, 0.6, 0.64}};
  for (const auto& a : axes)
    for (double theta : {M_PI - 0.11, M_PI - 0.09, M_PI - 0.05, M_PI - 0.01, -(M_PI - 0.05)})
      for (double factor : {1.0, 2.0}) expect_round_trip(a, theta, factor, "near half turn", 2e-8);
}

}  // namespace
