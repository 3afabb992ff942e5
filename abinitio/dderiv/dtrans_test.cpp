// The standard-frame transformation against its closed forms: the identity,
// a quarter turn about z, and, for random rotations, the functions
// themselves (a laboratory function is the transformed sum of
// standard-frame functions at the rotated point); denstr_ against the plain
// triple product.
#include "abinitio/dderiv/dtrans.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

using ov::dderiv::trns_at;

constexpr double kS3 = 1.73205080756888;  // sqrt(3) as the engine stores it

std::array<double, 9> identity3() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// A rotation matrix (by columns) from a random unit quaternion.
std::array<double, 9> random_rotation(std::mt19937_64& rng) {
  std::normal_distribution<double> g;
  double q[4], n = 0;
  for (double& v : q) v = g(rng), n += v * v;
  n = std::sqrt(n);
  const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
  const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  std::array<double, 9> r{};
  for (int m = 0; m < 3; ++m)
    for (int a = 0; a < 3; ++a) r[m + 3 * a] = R[m][a];
  return r;
}

std::vector<double> trns_of(const std::array<double, 9>& rmat) {
  std::vector<double> t(ov::dderiv::kTrnsSize, -99.0);
  gettrns_(rmat.data(), t.data());
  return t;
}

TEST(dtrans_gettrns, IdentityGivesFiveIdentities) {
  const auto t = trns_of(identity3());
  for (int b = 1; b <= 5; ++b)
    for (int c = 1; c <= 10; ++c)
      for (int r = 1; r <= 10; ++r) EXPECT_EQ(t[trns_at(r, c, b)], r == c ? 1.0 : 0.0) << r << c << b;
}

TEST(dtrans_gettrns, QuarterTurnAboutZ) {
  // x' = y, y' = -x, z' = z.
  std::array<double, 9> rmat{};
  rmat[0 + 3 * 1] = 1.0;
  rmat[1 + 3 * 0] = -1.0;
  rmat[2 + 3 * 2] = 1.0;
  const auto t = trns_of(rmat);
  // Lab xx, yy, zz, xy, xz, yz -> standard yy, xx, zz, -xy, -yz, xz.
  const int to[6] = {2, 1, 3, 4, 6, 5};
  const double sign[6] = {1, 1, 1, -1, -1, 1};
  for (int c = 1; c <= 6; ++c)
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(t[trns_at(r, c, 3)], r == to[c - 1] ? sign[c - 1] : 0.0) << r << c;
  // sp: s -> s, px -> -py, py -> px, pz -> pz.
  const int to2[4] = {1, 3, 2, 4};
  const double sign2[4] = {1, -1, 1, 1};
  for (int c = 1; c <= 4; ++c)
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(t[trns_at(r, c, 2)], r == to2[c - 1] ? sign2[c - 1] : 0.0) << r << c;
}

// The s, sp and normalised d functions at a point.
void values(const double* x, double* s, double* sp, double* d) {
  s[0] = 1.0;
  sp[0] = 1.0;
  for (int a = 0; a < 3; ++a) sp[1 + a] = x[a];
  d[0] = x[0] * x[0];
  d[1] = x[1] * x[1];
  d[2] = x[2] * x[2];
  d[3] = kS3 * x[0] * x[1];
  d[4] = kS3 * x[0] * x[2];
  d[5] = kS3 * x[1] * x[2];
}

TEST(dtrans_gettrns, RandomRotationsCarryTheFunctions) {
  std::mt19937_64 rng(20261227);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const auto rmat = random_rotation(rng);
    const auto t = trns_of(rmat);
    const double x[3] = {u(rng), u(rng), u(rng)};
    double xs[3] = {0, 0, 0};
    for (int m = 0; m < 3; ++m)
      for (int a = 0; a < 3; ++a) xs[m] += rmat[m + 3 * a] * x[a];
    double lab[3][6], std_[3][6];
    values(x, lab[0], lab[1], lab[2]);
    values(xs, std_[0], std_[1], std_[2]);
    const int n[3] = {1, 4, 6};
    for (int b = 1; b <= 3; ++b)
      for (int c = 1; c <= n[b - 1]; ++c) {
        double v = 0.0;
        for (int r = 1; r <= n[b - 1]; ++r) v += t[trns_at(r, c, b)] * std_[b - 1][r - 1];
        EXPECT_NEAR(v, lab[b - 1][c - 1], 1e-14) << "trial " << trial << " block " << b << " component " << c;
      }
    // The p set of block 4 moves like the p part of block 2.
    for (int m = 1; m <= 3; ++m)
      for (int a = 1; a <= 3; ++a) EXPECT_EQ(t[trns_at(m, a, 4)], t[trns_at(m + 1, a + 1, 2)]);
    // Outside the leading parts: the identity.
    const int lead[5] = {1, 4, 6, 3, 0};
    for (int b = 1; b <= 5; ++b)
      for (int c = 1; c <= 10; ++c)
        for (int r = 1; r <= 10; ++r)
          if (r > lead[b - 1] || c > lead[b - 1]) { ASSERT_EQ(t[trns_at(r, c, b)], r == c ? 1.0 : 0.0) << r << c << b; }
  }
}

// T1 Pin T2^T with the whole leading blocks of trns, kind codes other than 2
// and 3 counting as 1.
std::vector<double> naive(int ka, int kb, const std::vector<double>& P, const std::vector<double>& t) {
  auto kind = [](int k) { return (k == 2 || k == 3) ? k : 1; };
  ka = kind(ka), kb = kind(kb);
  const int f1 = ov::dderiv::kind_functions(ka), f2 = ov::dderiv::kind_functions(kb);
  std::vector<double> R(100, 0.0);
  for (int i = 1; i <= f1; ++i)
    for (int j = 1; j <= f2; ++j) {
      long double s = 0;
      for (int a = 1; a <= f1; ++a)
        for (int b = 1; b <= f2; ++b)
          s += static_cast<long double>(t[trns_at(i, a, ka)]) * P[(a - 1) + 10 * (b - 1)] * t[trns_at(j, b, kb)];
      R[(i - 1) + 10 * (j - 1)] = static_cast<double>(s);
    }
  return R;
}

TEST(dtrans_denstr, EveryKindPairIsTheTripleProduct) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int kinds[4] = {1, 2, 3, 7};
  for (int trial = 0; trial < 20; ++trial) {
    const auto t = trns_of(random_rotation(rng));
    std::vector<double> P(100);
    for (double& v : P) v = u(rng);
    for (int ka : kinds)
      for (int kb : kinds) {
        std::vector<double> out(100, 0.0);
        denstr_(ka, kb, P.data(), out.data(), t.data());
        const auto ref = naive(ka, kb, P, t);
        const int f1 = ov::dderiv::kind_functions(ka), f2 = ov::dderiv::kind_functions(kb);
        double mx = 0.0;
        for (int j = 0; j < f2; ++j)
          for (int i = 0; i < f1; ++i) mx = std::max(mx, std::fabs(ref[i + 10 * j]));
        for (int j = 0; j < f2; ++j)
          for (int i = 0; i < f1; ++i)
            EXPECT_NEAR(out[i + 10 * j], ref[i + 10 * j], 1e-15 * mx) << ka << "-" << kb << " (" << i << "," << j << ")";
        // The s element of an s or sp row or column is copied.
        if (ka != 3 && kb != 3) { EXPECT_EQ(out[0], P[0]) << ka << "-" << kb; }
      }
  }
}

TEST(dtrans_denstr, UnitMatricesReturnTheInputAndTheRestSurvives) {
  const auto t = trns_of(identity3());
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> P(100);
  for (double& v : P) v = u(rng);
  for (int ka = 1; ka <= 3; ++ka)
    for (int kb = 1; kb <= 3; ++kb) {
      std::vector<double> out(100, 12345.0);
      denstr_(ka, kb, P.data(), out.data(), t.data());
      const int f1 = ov::dderiv::kind_functions(ka), f2 = ov::dderiv::kind_functions(kb);
      for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
          if (i < f1 && j < f2)
            EXPECT_EQ(out[i + 10 * j], P[i + 10 * j]) << ka << "-" << kb;
          else
            EXPECT_EQ(out[i + 10 * j], 12345.0) << ka << "-" << kb << " (" << i << "," << j << ")";
        }
    }
}

}  // namespace
