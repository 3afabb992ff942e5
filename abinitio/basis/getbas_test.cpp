#include "abinitio/basis/getbas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/basis_test_support.h"

using ov::basis::testing::build;
using ov::basis::testing::Ended;
using ov::basis::testing::run_to_end;
using ov::basis::testing::shells_on;

namespace {
const std::vector<int32_t> kCH4 = {6, 1, 1, 1, 1};
const std::vector<int32_t> kH2O = {8, 1, 1};
const std::vector<int32_t> kSiH4 = {14, 1, 1, 1, 1};

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }
}  // namespace

// Function counts.  Reference: psi4 1.3.2 (Debian 1:1.3.2+dfsg-5), run once
// by hand with psi4.core.BasisSet.build on the same molecules: CH4 6-31G*
// nbf 23 (puream false) and 22 (puream true); H2O 6-311G** 30 (puream true);
// Fe 3-21G 29; H2O 3-21G 13; CH4 STO-3G 9.  STO-3G* is not in psi4's
// library: SiH4 is STO-3G (13 functions, psi4) plus one pure d shell.  SONLY
// turns Fe's two 4sp shells into s shells: 6 functions fewer.
TEST(BuiltInSets, FunctionCounts) {
  struct Case {
    const char* name;
    std::vector<int32_t> z;
    int32_t pured, sonly;
    int32_t nbf;
  };
  const Case cases[] = {
      {"STO-3G", kCH4, 0, 0, 9},     {"6-31G*", kCH4, 0, 0, 23},   {"6-31G*", kCH4, 1, 0, 22},
      {"6-311G**", kH2O, 0, 0, 30},  {"STO-3G*", kSiH4, 0, 0, 18}, {"STO-3G*", kCH4, 0, 0, 9},
      {"3-21G", {26}, 0, 0, 29},     {"3-21G", {26}, 0, 1, 23},    {"3-21G", kH2O, 0, 0, 13},
      // PURED leaves STO-3G and 6-311G (pure anyway) and the Cartesian core d
      // shells of the 3-21G transition metals alone.
      {"STO-3G*", kSiH4, 1, 0, 18},  {"6-311G**", kH2O, 1, 0, 30}, {"3-21G", {26}, 1, 0, 29},
  };
  for (const Case& c : cases) {
    const BasisArrays b = build(c.name, c.z, c.pured, c.sonly);
    EXPECT_EQ(b.nbf, c.nbf) << c.name << " pured " << c.pured << " sonly " << c.sonly;
  }
}

// Every element of every family alone, the family's own d convention
// (STO-3G and 6-311G pure, 3-21G and 6-31G Cartesian).  Reference: psi4
// 1.3.2 (Debian 1:1.3.2+dfsg-5) run once by hand, BasisSet.build(atom,
// 'ORBITAL', name).nbf() for each atom with the default puream of the file.
TEST(BuiltInSets, FunctionCountsOfEveryElement) {
  struct Family {
    const char* name;
    std::vector<int32_t> z;
    std::vector<int32_t> nbf;
  };
  auto range = [](std::vector<int32_t> z, int32_t from, int32_t to) {
    for (int32_t k = from; k <= to; ++k) z.push_back(k);
    return z;
  };
  const Family families[] = {
      {"STO-3G", range({}, 1, 53), {1,  1,  5,  5,  5,  5,  5,  5,  5,  5,  9,  9,  9,  9,  9,  9,  9,  9,
                                    13, 13, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18,
                                    22, 22, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27}},
      {"3-21G", range(range({1}, 3, 9), 11, 54), {2,  9,  9,  9,  9,  9,  9,  9,  13, 13, 13, 13, 13,
                                                  13, 13, 13, 17, 17, 29, 29, 29, 29, 29, 29, 29, 29,
                                                  29, 29, 23, 23, 23, 23, 23, 23, 27, 27, 39, 39, 39,
                                                  39, 39, 39, 39, 39, 39, 39, 33, 33, 33, 33, 33, 33}},
      {"6-31G", range(range({1}, 3, 9), 11, 18), {2, 9, 9, 9, 9, 9, 9, 9, 13, 13, 13, 13, 13, 13, 13, 13}},
      {"6-311G", range(range({}, 1, 18), 31, 36), {3,  3,  13, 13, 13, 13, 13, 13, 13, 13, 21, 21,
                                                   21, 21, 21, 21, 21, 21, 39, 39, 39, 39, 39, 39}},
  };
  for (const Family& f : families) {
    ASSERT_EQ(f.z.size(), f.nbf.size()) << f.name;
    for (size_t k = 0; k < f.z.size(); ++k) EXPECT_EQ(build(f.name, {f.z[k]}).nbf, f.nbf[k]) << f.name << " Z " << f.z[k];
  }
}

TEST(BuiltInSets, ShellPatterns) {
  // STO-3G CH4: C 1s, 2sp; each H 1s.
  BasisArrays b = build("STO-3G", kCH4);
  EXPECT_EQ(b.nshell, 6);
  EXPECT_EQ(b.nprim, 18);
  // SiH4 STO-3G*: one pure d of exponent 0.39 on Si, nothing on H.
  b = build("STO-3G*", kSiH4);
  const auto si = shells_on(b, 1);
  ASSERT_EQ(si.size(), 4u);
  EXPECT_EQ(si[3].type, 2);
  EXPECT_EQ(si[3].pure, 1);
  EXPECT_NEAR(si[3].exponent, 0.39, 1e-7);
  EXPECT_EQ(shells_on(b, 2).size(), 1u);

  // 3-21G Fe: s3 sp3 sp3 d2 d1 sp2 sp1, the core d Cartesian even with PURED.
  b = build("3-21G", {26}, 1, 0);
  const int32_t type[] = {0, 1, 1, 2, 2, 1, 1}, n[] = {3, 3, 3, 2, 1, 2, 1};
  ASSERT_EQ(b.nshell, 7);
  for (int32_t i = 1; i <= 7; ++i) {
    EXPECT_EQ(b.type(i), type[i - 1]) << i;
    EXPECT_EQ(b.nprim_of(i), n[i - 1]) << i;
    EXPECT_EQ(b.pure(i), 0) << i;
  }
  // With SONLY the outer shells are s shells: no p coefficients at all.
  b = build("3-21G", {26}, 0, 1);
  EXPECT_EQ(b.type(6), 0);
  EXPECT_EQ(b.type(7), 0);
  for (int32_t k = b.first(6); k < b.first(7) + 1; ++k) EXPECT_EQ(b.coef(k, 2), 0.0);

  // Records stay consecutive and follow the atoms.
  b = build("6-31G**", kH2O);
  int32_t next = 1, atom = 1;
  for (int32_t i = 1; i <= b.nshell; ++i) {
    EXPECT_EQ(b.first(i), next);
    EXPECT_GE(b.atom(i), atom);
    atom = b.atom(i);
    next += b.nprim_of(i);
  }
  EXPECT_EQ(next, b.nprim + 1);
}

// Exponents against the psi4 basis files (sto-3g.gbs, 6-31g.gbs, 3-21g.gbs,
// 6-311g.gbs of Debian's psi4 1:1.3.2+dfsg-5), copied from the files by hand.
TEST(BuiltInSets, ExponentsOfThePsi4Files) {
  struct Case {
    const char* name;
    std::vector<int32_t> z;
    int32_t shell;
    std::vector<double> exponents;
  };
  const Case cases[] = {
      {"STO-3G", {1}, 1, {3.42525091, 0.62391373, 0.16885540}},
      {"6-31G", {1}, 1, {18.7311370, 2.8253937, 0.6401217}},
      {"6-31G", {1}, 2, {0.1612778}},
      {"6-31G", {6}, 3, {0.1687144}},
      {"3-21G", {1}, 1, {5.447178, 0.824547}},
      {"3-21G", {1}, 2, {0.183192}},
      {"3-21G", {26}, 4, {12.3544900, 3.0556050}},
      {"3-21G", {26}, 5, {0.7385910}},
      {"6-311G", {31}, 16, {67.14, 18.94, 6.426, 2.19}},
      {"6-311G", {31}, 17, {0.6725}},
  };
  for (const Case& c : cases) {
    const BasisArrays b = build(c.name, c.z);
    ASSERT_EQ(b.nprim_of(c.shell), static_cast<int32_t>(c.exponents.size())) << c.name;
    for (size_t k = 0; k < c.exponents.size(); ++k)
      EXPECT_LT(rel(b.exponent(b.first(c.shell) + static_cast<int32_t>(k)), c.exponents[k]), 1e-6)
          << c.name << " shell " << c.shell << " primitive " << k + 1;
  }
  // 6-311G Ga uses all 33 records: 15 s, 13 p and 5 d primitives.
  const BasisArrays ga = build("6-311G", {31});
  int32_t count[3] = {0, 0, 0};
  for (int32_t i = 1; i <= ga.nshell; ++i) count[ga.type(i)] += ga.nprim_of(i);
  EXPECT_EQ(count[0], 15);
  EXPECT_EQ(count[1], 13);
  EXPECT_EQ(count[2], 5);
}

namespace {
// Self-overlap of each contracted function from EXX and CXX, with the
// closed-form Gaussian integrals: s (pi/a)^1.5, x (pi/a)^1.5 / (2a),
// x^2 3 (pi/a)^1.5 / (4a^2), a the sum of the pair's exponents.
void expect_normalised(const BasisArrays& b, const std::string& what) {
  const double pi = std::numbers::pi;
  for (int32_t i = 1; i <= b.nshell; ++i) {
    double s = 0.0, p = 0.0, d = 0.0;
    const int32_t f = b.first(i), n = b.nprim_of(i);
    for (int32_t u = f; u < f + n; ++u)
      for (int32_t v = f; v < f + n; ++v) {
        const double a = b.exponent(u) + b.exponent(v);
        const double g = std::pow(pi / a, 1.5);
        s += b.coef(u, 1) * b.coef(v, 1) * g;
        p += b.coef(u, 2) * b.coef(v, 2) * g / (2.0 * a);
        d += b.coef(u, 3) * b.coef(v, 3) * g * 3.0 / (4.0 * a * a);
      }
    const int32_t t = b.type(i);
    if (t == 0 || (t == 1 && b.pure(i) == 0)) {
      EXPECT_NEAR(s, 1.0, 1e-10) << what << " shell " << i;
    }
    if (t == 1) {
      EXPECT_NEAR(p, 1.0, 1e-10) << what << " shell " << i;
    }
    if (t == 1 && b.pure(i) == 1) {
      EXPECT_EQ(s, 0.0) << what << " p-only shell " << i;
    }
    if (t == 2) {
      EXPECT_NEAR(d, 1.0, 1e-10) << what << " shell " << i;
    }
  }
}
}  // namespace

TEST(BuiltInSets, EveryContractionIsNormalised) {
  struct Family {
    const char* light;  // name for H-Ar (diffuse and polarisation included)
    const char* heavy;  // name beyond Ar (no diffuse sets there)
    std::vector<int32_t> z;
  };
  auto range = [](std::vector<int32_t> z, int32_t from, int32_t to) {
    for (int32_t k = from; k <= to; ++k) z.push_back(k);
    return z;
  };
  const Family families[] = {
      {"STO-3G*", "STO-3G*", range({}, 1, 53)},
      {"3-21++G*", "3-21G*", range(range({1}, 3, 9), 11, 54)},
      {"6-31++G(3D,3P)", "6-31G(3D,3P)", range(range({1}, 3, 9), 11, 18)},
      {"6-311++G(3D,3P)", "6-311G(3D,3P)", range(range({}, 1, 18), 31, 36)},
  };
  for (const Family& f : families)
    for (int32_t z : f.z) {
      const char* name = z <= 18 ? f.light : f.heavy;
      expect_normalised(build(name, {z}), std::string(name) + " Z " + std::to_string(z));
      if (z >= 21) expect_normalised(build(name, {z}, 0, 1), std::string(name) + " SONLY Z " + std::to_string(z));
    }
}

TEST(BasisNames, PolarisationAndDiffuseShells) {
  struct Extra {
    int32_t type, pure;
    double exponent;
  };
  struct Case {
    const char* name;
    std::vector<int32_t> z;
    int32_t atom;
    size_t skip;  // the atom's shells before the extra ones
    std::vector<Extra> extra;
  };
  const Case cases[] = {
      {"6-31G(2D,2P)", kCH4, 1, 3, {{2, 0, 0.4}, {2, 0, 1.6}}},
      {"6-31G(2D,2P)", kCH4, 2, 2, {{1, 1, 0.55}, {1, 1, 2.2}}},
      {"6-31G(3D,3P)", kCH4, 1, 3, {{2, 0, 0.2}, {2, 0, 0.8}, {2, 0, 3.2}}},
      {"6-31G(2D,2P)X", kCH4, 1, 3, {{2, 0, 0.4}, {2, 0, 1.6}}},
      {"6-31G**", kH2O, 2, 2, {{1, 1, 1.1}}},
      {"6-31G(D,P)", kH2O, 2, 2, {{1, 1, 1.1}}},
      {"6-31++G", {6, 1, 18}, 1, 3, {{1, 0, 0.0438}}},
      {"6-31++G", {6, 1, 18}, 2, 2, {{0, 0, 0.036}}},
      {"6-31++G", {6, 1, 18}, 3, 4, {}},
      {"6-31+G", {6, 1, 18}, 2, 2, {}},
      {"6-311G(2D)", {6}, 1, 4, {{2, 1, 0.313}, {2, 1, 1.252}}},
      {"6-311++G", {2}, 1, 3, {{0, 0, 0.036}}},
      {"6-311G**", kH2O, 1, 4, {{2, 1, 1.292}}},
      {"3-21G*", kH2O, 1, 3, {{2, 0, 0.8}}},
      {"3-21G(*)", kH2O, 1, 3, {}},
      {"3-21G(*)", {14}, 1, 4, {{2, 0, 0.45}}},
      {"3-21G*", {31}, 1, 6, {{2, 0, 0.207}}},
      {"3-21G*", {19}, 1, 5, {{2, 0, 0.1}}},
  };
  for (const Case& c : cases) {
    const auto shells = shells_on(build(c.name, c.z), c.atom);
    ASSERT_EQ(shells.size(), c.skip + c.extra.size()) << c.name << " atom " << c.atom;
    for (size_t k = 0; k < c.extra.size(); ++k) {
      const auto& s = shells[c.skip + k];
      EXPECT_EQ(s.type, c.extra[k].type) << c.name << " atom " << c.atom << " extra " << k;
      EXPECT_EQ(s.pure, c.extra[k].pure) << c.name << " atom " << c.atom << " extra " << k;
      // The tables hold single-precision values.
      EXPECT_LT(rel(s.exponent, c.extra[k].exponent), 1e-7) << c.name << " atom " << c.atom << " extra " << k;
    }
  }
  // PURED makes the 3-21G polarisation d and the Ga-Kr core d pure.
  const auto ga = shells_on(build("3-21G*", {31}, 1), 1);
  EXPECT_EQ(ga[3].pure, 1);
  EXPECT_EQ(ga[6].pure, 1);
}

TEST(BasisNames, SameBasisUnderOtherNames) {
  auto same = [](const BasisArrays& a, const BasisArrays& b) {
    return a.nshell == b.nshell && a.nprim == b.nprim && a.nbf == b.nbf &&
           std::equal(a.shell_info.begin(), a.shell_info.begin() + 5 * a.nshell, b.shell_info.begin()) &&
           std::equal(a.EXX.begin(), a.EXX.begin() + a.nprim, b.EXX.begin()) &&
           std::equal(a.CXX.begin(), a.CXX.begin() + 4 * a.nprim, b.CXX.begin());
  };
  EXPECT_TRUE(same(build("3-21G(*)", kH2O), build("3-21G", kH2O)));
  EXPECT_TRUE(same(build("6-31G**", kCH4), build("6-31G(D,P)", kCH4)));
  EXPECT_TRUE(same(build("6-31G(D)", kCH4), build("6-31G*", kCH4)));
  EXPECT_TRUE(same(build("6-31G(2D,2P)X", kCH4), build("6-31G(2D,2P)", kCH4)));
  EXPECT_FALSE(same(build("3-21G*", kH2O), build("3-21G", kH2O)));
}

TEST(BasisNames, RefusedNames) {
  for (const char* name : {"STO-3G**", "3-21G**", "6-31G(*)", "6-31", "", "6-31G(2D,2P", "6-311G(4D)", "6-31G+",
                           "STO-3G(D)", "3-21G(D)"}) {
    const Ended e = run_to_end([&] { build(name, kH2O); });
    EXPECT_EQ(e.code, 1) << name;
    ASSERT_GE(e.lines.size(), 3u) << name;
    EXPECT_EQ(e.lines[0], "");
    std::string padded(name);
    padded.resize(15, ' ');
    EXPECT_EQ(e.lines[1], "    " + padded + " is not a valid basis set ") << name;
    EXPECT_EQ(e.lines[2], "");
    EXPECT_EQ(e.lines[3], "  Reason for exit: No error text returned (see output file for details)");
  }
}

TEST(BasisNames, BuilderStops) {
  struct Case {
    const char* name;
    std::vector<int32_t> z;
    const char* line;
  };
  const Case cases[] = {
      // The diffuse check comes before the suffix is looked at.
      {"6-31+G", {19, 17}, "  Polarization functions are only supported for atoms H - Ar"},
      {"6-31+G(*)", {19, 17}, "  Polarization functions are only supported for atoms H - Ar"},
      {"3-21++G", {1, 35}, "  Polarization functions are only supported for atoms H - Ar"},
      {"3-21G", {2}, "  ***ERROR*** 3-21G basis set not available for atomic number   2"},
      {"3-21G", {1, 10}, "  ***ERROR*** 3-21G basis set not available for atomic number  10"},
      {"3-21G", {55}, "  ***ERROR*** 3-21G basis set not available for atomic number  55"},
      {"STO-3G", {54}, "   ***ERROR*** STO-3G basis set not available for atomic number  54"},
      {"STO-3G", {0}, "   ***ERROR*** STO-3G basis set not available for atomic number   0"},
      {"6-31G", {19}, "  ***ERROR*** 6-31G basis set not available for atomic number  19"},
      {"6-31G*", {6, 2}, "  ***ERROR*** 6-31G basis set not available for atomic number   2"},
      {"6-311G", {26}, "  ***ERROR*** 6-311G basis set not available for atomic number 26"},
      {"6-311G", {-1}, "  ***ERROR*** 6-311G basis set not available for atomic number -1"},
  };
  for (const Case& c : cases) {
    const Ended e = run_to_end([&] { build(c.name, c.z); });
    EXPECT_EQ(e.code, 1) << c.name;
    ASSERT_GE(e.lines.size(), 3u) << c.name;
    EXPECT_EQ(e.lines[0], "") << c.name;
    EXPECT_EQ(e.lines[1], c.line) << c.name;
    EXPECT_EQ(e.lines[2], "") << c.name;
  }
}

TEST(BuiltInSets, GalliumToKryptonDebugLine) {
  const Ended e = run_to_end([] { build("6-311G", {31, 1, 36}); });
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(e.lines, (std::vector<std::string>{" DEBUG: not complete polarization", " DEBUG: not complete polarization"}));
}
