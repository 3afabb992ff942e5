// Element tests, principal axes and the standard orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/frame/geometry.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/symmetry/group_search.h"

namespace {

struct Mol {
  std::vector<int32_t> Z;
  std::vector<double> xyz;
  int32_t n() const { return static_cast<int32_t>(Z.size()); }
};

// Water in the plane x = 0, twofold axis on +z (O-H 0.9572 A, HOH 104.52 deg).
Mol water() {
  const ov::oracle::Molecule m = ov::oracle::water_yz();
  return {m.z, m.xyz};
}

// Benzene in the plane z = 0, C-C 1.397 A, C-H 1.084 A.
Mol benzene() {
  Mol m;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 6; ++k) {
      const double r = pass == 0 ? 1.397 : 2.481, a = k * M_PI / 3;
      m.Z.push_back(pass == 0 ? 6 : 1);
      m.xyz.insert(m.xyz.end(), {r * std::cos(a), r * std::sin(a), 0.0});
    }
  return m;
}

Mol methane() {
  const double s = 1.087 / std::sqrt(3.0);
  return {{6, 1, 1, 1, 1}, {0, 0, 0, s, s, s, s, -s, -s, -s, s, -s, -s, -s, s}};
}

// Ammonia, N on the z axis above the hydrogens, H 1 in the plane y = 0.
Mol ammonia() {
  Mol m{{7}, {0, 0, 0}};
  for (int k = 0; k < 3; ++k) {
    const double a = k * 2 * M_PI / 3;
    m.Z.push_back(1);
    m.xyz.insert(m.xyz.end(), {0.9397 * std::cos(a), 0.9397 * std::sin(a), -0.3751});
  }
  return m;
}

Mol cube() {
  Mol m;
  for (int sx : {1, -1})
    for (int sy : {1, -1})
      for (int sz : {1, -1}) {
        m.Z.push_back(6);
        m.xyz.insert(m.xyz.end(), {0.78 * sx, 0.78 * sy, 0.78 * sz});
      }
  return m;
}

// Runs symaxs_ and keeps everything it returns.
struct Axes {
  std::string family;
  int32_t n = 0;
  double tol = 0;
  std::vector<double> xyz;
  double Q[9];
};
Axes run_symaxs(const Mol& m, int32_t usesym = 1, int32_t force = 0, double tol = 1e-5) {
  Axes r;
  r.xyz.assign(m.xyz.size(), 0.0);
  r.tol = tol;
  char fam[3] = {'?', '?', '?'};
  symaxs_(m.n(), m.Z.data(), m.xyz.data(), r.xyz.data(), r.Q, fam, r.n, r.tol, usesym, force, 3);
  r.family.assign(fam, 3);
  return r;
}

// Turns every atom by the rotation of angle phi about the unit axis u.
Mol turned(Mol m, double phi, const double* u) {
  const double c = std::cos(phi), s = std::sin(phi);
  for (size_t a = 0; a < m.xyz.size(); a += 3) {
    const double* p = &m.xyz[a];
    const double d = u[0] * p[0] + u[1] * p[1] + u[2] * p[2];
    const double x[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2], u[0] * p[1] - u[1] * p[0]};
    double q[3];
    for (int k = 0; k < 3; ++k) q[k] = p[k] * c + x[k] * s + u[k] * d * (1 - c);
    for (int k = 0; k < 3; ++k) m.xyz[a + k] = q[k];
  }
  return m;
}

TEST(Match, RelativeFarFromZeroAbsoluteNearIt) {
  symthrsh_.symthrsh = 1e-5;
  EXPECT_EQ(match_(0.0, 4.9e-6), 1);  // 0.5 tol near zero
  EXPECT_EQ(match_(0.0, 5.1e-6), 0);
  EXPECT_EQ(match_(1000.0, 1000.004), 1);  // 0.5e-5 * 2001 = 0.010005
  EXPECT_EQ(match_(1000.0, 1000.011), 0);
}

TEST(ElementTests, KnownElementsOfSmallMolecules) {
  symthrsh_.symthrsh = 1e-5;
  const Mol w = water(), ch4 = methane();
  // Water's centre of mass is not needed: the axis goes through the origin.
  const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  const double d[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
  EXPECT_EQ(ihcn_(2, z, w.n(), w.Z.data(), w.xyz.data()), 1);
  EXPECT_EQ(ihcn_(3, z, w.n(), w.Z.data(), w.xyz.data()), 0);
  EXPECT_EQ(ihsig_(x, w.n(), w.Z.data(), w.xyz.data()), 1);   // the molecular plane
  EXPECT_EQ(ihsig_(y, w.n(), w.Z.data(), w.xyz.data()), 1);   // the plane swapping the H
  EXPECT_EQ(ihsig_(z, w.n(), w.Z.data(), w.xyz.data()), 0);
  EXPECT_EQ(ihinv_(w.n(), w.Z.data(), w.xyz.data()), 0);
  // Methane: C3 on the body diagonals, S4 but no C4 on the coordinate axes.
  EXPECT_EQ(ihcn_(3, d, ch4.n(), ch4.Z.data(), ch4.xyz.data()), 1);
  EXPECT_EQ(ihcn_(2, x, ch4.n(), ch4.Z.data(), ch4.xyz.data()), 1);
  EXPECT_EQ(ihcn_(4, x, ch4.n(), ch4.Z.data(), ch4.xyz.data()), 0);
  EXPECT_EQ(ihs2n_(2, x, ch4.n(), ch4.Z.data(), ch4.xyz.data()), 1);
  EXPECT_EQ(ihinv_(ch4.n(), ch4.Z.data(), ch4.xyz.data()), 0);
  // Swapping the elements of two atoms breaks the symmetry.
  Mol bad = w;
  bad.Z = {8, 1, 9};
  EXPECT_EQ(ihcn_(2, z, bad.n(), bad.Z.data(), bad.xyz.data()), 0);
  EXPECT_EQ(ihcn_(2, z, 0, nullptr, nullptr), 1);  // no atoms
}

TEST(Normal, UnitCrossProduct) {
  const double a[3] = {2, 0, 0}, b[3] = {1, 3, 0};
  double c[3];
  normal_(c, a, b);
  EXPECT_DOUBLE_EQ(c[0], 0.0);
  EXPECT_DOUBLE_EQ(c[1], 0.0);
  EXPECT_DOUBLE_EQ(c[2], 1.0);
}

TEST(Praxes, TopTypes) {
  symthrsh_.symthrsh = 1e-5;
  // A non-planar asymmetric top: four different atoms.
  const Mol asym{{6, 8, 1, 7}, {0.1, 0.2, 0.3, 1.4, 0.1, -0.2, -0.5, 1.1, 0.4, -0.3, -0.6, 1.2}};
  const Mol hcn{{1, 6, 7}, {0, 0, -1.0655, 0, 0, 0, 0, 0, 1.1532}};
  struct Case {
    const char* what;
    Mol mol;
    int32_t type;
  } cases[] = {{"methane", methane(), 2}, {"benzene", benzene(), 1}, {"ammonia", ammonia(), 1},
               {"asymmetric", asym, 0},   {"HCN", hcn, -1},         {"water", water(), -2}};
  for (auto& c : cases) {
    double centre[3];
    center_(c.mol.n(), c.mol.Z.data(), c.mol.xyz.data(), centre);
    double axes[9];
    int32_t type = 99;
    praxes_(c.mol.n(), c.mol.Z.data(), c.mol.xyz.data(), axes, type);
    EXPECT_EQ(type, c.type) << c.what;
    // The axes are orthonormal whatever the type.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double d = 0;
        for (int k = 0; k < 3; ++k) d += axes[k + 3 * i] * axes[k + 3 * j];
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-12) << c.what;
      }
  }
  // A flat top puts its unique axis (least second moment) first: benzene's normal.
  Mol b = benzene();
  double axes[9];
  int32_t type = 0;
  praxes_(b.n(), b.Z.data(), b.xyz.data(), axes, type);
  EXPECT_NEAR(std::fabs(axes[2]), 1.0, 1e-12);
}

TEST(Symaxs, SkippedSearchCopiesEverything) {
  const Mol m = water();
  Mol shifted = m;
  for (size_t i = 0; i < shifted.xyz.size(); ++i) shifted.xyz[i] += 0.5;
  const Axes r = run_symaxs(shifted, 0, 0, 3e-4);
  EXPECT_EQ(r.family, "C1 ");
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.xyz, shifted.xyz);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r.Q[k], k % 4 == 0 ? 1.0 : 0.0);
  EXPECT_EQ(r.tol, 3e-4);
}

TEST(Symaxs, ForceRunsTheSearchWithSymmetryOff) {
  const Axes r = run_symaxs(water(), 0, 1);
  EXPECT_EQ(r.family, "CNV");
  EXPECT_EQ(r.n, 2);
}

TEST(Symaxs, BenzeneSixfoldOnZLastAtomOnX) {
  // Turn the input so that the orientation has work to do.
  const double u[3] = {0.6, 0.0, 0.8};
  const Mol m = turned(benzene(), 0.7, u);
  const Axes r = run_symaxs(m);
  EXPECT_EQ(r.family, "DNH");
  EXPECT_EQ(r.n, 6);
  for (int a = 0; a < m.n(); ++a) EXPECT_NEAR(r.xyz[3 * a + 2], 0.0, 1e-9) << a;
  // B is the last atom's direction among those of the best code.
  EXPECT_NEAR(r.xyz[3 * 11], 2.481, 1e-9);
  EXPECT_NEAR(r.xyz[3 * 11 + 1], 0.0, 1e-9);
}

std::vector<std::pair<std::string, int32_t>> g_named;
void record_naming(const char* family, int32_t order) { g_named.emplace_back(std::string(family, 3), order); }

TEST(Symaxs, CubeIsNamedThThenOhAfterTheFourfoldSearch) {
  g_named.clear();
  ov::symmetry::set_naming_observer(record_naming);
  const Axes r = run_symaxs(cube());
  ov::symmetry::set_naming_observer(nullptr);
  ASSERT_EQ(g_named.size(), 2u);
  EXPECT_EQ(g_named[0], std::make_pair(std::string("TH "), 3));
  EXPECT_EQ(g_named[1], std::make_pair(std::string("OH "), 4));
  EXPECT_EQ(r.family, "OH ");
  EXPECT_EQ(r.n, 4);
  // A fourfold axis of the cube ends on z: the atoms sit at z = +-0.78.
  for (int a = 0; a < 8; ++a) EXPECT_NEAR(std::fabs(r.xyz[3 * a + 2]), 0.78, 1e-9);
}

TEST(Symaxs, AxesAlreadyOnZAndXGiveTheIdentity) {
  const Axes r = run_symaxs(water());
  EXPECT_EQ(r.family, "CNV");
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r.Q[k], k % 4 == 0 ? 1.0 : 0.0) << k;
}

TEST(Symaxs, TinyTiltIsRemovedByTheFineTurn) {
  // Off z by 1e-6 rad: 1 - cos(1e-6) = 5e-13 is below the coarse limit 1e-11.
  const double ux[3] = {1, 0, 0};
  const Mol m = turned(ammonia(), 1e-6, ux);
  const Axes r = run_symaxs(m);
  EXPECT_EQ(r.family, "CNV");
  EXPECT_EQ(r.n, 3);
  // The nitrogen lands on the z axis, not 1e-6 beside it.
  EXPECT_NEAR(r.xyz[0], 0.0, 1e-13);
  EXPECT_NEAR(r.xyz[1], 0.0, 1e-13);
  // Q carries the tilted axis (0, -sin 1e-6, cos 1e-6) onto z: it is row 3 of Q.
  EXPECT_NEAR(r.Q[2], 0.0, 1e-15);
  EXPECT_NEAR(r.Q[5], -std::sin(1e-6), 1e-15);
  EXPECT_NEAR(r.Q[8], std::cos(1e-6), 1e-15);
}

TEST(Symaxs, OneAndNoAtoms) {
  const Axes one = run_symaxs(Mol{{10}, {1.0, 2.0, 3.0}});
  EXPECT_EQ(one.family, "C1 ");
  EXPECT_EQ(one.n, 1);
  EXPECT_EQ(one.xyz, (std::vector<double>{0, 0, 0}));
  const Axes none = run_symaxs(Mol{});
  EXPECT_EQ(none.family, "C1 ");
  EXPECT_EQ(none.n, 1);
}

TEST(Symaxs, LinearMoleculesEndAlongZ) {
  const Mol co{{6, 8}, {0.3, 0.4, 0.5, 0.3 + 1.128 * 0.6, 0.4, 0.5 + 1.128 * 0.8}};
  const Mol o2{{8, 8}, {0, 0.6, 0, 0, -0.6, 0}};
  const Axes a = run_symaxs(co), b = run_symaxs(o2);
  EXPECT_EQ(a.family, "CIV");
  EXPECT_EQ(b.family, "DIH");
  EXPECT_EQ(a.n, 1);
  for (const Axes* r : {&a, &b})
    for (int at = 0; at < 2; ++at) {
      EXPECT_NEAR(r->xyz[3 * at], 0.0, 1e-12);
      EXPECT_NEAR(r->xyz[3 * at + 1], 0.0, 1e-12);
    }
}

}  // namespace
