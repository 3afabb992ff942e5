// The GDIIS step: closed forms on exact quadratic models (the minimum from
// any stored points, the one-point case), the singular system, pruning, the
// size limit and the rotation of the stores, and a step on the psi4 water
// fixtures against the NumPy solution of the same system
// (testdata/numpy_gdiis_ref.py, psi4_gdiis_fixtures.py; both run by hand).
#include "abinitio/optimise/gdiis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "abinitio/optimise/diagh.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "utils/test_support.h"

namespace {

using Vec = std::vector<double>;

// An orthonormal basis of R^n (Gram-Schmidt on fixed, well-mixed columns).
Vec basis(int32_t n) {
  Vec V(static_cast<size_t>(n) * n);
  for (int32_t j = 0; j < n; ++j) {
    double* v = &V[static_cast<size_t>(j) * n];
    for (int32_t i = 0; i < n; ++i) v[i] = std::sin(1.0 + 1.7 * i + 2.3 * j * j + 0.4 * i * j);
    for (int32_t p = 0; p < j; ++p) {
      const double* w = &V[static_cast<size_t>(p) * n];
      double d = 0.0;
      for (int32_t i = 0; i < n; ++i) d += v[i] * w[i];
      for (int32_t i = 0; i < n; ++i) v[i] -= d * w[i];
    }
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += v[i] * v[i];
    for (int32_t i = 0; i < n; ++i) v[i] /= std::sqrt(s);
  }
  return V;
}

// E = 1/2 (x - x*)^T H (x - x*) with H = V diag(b) V^T.
struct Quadratic {
  int32_t natoms, n;
  Vec V, b, xmin;
  explicit Quadratic(int32_t na) : natoms(na), n(3 * na), V(basis(3 * na)) {
    for (int32_t i = 0; i < n; ++i) b.push_back(0.3 + 0.45 * i);
    for (int32_t i = 0; i < n; ++i) xmin.push_back(0.7 * std::cos(0.9 * i));
  }
  Vec gradient(const Vec& x) const {
    Vec g(n, 0.0);
    for (int32_t l = 0; l < n; ++l) {
      const double* v = &V[static_cast<size_t>(l) * n];
      double d = 0.0;
      for (int32_t i = 0; i < n; ++i) d += v[i] * (x[i] - xmin[i]);
      for (int32_t i = 0; i < n; ++i) g[i] += b[l] * d * v[i];
    }
    return g;
  }
  // A point near the minimum: offset k along a fixed direction pattern.
  Vec point(int k) const {
    Vec x = xmin;
    for (int32_t i = 0; i < n; ++i) x[i] += 0.04 * std::sin(1.3 * k + 0.7 * i) + 0.01 * k;
    return x;
  }
};

// Caller-owned storage of one optimisation, sized from k.
struct Stores {
  int32_t natoms, n, k;
  Vec geoms, grads, B, errors, Hinv, s1, s2, step;
  Stores(int32_t na, int32_t kk)
      : natoms(na), n(3 * na), k(kk), geoms(static_cast<size_t>(n) * k), grads(geoms.size()),
        B(static_cast<size_t>(k + 1) * (k + 1) + 1), errors(geoms.size()), Hinv(static_cast<size_t>(n) * n),
        s1(n), s2(n), step(n, -7.0) {}
  int32_t m = 0;
  Vec x, g;  // the current point, kept while the arguments point at it
  GdiisArgs args(const Vec& V, const Vec& b, int32_t nactive, const Vec& xyz, const Vec& grad) {
    x = xyz;
    g = grad;
    GdiisArgs a;
    a.natoms = natoms;
    a.nactive = nactive;
    a.n = n;
    a.k = k;
    a.m = m;
    a.maxstep = 10.0;
    a.print = 0;
    a.V = V.data();
    a.b = b.data();
    a.Hinv = Hinv.data();
    a.xyz = x.data();
    a.g = g.data();
    a.step = step.data();
    a.geoms = geoms.data();
    a.grads = grads.data();
    a.B = B.data();
    a.errors = errors.data();
    a.coeffs = errors.data();
    a.scratch1 = s1.data();
    a.scratch2 = s2.data();
    return a;
  }
  void call(GdiisArgs& a) {
    gdiis_(a);
    m = a.m;
  }
  Vec column(const Vec& store, int32_t j) const {
    return Vec(store.begin() + static_cast<size_t>(j - 1) * n, store.begin() + static_cast<size_t>(j) * n);
  }
};

TEST(Gdiis, ExactQuadraticReachesTheMinimum) {
  for (int32_t points : {2, 3}) {
    for (int32_t natoms : {2, 3}) {
      SCOPED_TRACE(std::to_string(points) + " points, " + std::to_string(natoms) + " atoms");
      reset_gdiis_();
      const Quadratic q(natoms);
      Stores s(natoms, 3);
      for (int p = 1; p <= points; ++p) {
        const Vec x = q.point(p), g = q.gradient(x);
        GdiisArgs a = s.args(q.V, q.b, q.n, x, g);
        s.call(a);
        EXPECT_EQ(a.m, p);
        if (p < points) continue;
        for (int32_t i = 0; i < q.n; ++i) EXPECT_NEAR(x[i] + s.step[i], q.xmin[i], 1e-12);
        EXPECT_NEAR(gdiis_work.sum, 1.0, 1e-12);
      }
    }
  }
}

TEST(Gdiis, TwoPointCoefficientsMinimiseTheCombinedError) {
  // With H^-1 of another, shallower model the error vectors differ from the
  // displacements, and the coefficients are the closed form
  // c1 = (e2.e2 - e1.e2) / |e1 - e2|^2.
  reset_gdiis_();
  const Quadratic q(2);
  Vec b2 = q.b;
  for (double& v : b2) v *= 1.0 + 0.3 * (&v - b2.data());
  Stores s(2, 4);
  const Vec x1 = q.point(1), x2 = q.point(2), g1 = q.gradient(x1), g2 = q.gradient(x2);
  GdiisArgs a = s.args(q.V, b2, q.n, x1, g1);
  s.call(a);
  a = s.args(q.V, b2, q.n, x2, g2);
  a.print = 3;
  ov::testing::CapturedOutput out;
  s.call(a);
  ASSERT_EQ(a.m, 2);
  // e = H2^-1 g computed independently from the eigenpairs.
  auto error = [&](const Vec& g) {
    Vec e(q.n, 0.0);
    for (int32_t l = 0; l < q.n; ++l) {
      const double* v = &q.V[static_cast<size_t>(l) * q.n];
      double d = 0.0;
      for (int32_t i = 0; i < q.n; ++i) d += v[i] * g[i];
      for (int32_t i = 0; i < q.n; ++i) e[i] += d / b2[l] * v[i];
    }
    return e;
  };
  const Vec e1 = error(g1), e2 = error(g2);
  double e22 = 0, e12 = 0, dd = 0;
  for (int32_t i = 0; i < q.n; ++i) {
    e22 += e2[i] * e2[i];
    e12 += e1[i] * e2[i];
    dd += (e1[i] - e2[i]) * (e1[i] - e2[i]);
  }
  const double c1 = (e22 - e12) / dd, c2 = 1.0 - c1;
  EXPECT_NEAR(s.errors[0], c1, 1e-10);
  EXPECT_NEAR(s.errors[1], c2, 1e-10);
  for (int32_t i = 0; i < q.n; ++i) {
    const double want = c1 * (x1[i] - e1[i]) + c2 * (x2[i] - e2[i]) - x2[i];
    EXPECT_NEAR(s.step[i], want, 1e-12);
  }
  const auto lines = out.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Minimizing using GDIIS.  Size of DIIS subspace  2"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Sum of DIIS coefficients is  1.000000"), lines.end());
}

TEST(Gdiis, OnePointForADiatomicIsTheLimitedNewtonStep) {
  reset_gdiis_();
  const Quadratic q(2);
  Stores s(2, 1);
  const Vec x1 = q.point(1), x2 = q.point(2);
  GdiisArgs a = s.args(q.V, q.b, q.n, x1, q.gradient(x1));
  s.call(a);
  EXPECT_EQ(s.m, 1);
  EXPECT_EQ(s.step, Vec(q.n, -7.0));  // the first call makes no step
  const Vec g2 = q.gradient(x2);
  a = s.args(q.V, q.b, q.n, x2, g2);
  a.maxstep = 0.05;
  s.call(a);
  EXPECT_EQ(a.m, 1);
  EXPECT_EQ(s.column(s.geoms, 1), x2);
  // Newton step -H^-1 g = x* - x2, cut to 0.05 bohr.
  double len = 0.0;
  for (int32_t i = 0; i < q.n; ++i) len += (q.xmin[i] - x2[i]) * (q.xmin[i] - x2[i]);
  len = std::sqrt(len);
  ASSERT_GT(len, 0.05);
  for (int32_t i = 0; i < q.n; ++i) EXPECT_NEAR(s.step[i], (q.xmin[i] - x2[i]) * 0.05 / len, 1e-13);
  EXPECT_NEAR(gdiis_work.length, 0.05, 1e-15);
  EXPECT_EQ(s.errors[0], 1.0);
  // The inverse of ((e.e, 1), (1, 0)) is ((0, 1), (1, -e.e)).
  double ee = 0.0;
  for (int32_t i = 0; i < q.n; ++i) ee += (x2[i] - q.xmin[i]) * (x2[i] - q.xmin[i]);
  EXPECT_EQ(s.B[0], 0.0);
  EXPECT_EQ(s.B[1], 1.0);
  EXPECT_EQ(s.B[2], 1.0);
  EXPECT_NEAR(s.B[3], -ee, 1e-13);
}

TEST(Gdiis, SingularSystemSwitchesOff) {
  reset_gdiis_();
  const Quadratic q(2);
  Stores s(2, 3);
  const Vec g(q.n, 0.01);  // the same gradient everywhere: equal error vectors
  for (int p = 1; p <= 2; ++p) {
    const Vec x = q.point(p);
    GdiisArgs a = s.args(q.V, q.b, q.n, x, g);
    s.call(a);
  }
  ASSERT_EQ(s.m, 0);  // already the second call: two equal rows
  // And again from a fresh start with three points the message is printed.
  reset_gdiis_();
  Stores t(2, 3);
  const Vec x1 = q.point(1), x2 = q.point(2), x3 = q.point(3);
  GdiisArgs a = t.args(q.V, q.b, q.n, x1, g);
  t.call(a);
  a = t.args(q.V, q.b, q.n, x2, g);
  ov::testing::CapturedOutput out;
  t.call(a);
  EXPECT_EQ(out.lines(), std::vector<std::string>{"  Error matrix singular - switching off GDIIS"});
  EXPECT_EQ(a.m, 0);
  EXPECT_EQ(t.step, Vec(q.n, -7.0));
  // The next call starts over by storing its point.
  a = t.args(q.V, q.b, q.n, x3, q.gradient(x3));
  t.call(a);
  EXPECT_EQ(a.m, 1);
  EXPECT_EQ(t.column(t.geoms, 1), x3);
}

TEST(Gdiis, PruningKeepsNearPointsAndTheNewest) {
  reset_gdiis_();
  const Quadratic q(2);
  const Vec current = q.point(0);
  auto shifted = [&](double d) {
    Vec x = current;
    x[4] += d;
    return x;
  };
  Stores s(2, 6);
  // Oldest first: 0.31 (dropped), 0.0002 (dropped), 0.29 (kept), and the
  // newest at 0.0002 (kept: the newest always is).
  const std::vector<double> distances{0.31, 0.0002, 0.29, 0.0002};
  for (size_t j = 0; j < distances.size(); ++j) {
    const Vec x = shifted(distances[j]), g = q.gradient(x);
    std::copy(x.begin(), x.end(), s.geoms.begin() + j * q.n);
    std::copy(g.begin(), g.end(), s.grads.begin() + j * q.n);
  }
  s.m = 4;
  GdiisArgs a = s.args(q.V, q.b, q.n, current, q.gradient(current));
  s.call(a);
  ASSERT_EQ(a.m, 3);
  EXPECT_EQ(s.column(s.geoms, 1), shifted(0.29));
  EXPECT_EQ(s.column(s.geoms, 2), shifted(0.0002));
  EXPECT_EQ(s.column(s.geoms, 3), current);
  EXPECT_EQ(s.column(s.grads, 1), q.gradient(shifted(0.29)));
  EXPECT_EQ(s.column(s.grads, 3), q.gradient(current));
}

TEST(Gdiis, CountIsCappedByDroppingTheOldest) {
  reset_gdiis_();
  const Quadratic q(2);
  Stores s(2, 2);
  for (int p = 1; p <= 3; ++p) {
    const Vec x = q.point(p);
    GdiisArgs a = s.args(q.V, q.b, q.n, x, q.gradient(x));
    s.call(a);
    EXPECT_EQ(a.m, std::min(p, 2));
  }
  EXPECT_EQ(s.column(s.geoms, 1), q.point(2));
  EXPECT_EQ(s.column(s.geoms, 2), q.point(3));
}

TEST(Gdiis, RotatedStoresGiveTheRotatedStep) {
  // R: 90 degrees about z, column order; atom blocks x -> y, y -> -x.
  const double R[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  auto rotate = [&](const Vec& v) {
    Vec w(v.size());
    for (size_t a = 0; a < v.size(); a += 3)
      for (int i = 0; i < 3; ++i) w[a + i] = R[i] * v[a] + R[i + 3] * v[a + 1] + R[i + 6] * v[a + 2];
    return w;
  };
  const Quadratic q(3);
  Vec b2 = q.b;  // a Hessian that is not the model's, so that the coefficients matter
  for (size_t l = 0; l < b2.size(); ++l) b2[l] *= 1.0 + 0.2 * l;
  Vec Vr(q.V.size());
  for (int32_t l = 0; l < q.n; ++l) {
    const Vec v(q.V.begin() + static_cast<size_t>(l) * q.n, q.V.begin() + static_cast<size_t>(l + 1) * q.n);
    const Vec w = rotate(v);
    std::copy(w.begin(), w.end(), Vr.begin() + static_cast<size_t>(l) * q.n);
  }
  auto run = [&](bool rotated) {
    reset_gdiis_();
    Stores s(3, 3);
    for (int p = 1; p <= 2; ++p) {
      const Vec x = q.point(p);
      GdiisArgs a = s.args(q.V, b2, q.n, x, q.gradient(x));
      s.call(a);
    }
    const Vec x3 = q.point(3), g3 = q.gradient(x3);
    const Vec x = rotated ? rotate(x3) : x3, g = rotated ? rotate(g3) : g3;
    GdiisArgs a = s.args(rotated ? Vr : q.V, b2, q.n, x, g);
    a.rotated = rotated ? -1 : 0;
    a.R = R;
    s.call(a);
    EXPECT_EQ(a.m, 3);
    return s.step;
  };
  const Vec plain = run(false), turned = run(true), want = rotate(plain);
  for (int32_t i = 0; i < q.n; ++i) EXPECT_NEAR(turned[i], want[i], 1e-12);
  double len = 0.0;
  for (double v : plain) len += v * v;
  EXPECT_GT(std::sqrt(len), 1e-3);
}

// The probe's sequence on the psi4 water points: diagh_ without symmetry on
// the Hessian of the last point, then gdiis_ once per point, k = (n - 6)/2 + 1.
TEST(Gdiis, WaterPointsAgreeWithNumpy) {
  namespace fx = ov::opt::testing;
  const std::string dir = fx::fixture_dir();
  const Vec xyz = fx::read_xyz_coords(dir + "/gdiis_water.xyz");
  Vec H = fx::read_values(dir + "/gdiis_water.hess");
  const auto points = fx::read_gdiis_points(dir + "/gdiis_points.txt", 3);
  auto ref = fx::read_stepref(dir + "/gdiis_water.ref");
  ASSERT_EQ(points.size(), 3u);
  ASSERT_EQ(H.size(), 81u);
  ASSERT_EQ(points.back().xyz, xyz);
  const int32_t natoms = 3, n = 9;
  const std::vector<int32_t> Z{8, 1, 1};
  Vec V(81), b(9), work(81), P(81);
  std::vector<int32_t> reps{1, 2, 3}, atmap(48 * 3, 0);
  Vec ops(9 * 48, 0.0);
  DiaghArgs d;
  d.natoms = natoms;
  d.n = n;
  d.symcheck = 0;
  d.print = 0;
  d.Z = Z.data();
  d.H = H.data();
  d.V = V.data();
  d.b = b.data();
  d.xyz = xyz.data();
  d.work = work.data();
  d.work2 = P.data();
  d.sym = ModeSymmetry{natoms, 1, reps.data(), atmap.data(), ops.data(), 1};
  diagh_(d);
  ASSERT_EQ(d.nactive, 3);

  reset_gdiis_();
  const int32_t k = (n - 6) / 2 + 1;
  ASSERT_EQ(k, static_cast<int32_t>(ref["k"][0]));
  Stores s(natoms, k);
  for (const fx::GdiisPoint& p : points) {
    GdiisArgs a = s.args(V, b, d.nactive, p.xyz, p.g);
    a.maxstep = 0.3;
    s.call(a);
  }
  ASSERT_EQ(s.m, 2);
  EXPECT_NEAR(s.errors[0], ref["coefficients"][0], 1e-10);
  EXPECT_NEAR(s.errors[1], ref["coefficients"][1], 1e-10);
  for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(s.step[i], ref["step"][i], 1e-10);
  EXPECT_NEAR(gdiis_work.length, ref["length"][0], 1e-10);
  // The step lands within 5.2e-3 bohr of psi4's minimum (the point was 2.55e-2 away).
  const Vec minimum{0, 0, 0.134464837065, 0, 1.432564867298, -1.067027271306, 0, -1.432564867298, -1.067027271306};
  double dist = 0.0;
  for (int32_t i = 0; i < n; ++i) dist += std::pow(xyz[i] + s.step[i] - minimum[i], 2);
  EXPECT_NEAR(std::sqrt(dist), ref["new_to_minimum"][0], 1e-10);
  EXPECT_LT(std::sqrt(dist), 5.3e-3);
}

}  // namespace
