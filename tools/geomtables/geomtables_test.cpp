// Runs the built probe on small xyz files, as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

using ProbeRun = ov::testing::CommandRun;

// Standard error is merged into the output because the usage text and the read errors go there.
// The testdata paths in the arguments are relative, so the tests depend on the working directory.
ProbeRun run(const std::string& args) {
  return ov::testing::run_command(std::string("'") + GEOMTABLES_PATH + "' " + args + " 2>&1");
}

// Neighbours are 1.5 apart, so atoms 1 and 4 show 4.5; on a straight line no plane is defined for
// the dihedral, and 0.000 is the expected print. Lines are compared whole, including the trailing
// blanks of the column header.
TEST(Geomtables, FourAtomsOnALine) {
  const ProbeRun r = run("testdata/line4.xyz");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> expected = {
      "",
      "  Interatomic distances (Angstroms)",
      "",
      "           1           2           3           4     ",
      "  1      0.000000    1.500000    3.000000    4.500000",
      "  2      1.500000    0.000000    1.500000    3.000000",
      "  3      3.000000    1.500000    0.000000    1.500000",
      "  4      4.500000    3.000000    1.500000    0.000000",
      "",
      "",
      "  Angle            3  2  1    is  180.000 degrees",
      "  Angle            4  3  2    is  180.000 degrees",
      "",
      "",
      "  Dihedral angle   4  3  2  1 is    0.000 degrees",
  };
  EXPECT_EQ(r.lines, expected);
}

TEST(Geomtables, TooCloseAtomsAndBadInput) {
  ProbeRun r = run("testdata/close.xyz");
  EXPECT_EQ(r.status, 2);
  ASSERT_FALSE(r.lines.empty());
  // Counted from the end, so the output before it need not be spelled out.
  EXPECT_EQ(r.lines[r.lines.size() - 2], "  ***ERROR***  Atoms   2 and   1 are too close");

  r = run("testdata/no-such-file.xyz");
  EXPECT_EQ(r.status, 1);
  // Exactly one line: a failed read returns before any table is printed.
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "geomtables: testdata/no-such-file.xyz: cannot be opened");

  r = run("");
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "usage: geomtables file.xyz");
}

}  // namespace
