// Runs the built probe on H2, the textbook case.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

using ProbeRun = ov::testing::CommandRun;

// The binary's path is quoted here, but args is pasted in as it stands, so callers quote file
// names themselves. Merging stderr puts messages and listing alike into lines.
ProbeRun probe(const std::string& args) {
  return ov::testing::run_command("unset ORVANE_STATUS_FILE; '" + std::string(ONEINT_PATH) + "' " + args +
                                  " 2>&1");
}

TEST(OneIntProbe, HydrogenMoleculeMatchesTheTextbook) {
  // 0.7408481486 Angstrom = 1.4 bohr.  Szabo and Ostlund, Modern Quantum
  // Chemistry, section 3.5.2: S12 0.6593, H11 -1.1204, H12 -0.9584.
  const ProbeRun r = probe("'" + std::string(TESTDATA) + "/h2.xyz' STO-3G");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], " nbf 2");
  struct Row { int i, j; double s, h; };
  const Row rows[3] = {{1, 1, 1.0, -1.1204}, {2, 1, 0.6593, -0.9584}, {2, 2, 1.0, -1.1204}};
  for (int k = 0; k < 3; ++k) {
    const std::string& l = r.lines[k + 1];
    // 5 + 5 + 20 + 20 columns; the offsets 0, 5, 10 and 30 used below hold only for this width.
    ASSERT_EQ(l.size(), 50u) << l;
    EXPECT_EQ(std::stoi(l.substr(0, 5)), rows[k].i);
    EXPECT_EQ(std::stoi(l.substr(5, 5)), rows[k].j);
    EXPECT_EQ(l.substr(l.find('.', 10) + 1, 10).size(), 10u);  // ten decimals
    // 5e-5 is half a unit in the fourth decimal, the last one the reference figures give.
    EXPECT_NEAR(std::stod(l.substr(10, 20)), rows[k].s, 5e-5) << l;
    EXPECT_NEAR(std::stod(l.substr(30, 20)), rows[k].h, 5e-5) << l;
  }
}

TEST(OneIntProbe, PuredCountsFivePureFunctionsPerDShell) {
  // Water 6-31G*: 19 functions, 18 when the O d shell is pure.
  const std::string file = "'" + std::string(TESTDATA) + "/water.xyz' 6-31G*";
  const ProbeRun cart = probe(file);
  const ProbeRun pure = probe(file + " PURED");
  EXPECT_EQ(cart.status, 0);
  EXPECT_EQ(pure.status, 0);
  ASSERT_FALSE(cart.lines.empty());
  ASSERT_FALSE(pure.lines.empty());
  EXPECT_EQ(cart.lines[0], " nbf 19");
  EXPECT_EQ(pure.lines[0], " nbf 18");
  // The heading plus n(n+1)/2 packed elements: 19 * 20 / 2 = 190 and 18 * 19 / 2 = 171.
  EXPECT_EQ(cart.lines.size(), 1u + 190u);
  EXPECT_EQ(pure.lines.size(), 1u + 171u);
}

// Status 2 is a refused command line, settled before the xyz file is read; status 1 is a file or
// basis name that cannot be used.
TEST(OneIntProbe, BadArgumentsAreRefused) {
  const ProbeRun none = probe("");
  EXPECT_EQ(none.status, 2);
  const ProbeRun junk = probe("'" + std::string(TESTDATA) + "/h2.xyz' STO-3G PUREX");
  EXPECT_EQ(junk.status, 2);
  const ProbeRun missing = probe("'" + std::string(TESTDATA) + "/none.xyz' STO-3G");
  EXPECT_EQ(missing.status, 1);
  const ProbeRun badname = probe("'" + std::string(TESTDATA) + "/h2.xyz' STO-4G");
  EXPECT_EQ(badname.status, 1);
}

}  // namespace
