// Constraint values and derivative columns against central differences and
// closed forms, the Lagrangian gradient with frozen atoms, the constraint
// curvature against the Jacobian of the multiplier terms, and the bordered
// Hessian.
#include "abinitio/optimise/constraints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "abinitio/frame/input_test_support.h"
#include "abinitio/optimise/readcon.h"

using ovtest::Ended;
using ovtest::run_capturing;

namespace {

const double kPi = std::acos(-1.0);

// One constraint of any kind over a geometry of natoms atoms.
struct One {
  int32_t kind;
  int32_t a[4];
  double target = 0.0;
};

// The deviation t - q that congrad_ writes for the one constraint (no
// multipliers), and its column -dq/dx when asked for.
double deviation(const One& c, int32_t natoms, const std::vector<double>& xyz, std::vector<double>* column) {
  const int32_t n = 3 * natoms, m = 1, nt = n + 1;
  std::vector<double> x(xyz), g(nt, 0.0), B(nt, -7.0);
  x.push_back(0.0);
  CongradArgs a;
  a.n = n;
  a.m = m;
  a.nt = nt;
  a.ICTYP = &c.kind;
  a.RCON = &c.target;
  a.IC1 = &c.a[0];
  a.IC2 = &c.a[1];
  a.IC3 = &c.a[2];
  a.IC4 = &c.a[3];
  a.x = x.data();
  a.g = g.data();
  a.B = B.data();
  a.natoms = natoms;
  congrad_(a);
  if (column) column->assign(B.begin(), B.begin() + n);
  return g[n];
}

// The value q itself, a dihedral's in (-pi, pi] again.
double value_and_column(const One& c, int32_t natoms, const std::vector<double>& xyz, std::vector<double>* column) {
  double q = c.target - deviation(c, natoms, xyz, column);
  if (c.kind == kConDihedral && q > kPi) q -= 2.0 * kPi;
  if (c.kind == kConDihedral && q <= -kPi) q += 2.0 * kPi;
  return q;
}

// A geometry of four atoms in a 4-bohr box, no two closer than 1.5 bohr
// (bond lengths and wider), whose bond angles i-j-k and j-k-l are clear of 0
// and pi, so that values and columns are smooth.
std::vector<double> random_geometry(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (;;) {
    std::vector<double> x(12);
    for (double& v : x) v = u(rng);
    auto sine = [&](int i, int j, int k) {
      double a[3], b[3];
      for (int c = 0; c < 3; ++c) {
        a[c] = x[3 * i + c] - x[3 * j + c];
        b[c] = x[3 * k + c] - x[3 * j + c];
      }
      const double cr[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      return std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]) /
             std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
    };
    double r2min = 1e9;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < i; ++j) {
        double s = 0.0;
        for (int c = 0; c < 3; ++c) s += (x[3 * i + c] - x[3 * j + c]) * (x[3 * i + c] - x[3 * j + c]);
        r2min = std::fmin(r2min, s);
      }
    if (r2min > 2.25 && sine(0, 1, 2) > 0.2 && sine(1, 2, 3) > 0.2) return x;
  }
}

const One kDistance{kConDistance, {1, 3, 0, 0}, 1.0};
const One kAngle{kConAngle, {4, 2, 1, 0}, 1.5};
const One kDihedral{kConDihedral, {1, 2, 3, 4}, 0.5};

TEST(Congrad, ColumnsAreMinusTheDerivativesOfTheValues) {
  std::mt19937 rng(20261227);
  const double h = 1e-5;
  for (int trial = 0; trial < 20; ++trial) {
    const std::vector<double> x = random_geometry(rng);
    for (const One& c : {kDistance, kAngle, kDihedral}) {
      std::vector<double> column;
      const double q = value_and_column(c, 4, x, &column);
      if (c.kind == kConDihedral && std::fabs(q) > 3.0) continue;  // keep clear of the +-pi seam
      for (int p = 0; p < 12; ++p) {
        std::vector<double> up(x), down(x);
        up[p] += h;
        down[p] -= h;
        const double dq = (value_and_column(c, 4, up, nullptr) - value_and_column(c, 4, down, nullptr)) / (2 * h);
        EXPECT_NEAR(column[p], -dq, 1e-8) << "kind " << c.kind << " trial " << trial << " coordinate " << p;
      }
    }
  }
}

TEST(Congrad, AnggradAndDihgradAgreeWithTheirDifferences) {
  std::mt19937 rng(7);
  const double h = 1e-5;
  for (int trial = 0; trial < 10; ++trial) {
    std::vector<double> x = random_geometry(rng), col(12), tmp(12);
    double theta = 0.0, phi = 0.0, up = 0.0, down = 0.0;
    anggrad_(12, 3, 4, 2, x.data(), theta, col.data());
    for (int p = 0; p < 12; ++p) {
      const double saved = x[p];
      x[p] = saved + h;
      anggrad_(12, 3, 4, 2, x.data(), up, tmp.data());
      x[p] = saved - h;
      anggrad_(12, 3, 4, 2, x.data(), down, tmp.data());
      x[p] = saved;
      EXPECT_NEAR(col[p], -(up - down) / (2 * h), 1e-8) << trial << " " << p;
    }
    dihgrad_(12, 1, 2, 3, 4, x.data(), phi, col.data());
    if (std::fabs(phi) > 3.0) continue;
    for (int c = 0; c < 3; ++c)  // the four atom blocks add to zero
      EXPECT_NEAR(col[c] + col[3 + c] + col[6 + c] + col[9 + c], 0.0, 1e-12) << trial;
    for (int p = 0; p < 12; ++p) {
      const double saved = x[p];
      x[p] = saved + h;
      dihgrad_(12, 1, 2, 3, 4, x.data(), up, tmp.data());
      x[p] = saved - h;
      dihgrad_(12, 1, 2, 3, 4, x.data(), down, tmp.data());
      x[p] = saved;
      EXPECT_NEAR(col[p], -(up - down) / (2 * h), 1e-8) << trial << " " << p;
    }
  }
}

TEST(Dihgrad, TheSignIsClockwiseSeenAlongTheAxis) {
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  std::vector<double> col(12);
  for (double sign : {1.0, -1.0}) {
    const std::vector<double> x = {1, 0, 0, 0, 0, 0, 0, 0, 1, c30, sign * s30, 1};
    double phi = 0.0;
    dihgrad_(12, 1, 2, 3, 4, x.data(), phi, col.data());
    EXPECT_NEAR(phi, sign * 0.5235987756, 1e-10);
  }
  // Anti: pi, not -pi.
  const std::vector<double> anti = {1, 0, 0, 0, 0, 0, 0, 0, 1, -1, 0, 1};
  double phi = 0.0;
  dihgrad_(12, 1, 2, 3, 4, anti.data(), phi, col.data());
  EXPECT_EQ(phi, kPi);
}

TEST(Dihgrad, CollinearAtomsEndTheRun) {
  std::vector<double> col(12);
  double phi = 0.0;
  struct Case {
    std::vector<double> x;
  };
  const Case cases[] = {
      {{-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0}},           // i-j-k in a line
      {{1, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0}},            // j-k-l in a line
      {{0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0}},            // i on j: no bond to make a plane
      {{1, 1e-7, 0, 0, 0, 0, 2, 0, 0, 2, 1, 0}},         // sin below 1e-6
  };
  for (const Case& c : cases) {
    const Ended e = run_capturing([&] { dihgrad_(12, 1, 2, 3, 4, c.x.data(), phi, col.data()); });
    EXPECT_TRUE(e.ended);
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(e.has("  Dihedral constraint    1   2   3   4 undefined: three of its atoms are collinear")) << e.text;
  }
  // A bond angle whose sine is just above the limit still has its dihedral.
  const std::vector<double> near = {-1, 2e-6, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0};
  const Ended e = run_capturing([&] { dihgrad_(12, 1, 2, 3, 4, near.data(), phi, col.data()); });
  EXPECT_FALSE(e.ended) << e.text;
}

TEST(Congrad, ClosedFormCases) {
  // 1.1 bohr apart, target 1.0 bohr.
  std::vector<double> col;
  const One d{kConDistance, {1, 2, 0, 0}, 1.0};
  EXPECT_NEAR(value_and_column(d, 2, {0, 0, 0, 1.1, 0, 0}, &col), 1.1, 1e-15);
  EXPECT_EQ(col, (std::vector<double>{1, 0, 0, -1, 0, 0}));

  // Target 170 degrees at -170 degrees: -20 degrees, not 340.
  const double a = -170.0 * kPi / 180.0;
  const One t{kConDihedral, {1, 2, 3, 4}, 170.0 * kConDegree};
  const std::vector<double> x = {1, 0, 0, 0, 0, 0, 0, 0, 1, std::cos(a), std::sin(a), 1};
  const double q = value_and_column(t, 4, x, &col);
  EXPECT_NEAR(q, a, 1e-12);
  // The deviation itself, as congrad_ writes it.
  EXPECT_NEAR(deviation(t, 4, x, nullptr), -20.0 * kPi / 180.0, 1e-9);

  // A straight angle: zero column, deviation t - pi.
  const One s{kConAngle, {1, 2, 3, 0}, 2.0};
  EXPECT_NEAR(value_and_column(s, 3, {-1, 0, 0, 0, 0, 0, 2, 0, 0}, &col), kPi, 1e-15);
  EXPECT_EQ(col, std::vector<double>(9, 0.0));

  // A kind outside 1-3 adds nothing.
  const One other{4, {1, 2, 0, 0}, 3.0};
  EXPECT_EQ(value_and_column(other, 2, {0, 0, 0, 1, 0, 0}, &col), 3.0);
  EXPECT_EQ(col, std::vector<double>(6, 0.0));
}

// Three atoms, one distance (1-2) and one angle (1-2-3), multipliers 0.3 and -0.2.
struct Lagrangian {
  std::vector<int32_t> kind{kConDistance, kConAngle}, i1{1, 1}, i2{2, 2}, i3{0, 3}, i4{0, 0};
  std::vector<double> target{1.5, 1.8};
  std::vector<double> x{0.1, 0.2, -0.1, 1.9, 0.1, 0.3, 2.2, 1.7, -0.4, 0.3, -0.2};
  std::vector<double> dE{0.01, 0.02, 0.03, -0.04, -0.05, -0.06, 0.07, 0.08, 0.09};
  std::vector<int32_t> frozen{1, 0, 1};
  std::vector<double> g = std::vector<double>(11, 0.0), B = std::vector<double>(22, -7.0);
  CongradArgs args(int32_t partial) {
    for (int p = 0; p < 9; ++p) g[p] = dE[p];
    CongradArgs a;
    a.n = 9;
    a.m = 2;
    a.nt = 11;
    a.ICTYP = kind.data();
    a.RCON = target.data();
    a.IC1 = i1.data();
    a.IC2 = i2.data();
    a.IC3 = i3.data();
    a.IC4 = i4.data();
    a.x = x.data();
    a.g = g.data();
    a.B = B.data();
    a.natoms = 3;
    a.partial = partial;
    a.frozen = partial ? frozen.data() : nullptr;  // switch 0 never reads the flags
    return a;
  }
};

TEST(Congrad, MultiplierTermsOnlyAtFreeAtomsWithTheSwitch) {
  for (int32_t partial : {0, 1}) {
    Lagrangian f;
    congrad_(f.args(partial));
    for (int p = 0; p < 9; ++p) {
      const bool free_atom = partial == 0 || f.frozen[p / 3] == 1;
      const double expect = f.dE[p] + (free_atom ? 0.3 * f.B[p] - 0.2 * f.B[11 + p] : 0.0);
      EXPECT_DOUBLE_EQ(f.g[p], expect) << partial << " " << p;
    }
    for (int p = 9; p < 11; ++p) {
      EXPECT_EQ(f.B[p], 0.0);  // multiplier rows of B are zero
      EXPECT_EQ(f.B[11 + p], 0.0);
    }
    std::vector<double> col;
    const One d{kConDistance, {1, 2, 0, 0}, 1.5};
    EXPECT_NEAR(f.g[9], 1.5 - value_and_column(d, 3, {f.x.begin(), f.x.begin() + 9}, &col), 1e-15);
  }
}

TEST(Congrad, AConstraintOnFrozenAtomsEndsTheRun) {
  Lagrangian f;
  f.frozen = {0, 0, 1};  // the distance 1-2 is fixed both ends
  const Ended e = run_capturing([&] { congrad_(f.args(1)); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, 1);
  EXPECT_TRUE(e.has("  Constraint involving stationary atoms - terminating")) << e.text;
  // One free atom is enough.
  f.frozen = {0, 1, 0};
  const Ended fine = run_capturing([&] { congrad_(f.args(1)); });
  EXPECT_FALSE(fine.ended) << fine.text;
}

// -d2(lambda q)/dx2 as the Jacobian of lambda B(., k), by central differences.
std::vector<double> jacobian(const One& c, double lambda, const std::vector<double>& x, double h) {
  const int n = static_cast<int>(x.size());
  std::vector<double> J(static_cast<size_t>(n) * n), up, down;
  for (int p = 0; p < n; ++p) {
    std::vector<double> xp(x), xm(x);
    xp[p] += h;
    xm[p] -= h;
    value_and_column(c, n / 3, xp, &up);
    value_and_column(c, n / 3, xm, &down);
    for (int q = 0; q < n; ++q) J[q + static_cast<size_t>(n) * p] = lambda * (up[q] - down[q]) / (2 * h);
  }
  return J;
}

std::vector<double> modified(const std::vector<One>& cs, const std::vector<double>& lambdas, std::vector<double> x,
                             std::vector<double> H) {
  const int32_t n = static_cast<int32_t>(x.size()), m = static_cast<int32_t>(cs.size()), nt = n + m;
  std::vector<int32_t> kind, i1, i2, i3, i4;
  for (const One& c : cs) {
    kind.push_back(c.kind);
    i1.push_back(c.a[0]);
    i2.push_back(c.a[1]);
    i3.push_back(c.a[2]);
    i4.push_back(c.a[3]);
  }
  for (double l : lambdas) x.push_back(l);
  std::vector<double> s1(n), s2(n);
  modhess_(nt, n, m, kind.data(), i1.data(), i2.data(), i3.data(), i4.data(), x.data(), s1.data(), s2.data(), H.data());
  return H;
}

TEST(Modhess, EachKindAddsMinusLambdaTimesTheCurvature) {
  std::mt19937 rng(42);
  struct Case {
    One c;
    double tol;  // the distance is analytic; the others take 0.005-bohr differences
  };
  const Case cases[] = {{kDistance, 1e-9}, {kAngle, 5e-5}, {kDihedral, 5e-5}};
  for (int trial = 0; trial < 5; ++trial) {
    const std::vector<double> x = random_geometry(rng);
    for (const Case& c : cases) {
      const std::vector<double> H = modified({c.c}, {0.3}, x, std::vector<double>(144, 0.0));
      const std::vector<double> J = jacobian(c.c, 0.3, x, 1e-5);
      for (size_t e = 0; e < H.size(); ++e)
        EXPECT_NEAR(H[e], J[e], c.tol) << "kind " << c.c.kind << " trial " << trial << " element " << e;
    }
  }
}

TEST(Modhess, ExactlySymmetricAndUntouchedWithoutMultipliers) {
  std::mt19937 rng(5);
  const std::vector<double> x = random_geometry(rng);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> H0(144);
  for (int p = 0; p < 12; ++p)
    for (int q = 0; q <= p; ++q) H0[p + 12 * q] = H0[q + 12 * p] = u(rng);
  H0[1] = H0[12] = -0.0;  // a negative zero would turn positive on any addition

  const std::vector<double> H = modified({kDistance, kAngle, kDihedral}, {0.3, -0.7, 0.4}, x, H0);
  for (int p = 0; p < 12; ++p)
    for (int q = 0; q < 12; ++q) EXPECT_EQ(H[p + 12 * q], H[q + 12 * p]) << p << " " << q;

  // lambda = 0: H and x exactly as they were, though the passes are skipped.
  const int32_t kinds[3] = {kConDistance, kConAngle, kConDihedral}, a1[3] = {1, 4, 1}, a2[3] = {3, 2, 2},
                a3[3] = {0, 1, 3}, a4[3] = {0, 0, 4};
  std::vector<double> xv(x);
  xv.insert(xv.end(), {0.0, 0.0, 0.0});
  const std::vector<double> x0(xv);
  std::vector<double> Hz(H0), s1(12), s2(12);
  modhess_(15, 12, 3, kinds, a1, a2, a3, a4, xv.data(), s1.data(), s2.data(), Hz.data());
  EXPECT_EQ(std::memcmp(Hz.data(), H0.data(), sizeof(double) * 144), 0);
  EXPECT_EQ(std::memcmp(xv.data(), x0.data(), sizeof(double) * 15), 0);

  // With multipliers the displaced coordinates come back bit for bit.
  xv[12] = 0.3;
  xv[13] = -0.7;
  xv[14] = 0.4;
  const std::vector<double> x1(xv);
  modhess_(15, 12, 3, kinds, a1, a2, a3, a4, xv.data(), s1.data(), s2.data(), Hz.data());
  EXPECT_EQ(std::memcmp(xv.data(), x1.data(), sizeof(double) * 15), 0);
}

TEST(Conhess, BordersTheHessianWithTheColumns) {
  const int32_t n = 6, m = 2, nt = 8;
  std::vector<double> H(36), B(16, 0.0), W(64, -7.0);
  for (int e = 0; e < 36; ++e) H[e] = 0.5 + e;
  for (int i = 0; i < n; ++i) {
    B[i] = 1.0 + i;
    B[nt + i] = -2.0 - i;
  }
  conhess_(nt, n, m, H.data(), B.data(), W.data());
  for (int q = 0; q < nt; ++q)
    for (int p = 0; p < nt; ++p) {
      double expect = 0.0;
      if (p < n && q < n) expect = H[p + n * q];
      else if (p < n && q >= n) expect = B[p + nt * (q - n)];
      else if (p >= n && q < n) expect = B[q + nt * (p - n)];
      EXPECT_EQ(W[p + nt * q], expect) << p << " " << q;
    }
}

}  // namespace
