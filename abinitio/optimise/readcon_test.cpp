// The constraint block reader on real input files: the listing box byte for
// byte, the stored tables and unit conversions, the singular-geometry flag
// and the penalty defaults, the list-directed line forms, and every refusal
// with its message and exit code.
#include "abinitio/optimise/readcon.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "abinitio/frame/input_test_support.h"

using ovtest::Ended;
using ovtest::JobFolder;
using ovtest::run_capturing;

namespace {

// Water with a dummy centre last: input centres 1-4, real atoms 1-3.
const char kWater[] =
    "OPT CONSTRAIN\nWater\n0 1\nO 0 0 0\nH 0 0.757 0.587\nH 0 -0.757 0.587\nX 0 0 1\nENDCART\n";
// Entry k-1 belongs to input centre k, so centre 4, the X line, maps to -1, which the reader's
// range check refuses. The length matters too: an atom number of 5 lies past the four entries and
// is turned into -1 in the same way.
const std::vector<int32_t> kWaterMap = {1, 2, 3, -1};

// What one run of the reader left behind: its captured text and exit state beside the tables. The
// -7 start values are ones the reader does not store in ncon, iflag, ICTYP or the atom columns
// here, so a -7 found afterwards means the entry was not written.
struct Result {
  Ended e;
  int32_t ncon = -7, iflag = -7;
  std::vector<int32_t> ICTYP, IC1, IC2, IC3, IC4;
  std::vector<double> RCON, SIGMA;
  // Splits the captured text at newlines. Empty lines are kept as empty strings, but the newline
  // that ends the text adds no further entry, so expected lists begin with "" and need no extra
  // one at the end.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(e.text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
};

// Reads the block that follows the input text head from a fresh job folder.
Result read_block(const std::string& block, int32_t natoms = 3, int32_t maxcon = 9,
                  std::vector<int32_t> map = kWaterMap, const std::string& head = kWater) {
  // Must stay in scope until the run is over, since the reader opens the input by path only when
  // it is called.
  JobFolder job;
  // The head comes first because the reader scans from the file's start and passes over lines
  // until one has CONSTRAINT in columns 1-10.
  job.write(".ovinput", head + block);
  Result r;
  // The reader writes through raw pointers and does not resize, so each table needs maxcon entries
  // before data() is taken.
  for (auto* t : {&r.ICTYP, &r.IC1, &r.IC2, &r.IC3, &r.IC4}) t->assign(maxcon, -7);
  r.RCON.assign(maxcon, -7.0);
  r.SIGMA.assign(maxcon, -7.0);
  // A refusal ends the run through ovexit_, which is reported in e.ended and e.code. The results
  // are captured by reference, so what was stored before a refusal can still be inspected.
  r.e = run_capturing([&] {
    readcon_(natoms, maxcon, r.ncon, r.ICTYP.data(), r.RCON.data(), r.SIGMA.data(), r.IC1.data(), r.IC2.data(),
             r.IC3.data(), r.IC4.data(), r.iflag, map);
  });
  return r;
}

// Wraps the lines in the two labels. ENDCON has only six characters; the reader pads it to ten
// before comparing. An empty list gives an empty block.
std::string block(const std::vector<std::string>& lines) {
  std::string s = "CONSTRAINT\n";
  for (const auto& l : lines) s += l + "\n";
  return s + "ENDCON\n";
}

TEST(Readcon, ListsTheBoxByteForByteAndStoresAtomicUnits) {
  // The peroxide block: input centres 1-4 are the engine's atoms 1-4.
  const Result r = read_block(block({"2 3 0 0 1.40", "1 2 3 0 100.0", "1 2 3 4 200.0"}), 4, 10, {1, 2, 3, 4});
  ASSERT_FALSE(r.e.ended) << r.e.text;
  // The rows show the targets as typed, because each is printed before its conversion: the
  // dihedral is listed as 200.000 although -160 degrees is what gets stored.
  const std::vector<std::string> box = {
      "",
      "**********************************************************",
      "*  Optimization is subject to the following Constraints  *",
      "*                 (angstroms and degrees)                *",
      "*                                                        *",
      "*  Distance     2   3            set to         1.400000 *",
      "*  Angle        1   2   3        set to          100.000 *",
      "*  Dihedral     1   2   3   4    set to          200.000 *",
      "*                                                        *",
      "**********************************************************",
  };
  EXPECT_EQ(r.lines(), box);
  // The rows must line up with the star border: 13 columns of kind, 16 of atom numbers, 12 of "set
  // to", 15 of value and 2 to close make 58. Index 0 is skipped, being the empty line.
  for (size_t i = 1; i < box.size(); ++i) EXPECT_EQ(box[i].size(), 58u) << box[i];
  EXPECT_EQ(r.ncon, 3);
  EXPECT_EQ(r.iflag, 0);
  EXPECT_EQ(std::vector<int32_t>(r.ICTYP.begin(), r.ICTYP.begin() + 3), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>(r.IC1.begin(), r.IC1.begin() + 3), (std::vector<int32_t>{2, 1, 1}));
  EXPECT_EQ(std::vector<int32_t>(r.IC2.begin(), r.IC2.begin() + 3), (std::vector<int32_t>{3, 2, 2}));
  EXPECT_EQ(std::vector<int32_t>(r.IC3.begin(), r.IC3.begin() + 3), (std::vector<int32_t>{0, 3, 3}));
  EXPECT_EQ(std::vector<int32_t>(r.IC4.begin(), r.IC4.begin() + 3), (std::vector<int32_t>{0, 0, 4}));
  EXPECT_DOUBLE_EQ(r.RCON[0], 1.40 * 1.8897259885789233);
  EXPECT_DOUBLE_EQ(r.RCON[1], 100.0 * 0.017453292519887722);
  EXPECT_DOUBLE_EQ(r.RCON[2], -160.0 * 0.017453292519887722);  // 200 degrees, turned once
  // Without a sixth field the force is 10.0, kept for a distance and multiplied by 0.1 for an
  // angle or dihedral.
  EXPECT_EQ(std::vector<double>(r.SIGMA.begin(), r.SIGMA.begin() + 3), (std::vector<double>{10.0, 1.0, 1.0}));
  EXPECT_EQ(r.ICTYP[3], -7);  // nothing written past the block
}

TEST(Readcon, TheFiguresOfTheReader) {
  struct Case {
    const char* line;
    int32_t kind;
    double rcon, sigma;
  };
  // The dihedral shows that a given force constant is scaled like the default one: 50.0 * 0.1 =
  // 5.0. The kind follows from the zeros alone: third atom 0 is a distance, only the fourth 0 an
  // angle.
  const Case cases[] = {
      {"1 2 0 0 1.5", kConDistance, 2.834588982868385, 10.0},
      {"1 2 3 0 109.5", kConAngle, 109.5 * 0.017453292519887722, 1.0},
      {"1 2 3 4 60.0 50.0", kConDihedral, 60.0 * 0.017453292519887722, 5.0},
      {"3 1 2 0 0.0", kConAngle, 0.0, 1.0},  // a zero angle is not negative
  };
  for (const Case& c : cases) {
    const Result r = read_block(block({c.line}), 4, 9, {1, 2, 3, 4});
    ASSERT_FALSE(r.e.ended) << c.line << r.e.text;
    EXPECT_EQ(r.ICTYP[0], c.kind) << c.line;
    // Doubles between 2 and 4 are about 4.4e-16 apart, so this tolerance lets the decimal literal
    // for 1.5 Angstrom differ from the computed product by two steps at most.
    EXPECT_NEAR(r.RCON[0], c.rcon, 1e-15) << c.line;
    EXPECT_EQ(r.SIGMA[0], c.sigma) << c.line;
  }
}

// The limits are strict: exactly 175, 164 and 16 degrees leave the flag at 0. Each case is a block
// of its own, because one flagged constraint sets iflag for the whole block.
TEST(Readcon, NearSingularTargetsSetTheFlag) {
  struct Case {
    const char* line;
    int32_t iflag;
    double degrees;  // stored target
  };
  // Dihedrals are folded before they are tested. 370 loses 360 and is flagged as 10; 540 becomes
  // 180, which is not above 180 and so stays, and is flagged; -200 gains 360 and passes as 160.
  const Case cases[] = {
      {"1 2 3 0 175.0", 0, 175.0},   {"1 2 3 0 175.1", -1, 175.1},  {"1 2 3 4 200.0", 0, -160.0},
      {"1 2 3 4 170.0", -1, 170.0},  {"1 2 3 4 10.0", -1, 10.0},    {"1 2 3 4 164.0", 0, 164.0},
      {"1 2 3 4 16.0", 0, 16.0},     {"1 2 3 4 -60.0", 0, -60.0},   {"1 2 3 4 -170.0", -1, -170.0},
      {"1 2 3 4 -200.0", 0, 160.0},  {"1 2 3 4 370.0", -1, 10.0},   {"1 2 3 4 540.0", -1, 180.0},
      {"1 2 3 4 -16.0", 0, -16.0},   {"1 2 3 4 0.0", -1, 0.0},
  };
  for (const Case& c : cases) {
    const Result r = read_block(block({c.line}), 4, 9, {1, 2, 3, 4});
    ASSERT_FALSE(r.e.ended) << c.line << r.e.text;
    EXPECT_EQ(r.iflag, c.iflag) << c.line;
    EXPECT_DOUBLE_EQ(r.RCON[0], c.degrees * 0.017453292519887722) << c.line;
  }
}

// The 170 degree dihedral alone raises the flag, yet the defaults reach every constraint of the
// block whose force constant is not positive, including the harmless 120 degree angle. This works
// because -1 has its low bit set, which is what the reader tests.
TEST(Readcon, PenaltyDefaultsOnlyWithTheFlag) {
  const Result with = read_block(block({"1 2 0 0 1.0 0.0", "1 2 3 0 120.0 0.0", "1 2 3 4 170.0 0.0", "1 3 0 0 1.0 -2.0",
                                        "1 2 0 0 1.0 3.0"}),
                                 4, 9, {1, 2, 3, 4});
  ASSERT_FALSE(with.e.ended) << with.e.text;
  EXPECT_EQ(with.iflag, -1);
  // Zero and -2.0 are both replaced by the default of their kind, while the positive 3.0 is kept.
  EXPECT_EQ(std::vector<double>(with.SIGMA.begin(), with.SIGMA.begin() + 5),
            (std::vector<double>{10.0, 100.0, 1.7453292519887722, 10.0, 3.0}));

  // The same zeros with a 60 degree dihedral: nothing raises the flag, so the zeros stay as given.
  const Result without = read_block(block({"1 2 0 0 1.0 0.0", "1 2 3 0 120.0 0.0", "1 2 3 4 60.0 0.0"}), 4, 9,
                                    {1, 2, 3, 4});
  ASSERT_FALSE(without.e.ended) << without.e.text;
  EXPECT_EQ(without.iflag, 0);
  EXPECT_EQ(std::vector<double>(without.SIGMA.begin(), without.SIGMA.begin() + 3),
            (std::vector<double>{0.0, 0.0, 0.0}));
}

// A block may fill the tables exactly. The reader tests the lines held plus the new one against
// maxcon: the third line gives 3 against 3 and is kept, the fourth gives 4 and ends the run.
TEST(Readcon, CapacityIsTheTableSize) {
  const std::vector<std::string> three = {"1 2 0 0 1.0", "1 3 0 0 1.0", "2 1 3 0 100.0"};
  const Result full = read_block(block(three), 3, 3, {1, 2, 3});
  ASSERT_FALSE(full.e.ended) << full.e.text;
  EXPECT_EQ(full.ncon, 3);

  std::vector<std::string> four = three;
  four.push_back("2 3 0 0 1.0");
  const Result over = read_block(block(four), 3, 3, {1, 2, 3});
  EXPECT_TRUE(over.e.ended);
  EXPECT_EQ(over.e.code, 1);
  EXPECT_TRUE(over.e.has("  Too many constraints. Maximum allowed is   3")) << over.e.text;
  EXPECT_EQ(over.IC1[0], -7);  // refused before anything is stored
}

TEST(Readcon, NoBlockOrAnEmptyOne) {
  struct Case {
    const char* name;
    std::string text;
  };
  // A missing start label and an empty block reach the same message, since both leave the reader
  // with no lines. Labels are compared with case, so the lower-case block counts as no block.
  const Case cases[] = {
      {"no block", ""},
      {"empty block", "CONSTRAINT\nENDCON\n"},
      {"empty block, CRLF", "CONSTRAINT\r\nENDCON    \r\n"},
      {"lower-case labels are not the block", "constraint\n1 2 0 0 1.0\nendcon\n"},
  };
  for (const Case& c : cases) {
    const Result r = read_block(c.text);
    ASSERT_FALSE(r.e.ended) << c.name << r.e.text;
    EXPECT_EQ(r.ncon, 0) << c.name;
    EXPECT_EQ(r.iflag, -7) << c.name;  // untouched
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"", "  No constraints found", ""})) << c.name;
  }
}

TEST(Readcon, LineFormsThatRead) {
  struct Case {
    const char* name;
    std::string text;
    int32_t ic1, ic2, ic3;
    double value, sigma;  // value in the input's units
  };
  // The factors are written out instead of taken from the header, so a change to the header's
  // constants shows up here.
  const double kA = 1.8897259885789233, kD = 0.017453292519887722;
  // Only columns 1-10 of a label count, so CONSTRAINTS and "ENDCON    done" both match. With CRLF
  // the return directly after ENDCON has to be gone before the padding, or the end line would not
  // be recognised. In the values, 15d-1 is read as 15e-1 = 1.5, 2*0 supplies both zero atoms, and
  // the slash hides the 7.0, which leaves the default force.
  const Case cases[] = {
      {"commas", "CONSTRAINT\n1,2,0,0,1.5\nENDCON\n", 1, 2, 0, 1.5 * kA, 10.0},
      {"blanks around commas, D exponent", "CONSTRAINT\n  1 ,2 , 0,0 , 1.5D0\nENDCON\n", 1, 2, 0, 1.5 * kA, 10.0},
      {"tab, lower-case d", "CONSTRAINT\n1\t2 0 0 15d-1\nENDCON\n", 1, 2, 0, 1.5 * kA, 10.0},
      {"signs and E exponents", "CONSTRAINT\n+1 2 0 0 +1.5E+00\nENDCON\n", 1, 2, 0, 1.5 * kA, 10.0},
      {"integer value", "CONSTRAINT\n1 2 3 0 90\nENDCON\n", 1, 2, 3, 90.0 * kD, 1.0},
      {"force constant", "CONSTRAINT\n1 2 0 0 1.5 2.5\nENDCON\n", 1, 2, 0, 1.5 * kA, 2.5},
      {"unreadable sixth field keeps the default", "CONSTRAINT\n1 2 0 0 1.5 xyz\nENDCON\n", 1, 2, 0, 1.5 * kA,
       10.0},
      {"repeat count", "CONSTRAINT\n1 2 2*0 1.5\nENDCON\n", 1, 2, 0, 1.5 * kA, 10.0},
      {"slash ends the record", "CONSTRAINT\n1 2 0 0 1.5 / 7.0\nENDCON\n", 1, 2, 0, 1.5 * kA, 10.0},
      {"CRLF lines", "CONSTRAINT   (bonds)\r\n3 2 0 0 1.5\r\nENDCON\r\n", 3, 2, 0, 1.5 * kA, 10.0},
      {"text after the labels", "CONSTRAINTS\n1 2 0 0 1.5\nENDCON    done\n", 1, 2, 0, 1.5 * kA, 10.0},
      {"dummy centre skipped in numbering", "CONSTRAINT\n3 1 0 0 1.5\nENDCON\n", 3, 1, 0, 1.5 * kA, 10.0},
  };
  for (const Case& c : cases) {
    const Result r = read_block(c.text);
    ASSERT_FALSE(r.e.ended) << c.name << "\n" << r.e.text;
    EXPECT_EQ(r.ncon, 1) << c.name;
    EXPECT_EQ(r.IC1[0], c.ic1) << c.name;
    EXPECT_EQ(r.IC2[0], c.ic2) << c.name;
    EXPECT_EQ(r.IC3[0], c.ic3) << c.name;
    EXPECT_DOUBLE_EQ(r.RCON[0], c.value) << c.name;
    EXPECT_EQ(r.SIGMA[0], c.sigma) << c.name;
  }
}

TEST(Readcon, TheMapTranslatesInputNumbers) {
  // A dummy centre first: input centres 2-4 are the engine's atoms 1-3.
  const std::string head = "OPT\nWater\n0 1\nX 0 0 1\nO 0 0 0\nH 0 0.757 0.587\nH 0 -0.757 0.587\nENDCART\n";
  // Through the map, input 3 becomes 2, the vertex 2 becomes 1 and 4 becomes 3.
  const Result r = read_block(block({"3 2 4 0 104.5"}), 3, 9, {-1, 1, 2, 3}, head);
  ASSERT_FALSE(r.e.ended) << r.e.text;
  EXPECT_EQ(r.IC1[0], 2);
  EXPECT_EQ(r.IC2[0], 1);
  EXPECT_EQ(r.IC3[0], 3);
  // The box lists the engine's numbers, not the 3 2 4 that was typed.
  EXPECT_TRUE(r.e.has("*  Angle        2   1   3        set to          104.500 *")) << r.e.text;
}

TEST(Readcon, RefusedBlocks) {
  const std::string kIncompatible = " Incompatible constraints.  Check input";
  // 131 characters, of which the reader keeps and echoes the first 100.
  const std::string kLong = "1 2 0 0 abc" + std::string(120, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::string message;
    int32_t code;
  };
  // The expected message depends on the order of the checks. Each line is parsed and tested for
  // negative atoms before the next one is parsed, so the ligand point wins over the unreadable
  // line after it. Ranges, repeated atoms and negative targets are checked only once all lines
  // have been parsed. ENDCONXY differs from the padded end label, so that block runs to the end of
  // the file.
  const Case cases[] = {
      {"beyond the input centres", block({"1 5 0 0 1.0"}), kIncompatible, 1},
      {"atom 0 first", block({"0 2 0 0 1.0"}), kIncompatible, 1},
      {"atom 0 second", block({"1 0 0 0 1.0"}), kIncompatible, 1},
      {"the same atom twice", block({"1 1 0 0 1.0"}), kIncompatible, 1},
      {"the same atom in a dihedral", block({"2 1 3 2 10.0"}), kIncompatible, 1},
      {"negative distance", block({"1 2 0 0 -1.0"}), kIncompatible, 1},
      {"negative angle", block({"1 2 3 0 -90.0"}), kIncompatible, 1},
      {"a dummy centre", block({"1 4 0 0 1.0"}), kIncompatible, 1},
      {"a dummy centre third", block({"1 2 4 0 90.0"}), kIncompatible, 1},
      {"bad second line after a good one", block({"1 2 0 0 1.0", "1 2 0 0 -1.0"}), kIncompatible, 1},
      {"ligand point", block({"-1 2 0 0 1.0"}), "  Constraints on Ligand Points not implemented", 1},
      {"ligand point before an unreadable line", block({"1 2 -3 0 1.0", "x"}),
       "  Constraints on Ligand Points not implemented", 1},
      {"no end line", "CONSTRAINT\n1 2 0 0 1.0\n", "  Problem reading constraints in READCON", 1},
      {"only ENDCONXY", "CONSTRAINT\n1 2 0 0 1.0\nENDCONXY\n", "  Problem reading constraints in READCON", 1},
      {"ten lines", block(std::vector<std::string>(10, "1 2 0 0 1.0")),
       "  Too many constraints. Maximum allowed is   9", 1},
      {"a word for the value", block({"1 2 0 0 abc"}), "  Cannot read constraint line   1: 1 2 0 0 abc", 16},
      {"too few fields", block({"1 2 0 0 1.0", "1 3 0 0"}), "  Cannot read constraint line   2: 1 3 0 0", 16},
      {"a real for an atom", block({"1 2.0 0 0 1.5"}), "  Cannot read constraint line   1: 1 2.0 0 0 1.5", 16},
      {"a null field", block({"1,,2,0,1.5"}), "  Cannot read constraint line   1: 1,,2,0,1.5", 16},
      {"two points", block({"1 2 0 0 1.5.2"}), "  Cannot read constraint line   1: 1 2 0 0 1.5.2", 16},
      {"not a number", block({"1 2 0 0 nan"}), "  Cannot read constraint line   1: 1 2 0 0 nan", 16},
      {"bare exponent", block({"1 2 0 0 1e"}), "  Cannot read constraint line   1: 1 2 0 0 1e", 16},
      {"slash before the value", block({"1 2 0 0 / 1.0"}), "  Cannot read constraint line   1: 1 2 0 0 / 1.0", 16},
      {"the line as read: 100 columns", block({kLong}), "  Cannot read constraint line   1: " + kLong.substr(0, 100),
       16},
  };
  for (const Case& c : cases) {
    const Result r = read_block(c.text);
    EXPECT_TRUE(r.e.ended) << c.name;
    EXPECT_EQ(r.e.code, c.code) << c.name;
    EXPECT_TRUE(r.e.has(c.message)) << c.name << "\n" << r.e.text;
    // The box is printed only after every line has passed, so even a good first line followed by a
    // bad one must leave no heading.
    EXPECT_EQ(r.e.text.find("Optimization is subject"), std::string::npos) << c.name;
  }
  // Code 16 is the table's "Error reading constraints".
  const Result bad = read_block(block({"1 2 0 0 abc"}));
  // The reader passes only the number 16 on to ovexit_; this reason is not part of the reader's
  // own message.
  EXPECT_TRUE(bad.e.has("  Reason for exit: Error reading constraints")) << bad.e.text;
}

TEST(Readcon, AMissingInputFileIsAReadFailure) {
  JobFolder job;  // no input file written
  // The tables can stay uninitialised: the failed open ends the run before the reader touches
  // them.
  int32_t ncon = -7, iflag = -7, ityp[2], i1[2], i2[2], i3[2], i4[2];
  double rcon[2], sigma[2];
  const std::vector<int32_t> map = {1, 2};
  const Ended e = run_capturing([&] { readcon_(2, 2, ncon, ityp, rcon, sigma, i1, i2, i3, i4, iflag, map); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, 1);
  EXPECT_TRUE(e.has("  Problem reading constraints in READCON")) << e.text;
}

TEST(Readcon, GradientFileModeReadsTheTmpginFile) {
  JobFolder job;
  // Has to come before the reader is called, because the reader asks for the input path itself at
  // the start of its run.
  ov::cmdline::set_args({"orbitalis", "Gradfeed", "*PATH*" + job.path("")});
  job.write("_g.ovinput", std::string(kWater) + block({"1 3 0 0 1.0"}));
  // Both inputs exist and differ only in the second atom, so the stored atom tells which file was
  // read: 3 for the gradient-mode file, 2 for the ordinary one.
  job.write(".ovinput", std::string(kWater) + block({"1 2 0 0 1.0"}));
  int32_t ncon = -7, iflag = -7, ityp[9], i1[9], i2[9], i3[9], i4[9];
  double rcon[9], sigma[9];
  const Ended e = run_capturing([&] { readcon_(3, 9, ncon, ityp, rcon, sigma, i1, i2, i3, i4, iflag, kWaterMap); });
  ASSERT_FALSE(e.ended) << e.text;
  EXPECT_EQ(ncon, 1);
  EXPECT_EQ(i2[0], 3);
}

}  // namespace
