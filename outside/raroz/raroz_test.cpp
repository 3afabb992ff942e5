#include "outside/raroz/raroz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
using namespace orvane::raroz;

struct XyzAtom {
  int z;
  double xyz[3];
};

std::vector<XyzAtom> readXyz(const std::string& name) {
  std::ifstream in(std::string(RAROZ_TESTDATA) + "/" + name);
  int n = 0;
  in >> n;
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<XyzAtom> atoms(n);
  for (auto& a : atoms) {
    std::string el;
    in >> el >> a.xyz[0] >> a.xyz[1] >> a.xyz[2];
    a.z = el == "C" ? 6 : 1;
  }
  return atoms;
}

// Butane bonds of the fixtures: C1-C2-C3-C4, then three, two, two, three hydrogens.
const int kBonds[][2] = {{1, 2}, {2, 3}, {3, 4}, {1, 5}, {1, 6}, {1, 7}, {2, 8}, {2, 9},
                         {3, 10}, {3, 11}, {4, 12}, {4, 13}, {4, 14}};

std::string g_text;
void capture(const char* text) { g_text += text; }

struct Outcome {
  int rc;
  double energy;
  double maxGrad;
  std::vector<double> xyz;
  std::vector<double> hessian;
};

Outcome run(const std::string& file, const char* keys, int frozenAtom = 0) {
  const auto atoms = readXyz(file);
  int err = -1;
  MmMolecule* m = createMmMolecule(static_cast<int>(atoms.size()) + 1, 13 + 10, "PRINTLEV=1 OPT", &err);
  EXPECT_NE(m, nullptr);
  EXPECT_EQ(err, 0);
  for (std::size_t i = 0; i < atoms.size(); ++i)
    setMmAtom(m, static_cast<int>(i) + 1, atoms[i].z, nullptr, 0, atoms[i].xyz,
              static_cast<int>(i) + 1 == frozenAtom);
  for (const auto& b : kBonds) setMmBond(m, b[0], b[1], 1);
  resetMmCons(m, 0);
  EXPECT_EQ(setMmKeys(m, keys), 0);
  EXPECT_EQ(checkMmSanity(m), 0);
  double* e = nullptr;
  double* x = nullptr;
  double* h = nullptr;
  int u1 = 0, u2 = 0, u3 = 0;
  Outcome r;
  r.rc = startMmMinimize(m, 0, &u1, &u2, &e, 0, &x, &u3, &h);
  r.energy = e != nullptr ? *e : NAN;
  r.maxGrad = lastMaxGradient(m);
  if (x != nullptr) r.xyz.assign(x, x + 3 * atoms.size());
  if (h != nullptr) r.hessian.assign(h, h + 9 * atoms.size() * atoms.size());
  freeMmMolecule(m);
  freeFmercks();
  return r;
}

double torsion(const std::vector<double>& x, int a, int b, int c, int d) {
  auto v = [&](int i, int j, double* o) {
    for (int k = 0; k < 3; ++k) o[k] = x[3 * (j - 1) + k] - x[3 * (i - 1) + k];
  };
  double b1[3], b2[3], b3[3];
  v(a, b, b1), v(b, c, b2), v(c, d, b3);
  auto cross = [](const double* p, const double* q, double* o) {
    o[0] = p[1] * q[2] - p[2] * q[1], o[1] = p[2] * q[0] - p[0] * q[2], o[2] = p[0] * q[1] - p[1] * q[0];
  };
  double n1[3], n2[3], m1[3];
  cross(b1, b2, n1), cross(b2, b3, n2);
  const double len = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  double u[3] = {b2[0] / len, b2[1] / len, b2[2] / len};
  cross(n1, u, m1);
  const double xx = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  const double yy = m1[0] * n2[0] + m1[1] * n2[1] + m1[2] * n2[2];
  return std::fabs(std::atan2(yy, xx) * 180.0 / M_PI);
}

// Reference: Open Babel 3.1.1 obminimize + obenergy (testdata/reference.sh).
TEST(Raroz, ButaneAntiMinimumMatchesOpenBabel) {
  const Outcome r = run("butane_anti.xyz", " OPT MMFF");
  EXPECT_EQ(r.rc, kMinimumFound);
  EXPECT_NEAR(r.energy, -5.07598, 0.01);
  EXPECT_LT(r.maxGrad, 1e-4);
  EXPECT_NEAR(torsion(r.xyz, 1, 2, 3, 4), 180.0, 0.5);
}

TEST(Raroz, ButaneGaucheMinimum) {
  const Outcome r = run("butane_gauche.xyz", " OPT MMFF");
  EXPECT_EQ(r.rc, kMinimumFound);
  EXPECT_LT(r.maxGrad, 1e-4);
  if (const char* out = std::getenv("RAROZ_DUMP")) {
    std::ofstream f(out);
    f.precision(10);
    f << "14\n\n";
    for (int i = 0; i < 14; ++i) f << (i < 4 ? "C " : "H ") << r.xyz[3 * i] << " " << r.xyz[3 * i + 1] << " " << r.xyz[3 * i + 2] << "\n";
  }
  EXPECT_NEAR(r.energy, -4.29380, 0.01);
  EXPECT_NEAR(torsion(r.xyz, 1, 2, 3, 4), 65.3, 1.0);
}

TEST(Raroz, OutOfStepsGivesTwoAndStillAPoint) {
  const Outcome r = run("butane_gauche.xyz", " OPT MMFF OPTCYCLE=2");
  EXPECT_EQ(r.rc, kOutOfSteps);
  EXPECT_TRUE(std::isfinite(r.energy));
  EXPECT_EQ(r.xyz.size(), 42u);
}

TEST(Raroz, FrozenAtomStaysPut) {
  const auto start = readXyz("butane_gauche.xyz");
  const Outcome r = run("butane_gauche.xyz", " OPT MMFF PARTIAL", 4);
  EXPECT_EQ(r.rc, kMinimumFound);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.xyz[9 + k], start[3].xyz[k]);
}

TEST(Raroz, FreqHessianIsSymmetricAndTranslationInvariant) {
  const Outcome r = run("butane_anti.xyz", " OPT MMFF FREQ");
  ASSERT_EQ(r.hessian.size(), 42u * 42u);
  double big = 0;
  for (double v : r.hessian) big = std::max(big, std::fabs(v));
  for (int i = 0; i < 42; ++i)
    for (int j = 0; j < 42; ++j) EXPECT_NEAR(r.hessian[i * 42 + j], r.hessian[j * 42 + i], 1e-4 * big);
  for (int i = 0; i < 42; ++i)
    for (int k = 0; k < 3; ++k) {
      double sum = 0;
      for (int a = 0; a < 14; ++a) sum += r.hessian[i * 42 + 3 * a + k];
      EXPECT_NEAR(sum, 0.0, 1e-4 * big);
    }
}

TEST(Raroz, MissingForceFieldsAreRefusedWithAText) {
  for (const char* keys : {" OPT SYBYL", " OPT CHARMM"}) {
    int err = 0;
    MmMolecule* m = createMmMolecule(2, 10, "PRINTLEV=1 OPT", &err);
    g_text.clear();
    MMSetOutputCB(capture);
    EXPECT_EQ(setMmKeys(m, keys), 1) << keys;
    EXPECT_NE(g_text.find("is not available in this build\n"), std::string::npos);
    MMSetOutputCB(nullptr);
    freeMmMolecule(m);
  }
}

TEST(Raroz, BadSetUpFailsWithOne) {
  int err = 0;
  MmMolecule* m = createMmMolecule(3, 10, "PRINTLEV=1 OPT", &err);
  const double xyz[3] = {0, 0, 0};
  setMmAtom(m, 1, 6, nullptr, 0, xyz, 0);
  setMmBond(m, 1, 7, 1);  // no atom 7
  EXPECT_NE(checkMmSanity(m), 0);
  double* e = nullptr;
  double* x = nullptr;
  double* h = nullptr;
  EXPECT_EQ(startMmMinimize(m, 0, nullptr, nullptr, &e, 0, &x, nullptr, &h), kFailedSetup);
  freeMmMolecule(m);
}

}  // namespace
