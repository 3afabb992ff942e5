// Runs the built probe on H4 and NH3 in 6-31G with densities of Debian psi4
// 1.3.2 and compares with psi4's gradient parts (tools/psi4_deriv_ref.py),
// and on water, NH3 and CH3 with the densities of tools/psi4_onederiv_ref.py
// against its one-electron and SCF gradients (psi4_onederiv.txt); all in
// abinitio/deriv/testdata/.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gradparts/density_file.h"
#include "utils/test_support.h"

namespace {

using ProbeRun = ov::testing::CommandRun;

ProbeRun probe(const std::string& args) {
  return ov::testing::run_command("unset ORVANE_STATUS_FILE; '" + std::string(GRADPARTS_PATH) + "' " + args + " 2>&1");
}

std::string here(const char* name) { return "'" + std::string(TESTDATA) + "/" + name + "'"; }
std::string ref(const char* name) { return "'" + std::string(DERIV_TESTDATA) + "/" + name + "'"; }

std::vector<double> reference(const char* file, const std::string& title) {
  return ov::tools::reference_block(std::string(DERIV_TESTDATA) + "/" + file, title);
}

// One printed block: after the line " title", "number x y z" with ten
// decimals for every atom (empty when the block is missing).
std::vector<double> block(const ProbeRun& r, const std::string& title, int natoms) {
  std::vector<double> g;
  for (size_t l = 0; l < r.lines.size(); ++l) {
    if (r.lines[l] != " " + title) continue;
    EXPECT_GE(r.lines.size(), l + 1 + natoms) << title;
    for (int a = 1; a <= natoms && l + a < r.lines.size(); ++a) {
      std::istringstream row(r.lines[l + a]);
      int n = 0;
      std::string x, y, z;
      row >> n >> x >> y >> z;
      EXPECT_EQ(n, a) << title;
      for (const std::string& v : {x, y, z}) {
        EXPECT_EQ(v.size() - v.find('.') - 1, 10u) << v;
        g.push_back(std::stod(v));
      }
    }
    break;
  }
  return g;
}

std::vector<double> printed(const ProbeRun& r, int natoms) {
  EXPECT_EQ(r.status, 0);
  return block(r, "two-electron s/sp", natoms);
}

bool says(const ProbeRun& r, const std::string& text) {
  for (const auto& l : r.lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// A gradient of psi4_onederiv.txt: the first (one-electron) or second (SCF)
// run of "atom" lines after the molecule's heading.
std::vector<double> onederiv_figures(const std::string& molecule, int which) {
  std::ifstream in(std::string(DERIV_TESTDATA) + "/psi4_onederiv.txt");
  std::vector<double> all;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(molecule + " (", 0) == 0) {
      inside = true;
      continue;
    }
    if (line.rfind("  atom", 0) != 0) {
      inside = false;
      continue;
    }
    if (!inside) continue;
    std::istringstream row(line);
    std::string word;
    int atom = 0;
    double x = 0, y = 0, z = 0;
    row >> word >> atom >> x >> y >> z;
    all.insert(all.end(), {x, y, z});
  }
  const size_t half = all.size() / 2;
  return std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(which * half),
                             all.begin() + static_cast<std::ptrdiff_t>((which + 1) * half));
}

TEST(GradpartsProbe, H4MatchesPsi4) {
  struct Case {
    const char* dens;
    const char* extra;
    const char* ref_file;
    const char* block;
  };
  const Case cases[] = {{"h4_rhf.dens", "", "h4_rhf.ref", "twoe xfac=1"},
                        {"h4_uhf.dens", "", "h4_uhf.ref", "twoe xfac=1"},
                        {"h4_rhf.dens", " XFAC=0.5", "h4_rhf.ref", "twoe xfac=0.5"}};
  for (const Case& c : cases) {
    const auto got = printed(probe(here("h4.xyz") + " 6-31G " + ref(c.dens) + c.extra), 4);
    const auto want = reference(c.ref_file, c.block);
    ASSERT_EQ(got.size(), 12u) << c.dens << c.extra;
    ASSERT_EQ(want.size(), 12u) << c.block;
    // Screens and the single-precision built-in basis: about 2.4e-7 at most.
    for (size_t e = 0; e < 12; ++e) EXPECT_NEAR(got[e], want[e], 1e-6) << c.dens << c.extra << " " << e;
  }
  // psi4's figures themselves, as the reference run printed them.
  const auto rhf = reference("h4_rhf.ref", "twoe xfac=1");
  EXPECT_NEAR(rhf[0], 0.6133630992, 1e-10);
  EXPECT_NEAR(rhf[1], -0.1659473323, 1e-10);
  EXPECT_NEAR(rhf[2], -0.0787169242, 1e-10);
  EXPECT_NEAR(rhf[8], 0.4976333359, 1e-10);
  EXPECT_NEAR(reference("h4_uhf.ref", "twoe xfac=1")[0], 0.5276464322, 1e-10);
  EXPECT_NEAR(reference("h4_uhf.ref", "twoe xfac=1")[6], -0.5882215042, 1e-10);
  EXPECT_NEAR(reference("h4_rhf.ref", "twoe xfac=0.5")[0], 0.7822731121, 1e-10);
}

TEST(GradpartsProbe, CrlfDensityReadsTheSame) {
  const ProbeRun lf = probe(here("h4.xyz") + " 6-31G " + ref("h4_rhf.dens"));
  const ProbeRun crlf = probe(here("h4.xyz") + " 6-31G " + here("h4_rhf_crlf.dens"));
  EXPECT_EQ(crlf.status, 0);
  EXPECT_EQ(crlf.lines, lf.lines);
}

// Nitrogen's sp shells reach every s/sp class: the two-electron block and
// the total against psi4 (the screens and the Boys table's asymptotic form
// leave about 2.1e-6).
TEST(GradpartsProbe, NitrogenSpShellsMatchPsi4) {
  const ProbeRun r = probe(here("nh3.xyz") + " 6-31G " + ref("nh3_rhf.dens"));
  const auto got = printed(r, 4);
  const auto want = reference("nh3_rhf.ref", "twoe xfac=1");
  ASSERT_EQ(got.size(), 12u);
  ASSERT_EQ(want.size(), 12u);
  for (size_t e = 0; e < 12; ++e) EXPECT_NEAR(got[e], want[e], 1e-5) << e;
  const auto total = block(r, "total", 4), scf = reference("nh3_rhf.ref", "scf");
  ASSERT_EQ(total.size(), 12u);
  ASSERT_EQ(scf.size(), 12u);
  for (size_t e = 0; e < 12; ++e) EXPECT_NEAR(total[e], scf[e], 1e-5) << e;
}

TEST(GradpartsProbe, BadInputEndsWithAReason) {
  struct Case {
    std::string args, text;
  };
  const Case cases[] = {
      {here("h4.xyz") + " 6-31G " + ref("nh3_rhf.dens"), "the density has 15 functions, the basis 8"},
      {here("h4.xyz") + " 6-31G " + here("h4_missing.dens"), "the line of the pair 3 2 is missing"},
      {here("h4.xyz") + " 6-31G " + here("h4_malformed.dens"), "h4_malformed.dens:8: expected \"i j P W\""},
      {here("h4.xyz") + " 6-31G " + here("no_such.dens"), "cannot be opened"},
      {here("no_such.xyz") + " 6-31G " + ref("h4_rhf.dens"), "gradparts:"},
      {here("h4.xyz") + " 6-31G " + here("h4_packed_short.dens"), "the section \"beta\" ends before the pair 3 2"},
      {here("h4.xyz") + " 6-31G " + here("h4_packed_sections.dens"),
       "h4_packed_sections.dens:39: expected the section \"energy-weighted\""},
      {here("h4.xyz") + " 6-31G " + ref("water_631gs.onedens"), "the density has 19 functions, the basis 8"},
  };
  for (const Case& c : cases) {
    const ProbeRun r = probe(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    ASSERT_FALSE(r.lines.empty()) << c.args;
    EXPECT_NE(r.lines[0].find(c.text), std::string::npos) << r.lines[0];
  }
  EXPECT_EQ(probe(here("h4.xyz") + " 6-31G " + ref("h4_rhf.dens") + " XFAC=abc").status, 2);
}

// Both forms of the density file give the same run.
TEST(GradpartsProbe, PackedDensityReadsTheSame) {
  const ProbeRun pairs = probe(here("h4.xyz") + " 6-31G " + ref("h4_uhf.dens"));
  const ProbeRun packed = probe(here("h4.xyz") + " 6-31G " + here("h4_uhf_packed.dens"));
  EXPECT_EQ(packed.status, 0);
  EXPECT_EQ(packed.lines, pairs.lines);
}

// H4 has s shells only (classes 1-3): every block and the total against
// psi4's parts and SCF gradient, closed and open shell.
TEST(GradpartsProbe, H4PartsAndTotalMatchPsi4) {
  for (const char* spin : {"rhf", "uhf"}) {
    const std::string dens = std::string("h4_") + spin + ".dens", refs = std::string("h4_") + spin + ".ref";
    const ProbeRun r = probe(here("h4.xyz") + " 6-31G " + ref(dens.c_str()));
    ASSERT_EQ(r.status, 0) << spin;
    std::vector<double> one(12, 0.0);
    for (const char* part : {"overlap", "kinetic", "potential"}) {
      const auto p = reference(refs.c_str(), part);
      ASSERT_EQ(p.size(), 12u) << part;
      for (size_t e = 0; e < 12; ++e) one[e] += p[e];
    }
    struct Block {
      const char* title;
      std::vector<double> want;
      double tol;  // single-precision built-in basis; the two-electron screens
    };
    const Block blocks[] = {{"one-electron", one, 1e-6},
                            {"nuclear repulsion", reference(refs.c_str(), "nuclear"), 1e-9},
                            {"total", reference(refs.c_str(), "scf"), 1e-6}};
    for (const Block& b : blocks) {
      const auto got = block(r, b.title, 4);
      ASSERT_EQ(got.size(), 12u) << spin << " " << b.title;
      ASSERT_EQ(b.want.size(), 12u) << spin << " " << b.title;
      for (size_t e = 0; e < 12; ++e) EXPECT_NEAR(got[e], b.want[e], b.tol) << spin << " " << b.title << " " << e;
    }
  }
  EXPECT_NEAR(reference("h4_rhf.ref", "scf")[0], -0.0085762986, 1e-10);
  EXPECT_NEAR(reference("h4_uhf.ref", "scf")[3], -0.0558380098, 1e-10);
}

// Water in 6-31G* (Cartesian d) and 6-31G** (p-only H shells): the
// one-electron block against psi4, the nuclear block and the line that
// stands for the total while the d-shell two-electron terms are missing.
TEST(GradpartsProbe, WaterWithDShellsHasNoTotalYet) {
  for (const auto& [basis, name] : {std::pair{"6-31G*", "water_631gs"}, std::pair{"6-31G**", "water_631gss"}}) {
    const ProbeRun r = probe(here("water.xyz") + " " + basis + " " + ref((std::string(name) + ".onedens").c_str()));
    EXPECT_EQ(r.status, 0) << basis;
    const auto got = block(r, "one-electron", 3);
    const auto want = onederiv_figures(name, 0);
    ASSERT_EQ(got.size(), 9u) << basis;
    ASSERT_EQ(want.size(), 9u) << basis;
    for (size_t e = 0; e < 9; ++e) EXPECT_NEAR(got[e], want[e], 1e-6) << basis << " " << e;
    EXPECT_EQ(block(r, "nuclear repulsion", 3).size(), 9u) << basis;
    EXPECT_TRUE(block(r, "two-electron s/sp", 3).empty()) << basis;
    EXPECT_TRUE(block(r, "total", 3).empty()) << basis;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), " total: needs the d-shell two-electron terms (not available yet)") << basis;
  }
  const auto w = onederiv_figures("water_631gs", 0);
  EXPECT_NEAR(w[2], -5.7888375749, 1e-9);
  EXPECT_NEAR(w[4], 3.9835733288, 1e-9);
}

// NH3, water STO-3G and CH3 (UHF) have sp shells on the heavy atom.  The
// one-electron block is checked against psi4 now; their total needs the
// s/sp quartet classes 4-6: until those exist the run must stop with the
// class named, and once it prints a total that total must equal psi4's SCF
// gradient within 1e-5 (the two-electron screens).
TEST(GradpartsProbe, SpMoleculesOneElectronNowTotalWithClassesFourToSix) {
  struct Case {
    const char* xyz;
    const char* basis;
    const char* name;
    int natoms;
  };
  const Case cases[] = {{"nh3_onederiv.xyz", "6-31G", "nh3_631g", 4},
                        {"water.xyz", "STO-3G", "water_sto3g", 3},
                        {"ch3.xyz", "6-31G", "ch3_631g", 4}};
  for (const Case& c : cases) {
    const ProbeRun r = probe(here(c.xyz) + " " + c.basis + " " + ref((std::string(c.name) + ".onedens").c_str()));
    const auto one = block(r, "one-electron", c.natoms), want_one = onederiv_figures(c.name, 0);
    const auto n = static_cast<size_t>(3 * c.natoms);
    ASSERT_EQ(one.size(), n) << c.name;
    ASSERT_EQ(want_one.size(), n) << c.name;
    for (size_t e = 0; e < n; ++e) EXPECT_NEAR(one[e], want_one[e], 1e-6) << c.name << " " << e;
    EXPECT_EQ(block(r, "nuclear repulsion", c.natoms).size(), n) << c.name;
    const auto total = block(r, "total", c.natoms), want_total = onederiv_figures(c.name, 1);
    ASSERT_EQ(want_total.size(), n) << c.name;
    if (total.empty()) {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_TRUE(says(r, "s/sp derivative class 4 is not available yet")) << c.name;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.name;
    ASSERT_EQ(total.size(), n) << c.name;
    for (size_t e = 0; e < n; ++e) EXPECT_NEAR(total[e], want_total[e], 1e-5) << c.name << " " << e;
  }
  EXPECT_NEAR(onederiv_figures("nh3_631g", 1)[2], 0.0357656980, 1e-10);
  EXPECT_NEAR(onederiv_figures("water_sto3g", 1)[4], -0.0235923238, 1e-10);
  EXPECT_NEAR(onederiv_figures("ch3_631g", 1)[3], 0.0055322539, 1e-10);
}

}  // namespace
