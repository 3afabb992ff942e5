// Runs the built probe on the committed archives, as a new user would.
// D figures: psi4 1.3.2 projections printed by tools/psi4_projection_ref.py
// (water at 0.529177249 angstrom per bohr, c1, Cartesian functions).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/archive.h"
#include "abinitio/frame/options.h"
#include "utils/cmdline.h"
#include "utils/test_support.h"

namespace {

using ov::testing::CommandRun;

// Inputs shared by the tests below: one molecule, and two archives of it from different methods.
// The program takes 5 alpha and 5 beta electrons for it (8 + 1 + 1 = 10, halved) unless UHF gives
// the counts.
const std::string kWaterXyz = std::string(TESTDATA) + "/water.xyz";
const std::string kStoArchive = std::string(SCF_TESTDATA) + "/water_sto3g.ovarchive";
const std::string kMndoArchive = std::string(SCF_TESTDATA) + "/water_mndo.ovprevarc";

// Pastes args into a shell command as they stand, so callers put each path in single quotes.
// Standard error joins standard output, which lets the tests look for any message in one list of
// lines. The unset keeps a variable inherited from the calling environment away from the program.
CommandRun probe(const std::string& args) {
  return ov::testing::run_command("unset ORVANE_STATUS_FILE; '" + std::string(ARCHGUESS_PATH) + "' " + args +
                                  " 2>&1");
}

// Matches the whole line, so leading blanks and column padding count: " flag 0" is found, "flag 0"
// is not.
bool has_line(const CommandRun& r, const std::string& line) {
  for (const std::string& l : r.lines)
    if (l == line) return true;
  return false;
}

// The "i j D" lines after the heading title, by (i, j).
std::map<std::pair<int, int>, double> density(const CommandRun& r, const std::string& title) {
  // Stays empty when the heading never appears, as when the flag is not 0.
  std::map<std::pair<int, int>, double> d;
  bool in = false;
  for (const std::string& l : r.lines) {
    // The program's heading line carries one leading blank.
    if (l == " " + title) {
      in = true;
      continue;
    }
    if (!in) continue;
    // A row is I5, I5 and F20.10, 30 characters in all. The first line of another length ends the
    // block, so the " D beta" heading stops the reading of alpha.
    if (l.size() != 30) break;
    d[{std::stoi(l.substr(0, 5)), std::stoi(l.substr(5, 5))}] = std::stod(l.substr(10));
  }
  return d;
}

// Joins the output into the text shown when an expectation fails.
std::string text_of(const CommandRun& r) {
  std::string t;
  for (const std::string& l : r.lines) t += l + "\n";
  return t;
}

TEST(ArchGuessProbe, StoArchiveOntoSixThirtyOneG) {
  const CommandRun r = probe("'" + kStoArchive + "' '" + kWaterXyz + "' 6-31G");
  EXPECT_EQ(r.status, 0) << text_of(r);
  EXPECT_TRUE(has_line(r, "  Guess from Archive")) << text_of(r);
  EXPECT_TRUE(has_line(r, " flag 0")) << text_of(r);
  // The energy field is 20 wide: six blanks, then the 14 characters of the number.
  EXPECT_TRUE(has_line(r, " archive energy      -74.9630631300")) << text_of(r);
  // The density is compared rather than the orbitals because D = C C^T does not change when an
  // occupied orbital flips its sign.
  auto d = density(r, "D alpha");
  // 6-31G gives water 9 + 2 + 2 = 13 functions, and the lower triangle has 13 * 14 / 2 = 91
  // elements.
  EXPECT_EQ(d.size(), 91u);
  EXPECT_NEAR(d.at({1, 1}), 1.0442114229, 1e-6);
  EXPECT_NEAR(d.at({2, 2}), 0.2717344487, 1e-6);
  // Keys have i >= j only; at({1, 6}) would throw.
  EXPECT_NEAR(d.at({6, 1}), -0.1134014322, 1e-6);
}

// This run also needs the parameter files beside the program, since the archive is semi-empirical.
TEST(ArchGuessProbe, MndoArchiveOntoStoThreeG) {
  const CommandRun r = probe("'" + kMndoArchive + "' '" + kWaterXyz + "' STO-3G");
  EXPECT_EQ(r.status, 0) << text_of(r);
  EXPECT_TRUE(has_line(r, " flag 0")) << text_of(r);
  auto d = density(r, "D alpha");
  EXPECT_NEAR(d.at({1, 1}), 1.0695910366, 1e-6);
  EXPECT_NEAR(d.at({2, 2}), 1.5871148858, 1e-6);
  EXPECT_NEAR(d.at({2, 1}), -0.3263270873, 1e-6);
}

TEST(ArchGuessProbe, UnrestrictedAndGradientCalls) {
  const CommandRun u = probe("'" + kStoArchive + "' '" + kWaterXyz + "' 6-31G UHF 5 5");
  EXPECT_EQ(u.status, 0) << text_of(u);
  EXPECT_TRUE(has_line(u, "  No Beta MOs found on archive - using Alpha MOs instead")) << text_of(u);
  // Equal counts and the same orbitals print the same digits, so the maps can be compared exactly.
  EXPECT_EQ(density(u, "D beta"), density(u, "D alpha"));

  // An archive in the engine's own STO-3G is copied by the gradient call:
  // identity orbitals give D = 1 on the first five functions.
  char tmpl[] = "/tmp/archguess_testXXXXXX";
  // mkdtemp writes the final name into tmpl, which must therefore be a writable array.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // The archive writer runs inside this test process and takes its job name from these arguments;
  // they are cleared again once job.ovarchive is written.
  ov::cmdline::set_args({"archguess_probe_test", "*PATH*" + dir + "/job"});
  const int32_t z[3] = {8, 1, 1};
  const double xyz[9] = {0, 0, 0, 0, 1.43, 1.11, 0, -1.43, 1.11};
  const BasisArrays b = ov::oneint::harness::build_basis("STO-3G", {8, 1, 1});
  std::vector<double> c(49, 0.0), ev(7, -1.0);
  // Column k of the 7 x 7 matrix starts at 7 * k, so this sets the diagonal.
  for (int k = 0; k < 7; ++k) c[k + 7 * k] = 1.0;
  int32_t iopt[kNumOptionWords] = {};
  const double energies[2] = {-74.9, 0.0};
  char group[3] = {'C', 'N', 'V'};
  wrarc_({.title1 = "ORVANE archive",
          .title2 = "water",
          .runtype = 1,
          .ncentres = 3,
          .ian = z,
          .xyz = xyz,
          .basis = "STO-3G",
          .nbf = b.nbf,
          .nshell = b.nshell,
          .shells = b.shell_info.data(),
          .nprim = b.nprim,
          .exx = b.EXX.data(),
          .cxx = b.CXX.data(),
          .iopt = iopt,
          .nmo = 7,
          .energies = energies,
          .eva = ev.data(),
          .ca = c.data(),
          .evb = ev.data(),
          .cb = c.data(),
          .group = group,
          .order = 2});
  ov::cmdline::set_args({});
  const CommandRun same = probe("'" + dir + "/job.ovarchive' '" + kWaterXyz + "' STO-3G GRAD");
  // The folder can go only after the run, because the program links to the archive instead of
  // copying it.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(same.status, 0) << text_of(same);
  EXPECT_TRUE(has_line(same, " flag 0"));
  const auto d = density(same, "D alpha");
  ASSERT_EQ(d.size(), 28u);
  // Summing over five identity columns gives 1 for (1,1) to (5,5) and 0 elsewhere, (6,6) included.
  // These values survive printing and parsing unchanged, hence the exact comparison.
  for (const auto& [ij, v] : d) EXPECT_EQ(v, ij.first == ij.second && ij.first <= 5 ? 1.0 : 0.0);

  // The gradient call does not project between bases, so an STO-3G archive with 6-31G ends the
  // program.
  const CommandRun other = probe("'" + kStoArchive + "' '" + kWaterXyz + "' 6-31G GRAD");
  EXPECT_EQ(other.status, 1) << text_of(other);
  EXPECT_TRUE(has_line(other, "  Reason for exit: Basis sets not identical in GRADIENT call")) << text_of(other);
}

TEST(ArchGuessProbe, MissingAndDamagedArchives) {
  const CommandRun none = probe("'/nonexistent/job.ovarchive' '" + kWaterXyz + "' 6-31G");
  // A missing archive is no failure: the program reports flag 1, prints no density and still
  // returns 0.
  EXPECT_EQ(none.status, 0) << text_of(none);
  EXPECT_TRUE(has_line(none, "  Trying to read from nonexistent archive"));
  EXPECT_TRUE(has_line(none, " flag 1"));

  // A shell of type 3 and a file cut inside its orbitals.
  std::ifstream in(kStoArchive, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  char tmpl[] = "/tmp/archguess_testXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::string type3 = text;
  // The pattern is 21 characters with its newline, but 20 are replaced, so the line break and the
  // length of the file stay. If the pattern were absent, replace would throw.
  type3.replace(type3.find("   0   3   1   1   0\n"), 20, "   3   3   1   1   0");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program reads it.
  std::ofstream(dir + "/type3.ovarchive", std::ios::binary) << type3;
  std::ofstream(dir + "/cut.ovarchive", std::ios::binary) << text.substr(0, text.size() - 100);
  const CommandRun t3 = probe("'" + dir + "/type3.ovarchive' '" + kWaterXyz + "' 6-31G");
  EXPECT_EQ(t3.status, 3) << text_of(t3);
  EXPECT_TRUE(has_line(t3, "  ***ERROR*** Cannot read previous archive at line 9")) << text_of(t3);
  const CommandRun cut = probe("'" + dir + "/cut.ovarchive' '" + kWaterXyz + "' 6-31G");
  EXPECT_EQ(cut.status, 5) << text_of(cut);
  std::filesystem::remove_all(dir);
}

// Status 2 comes from the argument check: too few words, UHF without its second count, or a word
// that is not exactly GRAD. An unreadable xyz file or an unknown basis passes that check and ends
// with 1.
TEST(ArchGuessProbe, BadArgumentsAreRefused) {
  EXPECT_EQ(probe("").status, 2);
  EXPECT_EQ(probe("'" + kStoArchive + "' '" + kWaterXyz + "' 6-31G UHF 5").status, 2);
  EXPECT_EQ(probe("'" + kStoArchive + "' '" + kWaterXyz + "' 6-31G GRADX").status, 2);
  EXPECT_EQ(probe("'" + kStoArchive + "' '/nonexistent.xyz' 6-31G").status, 1);
  EXPECT_EQ(probe("'" + kStoArchive + "' '" + kWaterXyz + "' STO-4G").status, 1);
}

}  // namespace
