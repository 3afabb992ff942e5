/*
 * Drives the archive writer and reader through temporary files and compares what comes back with
 * known numbers and texts. Some tests write a record, spoil it in memory and read it back; others
 * feed the reader archive text built by hand or stored under testdata, including damaged ones.
 * Records start from values no archive supplies, so a comparison shows whether the reader changed
 * them. Where text is written through a FILE*, the file is closed before it is read, since
 * buffered output may not be on disk earlier.
 */
#include "conformers/torsifind/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "conformers/torsifind/jobinput.h"
#include "conformers/torsifind/test_helpers.h"

namespace ov::torsifind {
namespace {

using testing::Capture;
using testing::TempDir;

// Owns the molecule and frees it at the end of the scope, also when a failed ASSERT leaves the
// test early. It must not be copied, as both copies would free the same molecule.
struct Record {
  BRMolecule* mol;
  explicit Record(BRMolecule* m) : mol(m) {}
  ~Record() { BR_freeMolecule(mol); }
};

// Gives the atoms predictable positions: atom 0 stands at z 0.3 and atom 1 at (0.1, -0.2, 1.3), so
// an atom the reader left alone can be told from one it moved.
BRMolecule* molecule(const std::vector<int>& numbers) {
  BRMolecule* mol = BR_createMolecule(0, 0, 0);
  for (size_t a = 0; a < numbers.size(); ++a)
    BR_setAtom(mol, static_cast<int>(a), numbers[a], 0, nullptr, 0.1 * a, -0.2 * a, 0.3 + a);
  return mol;
}

// An archive as an engine step leaves it: the job line's method from column 33.
std::string engineArchive(const char* method, const char* basis, const char* geometry, const char* energyLine) {
  char job[128];
  // The eight integers fill offsets 0 to 31 and a blank follows, so the method begins at offset 33
  // counted from zero. The widths pad but do not cut: RHFXXXXXPM3 runs three characters past its
  // field, which the unit test uses.
  std::snprintf(job, sizeof job, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s\n", 1, 0, 0, 0, 0, 1, 0, 0, method, basis);
  return std::string("Water\n\n") + job + "GEOMETRY\n" + geometry + "ENERGY  \n" + energyLine;
}

TEST(ConformerArchive, FourteenAtomsRoundTrip) {
  TempDir t;
  Record r(readJob("testdata/butane"));
  ASSERT_NE(r.mol, nullptr);
  ASSERT_EQ(r.mol->atomCount, 14);
  // The value has ten decimals, so the comparison at the end passes only if the file carries all
  // of them.
  r.mol->bestEnergy = -12.3456789012;
  std::vector<double> original;
  for (int a = 0; a < 14; ++a) original.insert(original.end(), {r.mol->atoms[a].x, r.mol->atoms[a].y, r.mol->atoms[a].z});
  FILE* f = std::fopen(t.path("b.ovarchive").c_str(), "wb");
  EXPECT_EQ(writeMechanicsArchive(r.mol, nullptr, f, 0), 0);
  std::fclose(f);
  const std::string text = testing::read_file(t.path("b.ovarchive"));
  EXPECT_EQ(text.substr(0, text.find("GEOMETRY")),
            "Conformer archive\n\n  14   0   0   0   0   1   0   0 MECH     SYBYL           NOOPT" + std::string(12, ' ') + "\n");
  // Overwriting the atoms and the energy makes sure that the values compared below come from the
  // file and not from the record.
  for (int a = 0; a < 14; ++a) r.mol->atoms[a].x = r.mol->atoms[a].y = r.mol->atoms[a].z = 99.0;
  r.mol->bestEnergy = 0.0;
  ASSERT_EQ(readArchive(r.mol, t.path("b.ovarchive").c_str()), 1);
  for (int a = 0; a < 14; ++a) {
    // The two unit factors multiply to 0.99999953, so a coordinate of 5 Angstrom returns about
    // 2.4e-6 short even before the rounding of the printed digits; the tolerance leaves room for
    // both.
    EXPECT_NEAR(r.mol->atoms[a].x, original[3 * a], 5e-6);
    EXPECT_NEAR(r.mol->atoms[a].y, original[3 * a + 1], 5e-6);
    EXPECT_NEAR(r.mol->atoms[a].z, original[3 * a + 2], 5e-6);
  }
  EXPECT_DOUBLE_EQ(r.mol->bestEnergy, -12.3456789012);  // MECH: not converted
}

TEST(ConformerArchive, EnergyUnits) {
  TempDir t;
  // Energies of the MECH, PM3, AM1 and MNDOD rows are expected unchanged, those of STO-3G times
  // 627.51. The row ending in 1.0D10 expects the second number as the energy, while the last row
  // expects the first although -9.9d7 follows. Exponents written with D or d must be understood.
  const struct {
    const char* method;
    const char* basis;
    const char* energy;
    double expected;
  } cases[] = {
      {"RHF", "STO-3G", "       -155.0000000000           0.0\n", -155.0 * 627.51},
      {"RHFXXXXXPM3", "", "       -155.0000000000           0.0\n", -155.0},  // split after 8: basis PM3
      {"RHF", "AM1", "-155.0 0.0\n", -155.0},
      {"RHF", "MNDOD", "-155.0 0.0\n", -155.0},
      {"MECH", "SYBYL", "-155.0 0.0\n", -155.0},
      {"RHF", "STO-3G", "-1.0D0  1.0D10\n", 1.0e10 * 627.51},  // a failed result's mark
      {"mech", "", "-2.5d0 -9.9d7\n", -2.5},
  };
  for (const auto& c : cases) {
    testing::write_file(t.path("e.ovarchive"), engineArchive(c.method, c.basis, "  8  0.0 0.0 0.0\n", c.energy));
    Record r(molecule({8}));
    ASSERT_EQ(readArchive(r.mol, t.path("e.ovarchive").c_str()), 1) << c.method;
    // The tolerance scales with the expected value, because the cases run from -2.5 to about
    // 6.3e12.
    EXPECT_NEAR(r.mol->bestEnergy, c.expected, 1e-9 * std::fabs(c.expected)) << c.method << " " << c.basis;
  }
  // A job line too short to hold a method: converted, nothing read past its end.
  testing::write_file(t.path("s.ovarchive"), "t\n\n   1\nGEOMETRY\n  8 0 0 0\nENERGY\n-1.0\n");
  // The energy line here holds one number, which must be enough: -1.0 hartree gives -627.51.
  Record r(molecule({8}));
  ASSERT_EQ(readArchive(r.mol, t.path("s.ovarchive").c_str()), 1);
  EXPECT_DOUBLE_EQ(r.mol->bestEnergy, -627.51);
  // Taken as -97264.05 kcal/mol.
  EXPECT_NEAR(-155.0 * kHartreeToKcal, -97264.05, 1e-9);
}

TEST(ConformerArchive, DummyAtomsNeitherWrittenNorExpected) {
  TempDir t;
  Record r(molecule({8, 0, 1}));
  FILE* f = std::fopen(t.path("d.ovarchive").c_str(), "wb");
  writeMechanicsArchive(r.mol, nullptr, f, 0);
  std::fclose(f);
  const std::string text = testing::read_file(t.path("d.ovarchive"));
  // The two nested searches step over both title lines, so the four characters compared are the
  // atom count of the job line: 2, although the record has 3 atoms.
  EXPECT_EQ(text.substr(text.find('\n', text.find('\n') + 1) + 1, 4), "   2");
  EXPECT_NE(text.find("GEOMETRY\n  8"), std::string::npos);
  EXPECT_NE(text.find("\n  1 "), std::string::npos);
  EXPECT_EQ(text.find("\n  0 "), std::string::npos);
  const double dummyX = r.mol->atoms[1].x;
  // The dummy's new position exists only in memory. If the reader counted dummies, the hydrogen
  // line would land on atom 1 or the atoms would not match; 42.0 must survive the read.
  r.mol->atoms[1].x = 42.0;
  ASSERT_EQ(readArchive(r.mol, t.path("d.ovarchive").c_str()), 1);
  EXPECT_EQ(r.mol->atoms[1].x, 42.0);
  EXPECT_NE(dummyX, 42.0);
}

TEST(ConformerArchive, RefusedArchivesLeaveTheGeometry) {
  TempDir t;
  // Each text is read into an oxygen and a hydrogen at their starting positions. In the second row
  // the oxygen line is complete and the hydrogen line lacks a number, so a reader that stored
  // atoms as it went would show up as a moved oxygen.
  const struct {
    std::string text;
    const char* warning;
    bool moved = false;  // a whole geometry is taken even when the energy is missing
  } cases[] = {
      {engineArchive("RHF", "STO-3G", "  6  1.0 1.0 1.0\n  1 0 0 0\n", "-1.0 0.0\n"),
       "WARNING\nAtom type in archive:    6 does not match\t\t\t         type in input file:    8\n"},
      {engineArchive("RHF", "STO-3G", "  8  1.0 1.0 1.0\n  1 0 0\n", "-1.0 0.0\n"), "WARNING\nIncomplete archive file\n"},
      {engineArchive("RHF", "STO-3G", "", "-1.0 0.0\n"), "", false},  // the first atom missing: no message
      {"t\n\n   1\nENERGY\n-1.0\n", "WARNING\nNo geometry in archive file\n"},
      {engineArchive("RHF", "STO-3G", "  8  1.0 1.0 1.0\n  1 0 0 0\n", ""), "WARNING\nEnergy not found in archive\n", true},
      {"", ""},
  };
  for (const auto& c : cases) {
    testing::write_file(t.path("x.ovarchive"), c.text);
    Record r(molecule({8, 1}));
    // Starting from 5.0 shows that a failed read replaces the old energy by 1e38 and does not
    // leave it standing.
    r.mol->bestEnergy = 5.0;
    Capture out;
    EXPECT_EQ(readArchive(r.mol, t.path("x.ovarchive").c_str()), 0) << c.text;
    EXPECT_EQ(out.text(), c.warning) << c.text;
    // The archives place the oxygen at 1.0 bohr on each axis, so a taken geometry gives 0.529177
    // Angstrom and a refused one keeps x 0.0 and z 0.3.
    EXPECT_DOUBLE_EQ(r.mol->atoms[0].x, c.moved ? kBohrToAngstrom : 0.0);  // never half a geometry
    EXPECT_DOUBLE_EQ(r.mol->atoms[0].z, c.moved ? kBohrToAngstrom : 0.3);
    EXPECT_EQ(r.mol->bestEnergy, 1e38);
  }
  Record r(molecule({8}));
  Capture out;
  EXPECT_EQ(readArchive(r.mol, t.path("missing.ovarchive").c_str()), 0);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(r.mol->bestEnergy, 1e38);
}

// Separates the two outcomes of a damaged archive: bad coordinates leave the atoms where they
// were, while a bad energy still lets the geometry in. Both return 0 and set the energy to 1e38.
TEST(ConformerArchive, DamagedNumbersAreRefused) {
  // testdata/archive-*.ovarchive: a water conformer archive (bohr) cut inside
  // its last coordinate ("-0.0" of "-0.0123457") or inside its energy, and
  // with an infinite or NaN coordinate or energy.  A damaged geometry leaves
  // the atoms alone; a damaged energy is no energy, as a missing one is.
  const struct {
    const char* file;
    const char* warning;
    bool geometryTaken;
  } cases[] = {
      {"testdata/archive-cut-in-coordinate.ovarchive", "WARNING\nIncomplete archive file\n", false},
      {"testdata/archive-inf-coordinate.ovarchive", "WARNING\nInvalid coordinate in archive file\n", false},
      {"testdata/archive-nan-coordinate.ovarchive", "WARNING\nInvalid coordinate in archive file\n", false},
      {"testdata/archive-cut-in-energy.ovarchive", "WARNING\nIncomplete archive file\n", true},
      {"testdata/archive-inf-energy.ovarchive", "WARNING\nInvalid energy in archive file\n", true},
      {"testdata/archive-nan-energy.ovarchive", "WARNING\nInvalid energy in archive file\n", true},
  };
  for (const auto& c : cases) {
    Record r(molecule({8, 1, 1}));
    Capture out;
    EXPECT_EQ(readArchive(r.mol, c.file), 0) << c.file;
    EXPECT_EQ(out.text(), c.warning) << c.file;
    EXPECT_EQ(r.mol->bestEnergy, 1e38) << c.file;
    for (int a = 0; a < 3; ++a) {
      const BRAtom& atom = r.mol->atoms[a];
      EXPECT_TRUE(std::isfinite(atom.x) && std::isfinite(atom.y) && std::isfinite(atom.z)) << c.file;
    }
    // Atom 2 stands at (0.2, -0.4, 2.3) until a geometry is taken.
    EXPECT_DOUBLE_EQ(r.mol->atoms[2].z, c.geometryTaken ? -0.0123457 * kBohrToAngstrom : 2.3) << c.file;
  }
  // An energy that overflows on its way from hartree to kcal/mol, and a
  // coordinate beyond the range of a double.
  TempDir t;
  // Both inputs look like ordinary numbers. -1e306 fits a double, but times 627.51 it is about
  // -6.3e308, beyond the limit of about 1.8e308, so the check has to follow the conversion. 1e400
  // is already too large when parsed.
  for (const auto& [text, warning] :
       {std::pair{engineArchive("RHF", "STO-3G", "  8  1.0 1.0 1.0\n", "-1e306 0.0\n"), "Invalid energy in archive file"},
        std::pair{engineArchive("RHF", "STO-3G", "  8  1.0 1e400 1.0\n", "-1.0 0.0\n"),
                  "Invalid coordinate in archive file"}}) {
    testing::write_file(t.path("o.ovarchive"), text);
    Record r(molecule({8}));
    Capture out;
    EXPECT_EQ(readArchive(r.mol, t.path("o.ovarchive").c_str()), 0) << text;
    EXPECT_EQ(out.text(), "WARNING\n" + std::string(warning) + "\n") << text;
    EXPECT_EQ(r.mol->bestEnergy, 1e38);
  }
  // The same archive whole is read.
  std::string whole = testing::read_file("testdata/archive-inf-energy.ovarchive");
  // Both strings have four characters, so the rest of the archive keeps its place. The result of
  // -1.5 without the factor 627.51 shows that the stored job line names a mechanics method.
  whole.replace(whole.find("-inf"), 4, "-1.5");
  testing::write_file(t.path("w.ovarchive"), whole);
  Record r(molecule({8, 1, 1}));
  ASSERT_EQ(readArchive(r.mol, t.path("w.ovarchive").c_str()), 1);
  EXPECT_DOUBLE_EQ(r.mol->bestEnergy, -1.5);
  EXPECT_DOUBLE_EQ(r.mol->atoms[1].y, 1.4305226 * kBohrToAngstrom);
}

TEST(ConformerArchive, FieldsFromTheFlags) {
  TempDir t;
  const int numbers[1] = {8};
  const double xyz[3] = {0.0, 0.0, 1.0};
  // Each tail is the job line from offset 32 on: method, force field, optimisation word and point
  // group. With 0x200 and 0x800 both set the word is XOPT, not OPT.
  const struct {
    int flags;
    const char* group;
    std::string tail;
  } cases[] = {
      // The point group keeps its first character and upper-cases the next two.
      {0x600000 | 0x200, "c2v", " MECH     MMFF94          OPT           c2V\n"},
      {0x300000 | 0x200 | 0x800, nullptr, " MECH     CHARMM          XOPT" + std::string(13, ' ') + "\n"},
      // No matrix: no FREQ; an unprintable group: blanks.
      {0x100000 | 0x2000000, "\x01", " MECH     SYBYL           NOOPT" + std::string(12, ' ') + "\n"},
  };
  for (const auto& c : cases) {
    FILE* f = std::fopen(t.path("f.ovarchive").c_str(), "wb");
    // Eighty letters go in as the first title and 72 are expected back, which pins the cut of long
    // titles.
    writeArchive(f, 1, numbers, xyz, c.flags, -1.5, 0, nullptr, std::string(80, 'T').c_str(), "second", c.group);
    std::fclose(f);
    std::istringstream in(testing::read_file(t.path("f.ovarchive")));
    std::string title, second, job;
    std::getline(in, title);
    std::getline(in, second);
    std::getline(in, job);
    EXPECT_EQ(title, std::string(72, 'T'));
    EXPECT_EQ(second, "second");
    EXPECT_EQ(job.substr(32) + "\n", c.tail) << c.flags;
  }
}

TEST(ConformerArchive, HessianLowerTriangle) {
  TempDir t;
  Record r(readJob("testdata/butane"));
  ASSERT_NE(r.mol, nullptr);
  const int dim = 42;
  r.mol->secondDerivatives = static_cast<double*>(std::malloc(sizeof(double) * dim * dim));
  r.mol->secondDerivativeCount = dim * dim;
  // The matrix is symmetric and each pair of indices has its own value, since the smaller index
  // stays below 100: row 5, column 3 holds 1 + 3 + 500 = 504. A misplaced element therefore shows
  // as a wrong number.
  for (int i = 0; i < dim; ++i)
    for (int j = 0; j < dim; ++j) r.mol->secondDerivatives[i + j * dim] = 1.0 + std::min(i, j) + 100.0 * std::max(i, j);
  FILE* f = std::fopen(t.path("h.ovarchive").c_str(), "wb");
  writeMechanicsArchive(r.mol, nullptr, f, 1);
  std::fclose(f);
  const std::string text = testing::read_file(t.path("h.ovarchive"));
  EXPECT_NE(text.find("   0   0   0   0   1   0   0 MECH     SYBYL           NOOPT    FREQ    \n"), std::string::npos);
  const size_t at = text.find("HESSIAN  SYBYL   \n  42\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(text.substr(at));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int lines = 0;
  for (int i = 0; i < dim; ++i) {
    // Row i holds i + 1 numbers in lines of at most four, each 19 characters wide, and a new row
    // starts a new line. Row 5 thus takes two lines, with four numbers and then two.
    for (int j = 0; j <= i; j += 4) {
      ASSERT_TRUE(std::getline(in, line));
      ++lines;
      const int count = std::min(4, i + 1 - j);
      ASSERT_EQ(line.size(), 19u * count) << i;
      for (int k = 0; k < count; ++k) {
        const double v = std::stod(line.substr(19 * k, 19));
        EXPECT_NEAR(v, (1.0 + (j + k) + 100.0 * i) * 0.00044625309451692377, 1e-10 * std::fabs(v));
      }
    }
  }
  // Rows of 1 to 40 numbers take 4 x (1 + ... + 10) = 220 lines and the last two rows 11 each,
  // which makes 242.
  EXPECT_EQ(lines, 242);  // sum over the rows of ceil((i + 1) / 4)
  EXPECT_FALSE(std::getline(in, line));
  // Without the frequency flag the matrix is left out.
  f = std::fopen(t.path("h.ovarchive").c_str(), "wb");
  writeMechanicsArchive(r.mol, nullptr, f, 0);
  std::fclose(f);
  EXPECT_EQ(testing::read_file(t.path("h.ovarchive")).find("HESSIAN"), std::string::npos);
}

}  // namespace
}  // namespace ov::torsifind
