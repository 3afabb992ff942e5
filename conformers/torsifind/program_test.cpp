// The program torsifind on whole jobs, from an installation folder beside a
// stub jobwright that records its argument and leaves the record 0.
//
// Reference energies: Open Babel 3.1.1 MMFF94 (Debian openbabel), obminimize
// and obenergy run by hand (outside/raroz/testdata/reference.txt and
// testdata/README.md): butane anti -5.07598, gauche -4.29380 (65.3 degrees);
// pentane tt -5.27176, tg -4.44187, g+g+ -3.84869, skewed g+g- -1.57180.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "conformers/torsifind/test_fixtures.h"
#include "conformers/torsifind/test_helpers.h"
#include "platform/process/process.h"
#include "utils/test_support.h"

namespace ov::torsifind {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr double kButaneAnti = -5.07598, kButaneGauche = -4.29380;
constexpr double kPentaneTT = -5.27176, kPentaneTG = -4.44187, kPentaneGG = -3.84869, kPentaneSkewed = -1.57180;
// obminimize of the lowest conformer each search keeps (testdata/drug_reference.py).
constexpr double kParacetamolLowest = -12.77640, kIbuprofenLowest = 23.78976;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    I = t.path("Install Dir");
    fs::create_directories(I);
    fs::copy_file(TORSIFIND_PATH, I + "/torsifind");
    write_file(I + "/jobwright", testing::kStubJobwright);
    chmod((I + "/jobwright").c_str(), 0755);
    setenv("ORVANE_MONITOR_TAG", ("torsifind" + std::to_string(getpid())).c_str(), 1);
  }
  void TearDown() override { unsetenv("ORVANE_MONITOR_TAG"); }

  // The fixture as T/name with another keyword line.
  void job(const std::string& fixture, const std::string& name, const std::string& keywords) {
    std::string text = read_file("testdata/" + fixture + ".ovinput");
    text.replace(0, text.find('\n'), "  " + keywords);
    write_file(t.path(name + ".ovinput"), text);
  }
  struct Run {
    int status;
    std::string out;
    std::optional<uint32_t> record;
  };
  Run run(const std::string& name, const std::string& env = "") {
    const std::string status = t.path("status"), out = t.path("out.txt");
    fs::remove(status);
    const auto r = ov::testing::run_command("cd '" + t.path() + "' && STUB_LOG='" + t.path("stub.log") +
                                            "' STUB_RECORD=0x00000000 ORVANE_STATUS_FILE='" + status + "' " + env +
                                            " '" + I + "/torsifind' - '*PATH*" + t.path(name) + "?NAME?" +
                                            t.path("d.orvane") + "?PROD?4' > '" + out + "' 2>&1; echo $?");
    return {r.lines.empty() ? -1 : std::stoi(r.lines.back()), read_file(out), ov::platform::read_status_file(status)};
  }
  std::vector<std::string> stubLog() {
    std::vector<std::string> lines;
    if (!fs::exists(t.path("stub.log"))) return lines;
    const std::string text = read_file(t.path("stub.log"));
    for (size_t s = 0, nl; s < text.size(); s = nl + 1) {
      nl = text.find('\n', s);
      lines.push_back(text.substr(s, nl - s));
    }
    return lines;
  }
  // Energies of the conformer archives name.Conformer.1 ...
  std::vector<double> keptEnergies(const std::string& name) {
    std::vector<double> energies;
    for (int i = 1;; ++i) {
      const std::string path = t.path(name + ".Conformer." + std::to_string(i) + ".ovarchive");
      if (!fs::exists(path)) break;
      const std::string text = read_file(path);
      energies.push_back(std::stod(text.substr(text.find("ENERGY  \n") + 9)));
    }
    return energies;
  }
  // The step lines of a progress table ("%5d " and the energy or "Rejected").
  static int stepLines(const std::string& out) {
    int steps = 0;
    for (size_t s = 0, nl; s < out.size(); s = nl + 1) {
      nl = out.find('\n', s);
      if (nl == std::string::npos) nl = out.size();
      const std::string line = out.substr(s, nl - s);
      if (line.size() > 8 && line[4] >= '0' && line[4] <= '9' && line[5] == ' ' && line.find(':') == std::string::npos)
        ++steps;
    }
    return steps;
  }
  testing::TempDir t;
  std::string I;
};

TEST_F(Program, ButaneSystematicKeepsAntiAndGauche) {
  job("butane", "butane", "MMFF94 CONFANAL PRINTLEV=2");
  const Run r = run("butane");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.record, 0xA7000000u);
  EXPECT_NE(r.out.find("CONFORMER (SYSTEMATIC) PROGRAM"), std::string::npos);
  EXPECT_NE(r.out.find("   Syst. Conformers :     3\n"), std::string::npos);
  EXPECT_EQ(testing::countOf(r.out, "!New Best!"), 1);
  EXPECT_EQ(testing::countOf(r.out, "Duplicate"), 1);
  EXPECT_NE(r.out.find("  Lowest energy conformation      -5.0760\n"), std::string::npos);
  const std::vector<double> e = keptEnergies("butane");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_NEAR(e[0], kButaneAnti, 0.01);
  EXPECT_NEAR(e[1], kButaneGauche, 0.01);
  EXPECT_NEAR(e[1] - e[0], 0.782, 0.01);
  for (int i = 1; i <= 2; ++i) {
    testing::MolPtr mol = testing::loadJob(t.path("butane.Conformer." + std::to_string(i)));
    ASSERT_TRUE(mol);
    const double torsion = std::fabs(testing::torsion(*mol, 0, 1, 2, 3)) * 180 / M_PI;
    EXPECT_NEAR(torsion, i == 1 ? 180.0 : 65.3, 1.0);
  }
  // A force field's conformers need no property run: one line says so and
  // no job driver starts.
  EXPECT_NE(r.out.find("\n  Properties: none calculated, a force field has none beyond the conformer energies\n"),
            std::string::npos);
  EXPECT_TRUE(stubLog().empty());
}

TEST_F(Program, PentaneSystematicKeepsEachMinimumOnce) {
  job("pentane", "pentane", "MMFF94 CONFANAL PRINTLEV=2");
  const Run r = run("pentane");
  EXPECT_EQ(r.record, 0xA7000000u) << r.out;
  EXPECT_NE(r.out.find("    9  "), std::string::npos);
  EXPECT_EQ(r.out.find("   10  "), std::string::npos);
  const std::vector<double> e = keptEnergies("pentane");
  int tt = 0, tg = 0, gg = 0;
  for (double v : e) {
    const double above = v - kPentaneTT;
    EXPECT_GT(above, -0.01);
    if (std::fabs(v - kPentaneTT) < 0.01) ++tt;
    else if (std::fabs(v - kPentaneTG) < 0.01) ++tg;
    else if (std::fabs(v - kPentaneGG) < 0.01) ++gg;
    else EXPECT_TRUE(std::fabs(v - kPentaneSkewed) < 0.01 || std::fabs(above - 4.04) < 0.1) << v;
  }
  EXPECT_EQ(tt, 1);
  EXPECT_EQ(tg, 1);
  EXPECT_EQ(gg, 1);
  EXPECT_NEAR(kPentaneTG - kPentaneTT, 0.830, 0.01);
  EXPECT_NEAR(kPentaneGG - kPentaneTT, 1.423, 0.01);
}

TEST_F(Program, MonteCarloRunsRepeatForOneSeed) {
  job("pentane", "p", "MMFF94 CONFANAL PRINTLEV=2 METHOD=MC MAXITR=60 CONFSEED=12345");
  auto stable = [](const std::string& text) {
    std::string kept;
    for (size_t s = 0, nl; s < text.size(); s = nl + 1) {
      nl = text.find('\n', s);
      const std::string line = text.substr(s, nl - s);
      if (line.find("Submitted to computational module(s):") == std::string::npos &&
          line.find(" CPU Time : ") == std::string::npos && line.find(" Wall Time: ") == std::string::npos)
        kept += line + "\n";
    }
    return kept;
  };
  const Run first = run("p");
  const std::vector<std::string> files = {read_file(t.path("p.Conformer.1.ovinput")),
                                          read_file(t.path("p.Conformer.1.ovarchive"))};
  const std::vector<double> e = keptEnergies("p");
  const Run second = run("p");
  EXPECT_EQ(first.record, 0xA7000000u);
  EXPECT_EQ(stable(first.out), stable(second.out));
  EXPECT_EQ(read_file(t.path("p.Conformer.1.ovinput")), files[0]);
  EXPECT_EQ(read_file(t.path("p.Conformer.1.ovarchive")), files[1]);
  EXPECT_EQ(keptEnergies("p"), e);
  EXPECT_NE(first.out.find("CONFORMER (MONTECARLO) PROGRAM"), std::string::npos);
  EXPECT_NE(first.out.find("   Local Window Size:     7\n"), std::string::npos);
  ASSERT_FALSE(e.empty());
  for (double v : e) {
    bool known = false;
    for (double ref : {kPentaneTT, kPentaneTG, kPentaneGG, kPentaneSkewed}) known = known || std::fabs(v - ref) < 0.01;
    known = known || std::fabs(v - kPentaneTT - 4.04) < 0.1;
    EXPECT_TRUE(known) << v;
  }
}

TEST_F(Program, EthaneHasNoFlexibleBond) {
  job("ethane", "ethane", "MMFF94 CONFANAL PRINTLEV=2");
  const Run r = run("ethane");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.record, 0xA7000001u);
  EXPECT_NE(r.out.find("ERROR\nNo conformational run done because there is only 1 possible conformer\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  Reason for exit: No flexible bonds in molecule."), std::string::npos);
}

TEST_F(Program, FailuresEndWithTheirCodes) {
  const Run missing = run("none");
  EXPECT_NE(missing.out.find("Input molecule '" + t.path("none") + "' does not exist"), std::string::npos);
  EXPECT_EQ(missing.record, 0xA7000001u);

  job("butane", "many", "MMFF94 CONFANAL MAXITR=2000000");
  const Run many = run("many");
  EXPECT_NE(many.out.find("# expected conformers (2000000) exceeds maximum allowed files (1000000).\n.  Unable to "
                          "run conformational search"),
            std::string::npos);
  EXPECT_EQ(many.record, 0xA7000004u);

  job("butane", "sybyl", "SYBYL CONFANAL");
  const Run sybyl = run("sybyl");
  EXPECT_NE(sybyl.out.find("!!! Error inside mechanics run"), std::string::npos);
  EXPECT_EQ(sybyl.record, 0xA7000001u);
  EXPECT_TRUE(stubLog().empty());
}

// The back-end road: each trial pre-optimises with MMFF, then the stub
// "computes" by leaving a committed RHF archive (ENERGY -155.0 hartree).
TEST_F(Program, BackEndTrialsReadTheStepArchive) {
  job("butane", "butane", "RHF STO-3G CONFANAL PRINTLEV=2");
  const Run r = run("butane", "STUB_ARCHIVE='" + fs::absolute("testdata/butane-rhf.ovarchive").string() +
                                  "' STUB_KEEP='" + t.path("kept.ovinput") + "'");
  EXPECT_EQ(r.record, 0xA7000000u) << r.out;
  const std::vector<std::string> log = stubLog();
  ASSERT_GE(log.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(log[i].rfind("*PATH*" + t.path("butane-temp") + "?NAME?", 0), 0u) << log[i];
  EXPECT_NE(read_file(t.path("kept.ovinput")).find("NO_PROPARC"), std::string::npos);
  EXPECT_NE(r.out.find("-97264.050"), std::string::npos);
  EXPECT_EQ(testing::countOf(r.out, "Duplicate"), 2);
  // A back end that finds no minimum (code 2) costs only the trial; when no
  // trial finds one the search fails.
  const Run none = run("butane", "STUB_RECORD= STUB_EXIT=2");
  EXPECT_EQ(testing::countOf(none.out, "No Minima"), 3) << none.out;
  EXPECT_NE(none.out.find("  No conformation kept: no trial reached a minimum (3 trials)\n"), std::string::npos);
  EXPECT_EQ(none.record, 0xA7000002u);
}

// Trials that never converge (OPTCYCLE=1 on the keyword line caps the
// minimiser's iterations) leave nothing to keep: the search fails with a
// line that says why, and no "no energy" mark is printed as an energy, in
// the report or in any file.
TEST_F(Program, TrialsThatNeverConvergeEndTheSearchAsAFailure) {
  for (const char* method : {"", " METHOD=MC MAXITR=40 CONFSEED=7"}) {
    job("butane", "stuck", std::string("MMFF94 CONFANAL PRINTLEV=2 OPTCYCLE=1") + method);
    const Run r = run("stuck");
    EXPECT_EQ(r.status, 2) << method;
    EXPECT_EQ(r.record, 0xA7000002u) << method;
    // Every step is a trial; the Monte Carlo search reports its first as
    // a success (the walk counts its start so) though it keeps nothing.
    const int trials = stepLines(r.out);
    EXPECT_EQ(trials, method[0] == '\0' ? 3 : 40);
    EXPECT_EQ(testing::countOf(r.out, "No Minima"), method[0] == '\0' ? trials : trials - 1) << r.out;
    EXPECT_NE(r.out.find("  No conformation kept: no trial reached a minimum (" + std::to_string(trials) + " trials)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  Reason for exit: No trial reached a minimum\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Lowest energy"), std::string::npos);
    EXPECT_EQ(r.out.find("Calculating properties"), std::string::npos);
    for (const auto& f : fs::directory_iterator(t.path())) {
      EXPECT_EQ(read_file(f.path().string()).find("9999999999"), std::string::npos) << f.path();
      EXPECT_EQ(f.path().string().find("Conformer."), std::string::npos) << f.path();
    }
    EXPECT_EQ(r.out.find("9999999999"), std::string::npos) << r.out;
    EXPECT_TRUE(stubLog().empty());
  }
}

// Molecules of 20 and 33 atoms (paracetamol, ibuprofen; the MMFF94 minimiser
// once ran out of iterations on every trial of these): both searches keep
// conformers, and the lowest is Open Babel's minimum of the same conformer
// (testdata/drug_reference.py: obminimize -c 1e-12, then obenergy).
class DrugSearch : public Program, public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};

TEST_P(DrugSearch, KeepsOpenBabelsMinimum) {
  const std::string name = std::get<0>(GetParam()), method = std::get<1>(GetParam());
  job(name, name, "MMFF94 CONFANAL PRINTLEV=2" + method);
  const Run r = run(name);
  EXPECT_EQ(r.record, 0xA7000000u) << r.out;
  const std::vector<double> e = keptEnergies(name);
  ASSERT_FALSE(e.empty());
  EXPECT_NEAR(e[0], name == "paracetamol" ? kParacetamolLowest : kIbuprofenLowest, 0.01);
  for (double v : e) EXPECT_GE(v, e[0]);
  // Nine trials in ten or more reach a minimum within OPTCYCLE = 10 + 2.5 atoms.
  EXPECT_LT(10 * testing::countOf(r.out, "No Minima"), stepLines(r.out));
}

INSTANTIATE_TEST_SUITE_P(Drugs, DrugSearch,
                         ::testing::Combine(::testing::Values("paracetamol", "ibuprofen"),
                                            ::testing::Values("", " METHOD=MC CONFSEED=12345")),
                         [](const ::testing::TestParamInfo<DrugSearch::ParamType>& info) {
                           return std::string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param)[0] == '\0' ? "Systematic" : "MonteCarlo");
                         });

// A CONFORMER block's selection is used as read: its methyl bond is in the table.
TEST_F(Program, InputSelectionIsUsedAsRead) {
  std::string text = read_file("testdata/methylcyclohexane.ovinput");
  text.replace(0, text.find('\n'), "C MMFF94 PRINTLEV=2");
  write_file(t.path("mch.ovinput"), text);
  const Run r = run("mch");
  EXPECT_NE(r.out.find("   Syst. Conformers :     9\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("        7 :    Cm -   C1   3\n"), std::string::npos) << r.out;
}

// Through the job driver: the real jobwright runs a document whose molecule
// Butane has the Commands RunConfanal ... PackConfanalResults; it starts
// torsifind from its own folder and packs the kept conformers.
TEST_F(Program, JobDriverRunsTheSearchAndPacksTheConformers) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const std::string molecule = t.path("src/Molecules/Butane");
  fs::create_directories(molecule);
  std::string input = read_file("testdata/butane.ovinput");
  input.replace(0, input.find('\n'), "  MMFF94 CONFANAL");
  write_file(molecule + "/Input", input);
  write_file(molecule + "/Commands", "RunConfanal\nMMFF94 CONFANAL\nEndStep\nPackConfanalResults\n");
  const std::string doc = t.path("d.orvane");
  ASSERT_EQ(ov::testing::run_command(std::string(ORVDOC_PATH) + " pack '" + t.path("src") + "' '" + doc + "'").status, 0);
  const auto run = ov::testing::run_command("XDG_CONFIG_HOME='" + t.path() + "' ASAN_OPTIONS=detect_leaks=0 " +
                                            JOBWRIGHT_PATH + " '*PATH*" + doc + "?PROD?4' 2>&1");
  EXPECT_EQ(run.status, 0);
  auto dump = [&](const std::string& file, const std::string& folder) {
    return ov::testing::run_command("/usr/bin/python3 " OLEFILE_DUMP " '" + file + "' '" + folder + "'").status;
  };
  ASSERT_EQ(dump(doc, t.path("ole")), 0);
  EXPECT_EQ(read_file(t.path("ole/Molecules/Butane/JobLog")), std::string("\0\0\0\xA7", 4));
  // The property pass hands no mechanics keyword line to the engine.
  const std::string output = read_file(t.path("ole/Molecules/Butane/Output"));
  EXPECT_EQ(output.find("error occured"), std::string::npos) << output;
  EXPECT_EQ(output.find("Unrecognizable keyword"), std::string::npos) << output;
  EXPECT_NE(output.find("  Properties: none calculated, a force field has none beyond the conformer energies\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("  Reason for exit: Successful completion\n"), std::string::npos);
  ASSERT_EQ(dump(t.path("d.Conformers1.orvane"), t.path("conformers")), 0);
  for (int i = 1; i <= 2; ++i) {
    const std::string name = t.path("Conformer" + std::to_string(i));
    write_file(name + ".ovinput", read_file(t.path("conformers/Molecules/Molecule00" + std::to_string(i) + "/Input")));
    testing::MolPtr mol = testing::loadJob(name);
    ASSERT_TRUE(mol);
    EXPECT_NEAR(std::fabs(testing::torsion(*mol, 0, 1, 2, 3)) * 180 / M_PI, i == 1 ? 180.0 : 65.3, 1.0);
  }
  EXPECT_FALSE(fs::exists(t.path("conformers/Molecules/Molecule003")));
}

}  // namespace
}  // namespace ov::torsifind
