#include "abinitio/basis/oneint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/basis/genbasis.h"
#include "abinitio/basis/oneint_harness.h"
#include "abinitio/matrix/kernels.h"
#include "utils/test_support.h"

namespace {

using ov::mat::packed_at;
using ov::oneint::harness::build_basis;
using ov::oneint::harness::Result;
using ov::oneint::harness::run;

// S, T and V of a molecule: T from a run with every atomic number 0 (H is
// then T alone), V = H - T.
struct Stv {
  int32_t nbf = 0;
  std::vector<double> S, T, V;
};
Stv stv(const std::vector<int32_t>& z, const std::vector<double>& xyz, const BasisArrays& b) {
  const Result full = run(z, xyz, b);
  const Result kin = run(std::vector<int32_t>(z.size(), 0), xyz, b);
  Stv r{b.nbf, full.S, kin.H, full.H};
  for (size_t k = 0; k < r.V.size(); ++k) r.V[k] -= r.T[k];
  return r;
}

// Reference file of psi4_oneint.py: "nbf n", then "i j S T V" for i >= j.
Stv read_reference(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  Stv r;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    if (line.rfind("nbf", 0) == 0) {
      std::string word;
      f >> word >> r.nbf;
      const size_t n = static_cast<size_t>(ov::mat::packed_size(r.nbf));
      r.S.assign(n, std::nan(""));
      r.T = r.V = r.S;
      continue;
    }
    int i = 0, j = 0;
    double s = 0, t = 0, v = 0;
    f >> i >> j >> s >> t >> v;
    r.S[packed_at(i, j)] = s;
    r.T[packed_at(i, j)] = t;
    r.V[packed_at(i, j)] = v;
  }
  return r;
}

void expect_matches(const Stv& got, const Stv& ref, double tol) {
  ASSERT_EQ(got.nbf, ref.nbf);
  for (int i = 1; i <= ref.nbf; ++i)
    for (int j = 1; j <= i; ++j) {
      const int64_t k = packed_at(i, j);
      EXPECT_NEAR(got.S[k], ref.S[k], tol * std::max(1.0, std::fabs(ref.S[k]))) << "S " << i << " " << j;
      EXPECT_NEAR(got.T[k], ref.T[k], tol * std::max(1.0, std::fabs(ref.T[k]))) << "T " << i << " " << j;
      EXPECT_NEAR(got.V[k], ref.V[k], tol * std::max(1.0, std::fabs(ref.V[k]))) << "V " << i << " " << j;
    }
}

// Water in bohr, O first.
const std::vector<int32_t> kWaterZ = {8, 1, 1};
const std::vector<double> kWaterXyz = {0.0, 0.0, 0.2216648745, 0.0, 1.4309006222, -0.8866594981,
                                       0.0, -1.4309006222, -0.8866594981};

TEST(OneInt, HydrogenMoleculeStoThreeG) {
  const std::vector<int32_t> z = {1, 1};
  const std::vector<double> xyz = {0, 0, 0, 0, 0, 1.4};
  const Stv r = stv(z, xyz, build_basis("STO-3G", z));
  ASSERT_EQ(r.nbf, 2);
  const Result full = run(z, xyz, build_basis("STO-3G", z));
  // Szabo and Ostlund, Modern Quantum Chemistry, section 3.5.2 (R = 1.4 bohr).
  EXPECT_NEAR(r.S[packed_at(2, 1)], 0.6593, 5e-5);
  EXPECT_NEAR(full.H[packed_at(1, 1)], -1.1204, 5e-5);
  EXPECT_NEAR(full.H[packed_at(2, 1)], -0.9584, 5e-5);
  EXPECT_NEAR(r.T[packed_at(1, 1)], 0.7600, 5e-5);
  EXPECT_NEAR(r.T[packed_at(2, 1)], 0.2365, 5e-5);
  // psi4 1.3.2 (Debian), sto-3g, MintsHelper, by psi4_oneint.py.
  EXPECT_NEAR(r.S[packed_at(2, 1)], 0.6593182061, 1e-6);
  EXPECT_NEAR(r.T[packed_at(1, 1)], 0.7600318836, 1e-6);
  EXPECT_NEAR(r.T[packed_at(2, 1)], 0.2364546560, 1e-6);
  EXPECT_NEAR(r.V[packed_at(1, 1)], -1.8804408925, 1e-6);
  EXPECT_NEAR(r.V[packed_at(2, 1)], -1.1948346204, 1e-6);
  EXPECT_NEAR(r.S[packed_at(1, 1)], 1.0, 1e-6);
}

TEST(OneInt, WaterSixThirtyOneGStarCartesianMatchesPsi4) {
  const Stv ref = read_reference("testdata/oneint/water_631gs_cart.txt");
  expect_matches(stv(kWaterZ, kWaterXyz, build_basis("6-31G*", kWaterZ)), ref, 1e-6);
}

TEST(OneInt, WaterSixThirtyOneGStarPureMatchesPsi4) {
  const Stv ref = read_reference("testdata/oneint/water_631gs_pure.txt");
  expect_matches(stv(kWaterZ, kWaterXyz, build_basis("6-31G*", kWaterZ, 1)), ref, 1e-6);
}


TEST(OneInt, WaterAnchorsAndTraces) {
  // psi4 1.3.2 figures (psi4_oneint.py), 1-based Cartesian positions; the
  // built-in 6-31G* holds single-precision numbers, hence 1e-6.
  const Stv c = stv(kWaterZ, kWaterXyz, build_basis("6-31G*", kWaterZ));
  const Stv p = stv(kWaterZ, kWaterXyz, build_basis("6-31G*", kWaterZ, 1));
  EXPECT_NEAR(c.S[packed_at(1, 2)], 0.2336899061, 1e-6);
  EXPECT_NEAR(c.T[packed_at(1, 1)], 29.5401397978, 30e-6);
  EXPECT_NEAR(c.V[packed_at(1, 1)], -62.5862136846, 63e-6);
  EXPECT_NEAR(c.S[packed_at(10, 16)], 0.1672231058, 1e-6);  // O dxx with H 1s
  auto trace = [](const Stv& r, const std::vector<double>& m) {
    double t = 0;
    for (int i = 1; i <= r.nbf; ++i) t += m[packed_at(i, i)];
    return t;
  };
  EXPECT_NEAR(trace(c, c.T), 63.3122241037, 1e-4);
  EXPECT_NEAR(trace(c, c.V), -201.6174540218, 2e-4);
  EXPECT_NEAR(trace(p, p.T), 63.7122241037, 1e-4);
  EXPECT_NEAR(trace(p, p.V), -194.4332599924, 2e-4);
}

// Runs with the current directory set to dir (the general basis file is
// looked for there), restoring it afterwards.
class InDirectory {
 public:
  explicit InDirectory(const char* dir) : m_old(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(dir), 0) << dir; }
  ~InDirectory() {
    if (m_old) {
      EXPECT_EQ(chdir(m_old), 0);
    }
    free(m_old);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  char* m_old;
};

BasisArrays general_basis(const std::vector<int32_t>& z, int32_t pured) {
  maxorbs = ov::basis::estimate_basis_limits(static_cast<int32_t>(z.size()), z.data(), false);
  BasisArrays b;
  b.allocate(maxorbs);
  const int32_t flags[2] = {pured, 0};
  // testdata/oneint/oneint.basis: psi4's double-precision 6-31G* numbers.
  InDirectory here("testdata/oneint");
  fndgbas_(static_cast<int32_t>(z.size()), z.data(), flags, b.shell_capacity(), b.nshell, b.shell_info.data(),
           b.nbf, b.primitive_capacity(), b.nprim, b.EXX.data(), b.CXX.data());
  return b;
}

TEST(OneInt, WaterThroughTheGeneralBasisFileMatchesPsi4Closely) {
  expect_matches(stv(kWaterZ, kWaterXyz, general_basis(kWaterZ, 0)),
                 read_reference("testdata/oneint/water_631gs_cart.txt"), 1e-8);
  expect_matches(stv(kWaterZ, kWaterXyz, general_basis(kWaterZ, 1)),
                 read_reference("testdata/oneint/water_631gs_pure.txt"), 1e-8);
}

// One shell of one primitive on atom 1, normalised by the closed forms
// (2a/pi)^(3/4) (s), (128 a^5/pi^3)^(1/4) (p) and (2048 a^7/(9 pi^3))^(1/4)
// (d, the x^2 component).
BasisArrays single_shell(int32_t type, int32_t pure, double alpha) {
  BasisArrays b;
  b.shell_info = {type, 1, 1, 1, pure};
  b.EXX = {alpha};
  b.CXX = {0.0, 0.0, 0.0, 0.0};
  const double pi3 = M_PI * M_PI * M_PI;
  if (type == 0 || (type == 1 && !pure)) b.CXX[0] = std::pow(2.0 * alpha / M_PI, 0.75);
  if (type == 1) b.CXX[1] = std::pow(128.0 * std::pow(alpha, 5) / pi3, 0.25);
  if (type == 2) b.CXX[2] = std::pow(2048.0 * std::pow(alpha, 7) / (9.0 * pi3), 0.25);
  b.nshell = 1;
  b.nprim = 1;
  b.nbf = type == 0 ? 1 : type == 1 ? 4 - pure : 6 - pure;
  return b;
}

TEST(OneInt, CartesianDShellOnOneCentre) {
  // Functions x2, y2, z2, xy, xz, yz; with Z = 0, H is T.
  const double alpha = 0.8;
  const Result r = run({0}, {0.3, -0.2, 0.1}, single_shell(2, 0, alpha));
  auto S = [&](int i, int j) { return r.S[packed_at(i, j)]; };
  auto T = [&](int i, int j) { return r.H[packed_at(i, j)]; };
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(S(i, i), 1.0, 1e-10) << i;
  EXPECT_NEAR(S(1, 2), 1.0 / 3.0, 1e-10);
  EXPECT_NEAR(S(4, 5), 0.0, 1e-14);
  EXPECT_NEAR(T(1, 1), 13.0 * alpha / 6.0, 1e-10);
  EXPECT_NEAR(T(4, 4), 3.5 * alpha, 1e-10);
  EXPECT_NEAR(T(3, 2), -alpha / 6.0, 1e-10);
}

TEST(OneInt, PureDShellOnOneCentreIsOrthonormal) {
  const double alpha = 0.8;
  const Result r = run({0}, {0.0, 0.0, 0.0}, single_shell(2, 1, alpha));
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= i; ++j) {
      EXPECT_NEAR(r.S[packed_at(i, j)], i == j ? 1.0 : 0.0, 1e-10) << i << " " << j;
      EXPECT_NEAR(r.H[packed_at(i, j)], i == j ? 3.5 * alpha : 0.0, 1e-10) << i << " " << j;
    }
}

TEST(OneInt, UnitChargeAtTheCentre) {
  // V = -Gamma(l + 1) / Gamma(l + 3/2) sqrt(2 alpha) for a normalised
  // function of angular momentum l and a unit charge at its centre.
  struct Case { int32_t type, pure, l; double v; };
  const Case cases[] = {{0, 0, 0, -1.595769121605731}, {1, 1, 1, -1.063846081070487}, {2, 1, 2, -0.851076864856390}};
  for (const Case& c : cases) {
    const double alpha = 1.0;
    const std::vector<double> at = {0.25, 0.5, -1.0};
    const BasisArrays b = single_shell(c.type, c.pure, alpha);
    const Result full = run({1}, at, b);
    const Result kin = run({0}, at, b);
    const double closed = -std::tgamma(c.l + 1.0) / std::tgamma(c.l + 1.5) * std::sqrt(2.0 * alpha);
    EXPECT_NEAR(closed, c.v, 1e-14);
    for (int i = 1; i <= b.nbf; ++i)
      for (int j = 1; j <= i; ++j) {
        const double v = full.H[packed_at(i, j)] - kin.H[packed_at(i, j)];
        EXPECT_NEAR(v, i == j ? c.v : 0.0, 1e-10) << "type " << c.type << " " << i << " " << j;
      }
  }
}

TEST(OneInt, SpShellOnTwoCentresMatchesAHandFormula) {
  // Two s primitives (exponents a, b, R apart): S = (pi/p)^(3/2) e^(-ab R^2/p)
  // N_a N_b, T = ab/p (3 - 2 ab R^2 / p) S, and the attraction of a unit
  // charge on the first centre -2 pi/p e^(-ab R^2/p) F0(p |P - A|^2) N_a N_b.
  const double a = 0.9, bexp = 0.4, R = 1.3;
  BasisArrays b;
  b.shell_info = {0, 1, 1, 1, 0, 0, 1, 2, 2, 0};
  b.EXX = {a, bexp};
  b.CXX = {std::pow(2 * a / M_PI, 0.75), 0, 0, 0, std::pow(2 * bexp / M_PI, 0.75), 0, 0, 0};
  b.nshell = 2;
  b.nprim = 2;
  b.nbf = 2;
  const std::vector<double> xyz = {0, 0, 0, 0, 0, R};
  const Result full = run({1, 0}, xyz, b);
  const Result kin = run({0, 0}, xyz, b);
  const double p = a + bexp, mu = a * bexp / p, nn = b.CXX[0] * b.CXX[4];
  const double s = std::pow(M_PI / p, 1.5) * std::exp(-mu * R * R) * nn;
  const double t = mu * (3.0 - 2.0 * mu * R * R) * s;
  const double pa = bexp * R / p, targ = p * pa * pa;
  const double v = -2.0 * M_PI / p * std::exp(-mu * R * R) * 0.5 * std::sqrt(M_PI / targ) * std::erf(std::sqrt(targ)) * nn;
  EXPECT_NEAR(full.S[packed_at(2, 1)], s, 1e-12);
  EXPECT_NEAR(kin.H[packed_at(2, 1)], t, 1e-12);
  EXPECT_NEAR(full.H[packed_at(2, 1)] - kin.H[packed_at(2, 1)], v, 1e-10);
}

TEST(OneIntKernels, OverlapAloneEqualsTheOverlapOfGetst) {
  // One (sp, d) primitive pair at arbitrary centres.
  const double PA[3] = {0.3, -0.7, 0.2}, PB[3] = {-0.4, 0.5, 0.9};
  double CX[33], CY[33], CZ[33];
  getcc_(PA, PB, CX, CY, CZ, 5);
  const double h = 0.21, FB[6] = {h, h * h, 3 * h * h, h * h * h, 6 * h * h * h, h * h * h * h};
  const double W[7] = {0.7, -0.3, 1.1, 0.5, 0.9, -1.3, 0.4};
  std::fill(std::begin(oneint_blocks.s), std::end(oneint_blocks.s), 0.0);
  std::fill(std::begin(oneint_blocks.t), std::end(oneint_blocks.t), 0.0);
  getst_(1.3, FB, CX, CY, CZ, 0.6, 0.8, W, 5, 1);
  std::vector<double> s(std::begin(oneint_blocks.s), std::end(oneint_blocks.s));
  std::fill(std::begin(oneint_blocks.s), std::end(oneint_blocks.s), 0.0);
  std::fill(std::begin(oneint_blocks.t), std::end(oneint_blocks.t), -7.0);
  gets1_(1.3, h, CX, CY, CZ, 0.6, 0.0, W, 5, 1);
  int written = 0;
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(oneint_blocks.s[k], s[k]) << k;
    EXPECT_EQ(oneint_blocks.t[k], -7.0) << k;
    written += s[k] != 0.0;
  }
  EXPECT_EQ(written, 24);  // six d components of B with s, x, y, z of A
}

}  // namespace
