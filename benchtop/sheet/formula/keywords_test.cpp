// The keywords: mathematics in degrees, aggregates, rows, molecule
// quantities with the core's return conventions, surfaces, polar areas,
// properties, constants.  Closed forms and Python's statistics module
// (testdata/regression_reference.py) are the references; the element table
// is checked against Open Babel's.
#include "benchtop/sheet/formula/keywords.h"

#include <gtest/gtest.h>
#include <openbabel/elements.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "benchtop/sheet/formula/testing/formula_test_support.h"

using formula_test::Case;
using formula_test::Cell;
using formula_test::check;
using formula_test::evaluate;
using formula_test::sheet;

namespace {

// Shared fixture: M1 holds nearly all the data, while M2 and M3 are bare, so a case run in row 2
// or 3 shows what missing data gives. The first number of a distance, angle or dihedral line is a
// status: 1 for a value, 0 for "Undefined!", -1 for "Domain!". A surface line holds a state, a
// displayed flag, area, volume and a truncated flag. An inf charge stands for one not yet known
// and reads as "Pending".
const char* const kMolecules =
    "column v =\n"
    "molecule M1\n"
    "  energy 0 -76.02\n"
    "  energy 1 -75.5\n"
    "  dipole 1 2 2\n"
    "  cpk 20 30\n"
    "  weight 18.015\n"
    "  atom O1 0 -0.8 -0.6 -0.7 16\n"
    "  atom H1 1 inf inf inf 1\n"
    "  bond B1 0 0.96\n"
    "  plane P1 0 12.5\n"
    "  constraint C1 0 1.5 1.52\n"
    "  constraint C2 1 2.0\n"
    "  distance O1 H1 1 0.96\n"
    "  distance H1 H1 0 0\n"
    "  distance O1 P1 -1 0\n"
    "  angle H1 O1 - 1 104.5\n"
    "  angle O1 - - -1 0\n"
    "  dihedral H1 O1 O1 H1 1 -120\n"
    "  surface Density 0 1 10.5 20.25 0\n"
    "  surface Hidden 0 0 1 1 0\n"
    "  surface Busy 2 1 1 1 0\n"
    "  surface Cut 0 1 3 4 1\n"
    "  polar 7 5.5 6.5\n"
    "  polar 8 7.25 8.5\n"
    "  polar 104 1 2\n"
    "  polar 0 100 200\n"
    "  property E_HOMO 1 1 -0.5\n"
    "  property HOMO_N 1 1 5.7\n"
    "  property MO_ENERGY 4 1 -0.6\n"
    "  property MO_ENERGY 5 1 -0.5\n"
    "  property E_LUMO 1 1 0.1\n"
    "  property LUMO_N 1 1 5\n"
    "  property MO_ENERGY 6 1 0.1\n"
    "  property MO_ENERGY 7 1 0.2\n"
    "  property SOLV_SM2 1 1 -6.0\n"
    "  property SOLV_AM1_HD 1 1 -4.5\n"
    "  property S_TRAN 1 1 30\n"
    "  property S_ROT 1 1 10\n"
    "  property S_VIB 1 1 2\n"
    "  property ZEROPOINT 1 1 13.25\n"
    "  property LOGP_V 1 1 1.25\n"
    "  text LOGP_GC 1 1 failed\n"
    "  property X 2 3 7.5\n"
    "  text Name 1 1 water\n"
    "molecule M2\n"
    "molecule M3\n";

// Pins the index of each name, so inserting or reordering keywords in the table has to be matched
// here.
TEST(FormulaKeywords, TheTableInItsOrder) {
  const std::string part =
      "COS SIN TAN ACOS ASIN ATAN SQRT EXP LOG LN ABS SUM STDEV CORR FITCOEF FITCOEFSTD FITRMSD FITF FITRR "
      "FITVAL AVG FIT PAREA PVOLUME ENERGY DISTANCE AREA LENGTH ANGLE DIHEDRAL CONSTRAINT ELECTROSTATIC "
      "MULLIKEN NATURAL ISOTOPE WEIGHT ROW COL NUM MAX MIN HOMO LUMO HOMOBETA LUMOBETA DIPOLE CPKAREA "
      "CPKVOLUME SAREA SVOLUME PROP REF ENERGYAQ AM1HD AM1OCT AM1SM2 ENTROPY FREEENERGY ZEROPOINT LOGPC LOGPH "
      "LOGPV ANGS2AU HART2KCAL HART2KJ HART2EV KCAL2HART KCAL2KJ KCAL2EV KJ2HART KJ2KCAL KJ2EV EV2HART "
      "EV2KCAL EV2KJ PI";
  std::istringstream words(part);
  int i = 0;
  // The index runs along with the words, so after the loop it equals the number of words listed
  // and is also the first index past the table.
  for (std::string word; words >> word; ++i) {
    EXPECT_STREQ(ov::benchtop::FormulaKeywordName(i), word.c_str()) << i;
    std::string lower = word;
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(ov::benchtop::FindFormulaKeyword(lower), nullptr) << lower;
  }
  EXPECT_EQ(i, ov::benchtop::kFormulaKeywordCount);
  EXPECT_EQ(ov::benchtop::FormulaKeywordName(i), nullptr);
  // FIT is a keyword and a prefix of FITS, so this shows that a name must match in full.
  EXPECT_EQ(ov::benchtop::FindFormulaKeyword("FITS"), nullptr);
}

// Domain errors come from the argument (code 8), while an infinite result or argument gives
// "Huge!" (code 9), as in @exp(1000) or @log(1e308*10). @ln(0) counts as a domain error although
// its limit is infinite.
TEST(FormulaKeywords, Mathematics) {
  auto doc = sheet(kMolecules);
  // A case is the formula, the expected text and code, then optionally the row (1 if left out) and
  // the column. Both syntax codes show "Bad formula": 2 when the formula ends too early, as in
  // "=@cos(1", and 1 when a wrong character stands there, as in "=@cos(1,2)".
  const Case cases[] = {
      {"=@cos(60)", "0.500000000", 0},
      {"=@sin(30)", "0.500000000", 0},
      {"=@tan(45)", "1.00000000", 0},
      {"=@acos(0.5)", "60.0000000", 0},
      {"=@asin(0.5)", "30.0000000", 0},
      {"=@atan(1)", "45.0000000", 0},
      {"=@acos(2)", "Domain!", 8},
      {"=@asin(-1.5)", "Domain!", 8},
      {"=@sqrt(16)", "4.00000000", 0},
      {"=@sqrt(-1)", "Domain!", 8},
      {"=@exp(0)", "1.00000000", 0},
      {"=@exp(1000)", "Huge!", 9},
      {"=@log(1000)", "3.00000000", 0},
      {"=@log(-1)", "Domain!", 8},
      {"=@log(1e308*10)", "Huge!", 9},
      {"=@ln(1)", "0.00000000", 0},
      {"=@ln(0)", "Domain!", 8},
      {"=@abs(-2.5)", "2.50000000", 0},
      {"=@cos(@acos(0.5))", "0.500000000", 0},
      {"=@cos('a')", "Type Conflict!", 18},
      {"=@cos", "Bad formula", 2},
      {"=@cos(", "Bad formula", 2},
      {"=@cos(1", "Bad formula", 2},
      {"=@cos(1,2)", "Bad formula", 1},
      {"=@cos 1", "Bad formula", 1},
  };
  check(*doc, cases);
}

TEST(FormulaKeywords, ConstantsAsWritten) {
  auto doc = sheet(kMolecules);
  // The expected texts are the stored constants at nine significant digits, so changing a digit
  // within that range fails here. "=@Pi*2" also shows that a constant takes no parentheses, can be
  // an operand and is found in any case.
  const Case cases[] = {
      {"=@angs2au", "1.88976200", 0},   {"=@hart2kcal", "627.470000", 0},    {"=@hart2kj", "2625.00000", 0},
      {"=@hart2ev", "27.2114000", 0},   {"=@kcal2hart", "0.00159370170", 0}, {"=@kcal2kj", "4.18400000", 0},
      {"=@kcal2ev", "0.0433700000", 0}, {"=@kj2hart", "0.000380952300", 0},  {"=@kj2kcal", "0.239005740", 0},
      {"=@kj2ev", "0.0108400000", 0},   {"=@ev2hart", "0.0367493040", 0},    {"=@ev2kcal", "23.0574130", 0},
      {"=@ev2kj", "92.2509230", 0},     {"=@pi", "3.14159265", 0},           {"=@Pi*2", "6.28318531", 0},
  };
  check(*doc, cases);
}

// @ref evaluates its second argument in another row and then returns to the current one:
// @ref(2,@row)+@row in row 1 is 2 + 1 = 3. The row number is truncated, so 2.9 means row 2, and 0,
// 4 and NaN fall outside the three molecules. A text argument yields the number its value holds, 0
// for the literal 'abc'.
TEST(FormulaKeywords, RowsColumnsAndReferences) {
  auto doc = sheet(kMolecules);
  const Case cases[] = {
      {"=@row", "1.00000000", 0},
      {"=@row", "3.00000000", 0, 3},
      {"=@row(M2)", "2.00000000", 0},
      {"=@row(m3)", "3.00000000", 0},
      {"=@row(\"M2\")", "2.00000000", 0},
      {"=@row(Nobody)", "Domain!", 8},
      {"=@row(", "Bad formula", 2},
      {"=@ref(2.9,@row)", "2.00000000", 0},
      {"=@ref(1,@energy)", "-76.0200000", 0, 3},
      {"=@ref(0,@energy)", "Domain!", 8},
      {"=@ref(4,@row)", "Domain!", 8},
      {"=@ref(0/0,@row)", "Domain!", 8},
      {"=@ref(2,@energy)", "Pending", 4},
      {"=@ref(3,'abc')", "0.00000000", 0},
      {"=@ref(2,@row)+@row", "3.00000000", 0},
      {"=@ref(1)", "Bad formula", 1},
      {"=@ref(1,", "Bad formula", 2},
  };
  check(*doc, cases);
  // The last argument is the column number that @col reports. It is passed through as given, so 0
  // is not rejected.
  EXPECT_EQ(evaluate(*doc, "=@col", 1, "v", 7), (Cell{"7.00000000", 0}));
  EXPECT_EQ(evaluate(*doc, "=@col", 1, "v", 0), (Cell{"0.00000000", 0}));
}

// Missing data is not reported uniformly: in M2 the energy and dipole are "Pending" but @cpkarea
// is "Failed!". Plain @energy reads entry 0, yet an explicit 0 is out of the domain, and an
// explicit 2 is accepted but has no value here.
TEST(FormulaKeywords, MoleculeQuantitiesKeepTheCoreConventions) {
  auto doc = sheet(kMolecules);
  // Some results are derived. The dipole is the length of (1, 2, 2), which is 3. @entropy adds the
  // three S_ properties, 30 + 10 + 2 = 42. @energyaq turns -6.0 into hartree with the kcal2hart
  // constant, -6.0 * 0.0015937017 = -0.0095622102. @logpc is "Failed!" because its property is the
  // text "failed" and not a number. @lumo(1) gives 0.2, which the fixture keeps under MO_ENERGY 7
  // while LUMO_N is 5.
  const Case cases[] = {
      {"=@energy", "-76.0200000", 0},    {"=@energy(1)", "-75.5000000", 0},  {"=@energy(2)", "Pending", 4},
      {"=@energy", "Pending", 4, 2},     {"=@energy(3)", "Domain!", 8},      {"=@energy(0)", "Domain!", 8},
      {"=@energy(x)", "Bad formula", 1}, {"=@energy( 1)", "Bad formula", 1}, {"=@energy(", "Bad formula", 2},
      {"=@dipole", "3.00000000", 0},     {"=@dipole", "Pending", 4, 2},      {"=@cpkarea", "30.0000000", 0},
      {"=@cpkvolume", "20.0000000", 0},  {"=@cpkarea", "Failed!", 11, 2},    {"=@weight", "18.0150000", 0},
      {"=@homo", "-0.500000000", 0},     {"=@homo(0)", "-0.500000000", 0},   {"=@homo(-1)", "-0.600000000", 0},
      {"=@homo(-3)", "Pending", 4},      {"=@homo", "Pending", 4, 2},        {"=@lumo", "0.100000000", 0},
      {"=@lumo(0)", "0.100000000", 0},   {"=@lumo(1)", "0.200000000", 0},    {"=@homobeta", "Pending", 4},
      {"=@lumobeta(0)", "Pending", 4},   {"=@prop(X,2,3)", "7.50000000", 0}, {"=@prop(Name)", "water", 0},
      {"=@prop(X)", "Label?", 5},        {"=@prop(X,2)", "Label?", 5},       {"=@prop(X,1,1)", "Pending", 4, 2},
      {"=@prop(X,a)", "Bad formula", 1}, {"=@prop(X,2,3", "Bad formula", 2}, {"=@energyaq", "-0.00956221020", 0},
      {"=@energyaq", "Pending", 4, 2},   {"=@am1sm2", "-6.00000000", 0},     {"=@am1hd", "-4.50000000", 0},
      {"=@am1oct", "Pending", 4},        {"=@entropy", "42.0000000", 0},     {"=@entropy", "Pending", 4, 2},
      {"=@zeropoint", "13.2500000", 0},  {"=@freeenergy", "Pending", 4},     {"=@logpc", "Failed!", 11},
      {"=@logph", "Pending", 4},         {"=@logpv", "1.25000000", 0},
  };
  check(*doc, cases);
  // @homo(k) reads the orbital numbered trunc(HOMO_N) + k.
  auto& m1 = *doc->molecules[0];
  // The fixture logs its calls, so the log is emptied first to leave only those of the next
  // evaluation. HOMO_N 5.7 truncates to 5, and 5 - 1 asks for orbital 4; rounding would have asked
  // for 5.
  m1.calls.clear();
  evaluate(*doc, "=@homo(-1)");
  EXPECT_NE(std::find(m1.calls.begin(), m1.calls.end(), "value MO_ENERGY 4 1"), m1.calls.end());
}

// The kind of entity decides between the errors: an unknown label is "Label?", but a known entity
// of the wrong kind gives "Domain!" for @isotope and @constraint and "Label?" for @area, @length
// and the charges.
TEST(FormulaKeywords, GeometryChargesAndEntities) {
  auto doc = sheet(kMolecules);
  // @distance takes exactly two labels, while @angle accepts fewer than three and passes the gaps
  // on, written "-" in the fixture. For C1, @constraint reads the first number, 1.5, and @length
  // the second, 1.52. C2 has no second number, so its @length is "Label?".
  const Case cases[] = {
      {"=@distance(O1,H1)", "0.960000000", 0},
      {"=@distance(o1,h1)", "0.960000000", 0},
      {"=@distance(H1,H1)", "Undefined!", 15},
      {"=@distance(O1,P1)", "Domain!", 8},
      {"=@distance(O1,Zz)", "Label?", 5},
      {"=@distance(O1)", "Bad formula", 1},
      {"=@distance(O1,H1,H1)", "Bad formula", 1},
      {"=@distance(O1,", "Bad formula", 2},
      {"=@angle(H1,O1)", "104.500000", 0},
      {"=@angle(O1)", "Domain!", 8},
      {"=@dihedral(H1,O1,O1,H1)", "-120.000000", 0},
      {"=@dihedral(H1,O1,O1,H1,H1)", "Bad formula", 1},
      {"=@constraint(C1)", "1.50000000", 0},
      {"=@constraint(O1)", "Domain!", 8},
      {"=@area(P1)", "12.5000000", 0},
      {"=@area(O1)", "Label?", 5},
      {"=@length(B1)", "0.960000000", 0},
      {"=@length(C1)", "1.52000000", 0},
      {"=@length(C2)", "Label?", 5},
      {"=@length(O1)", "Label?", 5},
      {"=@electrostatic(O1)", "-0.800000000", 0},
      {"=@mulliken(O1)", "-0.600000000", 0},
      {"=@natural(O1)", "-0.700000000", 0},
      {"=@mulliken(H1)", "Pending", 4},
      {"=@natural(B1)", "Label?", 5},
      {"=@isotope(O1)", "16.0000000", 0},
      {"=@isotope(B1)", "Domain!", 8},
      {"=@isotope(Zz)", "Label?", 5},
      {"=@isotope(O1", "Bad formula", 2},
  };
  check(*doc, cases);
}

// Area and volume share the checks on name, state and display, but truncation matters to the
// volume alone: Cut still gives its area of 3. Surfaces are looked up in the row's own molecule,
// so Density is unknown in row 2.
TEST(FormulaKeywords, Surfaces) {
  auto doc = sheet(kMolecules);
  const Case cases[] = {
      {"=@sarea(Density)", "10.5000000", 0},    {"=@svolume(density)", "20.2500000", 0},
      {"=@sarea(Hidden)", "Not Displayed", 12}, {"=@svolume(Hidden)", "Not Displayed", 12},
      {"=@sarea(Busy)", "Pending", 4},          {"=@svolume(Cut)", "Truncated", 16},
      {"=@sarea(Cut)", "3.00000000", 0},        {"=@sarea(None)", "Label?", 5},
      {"=@sarea(Density)", "Label?", 5, 2},     {"=@sarea", "Bad formula", 2},
      {"=@sarea()", "Bad formula", 1},
  };
  check(*doc, cases);
}

// An element list is summed: @parea(N,O) is 5.5 + 7.25 = 12.75, and @pvolume(7:,O) is 6.5 + 8.5 =
// 15. Elements may be given as symbols or atomic numbers, but the number form rejects 0 and 104,
// which can be reached only as "*" and RF. A known element without data, such as Na, is "Pending"
// and not an element error.
TEST(FormulaKeywords, PolarAreasByElement) {
  auto doc = sheet(kMolecules);
  const Case cases[] = {
      {"=@parea(N,O)", "12.7500000", 0},   {"=@parea(+7)", "5.50000000", 0}, {"=@pvolume(7:,O)", "15.0000000", 0},
      {"=@parea(\"*\")", "100.000000", 0}, {"=@parea(rf)", "1.00000000", 0}, {"=@pvolume(RF:)", "2.00000000", 0},
      {"=@parea(Xx)", "Element?", 19},     {"=@parea(ABC)", "Element?", 19}, {"=@parea(\"\")", "Element?", 19}, {"=@parea(\" N\")", "Element?", 19},
      {"=@parea(104)", "Domain!", 8},      {"=@parea(0)", "Domain!", 8},     {"=@parea(Na)", "Pending", 4},
      {"=@parea(N;O)", "Bad formula", 1},  {"=@parea()", "Bad formula", 1},  {"=@parea(N", "Bad formula", 2},
      {"=@parea", "Bad formula", 2},
  };
  check(*doc, cases);
  auto& m1 = *doc->molecules[0];
  // Comparing the whole call log shows that each listed element is asked for once and in the order
  // written. A colon after the element arrives as a 1 in the last argument, and its absence as a
  // 0.
  m1.calls.clear();
  evaluate(*doc, "=@parea(rf)");
  evaluate(*doc, "=@pvolume(7:,O)");
  const std::vector<std::string> asked = {"parea 104 0", "pvolume 7 1", "pvolume 8 0"};
  EXPECT_EQ(m1.calls, asked);
}

TEST(FormulaKeywords, ElementTableMatchesOpenBabel) {
  EXPECT_EQ(ov::benchtop::ElementNumber("*"), 0);
  // The comparison stops at 103 because the table's symbol for 105 is HA where Open Babel has Db;
  // the last two entries are checked by hand below.
  for (int z = 1; z <= 103; ++z) {
    const std::string symbol = OpenBabel::OBElements::GetSymbol(static_cast<unsigned>(z));
    EXPECT_EQ(ov::benchtop::ElementNumber(symbol), z) << symbol;
  }
  EXPECT_EQ(ov::benchtop::ElementNumber("rf"), 104);
  EXPECT_EQ(ov::benchtop::ElementNumber("Ha"), 105);
  // The table's cells are padded with blanks, so a plain substring search would accept " H", "H "
  // or the E of HE. These inputs must all fail.
  for (const char* bad : {"", "Xx", "ABC", "E", " ", " H", "H ", "  "})
    EXPECT_EQ(ov::benchtop::ElementNumber(bad), -1) << '"' << bad << '"';
}

// Column a: 1, 2 and two empty rows; b: 1..4; c empty; cx, cy: pairs for
// the correlation, one row of cx empty.
const char* const kColumns =
    "column a =\ncolumn b =@row\ncolumn c =\ncolumn d =\ncolumn cx =\ncolumn cy =\n"
    "molecule M1\n  entry a =1\n  entry d =5\n  entry cx =1\n  entry cy =2\n"
    "molecule M2\n  entry a =2\n  entry cx =2\n  entry cy =2.5\n"
    "molecule M3\n  entry cx =4\n  entry cy =5.1\n"
    "molecule M4\n  entry cx =7\n  entry cy =6\n"
    "molecule M5\n  entry cx =8.5\n  entry cy =9.9\n"
    "molecule M6\n  entry cy =3\n";

// Without an argument an aggregate works on the column being evaluated, the last field of the
// case. With no values, @sum and @num give 0, but @avg, @max and @min are out of the domain.
// @stdev and @corr also fail on a single value or pair, as column d shows.
TEST(FormulaKeywords, Aggregates) {
  auto doc = sheet(kColumns);
  // Column b is the row number and the sheet has six molecules, so @sum(b) is 1 + 2 + 3 + 4 + 5 +
  // 6 = 21. @corr has no default argument, since it needs a second column to pair with the current
  // one.
  const Case cases[] = {
      {"=@sum", "3.00000000", 0, 1, "a"},    {"=@avg", "1.50000000", 0, 1, "a"},
      {"=@num", "2.00000000", 0, 1, "a"},    {"=@max", "2.00000000", 0, 1, "a"},
      {"=@min", "1.00000000", 0, 1, "a"},    {"=@sum(b)", "21.0000000", 0, 1, "v"},
      {"=@avg", "Domain!", 8, 1, "c"},       {"=@max", "Domain!", 8, 1, "c"},
      {"=@min", "Domain!", 8, 1, "c"},       {"=@num", "0.00000000", 0, 1, "c"},
      {"=@sum", "0.00000000", 0, 1, "c"},    {"=@stdev", "Domain!", 8, 1, "d"},
      {"=@corr", "Bad formula", 2, 1, "cy"}, {"=@corr+1", "Bad formula", 1, 1, "cy"},
      {"=@corr(a)", "Domain!", 8, 1, "d"},   {"=@sum", "Label?", 5, 1, "nothere"},
  };
  check(*doc, cases);
  // On 1, 2, 3, 4 the sample deviation is sqrt(5/3).
  auto four = sheet("column b =@row\nmolecule M1\nmolecule M2\nmolecule M3\nmolecule M4\n");
  // The squared deviations from 2.5 add up to 5 and are divided by n - 1 = 3, not by 4.
  EXPECT_EQ(evaluate(*four, "=@stdev", 1, "b"), (Cell{"1.29099445", 0}));
  // statistics.correlation over the five rows where both have a value:
  // 0.9554737588968742 (testdata/regression_reference.txt).
  const Cell r = evaluate(*doc, "=@corr(cx)-0.9554737588968742", 1, "cy");
  // The code must be checked first, because strtod turns an error message into 0, which would pass
  // the next test. The reference is subtracted inside the formula since the displayed nine digits
  // could not show agreement to 1e-12.
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_LT(std::fabs(std::strtod(r.text.c_str(), nullptr)), 1e-12) << r.text;
}

}  // namespace
