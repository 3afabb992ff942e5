// The direct SCF on molecules built by the stage functions: energies against
// psi4 and against the in-core SCF on get2e_'s store of the same molecule,
// the memory floor, the convergence criteria and the printed texts.
//
// References: psi4 1.3.2 at the engine's bohr, abinitio/testdata/
// hf_energies.txt (Cartesian d) and direct_energies.txt (pure d water, H2,
// the methyl radical's <S**2>), both written by their .psi4 scripts.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/scf/direct_test_support.h"
#include "abinitio/scf/fock_direct.h"

namespace {

using direct_testing::Molecule;
using direct_testing::ScfControls;
using direct_testing::ScfRun;

std::vector<double> water_bohr() { return direct_testing::to_bohr({0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587}); }
std::vector<double> ammonia_bohr() {
  return direct_testing::to_bohr({0, 0, 0, 0.9377, 0, -0.3816, -0.46885, 0.8120720211, -0.3816, -0.46885,
                                  -0.8120720211, -0.3816});
}
std::vector<double> methyl_bohr() {
  return direct_testing::to_bohr(
      {0, 0, 0, 1.079, 0, 0, -0.5395, 0.9344414107, 0, -0.5395, -0.9344414107, 0});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
bool has_text(const ScfRun& r, const std::string& s) { return r.text.find(s) != std::string::npos; }

// Core guess, the density threshold 1e-7, DIIS from cycle 2.
ScfControls tight(int32_t print = 0) {
  ScfControls c;
  c.ctl[1] = 1;
  c.ctl[4] = print;
  c.rctl[1] = 1e-7;
  c.rctl[6] = 1.0;
  return c;
}

struct EnergyCase {
  const char* what;
  std::vector<int32_t> z;
  std::vector<double> xyz;
  const char* basis;
  int32_t pured;
  bool use_sym;
  int32_t na, nb;  // nb < 0: restricted
  double psi4;
  const char* s2;  // the printed <S**2>, unrestricted
};

TEST(drhf_duhf, EnergiesMatchPsi4AndTheIncoreScf) {
  const EnergyCase cases[] = {
      {"water 3-21G", {8, 1, 1}, water_bohr(), "3-21G", 0, true, 5, -1, -75.5854013663, nullptr},
      {"water 6-31G*", {8, 1, 1}, water_bohr(), "6-31G*", 0, false, 5, -1, -76.0104961725, nullptr},
      {"water 6-31G* pure", {8, 1, 1}, water_bohr(), "6-31G*", 1, true, 5, -1, -76.0090991114, nullptr},
      {"ammonia 6-31G*", {7, 1, 1, 1}, ammonia_bohr(), "6-31G*", 0, true, 5, -1, -56.1841094690, nullptr},
      {"h2 STO-3G", {1, 1}, {0, 0, 0, 0, 0, 1.4}, "STO-3G", 0, false, 1, -1, -1.1167143251, nullptr},
      {"methyl 3-21G", {6, 1, 1, 1}, methyl_bohr(), "3-21G", 0, false, 5, 4, -39.3424956596, "<S**2> = 0.7623"},
      {"methyl 6-31G*", {6, 1, 1, 1}, methyl_bohr(), "6-31G*", 0, true, 5, 4, -39.5589018746, "<S**2> = 0.7618"},
  };
  for (const auto& c : cases) {
    Molecule mol(c.z, c.xyz, c.basis, c.pured, c.use_sym);
    std::vector<double> C, eps;
    mol.core_guess(c.na, c.nb, C, eps);
    const ScfRun d = direct_testing::run_direct(mol, tight(2), c.na, c.nb, C, C);
    ASSERT_EQ(d.exit_code, -1) << c.what << d.text;
    EXPECT_GT(d.status, 0) << c.what;
    EXPECT_NEAR(d.energy + mol.enuc(), c.psi4, 1e-6) << c.what;
    ScfControls ci;
    ci.ctl[1] = 1;
    ci.rctl[1] = 1e-7;
    ci.rctl[6] = 1.0;
    const ScfRun in = direct_testing::run_incore(mol, ci, c.na, c.nb, C, C);
    EXPECT_GT(in.status, 0) << c.what;
    EXPECT_NEAR(d.energy, in.energy, 1e-6) << c.what;
    if (c.s2) {
      EXPECT_TRUE(has_text(d, c.s2)) << c.what << d.text;
    }
    if (c.nb < 0 && c.z.size() == 2) {
      EXPECT_EQ(d.status, 2) << "no minimum cycle count";
    }
  }
}

TEST(drhf_duhf, MemoryFloor) {
  Molecule mol({8, 1, 1}, water_bohr(), "3-21G", 0, false);
  std::vector<double> C, eps;
  mol.core_guess(5, -1, C, eps);
  for (const bool uhf : {false, true}) {
    const ScfRun r = direct_testing::run_direct(mol, tight(), 5, uhf ? 5 : -1, C, C, 19999);
    EXPECT_EQ(r.exit_code, 9);
    const std::vector<std::string> l = lines_of(r.text);
    ASSERT_GE(l.size(), 3u) << r.text;
    EXPECT_EQ(l[0], "  Not enough space for efficient Direct SCF");
    EXPECT_EQ(l[1], "  available space:    19999 words");
    EXPECT_EQ(l[2], uhf ? "  Need at least :      5001 more.  See keyword EXTRAMEM"
                        : "  Need at least :      5001 more.  See EXTRAMEM keywrod");
  }

  // 20000 free words run, in more than one batch in the first cycle, to the
  // energy of a large work array (6-31G*: its blocks fill 10000 words more
  // than once).
  Molecule big({8, 1, 1}, water_bohr(), "6-31G*", 0, false);
  big.core_guess(5, -1, C, eps);
  const ScfRun large = direct_testing::run_direct(big, tight(), 5, -1, C, C);
  const ScfRun floor = direct_testing::run_direct(big, tight(), 5, -1, C, C, 20000);
  EXPECT_EQ(floor.exit_code, -1);
  EXPECT_NEAR(floor.energy, large.energy, 1e-9);
  ScfControls one = tight();
  one.ctl[2] = 1;
  ov::scf::DirectFockCounters counts;
  const ScfRun first = direct_testing::run_direct(big, one, 5, -1, C, C, 20000, 0.0, &counts);
  EXPECT_EQ(first.status, -1);
  EXPECT_GT(counts.flushes, 1);
}

// A list that fills its half of the free words exactly (6 nq nclass = 2
// half) takes one word beyond it; the buffer gives that word up instead of
// the run failing its memory check.
TEST(drhf_duhf, ListFillingItsHalfExactlyStillRuns) {
  Molecule mol({1, 1}, {0, 0, 0, 0, 0, 1.4}, "STO-3G", 0, false);
  std::vector<double> C, eps;
  mol.core_guess(1, -1, C, eps);
  const ScfRun r = direct_testing::run_direct(mol, tight(), 1, -1, C, C, 20016);  // half 10008 = 18 x 556
  EXPECT_EQ(r.exit_code, -1) << r.text;
  EXPECT_EQ(r.status, 2);
}

TEST(drhf_duhf, FixedWordsOfTheLayout) {
  // Water 6-31G*, pure d: 2 (ncart^2 + 1) + 2 (ncart n + 1) + 4519 + 22 +
  // (21/2 + 1) + (6 x 4875/2 + 1), ncart 25, n 24.
  EXPECT_EQ(ov::scf::direct_fixed_words(24, 25, 2), 2 * 626 + 2 * 601 + 4519 + 22 + 11 + 14626);
  // No d shells: 2 (n^2 + 1) + (6/2 + 1) + (6 x 357/2 + 1).
  EXPECT_EQ(ov::scf::direct_fixed_words(13, 13, 1), 2 * 170 + 4 + 1072);
}

TEST(drhf_duhf, CycleLimitWritesTheBannerAtEveryPrintLevel) {
  Molecule mol({8, 1, 1}, water_bohr(), "STO-3G", 0, false);
  std::vector<double> C, eps;
  mol.core_guess(5, -1, C, eps);
  ScfControls c = tight(0);
  c.ctl[2] = 2;
  const ScfRun r = direct_testing::run_direct(mol, c, 5, -1, C, C);
  EXPECT_EQ(r.status, -2);
  const std::vector<std::string> l = lines_of(r.text);
  ASSERT_EQ(l.size(), 9u) << r.text;
  const std::vector<std::string> want = {"",
                                         "",
                                         "  ********************************************",
                                         "  **  SCF failed to converge in Direct SCF  **",
                                         "  ********************************************",
                                         "",
                                         "",
                                         ""};
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(l[k], want[k]) << k;
  EXPECT_EQ(l[8].substr(0, 17), "  RMS Density is ");
  EXPECT_EQ(l[8].substr(25), " after   2 cycles");
}

// A line of the cycle table: 72 columns, the cycle number ending in column 5.
bool cycle_line(const std::string& l) { return l.size() == 72 && std::isdigit(static_cast<unsigned char>(l[4])); }

// The RMS column (g8.2 from column 42) of the cycle lines.
std::vector<double> rms_column(const std::string& text) {
  std::vector<double> v;
  for (const std::string& l : lines_of(text))
    if (cycle_line(l)) v.push_back(std::stod(l.substr(41, 8)));
  return v;
}

TEST(drhf_duhf, ConvergenceCriteriaAndMessages) {
  Molecule mol({8, 1, 1}, water_bohr(), "3-21G", 0, false);
  std::vector<double> C, eps;
  mol.core_guess(5, -1, C, eps);
  ScfControls density = tight(2);
  density.rctl[1] = 1e-6;
  const ScfRun d = direct_testing::run_direct(mol, density, 5, -1, C, C);
  ASSERT_GT(d.status, 0);
  const std::vector<std::string> dl = lines_of(d.text);
  EXPECT_EQ(dl.back().substr(0, 27), "  RMS Density converged to ");
  EXPECT_LE(rms_column(d.text).back(), 1e-6);

  // Word 2 = 2 moves the energy threshold only: with a loose one the run
  // stops at the first RMS change at or below 0.01.
  ScfControls energy = density;
  energy.ctl[1] = 2;
  energy.rctl[1] = 1.0;
  const ScfRun e = direct_testing::run_direct(mol, energy, 5, -1, C, C);
  ASSERT_GT(e.status, 0);
  EXPECT_EQ(lines_of(e.text).back().substr(0, 22), "  Energy converged to ");
  const std::vector<double> rms = rms_column(e.text);
  ASSERT_EQ(rms.size(), static_cast<size_t>(e.status));
  EXPECT_LE(rms.back(), 0.01);
  for (size_t k = 0; k + 1 < rms.size(); ++k) EXPECT_GT(rms[k], 0.01);

  // A restart from converged orbitals with the converged energy: cycle 1.
  const ScfRun again = direct_testing::run_direct(mol, density, 5, -1, d.Ca, d.Ca, 400000, d.energy);
  EXPECT_EQ(again.status, 1) << again.text;
}

TEST(duhf, OpensWithItsBanner) {
  Molecule mol({6, 1, 1, 1}, methyl_bohr(), "STO-3G", 0, false);
  std::vector<double> C, eps;
  mol.core_guess(5, 4, C, eps);
  const ScfRun r = direct_testing::run_direct(mol, tight(2), 5, 4, C, C);
  const std::vector<std::string> l = lines_of(r.text);
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "  UHF direct SCF procedure requested");
  EXPECT_GT(r.status, 0);
}

// Acetylene 3-21G in its group, undamped from the core guess: the first
// cycle's orbitals change the density by an RMS of about 5, above the DIIS
// start 1.0, while the starting density itself lies below it.  DIIS opens
// in cycle 2 on the starting density, as in the in-core loop; tested on its
// change alone it would wait for the oscillation between two sets of
// occupied orbitals to die out (benzene 6-31G* in D6h never got there).
// psi4: abinitio/testdata/direct_energies.txt.
TEST(drhf, DiisOpensInCycleTwoOnTheStartingDensity) {
  Molecule mol({6, 6, 1, 1}, direct_testing::to_bohr({0, 0, 0.6, 0, 0, -0.6, 0, 0, 1.66, 0, 0, -1.66}), "3-21G",
               0, true);
  std::vector<double> C, eps;
  mol.core_guess(7, -1, C, eps);
  ScfControls c = tight(2);
  c.ctl[0] = 1;  // no damping, the default of a job
  const ScfRun d = direct_testing::run_direct(mol, c, 7, -1, C, C);
  ASSERT_GT(d.status, 0) << d.text;
  const std::vector<double> rms = rms_column(d.text);
  ASSERT_GE(rms.size(), 2u);
  EXPECT_GT(rms[0], 1.0) << "the first change no longer exceeds the DIIS start";
  std::vector<std::string> cycles;
  for (const std::string& l : lines_of(d.text))
    if (cycle_line(l)) cycles.push_back(l);
  EXPECT_GT(std::stod(cycles[1].substr(53, 8)), 0.0) << "DIIS ran in cycle 2\n" << d.text;
  EXPECT_NEAR(d.energy + mol.enuc(), -76.3954745465, 1e-6);  // psi4
  ScfControls ci = c;
  ci.ctl[4] = 0;
  const ScfRun in = direct_testing::run_incore(mol, ci, 7, -1, C, C);
  ASSERT_GT(in.status, 0);
  // The incremental build keeps its screening error (3e-8 here).
  EXPECT_NEAR(d.energy, in.energy, 1e-7);
  // One path: the in-core loop tests once more (its minimum of 3 cycles and
  // the change it measures a cycle later).
  EXPECT_EQ(d.status + 1, in.status) << d.text;
}

// Water STO-3G at print level 2 against the committed listing, the CPU
// minutes (the last 8 columns of every cycle line) masked.
TEST(drhf, ListingMatchesTheGoldenText) {
  Molecule mol({8, 1, 1}, water_bohr(), "STO-3G", 0, false);
  std::vector<double> C, eps;
  mol.core_guess(5, -1, C, eps);
  const ScfRun r = direct_testing::run_direct(mol, tight(2), 5, -1, C, C);
  std::string masked;
  for (std::string l : lines_of(r.text)) {
    if (cycle_line(l)) l.replace(64, 8, "********");
    masked += l + "\n";
  }
  std::ifstream in(std::string(SCF_TESTDATA) + "/water_sto3g_direct.txt");
  ASSERT_TRUE(in.good());
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(masked, want.str());
}

}  // namespace
