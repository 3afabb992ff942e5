// The probe on the molecule fixtures, and the properties every symmetry
// result must have.
//
// Expected groups and group orders are the textbook ones (Cotton, Chemical
// Applications of Group Theory): H2O C2v (4), NH3 C3v (6), C6H6 D6h (24),
// CH4 Td (24), SF6 and the cube Oh (48), staggered C2H6 D3d (12); Dn has 2n
// operations.  The linear groups are written with 5 (CIV) and 4 (DIH)
// operations, the icosahedron falls back to S10 (10) and the 13- and 20-gons
// to D13 and D20, which the tables can hold.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/symmetry/group_search.h"
#include "tools/xyz/xyz.h"
#include "utils/test_support.h"

namespace {

const std::string kFixtures = FIXTURES_DIR;

using ProbeRun = ov::testing::CommandRun;

ProbeRun run(const std::string& args) {
  return ov::testing::run_command(std::string("'") + POINTGROUP_PATH + "' " + args + " 2>/dev/null");
}

std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

struct Case {
  const char* file;
  std::vector<std::string> head;  // the lines up to the summary, which is last
};

const std::vector<Case> kCases = {
    {"water_yz.xyz", {" CNV 2 4"}},
    {"water_xz.xyz", {" CNV 2 4"}},
    {"ammonia.xyz", {" CNV 3 6"}},
    {"benzene.xyz", {" DNH 6 24"}},
    {"methane.xyz", {" TD  3 24"}},
    {"sf6.xyz", {" OH  4 48"}},
    {"cube.xyz", {" OH  4 48"}},
    {"ethane_staggered.xyz", {" DND 3 12"}},
    {"hcn.xyz", {" CIV 1 5"}},
    {"nitrogen.xyz", {" DIH 1 4"}},
    {"one_atom.xyz", {" C1  1 1"}},
    {"icosahedron.xyz", {"  Problems finding IH", "  ...Defaulting to S2N", " S2N 5 10"}},
    {"ring13.xyz", {"  Problems finding DNH", "  ...Defaulting to DN", " DN  13 26"}},
    {"ring20.xyz", {"  Problems finding DNH", "  ...Defaulting to DN", " DN  20 40"}},
};

TEST(Pointgroup, FamilyOrderAndOperationCountOfEveryFixture) {
  for (const Case& c : kCases) {
    const ProbeRun r = run("'" + kFixtures + "/" + c.file + "'");
    EXPECT_EQ(r.status, 0) << c.file;
    ASSERT_GE(r.lines.size(), c.head.size()) << c.file;
    for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(r.lines[i], c.head[i]) << c.file;
  }
}

// Q rows and coordinates as printed.
struct Printed {
  double q[3][3];
  std::vector<std::vector<double>> atoms;  // number, Z, x, y, z
};
Printed parse(const ProbeRun& r) {
  Printed p{};
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (r.lines[i].find("Orientation matrix") != std::string::npos)
      for (int k = 0; k < 3; ++k) {
        const auto v = numbers(r.lines[i + 1 + k]);
        for (int c = 0; c < 3; ++c) p.q[k][c] = v.at(c);
      }
    if (r.lines[i].find("Standard orientation") != std::string::npos)
      for (size_t j = i + 1; j < r.lines.size() && numbers(r.lines[j]).size() == 5; ++j)
        p.atoms.push_back(numbers(r.lines[j]));
  }
  return p;
}

TEST(Pointgroup, WaterInTheYzPlaneIsOnlyCentred) {
  const Printed p = parse(run("'" + kFixtures + "/water_yz.xyz'"));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(p.q[i][j], i == j ? 1.0 : 0.0);
  const auto mol = ov::tools::read_xyz(kFixtures + "/water_yz.xyz");
  const double zc = (mol.xyz[2] + mol.xyz[5] + mol.xyz[8]) / 3;
  ASSERT_EQ(p.atoms.size(), 3u);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(p.atoms[a][2], mol.xyz[3 * a], 1e-10);
    EXPECT_NEAR(p.atoms[a][3], mol.xyz[3 * a + 1], 1e-10);
    EXPECT_NEAR(p.atoms[a][4], mol.xyz[3 * a + 2] - zc, 1e-10);
  }
}

TEST(Pointgroup, WaterInTheXzPlaneIsTurnedIntoTheYzPlane) {
  const Printed p = parse(run("'" + kFixtures + "/water_xz.xyz'"));
  // The quarter turn about z: x' = y, y' = -x.
  const double want[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p.q[i][j], want[i][j], 1e-10);
  ASSERT_EQ(p.atoms.size(), 3u);
  for (const auto& a : p.atoms) EXPECT_NEAR(a[2], 0.0, 1e-10);
}

TEST(Pointgroup, OneAtomEndsAtTheOrigin) {
  const Printed p = parse(run("'" + kFixtures + "/one_atom.xyz'"));
  ASSERT_EQ(p.atoms.size(), 1u);
  EXPECT_EQ(p.atoms[0], (std::vector<double>{1, 10, 0, 0, 0}));
}

TEST(Pointgroup, VerboseListsEveryOperationWithItsMap) {
  const ProbeRun r = run("'" + kFixtures + "/water_yz.xyz' -v");
  int ops = 0;
  std::vector<std::string> maps;
  for (const auto& l : r.lines) {
    if (l.rfind(" Operation ", 0) == 0) ++ops;
    if (l.find("atom map:") != std::string::npos) maps.push_back(l);
  }
  EXPECT_EQ(ops, 4);
  ASSERT_EQ(maps.size(), 4u);
  EXPECT_EQ(maps[1], "   atom map:   1   3   2");  // the half turn swaps the hydrogens
}

TEST(Pointgroup, UsageAndUnreadableFiles) {
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("'" + kFixtures + "/no_such_file.xyz'").status, 1);
}

// ---- properties of the result, in-process ----

TEST(SymmetryResult, OperationsMapsAndOrientationAgreeOnEveryFixture) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const auto mol = ov::tools::read_xyz(kFixtures + "/" + c.file);
    ov::testing::CapturedOutput quiet;  // the fall-back messages are checked above
    const auto r = ov::symmetry::find_symmetry(mol.z, mol.xyz);
    const int32_t natoms = static_cast<int32_t>(mol.z.size());

    // Q is orthogonal and new = Q (x - c).
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        double d = 0;
        for (int k = 1; k <= 3; ++k) d += r.qrc(i, k) * r.qrc(j, k);
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-12);
      }
    double centre[3] = {0, 0, 0};
    for (int32_t a = 0; a < natoms; ++a)
      for (int k = 0; k < 3; ++k) centre[k] += mol.xyz[3 * a + k] / natoms;
    for (int32_t a = 0; a < natoms; ++a)
      for (int i = 1; i <= 3; ++i) {
        double v = 0;
        for (int k = 1; k <= 3; ++k) v += r.qrc(i, k) * (mol.xyz[3 * a + k - 1] - centre[k - 1]);
        EXPECT_NEAR(r.xyz[3 * a + i - 1], v, 1e-9);
      }

    // Every map entry is an atom, and the operation puts the atom there.
    ASSERT_GE(r.nops, 1);
    ASSERT_LE(r.nops, ov::symmetry::kMaxOps);
    for (int32_t k = 1; k <= r.nops; ++k)
      for (int32_t i = 1; i <= natoms; ++i) {
        const int32_t j = r.image(k, i);
        ASSERT_GE(j, 1);
        ASSERT_LE(j, natoms);
        EXPECT_EQ(mol.z[j - 1], mol.z[i - 1]);
        for (int a = 1; a <= 3; ++a) {
          double p = 0;
          for (int b = 1; b <= 3; ++b) p += r.w(k, a, b) * r.xyz[3 * (i - 1) + b - 1];
          EXPECT_NEAR(p, r.xyz[3 * (j - 1) + a - 1], 1e-6) << "op " << k << " atom " << i;
        }
      }

    if (r.family == "CIV" || r.family == "DIH") continue;
    // Operation 1 is the identity and the list is a group.
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) EXPECT_EQ(r.w(1, a, b), a == b ? 1.0 : 0.0);
    for (int32_t k = 1; k <= r.nops; ++k)
      for (int32_t l = 1; l <= r.nops; ++l) {
        double prod[3][3];
        for (int a = 1; a <= 3; ++a)
          for (int b = 1; b <= 3; ++b) {
            prod[a - 1][b - 1] = 0;
            for (int m = 1; m <= 3; ++m) prod[a - 1][b - 1] += r.w(k, a, m) * r.w(l, m, b);
          }
        bool found = false;
        for (int32_t m = 1; m <= r.nops && !found; ++m) {
          bool same = true;
          for (int a = 1; a <= 3 && same; ++a)
            for (int b = 1; b <= 3 && same; ++b) same = std::fabs(prod[a - 1][b - 1] - r.w(m, a, b)) < 1e-6;
          found = same;
        }
        EXPECT_TRUE(found) << "W" << k << " W" << l << " is no operation";
      }
  }
}

}  // namespace
