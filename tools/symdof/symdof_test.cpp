// The symdof probe on the molecule fixtures.
//
// ndof references: the numbers of totally symmetric vibrations in Herzberg,
// Infrared and Raman Spectra of Polyatomic Molecules: H2O 2 a1, NH3 2 a1,
// CH4 1 a1, C6H6 2 a1g, SF6 1 a1g, staggered C2H6 3 a1g, allene 3 a1; a
// molecule without symmetry 3N - 6, one atom none.  The C2h fixture: the
// reduction of the 3N representation with the C2h table gives 5 ag, less the
// rotation about the axis, 4.  Unique operations: the atom permutations the
// textbook operations induce (water: E and C2, the mirror planes repeating
// their maps; NH3: all six, E and the plane y = 0 diagonal; benzene: the 12
// rotations of D6, E, the main C2 and two in-plane axes diagonal; HCN: E).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

const std::string kFixtures = FIXTURES_DIR;

using ProbeRun = ov::testing::CommandRun;

ProbeRun run(const std::string& args) {
  return ov::testing::run_command(std::string("'") + SYMDOF_PATH + "' " + args + " 2>/dev/null");
}

ProbeRun run_fixture(const std::string& file) { return run("'" + kFixtures + "/" + file + "'"); }

TEST(Symdof, GroupsOrbitsAndDegreesOfFreedom) {
  struct Case {
    const char* file;
    const char* group;
    const char* orbits;
    const char* ndof;
  } cases[] = {
      {"water_yz.xyz", " CNV 2 4", " orbits 2 representatives 1 2", " ndof 2"},
      {"ammonia.xyz", " CNV 3 6", " orbits 2 representatives 1 2", " ndof 2"},
      {"methane.xyz", " TD  3 24", " orbits 2 representatives 1 2", " ndof 1"},
      {"benzene.xyz", " DNH 6 24", " orbits 2 representatives 1 7", " ndof 2"},
      {"sf6.xyz", " OH  4 48", " orbits 2 representatives 1 2", " ndof 1"},
      {"ethane_staggered.xyz", " DND 3 12", " orbits 2 representatives 1 3", " ndof 3"},
      {"allene.xyz", " DND 2 8", " orbits 3 representatives 1 2 4", " ndof 3"},
      {"bromochlorofluoromethane.xyz", " C1  1 1", " orbits 5 representatives 1 2 3 4 5", " ndof 9"},
      {"one_atom.xyz", " C1  1 1", " orbits 1 representatives 1", " ndof 0"},
      {"c2h_axis_pair.xyz", " CNH 2 4", " orbits 4 representatives 1 2 4 6", " ndof 4"},
  };
  for (const Case& c : cases) {
    const ProbeRun r = run_fixture(c.file);
    EXPECT_EQ(r.status, 0) << c.file;
    ASSERT_EQ(r.lines.size(), 4u) << c.file;
    EXPECT_EQ(r.lines[0], c.group) << c.file;
    EXPECT_EQ(r.lines[1], c.orbits) << c.file;
    EXPECT_EQ(r.lines[2], c.ndof) << c.file;
  }
}

TEST(Symdof, UniqueOperations) {
  struct Case {
    const char* file;
    const char* line;
  } cases[] = {
      {"water_yz.xyz", " unique operations 2 diagonal 2"},
      {"ammonia.xyz", " unique operations 6 diagonal 2"},
      {"benzene.xyz", " unique operations 12 diagonal 4"},
      {"hcn.xyz", " unique operations 1 diagonal 1"},
  };
  for (const Case& c : cases) {
    const ProbeRun r = run_fixture(c.file);
    ASSERT_EQ(r.lines.size(), 4u) << c.file;
    EXPECT_EQ(r.lines[3], c.line) << c.file;
  }
}

TEST(Symdof, UsageAndUnreadableFiles) {
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("-v").status, 2);
  EXPECT_EQ(run_fixture("no_such_file.xyz").status, 1);
}

}  // namespace
