// Runs the built probe on water G1 of the in-core tests, whose figures come
// from Debian psi4 1.3.2 (abinitio/twoint/testdata/incore_psi4_figures.py).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

using ProbeRun = ov::testing::CommandRun;

// The shell drops ORVANE_STATUS_FILE for the child alone, and 2>&1 puts error text into the
// captured lines, so a stray message breaks the count of six lines checked below. The quotes keep
// paths with spaces whole.
ProbeRun probe(const std::string& args) {
  return ov::testing::run_command("unset ORVANE_STATUS_FILE; '" + std::string(INCORE2E_PATH) + "' " + args + " 2>&1");
}

std::string file(const char* name) { return "'" + std::string(TESTDATA) + "/" + name + "'"; }

// The number after the label of a line " J    220.5690161883".
double value(const std::string& line, const std::string& label) {
  // The label is checked with its leading blank, so "J" must match the first two characters " J".
  // These are EXPECT checks because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(line.substr(0, label.size() + 1), " " + label) << line;
  const size_t point = line.find('.');
  EXPECT_NE(point, std::string::npos) << line;
  EXPECT_EQ(line.size() - point - 1, 10u) << line;  // ten decimals
  return std::stod(line.substr(label.size() + 1));
}

}  // namespace

TEST(InCore2eProbe, WaterCartesianAndPureMatchPsi4) {
  // The built-in basis holds single-precision numbers: 1e-6 relative.
  struct Case {
    const char* options;
    const char* nbf;
    const char* npair;
    const char* elements;
    double J, K, F;
  };
  // The counts are triangular numbers: 19 functions give 19*20/2 = 190 pairs and 190*191/2 = 18145
  // elements. One d shell going from six functions to five leaves 18, 171 and 14706.
  const Case cases[] = {
      {"6-31G*", " nbf 19", " npair 190", " elements 18145", 220.569016188276, 46.847896677161, 645.917794488313},
      {"6-31G* PURED", " nbf 18", " npair 171", " elements 14706", 198.226159975624, 38.256082203998, 383.077193306979},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const ProbeRun r = probe(file("water.xyz") + " " + c.options);
    EXPECT_EQ(r.status, 0);
    // ASSERT ends the test here, since the indexing below needs all six lines.
    ASSERT_EQ(r.lines.size(), 6u);
    EXPECT_EQ(r.lines[0], c.nbf);
    EXPECT_EQ(r.lines[1], c.npair);
    EXPECT_EQ(r.lines[2], c.elements);
    EXPECT_NEAR(value(r.lines[3], "J"), c.J, 1e-6 * c.J);
    EXPECT_NEAR(value(r.lines[4], "K"), c.K, 1e-6 * c.K);
    EXPECT_NEAR(value(r.lines[5], "F"), c.F, 1e-6 * c.F);
  }
}

// Status 2 is the usage check, made before the xyz file is read. Status 1 covers an unreadable
// file and an unknown basis.
TEST(InCore2eProbe, BadArgumentsAreRefused) {
  EXPECT_EQ(probe("").status, 2);
  EXPECT_EQ(probe(file("h2.xyz") + " STO-3G PUREX").status, 2);
  EXPECT_EQ(probe(file("none.xyz") + " STO-3G").status, 1);
  EXPECT_EQ(probe(file("h2.xyz") + " STO-4G").status, 1);
}
