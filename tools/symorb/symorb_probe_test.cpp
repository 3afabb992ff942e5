// Runs the built probe on water and ammonia.  The expected blocks are the
// reductions of the basis with the C2v and C3v character tables (Cotton,
// Chemical Applications of Group Theory), in the engine's labels, where B1
// is even under the plane x = 0 that holds water:
//   water STO-3G: A1 = O 1s, 2s, 2pz, H1 + H2; B1 = O 2py, H1 - H2; B2 = O 2px.
//   water 6-31G*: A1 3 s, 2 pz, 3 d (xx, yy, zz; pure: d0, dx2-y2), 2 H sums;
//     A2 xy; B1 2 py, yz, 2 H differences; B2 2 px, xz.
//   ammonia 6-31G*: A1 3 s, 2 pz, 2 d (zz, xx + yy; pure: d0 alone), 2 H
//     sums; E 2 p pairs, 2 d pairs, 2 H pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

using ProbeRun = ov::testing::CommandRun;

ProbeRun probe(const std::string& args) {
  return ov::testing::run_command("unset ORVANE_STATUS_FILE; '" + std::string(SYMORB_PATH) + "' " + args + " 2>&1");
}

std::string file(const char* name) { return "'" + std::string(TESTDATA) + "/" + name + "'"; }

// The number printed at the end of a line.
double last_number(const std::string& line) { return std::stod(line.substr(line.find_last_of(' ') + 1)); }

TEST(SymorbProbe, BlocksOfWaterAndAmmonia) {
  struct Case {
    const char* args;
    std::vector<std::string> lines;  // header and block lines
    double orthogonality;            // bound on max |U'U - I|
  };
  const Case cases[] = {
      {"h2o.xyz STO-3G", {" CNV 2 4 nbf 7", "  A1      4   1", "  B1      2   1", "  B2      1   1"}, 1e-14},
      {"h2o.xyz 6-31G*",
       {" CNV 2 4 nbf 19", "  A1     10   1", "  A2      1   1", "  B1      5   1", "  B2      3   1"},
       1e-14},
      {"h2o.xyz 6-31G* PURED",
       {" CNV 2 4 nbf 18", "  A1      9   1", "  A2      1   1", "  B1      5   1", "  B2      3   1"},
       1e-14},
      {"nh3.xyz 6-31G* PURED", {" CNV 3 6 nbf 20", "  A1      8   1", "  E       6   2"}, 1e-13},
      // Cartesian d: one block per E component.  The partners are projected
      // with the non-orthogonal Cartesian d matrices, so U'U is not 1 here.
      {"nh3.xyz 6-31G*", {" CNV 3 6 nbf 21", "  A1      9   1", "  E       6   1", "  E       6   1"}, 1.0},
  };
  for (const Case& c : cases) {
    const std::string a = c.args;
    const ProbeRun r = probe(file(a.substr(0, a.find(' ')).c_str()) + a.substr(a.find(' ')));
    EXPECT_EQ(r.status, 0) << c.args;
    ASSERT_EQ(r.lines.size(), c.lines.size() + 2) << c.args;
    for (size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(r.lines[k], c.lines[k]) << c.args;
    const std::string& orth = r.lines[c.lines.size()];
    const std::string& between = r.lines[c.lines.size() + 1];
    EXPECT_EQ(orth.rfind(" max |U'U - I|", 0), 0u) << orth;
    EXPECT_EQ(between.rfind(" max |U'SU| between blocks", 0), 0u) << between;
    EXPECT_LT(last_number(orth), c.orthogonality) << c.args;
    EXPECT_LT(last_number(between), 1e-10) << c.args;
  }
}

TEST(SymorbProbe, GroupWithoutRealTable) {
  const ProbeRun r = probe(file("co2.xyz") + " STO-3G");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{" No real character table for DIH  1: no symmetry-adapted orbitals"}));
}

TEST(SymorbProbe, BadArgumentsAreRefused) {
  EXPECT_EQ(probe("").status, 2);
  EXPECT_EQ(probe(file("h2o.xyz") + " STO-3G PUREX").status, 2);
  EXPECT_EQ(probe(file("none.xyz") + " STO-3G").status, 1);
}

}  // namespace
