// benchdoc's words on the document, in-process on the offscreen platform, and
// the program itself once from the shell.
#include "tools/benchdoc/benchdoc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "platform/registry/registry.h"

namespace {

// Runs word lists in-process and keeps the status and both output streams, so that tests can
// compare the exact text.
class Benchdoc : public benchtop_test::PrivateSettings {
 protected:
  void SetUp() override {
    // The base class goes first, so that the registry write below lands in the settings it has set
    // up.
    PrivateSettings::SetUp();
    // The default folder as the user chose it last.
    ASSERT_TRUE(ov::platform::registry::write_text(ov::davizo::CMiscPrefs::RegistryKey("Orvane Lumen"),
                                                   "DefaultFolder", D));
  }
  struct Run {
    int status;
    std::string out, err;
  };
  // Each call builds its own application inside run_benchdoc, so cases start without a document
  // and cannot see those of an earlier case.
  static Run run(const std::vector<std::string>& words) {
    std::ostringstream out, err;
    const int status = ov::benchdoc::run_benchdoc(words, out, err);
    return {status, out.str(), err.str()};
  }
};

}  // namespace

// Every list starts with new, which already brings Molecule001; two add words therefore make three
// molecules, with the last one active.
TEST_F(Benchdoc, QueriesOfANewDocument) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  // Animation swings and shows each end twice: from index 0 of three molecules, seven steps give 1
  // 2 2 1 0 0 1. Stepping stops at the ends instead of wrapping. Renaming trims blanks and ignores
  // case when it looks for a clash, so " WATER " collides with water, while a bad index or an
  // empty name gives FALSE without a box. The name a%db must come back unchanged. Defining column
  // 0 leaves a spare column 1, which takes the 7.
  const Case cases[] = {
      {{"new", "add", "add", "names", "title", "caption"},
       "Molecule001 Molecule002 Molecule003\nOrvane:Molecule003\nOrvane Lumen - Orvane:Molecule003\n"},
      {{"new", "add", "add", "active", "0", "animate", "7"}, "1 2 2 1 0 0 1\n"},
      {{"new", "add", "add", "step", "1", "title", "active", "0", "step", "-1", "title"},
       "Orvane:Molecule003\nOrvane:Molecule001\n"},
      {{"new", "add", "delete", "0", "cancel", "names", "delete", "-1", "names", "title"},
       "box: Delete \"Molecule001\" ?\nMolecule001 Molecule002\nbox: Delete \"Molecule002\" ?\nMolecule001\n"
       "Orvane:Molecule001\n"},
      {{"new", "add", "rename", "0", "water", "rename", "1", " WATER ", "rename", "5", "x", "rename", "1", "",
        "rename", "0", "Ice", "title", "names"},
       "TRUE\nbox: A molecule \"WATER\" already exists in this document.\nFALSE\nFALSE\nFALSE\nTRUE\n"
       "Orvane:Molecule002\nIce Molecule002\n"},
      {{"new", "rename", "0", "water", "unique", "Water", "unique", "", "unique", "a%db", "busy"},
       "TRUE\nWater[1]\nMolecule002\na%db\nFALSE\n"},
      // Two documents: the second is named after the first, and view mode
      // closes it, which leaves the first one active.
      {{"new", "add", "new", "title", "view", "title", "caption"},
       "Orvane1:Molecule001\nOrvane:Molecule002\nOrvane Lumen - Orvane1:Molecule001\n"},
      // The sheet and the switches; a summary cell waits for its row.
      {{"new", "add", "switch", "Coupled", "0", "switch", "GlobalCalculations", "0", "switches", "column", "0",
        "E=@energy", "cell", "0", "1", "7", "scell", "0", "0", "1", "summary", "0", "Totals=@sum", "scell", "0", "0",
        "=@sum(E)", "sheet"},
       "Coupled=0 GlobalSurfaces=1 GlobalCalculations=0 GlobalModel=1\ncolumn 0 \"E\"=@energy\n"
       "column 1 \"Column 0\"=\nsummary 0 \"Totals\"=@sum\nscell \"E\" \"Totals\"=@sum(E)\n"
       "cell 0 \"Molecule001\" \"Column 0\"=7\n"},
  };
  for (const Case& c : cases) {
    const Run r = run(c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    // The number of words is printed as a hint to which case failed.
    EXPECT_EQ(r.out, c.out) << c.words.size();
  }
}

TEST_F(Benchdoc, MoleculeFilesAndMistakes) {
  // The name Molecule002 comes from adding the molecule; reading the file does not change it.
  const Run read = run({"new", "addfile", DAVIZO_TESTDATA "/water.mol2", "names"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "Molecule001 Molecule002\n");
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;  // the start of the message
  };
  // Status 1 marks an action that failed or had no document, 2 a word or argument that is wrong in
  // itself. In the third case view has closed the only document, so title finds none.
  const Case cases[] = {
      {{"new", "addfile", t.path + "/missing.pdb"}, 1, "benchdoc: cannot read " + t.path + "/missing.pdb: "},
      {{"names"}, 1, "benchdoc: names: no open document"},
      {{"new", "view", "title"}, 1, "benchdoc: title: no open document"},
      {{"new", "frobnicate"}, 2, "benchdoc: unknown word \"frobnicate\""},
      {{"new", "active"}, 2, "benchdoc: active needs an argument"},
      {{"new", "step", "1x"}, 2, "benchdoc: step: \"1x\" is not a whole number"},
      {{"new", "rename", "0"}, 2, "benchdoc: rename needs an argument"},
      {{"new", "switch", "Global", "1"}, 2, "benchdoc: switch: no switch \"Global\""},
      {{"new", "switch", "Coupled", "2"}, 2, "benchdoc: switch: 2 is neither 0 nor 1"},
      {{"new", "cell", "0", "0"}, 2, "benchdoc: cell needs an argument"},
      {{"new", "save", t.path + "/none/a.orvane"}, 1, "benchdoc: cannot save " + t.path + "/none/a.orvane"},
      {{"open", t.path + "/none.orvane"}, 1, "benchdoc: " + t.path + "/none.orvane: Cannot open the Document."},
      {{"close"}, 1, "benchdoc: close: no open document"},
  };
  for (const Case& c : cases) {
    const Run r = run(c.words);
    EXPECT_EQ(r.status, c.status) << c.err;
    // Only the start is compared, because the message for an unreadable molecule file goes on with
    // the reader's own error text.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

TEST_F(Benchdoc, TheProgramRunsOffscreen) {
  // QT_QPA_PLATFORM is removed from the environment, so the program has to run offscreen without
  // being told to. XDG_CONFIG_HOME points its settings into the test's own directory.
  const auto [status, out] = ov::testing::shell_output("env -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" + t.path +
                                                       "/config' " BENCHDOC_PATH " new add add names title caption");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "Molecule001 Molecule002 Molecule003\nOrvane:Molecule003\nOrvane Lumen - Orvane:Molecule003\n");
  // Without any words the program exits with 2; its error output is discarded.
  EXPECT_EQ(ov::testing::shell_output(BENCHDOC_PATH " 2>/dev/null").status, 2);
}

TEST_F(Benchdoc, OpeningImportingAndTheExchangeFile) {
  const std::string data = DAVIZO_TESTDATA;
  const std::string T = testing::TempDir();
  // Types, the exchange file written and opened, its atoms about their
  // centroid (the mol2 water's oxygen at z = 0.117, hydrogens at -0.468).
  const Run r = run({"type", data + "/water.mol2", "type", T + "/missing.txt", "new", "addfile", data + "/water.mol2",
                     "oxf", T + "/bd", "openfile", T + "/bd.oxf", "names", "active", "1", "modes", "atoms"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string l;
  std::vector<std::string> got;
  while (std::getline(lines, l)) got.push_back(l);
  // Two types, the result of oxf, the names and three atoms make seven lines. The modes word adds
  // none here, as the molecule has no modes.
  ASSERT_EQ(got.size(), 7u) << r.out;
  EXPECT_EQ(got[0], "4");
  EXPECT_EQ(got[1], "11");
  EXPECT_EQ(got[2], "10001");
  // New documents start with an empty Molecule001: both names have digits.
  EXPECT_EQ(got[3], "Frame: 1 Frame: 2");
  EXPECT_EQ(got[4].substr(0, 2), "8 ");
  double z0 = 0, z1 = 0;
  ASSERT_EQ(std::sscanf(got[4].c_str(), "%*d %*f %*f %lf", &z0), 1);
  ASSERT_EQ(std::sscanf(got[5].c_str(), "%*d %*f %*f %lf", &z1), 1);
  // The difference does not depend on where the origin lies: 0.117 + 0.468 = 0.585.
  EXPECT_NEAR(z0 - z1, 0.117 + 0.468, 1e-3);
  // With both hydrogens at the same height, an unweighted centroid at zero means z0 + 2 * z1 = 0,
  // so about 0.39 and -0.195. The tight tolerance relies on the 17 digits that atoms prints.
  EXPECT_NEAR(z0 + 2 * z1, 0.0, 1e-12);
  // append and reload words give their results.
  const Run a = run({"new", "append", T + "/missing.txt", "reload"});
  EXPECT_EQ(a.status, 0) << a.err;
  // A refused import and a reload without a saved file are results to print, not failures of the
  // run, so the status stays 0.
  EXPECT_EQ(a.out, "box: Unable to determine import file type.\n0\n10002\n");
}
