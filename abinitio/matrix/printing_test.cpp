/*
 * Checks the geometry and orbital printouts by capturing the job output and comparing it line by
 * line. The geometry tests feed small coordinate sets through a helper that supplies the work
 * arrays and returns the lines with the closeness flag; the dihedral sign test instead calls the
 * distance routine first, because the dihedral routine reads the matrix it fills. The orbital
 * tests build label buffers by shell, or tables with generated labels, and check block layout,
 * refusals and overflowing fields. Many expectations depend on exact line indices, so a change in
 * blank lines shifts them.
 */
#include "abinitio/matrix/printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

using Lines = std::vector<std::string>;
using ov::testing::CapturedOutput;

// ---- geometry ----

struct Geometry {
  Lines lines;
  int32_t bad;
};

// The atom count comes from the length of xyz, three values per atom.
Geometry print_geometry(const std::vector<double>& xyz) {
  const int32_t n = static_cast<int32_t>(xyz.size() / 3);
  std::vector<int32_t> list(n);
  std::vector<double> R(static_cast<size_t>(n) * n);
  // Starting at -1, a value neither 0 nor 1, reveals a routine that fails to set the flag.
  int32_t bad = -1;
  CapturedOutput out;
  prntgeom_(n, xyz.data(), list.data(), R.data(), bad);
  return {out.lines(), bad};
}

Lines lines_starting(const Lines& all, const std::string& prefix) {
  Lines r;
  // Searching backwards from position 0 can match only at the start of the line, which makes this
  // a prefix test.
  for (const std::string& l : all)
    if (l.rfind(prefix, 0) == 0) r.push_back(l);
  return r;
}

// The value field of an angle or dihedral line starts in column 34.
double value_of(const std::string& line) { return std::stod(line.substr(33, 8)); }

TEST(Dihedral, SignFollowsTheUsualConvention) {
  // Atom 1 along x, atom 4 at 60 degrees from x about the z bond 2-3: a
  // dihedral of +60 (sign of b1 . (b2 x b3)); mirrored in y, -60.
  for (double y : {0.8660254, -0.8660254}) {
    // Here b1 = (-1, 0, 0), b2 = (0, 0, 1.5) and b3 = (0.5, y, 0), so b1 . (b2 x b3) = 1.5 y and
    // the sign of the angle is that of y.
    const std::vector<double> xyz = {1, 0, 0, 0, 0, 0, 0, 0, 1.5, 0.5, y, 1.5};
    std::vector<int32_t> list(4);
    std::vector<double> R(16);
    int32_t bad = 0;
    CapturedOutput out;
    // This call is needed for R; its printed table is then cleared, so that only the dihedral line
    // is counted.
    prntdist_(4, xyz.data(), list.data(), R.data(), bad);
    out.clear();
    prntdih_(4, 1, 2, 3, 4, xyz.data(), R.data());
    ASSERT_EQ(out.lines().size(), 1u);
    EXPECT_EQ(out.lines()[0], std::string("  Dihedral angle   1  2  3  4 is") + (y > 0 ? "   60.000" : "  -60.000") +
                                  " degrees");
  }
}

TEST(GeometryPrintout, FourAtomsOnALine) {
  // Only neighbours 1.5 apart form angles here: no line is expected that uses a 3.0 or 4.5
  // distance as a side.
  const Geometry g = print_geometry({0, 0, 0, 1.5, 0, 0, 3.0, 0, 0, 4.5, 0, 0});
  EXPECT_EQ(g.bad, 0);
  EXPECT_EQ(lines_starting(g.lines, "  Angle"),
            (Lines{"  Angle            3  2  1    is  180.000 degrees",
                   "  Angle            4  3  2    is  180.000 degrees"}));
  EXPECT_EQ(lines_starting(g.lines, "  Dihedral"), (Lines{"  Dihedral angle   4  3  2  1 is    0.000 degrees"}));
  // Distance table: heading, one block of four columns, full square.
  EXPECT_EQ(g.lines[1], "  Interatomic distances (Angstroms)");
  EXPECT_EQ(g.lines[3], "           1           2           3           4     ");
  EXPECT_EQ(g.lines[4], "  1      0.000000    1.500000    3.000000    4.500000");
  // Row i of the first block sits at index 3 + i, so index 7 is atom 4.
  EXPECT_EQ(g.lines[7], "  4      4.500000    3.000000    1.500000    0.000000");
}

TEST(GeometryPrintout, WaterPrintsTheThreeAnglesOfItsTriangle) {
  // O-H 0.96, H-H 1.52: H-O-H = 2 asin(0.76 / 0.96).
  const double hoh = 2.0 * std::asin(0.76 / 0.96);
  // Both hydrogens lie 0.96 from the origin, the second turned by the full angle, which puts them
  // 1.52 apart.
  const Geometry g = print_geometry({0, 0, 0, 0.96, 0, 0, 0.96 * std::cos(hoh), 0.96 * std::sin(hoh), 0});
  const Lines angles = lines_starting(g.lines, "  Angle");
  ASSERT_EQ(angles.size(), 3u);
  double sum = 0.0;
  for (const std::string& l : angles) sum += value_of(l);
  // Each printed angle is off by at most 0.0005, so three of them stay within 0.0015 of their true
  // sum.
  EXPECT_NEAR(sum, 180.0, 0.002);
  // Vertex H, vertex O, vertex H, in the order of the loops.
  EXPECT_EQ(angles[1], "  Angle            3  1  2    is  104.683 degrees");
  EXPECT_NEAR(value_of(angles[1]), hoh * 180.0 / M_PI, 5e-4);
  EXPECT_EQ(angles[0].substr(0, 26), "  Angle            3  2  1");
  EXPECT_EQ(angles[2].substr(0, 26), "  Angle            2  3  1");
  EXPECT_TRUE(lines_starting(g.lines, "  Dihedral").empty());
}

TEST(GeometryPrintout, SevenAtomsGiveBlocksOfSixAndOneColumns) {
  std::vector<double> xyz;
  for (int a = 0; a < 7; ++a) xyz.insert(xyz.end(), {3.0 * a, 0.0, 0.0});  // nothing bonded
  const Geometry g = print_geometry(xyz);
  // heading (2), block 1: empty, header, 7 rows; block 2: the same; then the
  // two empty lines before the angles and the two before the dihedrals.
  ASSERT_EQ(g.lines.size(), 2u + 9u + 9u + 2u + 2u);
  EXPECT_EQ(g.lines[3], "           1           2           3           4           5           6     ");
  // A row number and its margin take 5 columns and every distance 12, giving 77 for a full block.
  EXPECT_EQ(g.lines[4].size(), 5u + 6u * 12u);
  EXPECT_EQ(g.lines[12], "           7     ");
  for (int row = 1; row <= 7; ++row) {
    // The second block's header is at index 12, so its row 1 follows at 13.
    const std::string& l = g.lines[12 + row];
    EXPECT_EQ(l.size(), 5u + 12u) << row;
    // The only column is atom 7, at 18.0; row 1 reads 18 and row 7 reads 0.
    EXPECT_EQ(std::stod(l.substr(5)), 3.0 * (7 - row)) << row;
  }
}

TEST(GeometryPrintout, TooCloseLimitIsTheSinglePrecisionValue) {
  struct Case {
    double d;
    int32_t bad;
  };
  // The single-precision 0.4 is about 0.400000006. The double 0.4 lies below it and counts as too
  // close, while 0.4000001 lies above it and passes.
  for (const Case c : {Case{0.4, 1}, Case{0.39, 1}, Case{0.4000001, 0}}) {
    const Geometry g = print_geometry({0, 0, 0, 0, c.d, 0});
    EXPECT_EQ(g.bad, c.bad) << c.d;
    // The full table comes first, the error after it.
    ASSERT_GE(g.lines.size(), 6u) << c.d;
    EXPECT_EQ(g.lines[5].substr(0, 3), "  2") << c.d;
    const Lines errors = lines_starting(g.lines, "  ***ERROR***");
    if (c.bad) {
      EXPECT_EQ(errors, (Lines{"  ***ERROR***  Atoms   2 and   1 are too close"})) << c.d;
      // A close pair adds three lines to the six of the table. Two atoms give no angle or dihedral
      // section, so nothing else is in the count.
      EXPECT_EQ(g.lines.size(), 6u + 3u);
    } else {
      EXPECT_TRUE(errors.empty()) << c.d;
      EXPECT_EQ(g.lines.size(), 6u);
    }
  }
}

TEST(GeometryPrintout, CoincidentAtomsPrintAsterisks) {
  // Atoms 1 and 2 on top of each other, 3 bonded to both.
  const Geometry g = print_geometry({0, 0, 0, 0, 0, 0, 1, 0, 0});
  // The flag is raised, yet the angles are still printed, so a zero distance reaches the angle
  // calculation.
  EXPECT_EQ(g.bad, 1);
  const Lines angles = lines_starting(g.lines, "  Angle");
  ASSERT_FALSE(angles.empty());
  for (const std::string& l : angles) EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
  // Vertex 2 coincides with atom 1, so one side has length zero and the angle is undefined; the
  // field is filled with asterisks instead of a NaN text.
  EXPECT_EQ(angles[0], "  Angle            3  2  1    is ******** degrees");
}

// ---- orbitals ----

std::vector<std::string> labels_for(const std::vector<int32_t>& shells, const std::vector<int32_t>& Z) {
  const int32_t nshell = static_cast<int32_t>(shells.size() / 5);
  // The buffer has room for 40 labels and is filled with a character that no label contains, so
  // the first untouched slot marks where getaol_ stopped.
  std::string buf(12 * 40, '#');
  getaol_(nshell, shells.data(), Z.data(), buf.data());
  std::vector<std::string> r;
  for (size_t k = 0; k + 12 <= buf.size() && buf[k] != '#'; k += 12) r.push_back(buf.substr(k, 12));
  return r;
}

TEST(OrbitalLabels, ByShellTypeAndPureMark) {
  const std::vector<int32_t> Z = {1, 17, 6};
  // shell_info: type, primitives, first primitive, atom, pure mark
  EXPECT_EQ(labels_for({1, 3, 1, 3, 0}, Z),
            (std::vector<std::string>{"C   3 S     ", "C   3 PX    ", "C   3 PY    ", "C   3 PZ    "}));
  EXPECT_EQ(labels_for({1, 3, 1, 2, 1}, Z),
            (std::vector<std::string>{"Cl  2 PX    ", "Cl  2 PY    ", "Cl  2 PZ    "}));
  // Two shells in one call check that labels follow on without a gap. The pure mark on the s shell
  // makes no difference, since both of its entries hold the same name.
  EXPECT_EQ(labels_for({0, 3, 1, 1, 1, 2, 1, 4, 3, 1}, Z),
            (std::vector<std::string>{"H   1 S     ", "C   3 DZ**2 ", "C   3 DYY-ZZ", "C   3 DXY   ",
                                      "C   3 DXZ   ", "C   3 DYZ   "}));
  EXPECT_EQ(labels_for({2, 1, 1, 2, 0}, Z),
            (std::vector<std::string>{"Cl  2 DXX   ", "Cl  2 DYY   ", "Cl  2 DZZ   ", "Cl  2 DXY   ",
                                      "Cl  2 DXZ   ", "Cl  2 DYZ   "}));
  // Atomic number 86 is the last one accepted; 87 is among the refusals below.
  EXPECT_EQ(labels_for({0, 1, 1, 1, 0}, {86}), (std::vector<std::string>{"Rn  1 S     "}));
}

TEST(OrbitalLabels, RefusesWhatTheTableDoesNotHold) {
  struct Case {
    const char* name;
    std::vector<int32_t> shell;
    int32_t z;
    const char* message;
  };
  const Case cases[] = {
      {"atomic number 87", {0, 1, 1, 1, 0}, 87, "  No element symbol for atomic number 87 (atom 1); symbols exist for 1 to 86"},
      {"atomic number 0", {0, 1, 1, 1, 0}, 0, "  No element symbol for atomic number 0 (atom 1); symbols exist for 1 to 86"},
      {"shell type 3", {3, 1, 1, 1, 0}, 6, "  Shell 1 has type 3, which has no function labels"},
  };
  for (const Case& c : cases) {
    // The trap turns the end of the job into a ProcessEnd exception, so it must be in place before
    // getaol_ is called.
    ov::testing::ExitTrap trap;
    CapturedOutput out;
    char buf[12 * 10];
    // If the call returned normally, -1 would remain and the exit code check would fail.
    int32_t code = -1;
    try {
      // The address of the single atomic number serves as the whole Z array, as every shell here
      // belongs to atom 1.
      getaol_(1, c.shell.data(), &c.z, buf);
    } catch (const ov::testing::ProcessEnd& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 1) << c.name;
    const Lines l = out.lines();
    ASSERT_GE(l.size(), 3u) << c.name;
    EXPECT_EQ(l[0], "") << c.name;
    EXPECT_EQ(l[1], c.message) << c.name;
  }
}

Lines print_orbitals(int32_t n, const std::vector<double>& E, const std::vector<double>& C) {
  std::string labels, sym;
  for (int32_t i = 1; i <= n; ++i) {
    // The number is taken modulo 1000 to stay within three columns, so each label keeps its 12
    // characters even for function 1000.
    labels += "H " + std::string(3 - std::to_string(i % 1000).size(), ' ') + std::to_string(i % 1000) + " S     ";
    sym += "A1 ";
  }
  CapturedOutput out;
  eigout_(n, E.data(), C.data(), labels.data(), sym.data());
  return out.lines();
}

TEST(OrbitalTable, OneOrbital) {
  EXPECT_EQ(print_orbitals(1, {-11.234567}, {1.0}),
            (Lines{"", "  MO:                   1    ", "", "  Eigenvalues:     -11.23457", " ",
                   "                       A1     ", "   1 H   1 S         1.00000"}));
}

TEST(OrbitalTable, SevenOrbitalsGiveBlocksOfFiveAndTwo) {
  const int n = 7;
  std::vector<double> E(n), C(n * n, 0.0);
  for (int j = 0; j < n; ++j) {
    E[j] = -1.0 + 0.25 * j;
    // The coefficients form the identity, so a swapped row and column would go unnoticed here, but
    // a value in the wrong block would not.
    C[j + n * j] = 1.0;
  }
  const Lines l = print_orbitals(n, E, C);
  // Each block has six heading lines, blank ones included, and seven rows. Row i is at index 5 + i
  // in the first block and 18 + i in the second.
  ASSERT_EQ(l.size(), 2u * (6u + 7u));
  EXPECT_EQ(l[1], "  MO:                   1          2          3          4          5    ");
  EXPECT_EQ(l[3], "  Eigenvalues:      -1.00000   -0.75000   -0.50000   -0.25000    0.00000");
  EXPECT_EQ(l[12], "   7 H   7 S         0.00000    0.00000    0.00000    0.00000    0.00000");
  EXPECT_EQ(l[14], "  MO:                   6          7    ");
  EXPECT_EQ(l[16], "  Eigenvalues:       0.25000    0.50000");
  EXPECT_EQ(l[18], "                       A1         A1     ");
  EXPECT_EQ(l[25], "   7 H   7 S         0.00000    1.00000");
}

TEST(OrbitalTable, WideFieldsOverflowToAsterisks) {
  // A thousand functions are needed to overflow the three-column row number.
  const int n = 1000;
  std::vector<double> E(n, 0.5), C(static_cast<size_t>(n) * n, 0.0);
  E[0] = -123456.0;  // too wide for F10.5
  const Lines l = print_orbitals(n, E, C);
  // The heading takes 17 columns; the energy field then follows as one blank and ten asterisks.
  EXPECT_EQ(l[3].substr(17, 11), " **********");
  // Function 1000 is the last row of the first block.
  EXPECT_EQ(l[5 + 1000].substr(0, 5), " *** ");
  EXPECT_EQ(l[5 + 999].substr(0, 5), " 999 ");
}

// An order of zero must not leave even the blank line or the heading of a first block.
TEST(OrbitalTable, NoOrbitalsPrintNothing) { EXPECT_TRUE(print_orbitals(0, {}, {}).empty()); }

}  // namespace
