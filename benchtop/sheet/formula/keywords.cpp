// The keywords of the formula language.  Each handler starts with the
// cursor just after its name and reads its own arguments:
//   expression argument  "(" expression ")"
//   name argument        "(" name ")", a name read as a column name is
//   integer argument     a literal read by strtol, not an expression
// A list that ends before its ")" gives 2, a wrong separator 1.  Keywords
// only read the molecule and the document; a fit keyword may fill the fit's
// own results.
#include "benchtop/sheet/formula/keywords.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "benchtop/sheet/formula/evaluator.h"
#include "benchtop/sheet/formula/regression.h"
#include "outside/davizo/entity.h"

namespace ov::benchtop {

namespace {

using E = CFormulaEvaluator;
using V = CFormulaValue;

// The factors carry about twelve digits, so exact angles give near results: SIN(180) is about
// 7.8e-12 instead of 0, and TAN(90) a large finite number, about 2.6e11, instead of an infinity.
constexpr double kDegree = 0.0174532925199;  // radians per degree
constexpr double kRadian = 57.29577951308;   // degrees per radian
// The same figure stands in the table as KCAL2HART. Keep the two equal, or ENERGYAQ will disagree
// with a rule that converts a solvation energy itself.
constexpr double kKcalToHartree = 0.0015937017;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Three-character cells, a blank and the symbol padded to two characters,
// from "*" (0); the last blank closes the last cell for the search.
constexpr char kElementCells[] =
    " *  H  HE LI BE B  C  N  O  F  NE NA MG AL SI P  S  CL"
    " AR K  CA SC TI V  CR MN FE CO NI CU ZN GA GE AS SE BR"
    " KR RB SR Y  ZR NB MO TC RU RH PD AG CD IN SN SB TE I "
    " XE CS BA LA CE PR ND PM SM EU GD TB DY HO ER TM YB LU"
    " HF TA W  RE OS IR PT AU HG TL PB BI PO AT RN FR RA AC"
    " TH PA U  NP PU AM CM BK CF ES FM MD NO LR RF HA ";
// Cells 0 to 105 take 318 characters, then come the closing blank and the terminator, 320 in all.
// ElementNumber derives the number from the position, so one cell of the wrong width would shift
// the elements after it.
static_assert(sizeof kElementCells == 3 * 106 + 2);

// The solvation energies @energyaq takes, the first present one.
constexpr const char* kSolvationProperties[] = {
    "SOLV_SM1",    "SOLV_SM1a",   "SOLV_SM2",     "SOLV_SM3",     "SOLV_AM1_AQ", "SOLV_PM3_AQ", "SOLV_MNDO_AQ",
    "SOLV_AM1_HD", "SOLV_PM3_HD", "SOLV_MNDO_HD", "SOLV_AM1_OCT", "SOLV_SM4",    "SOLV_SM54_A", "SOLV_SM54_P",
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The library's functions by one name each, so templates can take them;
// the trigonometric ones in degrees.
double cosine(double x) { return std::cos(x * kDegree); }
double sine(double x) { return std::sin(x * kDegree); }
double tangent(double x) { return std::tan(x * kDegree); }
double arc_tangent(double x) { return std::atan(x) * kRadian; }
double arc_cosine(double x) { return std::acos(x); }
double arc_sine(double x) { return std::asin(x); }
double log_10(double x) { return std::log10(x); }
double log_e(double x) { return std::log(x); }

int number_result(V& v, double x) {
  v.SetNumber(x);
  return kFormulaOk;
}

}  // namespace

// Finds the number by position: the symbol, upper-cased and set between blanks, can match only at
// the start of a cell, and offset / 3 is that cell's number. "he" becomes " HE ", found at offset
// 6, which gives 2; "H" becomes " H " at offset 3 and gives 1 without matching HE. Returns -1 for
// a symbol of the wrong length or one not in the table.
int ElementNumber(const std::string& symbol) {
  // A blank would let the search match across two cells: " H" would find
  // the blank after "*" and read 0, every atom.
  if (symbol.empty() || symbol.size() > 2 || symbol.find(' ') != std::string::npos) return -1;
  std::string pattern = " ";
  for (char c : symbol) pattern += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  pattern += ' ';
  const char* found = std::strstr(kElementCells, pattern.c_str());
  return found ? static_cast<int>((found - kElementCells) / 3) : -1;
}

// The handlers share one contract: they return a formula code and write v only just before
// returning 0, so a failing keyword leaves the caller's value as it was. Nested expressions are
// therefore parsed into local values. The argument readers come first, and the handlers are built
// on them.
struct FormulaKeywords {
  struct Entry {
    const char* name;
    FormulaKeywordHandler handler;
  };
  static const Entry kTable[kFormulaKeywordCount];

  // ---- arguments -------------------------------------------------------

  static int expression_argument(E& e, V& v) {
    // Each step runs only while code is still 0, so the first failure is the one reported and
    // nothing further is parsed. The other argument readers chain their steps the same way.
    int code = e.expect('(');
    if (code == kFormulaOk) code = e.parse_expression(v);
    if (code == kFormulaOk) code = e.expect(')');
    return code;
  }

  // x is set only when 0 is returned. A text is refused with 18 although it carries a number of
  // its own, so that number cannot slip into the mathematics.
  static int number_argument(E& e, double& x) {
    V v;
    const int code = expression_argument(e, v);
    if (code != kFormulaOk) return code;
    if (v.IsText()) return kFormulaTypeConflict;
    x = v.number;
    return kFormulaOk;
  }

  // A label, a surface, a molecule, a fit or a property: read as a column
  // name is.
  static int name_item(E& e, std::string& name) {
    // Only a letter or a double quote opens a name. Anything else, such as the ")" of an empty
    // "()", goes to missing(), which picks the code.
    if (!is_letter(*e.m_cursor) && *e.m_cursor != '"') return e.missing();
    return e.read_name(name);
  }

  static int name_argument(E& e, std::string& name) {
    int code = e.expect('(');
    if (code == kFormulaOk) code = name_item(e, name);
    if (code == kFormulaOk) code = e.expect(')');
    return code;
  }

  // A literal integer; no blanks before it.  Values past the int range
  // read as the nearest end of it.
  static int integer_literal(E& e, int& out) {
    const char c = *e.m_cursor;
    // strtol would skip leading blanks by itself, so the first character is tested before the
    // call: "+2" and "-1" are read, " 2" is refused.
    if (c != '+' && c != '-' && !is_digit(c)) return e.missing();
    char* end;
    errno = 0;
    const long n = std::strtol(e.m_cursor, &end, 10);
    // Reached by a sign with no digit after it. strtol then consumes nothing, so the cursor is
    // moved past the sign by hand and missing() judges what follows.
    if (end == e.m_cursor) {
      ++e.m_cursor;
      return e.missing();
    }
    e.m_cursor = end;
    // Matters where long is wider than int: there 3000000000 reads as 2147483647. A plain cast
    // could turn it into some other, valid-looking index.
    out = n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
    return kFormulaOk;
  }

  // Labels a1 [, a2 ...]: at least `least`, at most `most`, in
  // parentheses, each found with EntityByName (5 when one is not).
  static int entity_arguments(E& e, int least, int most, FormulaEntity* entities, int& count) {
    // Four is the largest `most` passed in, that of DIHEDRAL. A keyword with more labels needs a
    // larger array here and in its handler.
    std::string labels[4];
    count = 0;
    int code = e.expect('(');
    while (code == kFormulaOk) {
      if ((code = name_item(e, labels[count++])) != kFormulaOk) return code;
      // With least 1 and most 3, "(A1,A2)" stops after the second label because no comma follows.
      // With least 2, "(A1)" goes on to expect(',') and fails there. Once `most` labels are read,
      // a further comma fails at expect(')').
      if (count == most || (count >= least && *e.m_cursor != ',')) break;
      code = e.expect(',');
    }
    if (code == kFormulaOk) code = e.expect(')');
    if (code != kFormulaOk) return code;
    // The labels are looked up only after the closing parenthesis, so a syntax error wins over an
    // unknown label. Each keyword asks for at least one label, so success also means that a
    // molecule is current, and the geometry handlers rely on this.
    for (int i = 0; i < count; ++i) {
      if (!e.m_molecule || !e.m_molecule->EntityByName(labels[i], entities[i])) return kFormulaLabel;
    }
    return kFormulaOk;
  }

  static int one_entity(E& e, FormulaEntity& entity) {
    int count;
    return entity_arguments(e, 1, 1, &entity, count);
  }

  // ---- mathematics -----------------------------------------------------

  template <double (*F)(double)>
  static int trig(E& e, V& v) {
    // There is no domain check on this path. ATAN takes it instead of arc because it accepts any
    // number and arc_tangent already returns degrees. COS(60) hands 1.0472 radians to std::cos and
    // gives 0.5.
    double x;
    const int code = number_argument(e, x);
    return code != kFormulaOk ? code : number_result(v, F(x));
  }

  // For ACOS and ASIN, whose F returns radians; the conversion to degrees is made here, so
  // ACOS(0.5) is 1.0472 * 57.2958 = 60. An F that converts by itself, as arc_tangent does, would
  // have the factor applied twice.
  template <double (*F)(double)>
  static int arc(E& e, V& v) {
    double x;
    const int code = number_argument(e, x);
    if (code != kFormulaOk) return code;
    // A NaN compares false and passes this test, and the result is then a NaN too. The checks in
    // sqrt and logarithm behave the same way.
    if (std::fabs(x) > 1.0) return kFormulaDomain;
    return number_result(v, F(x) * kRadian);
  }

  // Inside this struct the handlers named sqrt, exp and abs hide the library functions, so calls
  // to the library must keep their std:: prefix.
  static int sqrt(E& e, V& v) {
    double x;
    const int code = number_argument(e, x);
    if (code != kFormulaOk) return code;
    if (x < 0.0) return kFormulaDomain;
    return number_result(v, std::sqrt(x));
  }

  static int exp(E& e, V& v) {
    double x;
    const int code = number_argument(e, x);
    if (code != kFormulaOk) return code;
    const double y = std::exp(x);
    // EXP(710) is already past the range of a double and gives 9 here. An infinity let through
    // could vanish later in the rule, since 1 divided by it is 0.
    return std::isinf(y) ? kFormulaHuge : number_result(v, y);
  }

  template <double (*F)(double)>
  static int logarithm(E& e, V& v) {
    double x;
    const int code = number_argument(e, x);
    if (code != kFormulaOk) return code;
    // Zero is refused with the negatives, so a logarithm of minus infinity does not arise. The
    // infinity test below is left with an infinite argument.
    if (x <= 0.0) return kFormulaDomain;
    const double y = F(x);
    return std::isinf(y) ? kFormulaHuge : number_result(v, y);
  }

  static int abs(E& e, V& v) {
    double x;
    const int code = number_argument(e, x);
    return code != kFormulaOk ? code : number_result(v, std::fabs(x));
  }

  // ---- aggregates ------------------------------------------------------

  // The rows' values of the optional expression argument, else of the
  // cell's column.
  static int aggregate_values(E& e, std::vector<double>& values) {
    if (*e.m_cursor != '(') return e.EvaluateOverRows(e.m_label, values);
    // EvaluateOverRows takes its expression from the cursor, so the opening parenthesis is
    // consumed first and the closing one is left to expect.
    ++e.m_cursor;
    const int code = e.EvaluateOverRows(values);
    return code != kFormulaOk ? code : e.expect(')');
  }

  // min and max start at the opposite infinities, so the first number counted replaces both. While
  // n is 0 they mean nothing, which is why extreme tests n before it uses them.
  struct Tally {
    int n = 0;
    double sum = 0.0, min = kInfinity, max = -kInfinity;
  };

  static int tally(E& e, std::vector<double>& values, Tally& t) {
    const int code = aggregate_values(e, values);
    if (code != kFormulaOk) return code;
    for (double x : values) {
      // NaN marks a row without a value. It is skipped before n is counted, so the average of 2,
      // NaN and 4 is 6 / 2 = 3 and not 6 / 3.
      if (std::isnan(x)) continue;
      ++t.n;
      t.sum += x;
      t.min = std::min(t.min, x);
      t.max = std::max(t.max, x);
    }
    return kFormulaOk;
  }

  // With no values at all SUM gives 0, as NUM does, while AVG, MAX and MIN give 8.
  static int sum(E& e, V& v) {
    std::vector<double> values;
    Tally t;
    const int code = tally(e, values, t);
    return code != kFormulaOk ? code : number_result(v, t.sum);
  }

  static int avg(E& e, V& v) {
    std::vector<double> values;
    Tally t;
    const int code = tally(e, values, t);
    if (code != kFormulaOk) return code;
    return t.n == 0 ? kFormulaDomain : number_result(v, t.sum / t.n);
  }

  static int num(E& e, V& v) {
    std::vector<double> values;
    Tally t;
    const int code = tally(e, values, t);
    return code != kFormulaOk ? code : number_result(v, t.n);
  }

  template <bool kMax>
  static int extreme(E& e, V& v) {
    std::vector<double> values;
    Tally t;
    const int code = tally(e, values, t);
    if (code != kFormulaOk) return code;
    return t.n == 0 ? kFormulaDomain : number_result(v, kMax ? t.max : t.min);
  }

  static int stdev(E& e, V& v) {
    std::vector<double> values;
    Tally t;
    const int code = tally(e, values, t);
    if (code != kFormulaOk) return code;
    // The sum of squares is divided by n - 1, so a single value has no deviation. For 2, 4 and 6
    // the mean is 4, the squares add up to 8, and the result is sqrt(8 / 2) = 2.
    if (t.n <= 1) return kFormulaDomain;
    const double mean = t.sum / t.n;
    double ss = 0.0;
    for (double x : values) {
      if (!std::isnan(x)) ss += (x - mean) * (x - mean);
    }
    return number_result(v, std::sqrt(ss / (t.n - 1)));
  }

  // Pearson's r of the argument (x) against the cell's column (y), over the
  // rows where both have a value.
  static int corr(E& e, V& v) {
    std::vector<double> xs, ys;
    int code = e.expect('(');
    if (code == kFormulaOk) code = e.EvaluateOverRows(xs);
    if (code == kFormulaOk) code = e.expect(')');
    // The loops below pair xs[i] with ys[i], so both lists must hold an entry for the same row at
    // the same index; NaN keeps the place of a missing value.
    if (code == kFormulaOk) code = e.EvaluateOverRows(e.m_label, ys);
    if (code != kFormulaOk) return code;
    int n = 0;
    double sx = 0.0, sy = 0.0;
    for (size_t i = 0; i < xs.size(); ++i) {
      if (std::isnan(xs[i]) || std::isnan(ys[i])) continue;
      ++n;
      sx += xs[i];
      sy += ys[i];
    }
    if (n < 2) return kFormulaDomain;
    const double mx = sx / n, my = sy / n;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    // The second pass skips exactly the rows the first one skipped. Otherwise the deviations would
    // be taken from means of a different set of rows.
    for (size_t i = 0; i < xs.size(); ++i) {
      if (std::isnan(xs[i]) || std::isnan(ys[i])) continue;
      sxy += (xs[i] - mx) * (ys[i] - my);
      sxx += (xs[i] - mx) * (xs[i] - mx);
      syy += (ys[i] - my) * (ys[i] - my);
    }
    // Equal to sxy / sqrt(sxx * syy). For x = 1, 2, 3 and y = 2, 4, 6 the sums are 4, 2 and 8, and
    // r is 4 / sqrt(16) = 1. When one side has no spread this is 0 / 0, a NaN.
    return number_result(v, sxy / (n * std::sqrt(sxx / n) * std::sqrt(syy / n)));
  }

  // ---- rows and columns ------------------------------------------------

  static int row(E& e, V& v) {
    // Bare ROW is the current row, which inside the second argument of REF is the row REF has
    // moved to.
    if (*e.m_cursor != '(') return number_result(v, e.m_row);
    std::string name;
    const int code = name_argument(e, name);
    if (code != kFormulaOk) return code;
    const int count = e.m_document ? e.m_document->GetMoleculeCount() : 0;
    // Rows count from 1, and the first molecule of that name wins when several share it. Without a
    // document the count is 0 and the answer is 8.
    for (int r = 1; r <= count; ++r) {
      if (SameName(e.m_document->GetFormulaMolecule(r)->GetName(), name)) return number_result(v, r);
    }
    return kFormulaDomain;
  }

  static int col(E& e, V& v) { return number_result(v, e.m_column); }

  // The second expression in the row the first gives (truncated), with that
  // row's molecule current.
  static int ref(E& e, V& v) {
    V rowValue;
    int code = e.expect('(');
    if (code == kFormulaOk) code = e.parse_expression(rowValue);
    if (code == kFormulaOk) code = e.expect(',');
    if (code != kFormulaOk) return code;
    // Truncation comes before the range check: 2.9 selects row 2, and 0.9 becomes 0 and is
    // refused.
    const double r = std::trunc(rowValue.number);
    const int count = e.m_document ? e.m_document->GetMoleculeCount() : 0;
    // Written as a negated range so that a NaN is refused too. Without a document count is 0 and
    // no row passes, which protects the use of m_document below.
    if (!(r >= 1.0 && r <= count)) return kFormulaDomain;
    const int savedRow = e.m_row;
    FormulaMolecule* const savedMolecule = e.m_molecule;
    // Row and molecule move together, as handlers read both. The column label and number stay, so
    // a bare SUM inside REF still means the cell's own column.
    e.m_row = static_cast<int>(r);
    e.m_molecule = e.m_document->GetFormulaMolecule(e.m_row);
    V value;
    code = e.parse_expression(value);
    // Restored before code is looked at, so a failed expression does not leave the evaluator on
    // the other row.
    e.m_row = savedRow;
    e.m_molecule = savedMolecule;
    if (code == kFormulaOk) code = e.expect(')');
    // Only the number is passed on. A text in the other row therefore yields the number its value
    // carries, not the text.
    return code != kFormulaOk ? code : number_result(v, value.number);
  }

  // ---- molecule quantities ---------------------------------------------

  static int energy(E& e, V& v) {
    int k = 0;
    if (*e.m_cursor == '(') {
      ++e.m_cursor;
      int code = integer_literal(e, k);
      if (code == kFormulaOk) code = e.expect(')');
      if (code != kFormulaOk) return code;
      // Index 0 belongs to the form without parentheses; ENERGY(0) gives 8.
      if (k != 1 && k != 2) return kFormulaDomain;
    }
    double x;
    if (!e.m_molecule->GetEnergy(x, k)) return kFormulaPending;
    return number_result(v, x);
  }

  static int dipole(E& e, V& v) {
    double d[3];
    if (!e.m_molecule->GetDipole(d)) return kFormulaPending;
    return number_result(v, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }

  template <bool kArea>
  static int cpk(E& e, V& v) {
    double volume, area;
    if (!e.m_molecule->GetCPKVolumeArea(volume, area)) return kFormulaFailed;
    return number_result(v, kArea ? area : volume);
  }

  static int weight(E& e, V& v) { return number_result(v, e.m_molecule->MolecularWeight()); }

  // The second index is fixed at 1. The first defaults to 1 for single values, and orbital passes
  // the orbital's number in it.
  static bool property(E& e, const char* name, double& x, int i = 1) {
    return e.m_molecule->GetPropertyValue(name, i, 1, x);
  }

  // The orbital energy E_HOMO (or its kin) without an argument; with an
  // argument k the orbital numbered (the frontier orbital's number) + k,
  // where the number is trunc(HOMO_N) for the occupied orbital and
  // trunc(LUMO_N + 1) for the empty one.
  static int orbital(E& e, V& v, const char* energyName, const char* numberName, bool lumo, const char* moName) {
    double x;
    if (*e.m_cursor != '(') return property(e, energyName, x) ? number_result(v, x) : kFormulaPending;
    double k;
    const int code = number_argument(e, k);
    if (code != kFormulaOk) return code;
    double number;
    if (!property(e, numberName, number)) return kFormulaPending;
    // The frontier number is truncated before k is added, and the sum again. HOMO_N 5 with k = -1
    // reads orbital 4; LUMO_N 5 gives 5 + 1 = 6, so k = 1 reads orbital 7.
    const double index = std::trunc(std::trunc(lumo ? number + 1.0 : number) + k);
    // Casting a double outside the int range is undefined, so the range is checked first; the
    // negated form also stops a NaN.
    if (!(index >= INT_MIN && index <= INT_MAX)) return kFormulaPending;
    if (!property(e, moName, x, static_cast<int>(index))) return kFormulaPending;
    return number_result(v, x);
  }

  static int prop(E& e, V& v) {
    std::string name;
    // Indices left out stay 1: PROP(NAME,2) reads (2, 1).
    int i = 1, j = 1;
    int code = e.expect('(');
    if (code == kFormulaOk) code = name_item(e, name);
    if (code == kFormulaOk && *e.m_cursor == ',') {
      ++e.m_cursor;
      code = integer_literal(e, i);
      if (code == kFormulaOk && *e.m_cursor == ',') {
        ++e.m_cursor;
        code = integer_literal(e, j);
      }
    }
    if (code == kFormulaOk) code = e.expect(')');
    if (code != kFormulaOk) return code;
    // Tested before the lookup, so a molecule without calculations shows "Pending" and not
    // "Label?", which is kept for a name the set does not hold.
    if (!e.m_molecule->PropertiesDefined()) return kFormulaPending;
    double x;
    // The number is tried first, so a property available both ways is shown as a number.
    if (e.m_molecule->GetPropertyValue(name, i, j, x)) return number_result(v, x);
    std::string text;
    if (!e.m_molecule->GetPropertyString(name, i, j, text)) return kFormulaLabel;
    v.SetText(text);
    return kFormulaOk;
  }

  // ---- geometry, charges and entities ----------------------------------

  static int distance(E& e, V& v) {
    FormulaEntity a[2];
    int count;
    const int code = entity_arguments(e, 2, 2, a, count);
    if (code != kFormulaOk) return code;
    double x;
    const int r = e.m_molecule->Distance(a[0], a[1], x);
    if (r == -1) return kFormulaDomain;
    return r == 0 ? kFormulaUndefined : number_result(v, x);
  }

  template <int kMost>
  static int angular(E& e, V& v) {
    FormulaEntity a[4];
    int count;
    const int code = entity_arguments(e, 1, kMost, a, count);
    if (code != kFormulaOk) return code;
    // Labels not given stay null, which is how the molecule learns how many there are:
    // ANGLE(A1,A2) passes two pointers and a null.
    const FormulaEntity* p[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < count; ++i) p[i] = &a[i];
    double x;
    const int r =
        kMost == 3 ? e.m_molecule->Angle(p[0], p[1], p[2], x) : e.m_molecule->Dihedral(p[0], p[1], p[2], p[3], x);
    return r == -1 ? kFormulaDomain : number_result(v, x);
  }

  static int constraint(E& e, V& v) {
    FormulaEntity a;
    const int code = one_entity(e, a);
    if (code != kFormulaOk) return code;
    double x;
    return e.m_molecule->Constraint(a, x) == -1 ? kFormulaDomain : number_result(v, x);
  }

  static int area(E& e, V& v) {
    FormulaEntity a;
    const int code = one_entity(e, a);
    if (code != kFormulaOk) return code;
    if (a.kind != ov::davizo::kKindPlane) return kFormulaLabel;
    return number_result(v, e.m_molecule->GetPlaneArea(a.index));
  }

  static int length(E& e, V& v) {
    FormulaEntity a;
    const int code = one_entity(e, a);
    if (code != kFormulaOk) return code;
    if (a.kind == ov::davizo::kKindBond) return number_result(v, e.m_molecule->GetLinkLength(a.index));
    double x;
    // A constraint whose length is not available falls through to code 5, the same answer as for
    // an entity of another kind.
    if (a.kind == ov::davizo::kKindConstraint && e.m_molecule->GetConstraintLength(a.index, x)) {
      return number_result(v, x);
    }
    return kFormulaLabel;
  }

  template <double (FormulaMolecule::*kCharge)(int)>
  static int charge(E& e, V& v) {
    FormulaEntity a;
    const int code = one_entity(e, a);
    if (code != kFormulaOk) return code;
    if (a.kind != ov::davizo::kKindAtom) return kFormulaLabel;
    const double q = (e.m_molecule->*kCharge)(a.index);
    // Infinity is the molecule's mark for a charge not computed, so it becomes 4 here instead of
    // reaching the cell as "Huge!".
    return q == kInfinity ? kFormulaPending : number_result(v, q);
  }

  static int isotope(E& e, V& v) {
    FormulaEntity a;
    const int code = one_entity(e, a);
    if (code != kFormulaOk) return code;
    if (a.kind != ov::davizo::kKindAtom) return kFormulaDomain;
    return number_result(v, e.m_molecule->GetAtomIsotope(a.index));
  }

  // ---- surfaces --------------------------------------------------------

  template <bool kArea>
  static int surface(E& e, V& v) {
    std::string label;
    const int code = name_argument(e, label);
    if (code != kFormulaOk) return code;
    FormulaMolecule& m = *e.m_molecule;
    const int n = m.NumberOfSurfaces();
    for (int i = 0; i < n; ++i) {
      // The first surface with the label decides the result; later ones of the same name are not
      // looked at.
      if (!SameName(m.GetSurfaceLabel(i), label)) continue;
      // Status and display are tested before CalcAreaVolume, so a surface still being computed or
      // hidden is not measured. One that is both reports 4.
      if (m.GetSurfaceStatus(i) == 2) return kFormulaPending;
      if (m.GetSurfaceDisplay(i) == 0) return kFormulaNotDisplayed;
      double area, volume;
      const int truncated = m.CalcAreaVolume(i, area, volume);
      // Returned before truncated is examined: truncation spoils only the volume, so SAREA still
      // answers where SVOLUME gives 16.
      if (kArea) return number_result(v, area);
      return truncated != 0 ? kFormulaTruncated : number_result(v, volume);
    }
    return kFormulaLabel;
  }

  // "(" item { "," item } ")": an atomic number 1-103 or an element symbol,
  // each optionally followed by ":" (the flag); the sum over the items.
  template <bool kArea>
  static int polar(E& e, V& v) {
    int code = e.expect('(');
    // Each pass reads one item and adds its value. PAREA(6,H:) adds carbon with flag 0 and
    // hydrogen with flag 1. One item that is not available fails the whole sum, and a comma must
    // be followed by another item.
    double total = 0.0;
    while (code == kFormulaOk) {
      int z;
      const char c = *e.m_cursor;
      if (c == '+' || is_digit(c)) {
        if ((code = integer_literal(e, z)) != kFormulaOk) return code;
        if (z < 1 || z > 103) return kFormulaDomain;
      } else if (is_letter(c) || c == '"') {
        std::string symbol;
        // The quoted form can hold "*", which ElementNumber maps to 0, meaning every atom. A bare
        // "*" is not a letter and ends at missing().
        if (c == '"') {
          if ((code = e.read_quoted('"', symbol)) != kFormulaOk) return code;
        } else {
          while (is_letter(*e.m_cursor) || is_digit(*e.m_cursor)) {
            // Checked before the append, so a symbol never grows past the name limit. Any run of
            // letters and digits is read; ElementNumber then decides whether it is an element.
            if (symbol.size() == E::kMaxName) return kFormulaBad;
            symbol += *e.m_cursor++;
          }
        }
        if ((z = ElementNumber(symbol)) < 0) return kFormulaElement;
      } else {
        return e.missing();
      }
      int flag = 0;
      if (*e.m_cursor == ':') {
        flag = 1;
        ++e.m_cursor;
      }
      double x;
      const bool ok = kArea ? e.m_molecule->GetPolarCPKArea(z, x, flag) : e.m_molecule->GetPolarCPKVolume(z, x, flag);
      if (!ok) return kFormulaPending;
      total += x;
      if (*e.m_cursor != ',') break;
      ++e.m_cursor;
    }
    if (code == kFormulaOk) code = e.expect(')');
    return code != kFormulaOk ? code : number_result(v, total);
  }

  // ---- solvation, thermochemistry, partition coefficients --------------

  static int energyaq(E& e, V& v) {
    double x;
    // The order of the list is the order of preference: a molecule with several of these energies
    // shows the earliest listed. The value is converted, so -6.3 becomes about -0.01004; AM1HD,
    // AM1OCT and AM1SM2 return the same kind of property unconverted.
    for (const char* name : kSolvationProperties) {
      if (property(e, name, x)) return number_result(v, x * kKcalToHartree);
    }
    return kFormulaPending;
  }

  static int one_property(E& e, V& v, const char* name) {
    double x;
    return property(e, name, x) ? number_result(v, x) : kFormulaPending;
  }

  static int entropy(E& e, V& v) {
    double t, r, s;
    // All three parts are required, since a sum of those present would pass for the full entropy.
    if (!property(e, "S_TRAN", t) || !property(e, "S_ROT", r) || !property(e, "S_VIB", s)) return kFormulaPending;
    return number_result(v, t + r + s);
  }

  // A partition coefficient the calculation wrote only as a text failed.
  static int logp(E& e, V& v, const char* name) {
    double x;
    if (property(e, name, x)) return number_result(v, x);
    std::string text;
    return e.m_molecule->GetPropertyString(name, 1, 1, text) ? kFormulaFailed : kFormulaPending;
  }

  // ---- regression fits -------------------------------------------------

  // The named fit, fitted first when it is stale.
  static int fit_argument(E& e, CRegression*& fit) {
    std::string name;
    int code = name_argument(e, name);
    if (code != kFormulaOk) return code;
    fit = e.m_document ? e.m_document->FindRegression(name) : nullptr;
    if (!fit) return kFormulaLabel;
    // A stale fit is evaluated before anything is read from it, so the handlers below do not
    // return figures from an outdated one. If the evaluation fails, its code becomes the
    // keyword's.
    if (fit->IsStale() && (code = e.EvaluateRegression(fit)) != kFormulaOk) return code;
    return kFormulaOk;
  }

  template <int (CRegression::*kGet)(const std::string&, double*) const>
  static int fit_coefficient(E& e, V& v) {
    CRegression* fit;
    int code = fit_argument(e, fit);
    double x = 0.0;
    // The cell's own column label selects the coefficient, so the same rule gives a different term
    // under each column. The getter's code is returned as it is when it is not 0.
    if (code == kFormulaOk) code = (fit->*kGet)(e.m_label, &x);
    return code != kFormulaOk ? code : number_result(v, x);
  }

  static int fitval(E& e, V& v) {
    CRegression* fit;
    int code = fit_argument(e, fit);
    double x = 0.0;
    // The current row selects the fitted value, so REF can read that of another row.
    if (code == kFormulaOk) code = fit->GetFittedValue(e.m_row, &x);
    return code != kFormulaOk ? code : number_result(v, x);
  }

  // A statistic of the whole fit, shown under its dependent column only.
  template <int (CRegression::*kGet)(double*) const>
  static int fit_statistic(E& e, V& v) {
    CRegression* fit;
    int code = fit_argument(e, fit);
    if (code != kFormulaOk) return code;
    // Tested after fit_argument, so an unknown name or a failed fit is reported under any column.
    // Only a usable fit leaves the other columns blank.
    if (!fit->IsDependent(e.m_label)) return kFormulaEmpty;
    double x = 0.0;
    code = (fit->*kGet)(&x);
    return code != kFormulaOk ? code : number_result(v, x);
  }

  // Checks only the form of its argument and gives 0. The fit is neither looked up nor evaluated,
  // so an unknown name is no error here.
  static int fit(E& e, V& v) {
    std::string name;
    const int code = name_argument(e, name);
    return code != kFormulaOk ? code : number_result(v, 0.0);
  }
};

// The lambda captures nothing, so it converts to a plain handler pointer. It reads no argument and
// leaves the cursor just after the name.
#define CONSTANT(name, value)                              \
  {                                                        \
    name, [](E&, V& v) { return number_result(v, value); } \
  }

// The number of entries must equal kFormulaKeywordCount. More would not compile, and fewer would
// leave entries with a null name, which FindFormulaKeyword cannot compare. Names must be unique
// regardless of case, because the first match is used.
const FormulaKeywords::Entry FormulaKeywords::kTable[kFormulaKeywordCount] = {
    {"COS", trig<cosine>},
    {"SIN", trig<sine>},
    {"TAN", trig<tangent>},
    {"ACOS", arc<arc_cosine>},
    {"ASIN", arc<arc_sine>},
    {"ATAN", trig<arc_tangent>},
    {"SQRT", sqrt},
    {"EXP", exp},
    {"LOG", logarithm<log_10>},
    {"LN", logarithm<log_e>},
    {"ABS", abs},
    {"SUM", sum},
    {"STDEV", stdev},
    {"CORR", corr},
    {"FITCOEF", fit_coefficient<&CRegression::GetCoefficient>},
    {"FITCOEFSTD", fit_coefficient<&CRegression::GetCoefficientError>},
    {"FITRMSD", fit_statistic<&CRegression::GetStandardError>},
    {"FITF", fit_statistic<&CRegression::GetF>},
    {"FITRR", fit_statistic<&CRegression::GetRSquared>},
    {"FITVAL", fitval},
    {"AVG", avg},
    {"FIT", fit},
    {"PAREA", polar<true>},
    {"PVOLUME", polar<false>},
    {"ENERGY", energy},
    {"DISTANCE", distance},
    {"AREA", area},
    {"LENGTH", length},
    {"ANGLE", angular<3>},
    {"DIHEDRAL", angular<4>},
    {"CONSTRAINT", constraint},
    {"ELECTROSTATIC", charge<&FormulaMolecule::GetAtomElectrostatic>},
    {"MULLIKEN", charge<&FormulaMolecule::GetAtomMulliken>},
    {"NATURAL", charge<&FormulaMolecule::GetAtomNPA>},
    {"ISOTOPE", isotope},
    {"WEIGHT", weight},
    {"ROW", row},
    {"COL", col},
    {"NUM", num},
    {"MAX", extreme<true>},
    {"MIN", extreme<false>},
    {"HOMO", [](E& e, V& v) { return orbital(e, v, "E_HOMO", "HOMO_N", false, "MO_ENERGY"); }},
    {"LUMO", [](E& e, V& v) { return orbital(e, v, "E_LUMO", "LUMO_N", true, "MO_ENERGY"); }},
    {"HOMOBETA", [](E& e, V& v) { return orbital(e, v, "E_HOMO_BETA", "HOMO_N_BETA", false, "MO_ENERGY_BETA"); }},
    {"LUMOBETA", [](E& e, V& v) { return orbital(e, v, "E_LUMO_BETA", "LUMO_N_BETA", true, "MO_ENERGY_BETA"); }},
    {"DIPOLE", dipole},
    {"CPKAREA", cpk<true>},
    {"CPKVOLUME", cpk<false>},
    {"SAREA", surface<true>},
    {"SVOLUME", surface<false>},
    {"PROP", prop},
    {"REF", ref},
    {"ENERGYAQ", energyaq},
    {"AM1HD", [](E& e, V& v) { return one_property(e, v, "SOLV_AM1_HD"); }},
    {"AM1OCT", [](E& e, V& v) { return one_property(e, v, "SOLV_AM1_OCT"); }},
    {"AM1SM2", [](E& e, V& v) { return one_property(e, v, "SOLV_SM2"); }},
    {"ENTROPY", entropy},
    {"FREEENERGY", [](E& e, V& v) { return one_property(e, v, "G_THERMO"); }},
    {"ZEROPOINT", [](E& e, V& v) { return one_property(e, v, "ZEROPOINT"); }},
    {"LOGPC", [](E& e, V& v) { return logp(e, v, "LOGP_GC"); }},
    {"LOGPH", [](E& e, V& v) { return logp(e, v, "LOGP_DIXON"); }},
    {"LOGPV", [](E& e, V& v) { return logp(e, v, "LOGP_V"); }},
    CONSTANT("ANGS2AU", 1.889762),
    CONSTANT("HART2KCAL", 627.47),
    CONSTANT("HART2KJ", 2625.0),
    CONSTANT("HART2EV", 27.2114),
    CONSTANT("KCAL2HART", 0.0015937017),
    CONSTANT("KCAL2KJ", 4.184),
    CONSTANT("KCAL2EV", 0.04337),
    CONSTANT("KJ2HART", 0.0003809523),
    CONSTANT("KJ2KCAL", 0.23900574),
    CONSTANT("KJ2EV", 0.01084),
    CONSTANT("EV2HART", 0.036749304),
    CONSTANT("EV2KCAL", 23.057413),
    CONSTANT("EV2KJ", 92.250923),
    CONSTANT("PI", 3.1415926536),
};

#undef CONSTANT

// Null outside the table, so a caller can list the keywords by counting up from 0 until it gets
// null.
const char* FormulaKeywordName(int i) {
  return i >= 0 && i < kFormulaKeywordCount ? FormulaKeywords::kTable[i].name : nullptr;
}

// Compares whole names, so FIT is not mistaken for FITCOEF and the order of the entries does not
// matter. Null means that there is no such keyword.
FormulaKeywordHandler FindFormulaKeyword(const std::string& name) {
  for (const FormulaKeywords::Entry& entry : FormulaKeywords::kTable) {
    if (SameName(entry.name, name)) return entry.handler;
  }
  return nullptr;
}

}  // namespace ov::benchtop
