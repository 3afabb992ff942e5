// The formula language: syntax, operators, names, codes and capacities, on
// fixture sheets.  Expected texts are C's "%#.9g" of closed-form values
// (Debian's python3 '%#.9g' % x prints the same).
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchtop/sheet/formula/testing/formula_test_support.h"
#include "utils/test_support.h"

using formula_test::Case;
using formula_test::Cell;
using formula_test::check;
using formula_test::evaluate;
using formula_test::sheet;

namespace {

// Fixture for name lookup: E names itself, P and Q name each other, and A uses B, which is
// declared after it. M2 overrides B with its own entry, and v has no rule, so it reads as empty.
const char* const kThree =
    "column v =\n"
    "column E =E\n"
    "column \"E (au)\" =@row*1.5\n"
    "column A =B*2\n"
    "column B =3\n"
    "column P =Q\n"
    "column Q =P+1\n"
    "molecule M1\n"
    "molecule M2\n"
    "  entry B =4\n"
    "molecule M3\n";

// The cases fix the grammar. A sign binds tighter than a power, so -2^2 is (-2)^2 = 4, and powers
// group from the left, so 2^3^2 is 8^2 = 64. In 1<2==1 the comparison 1<2 is taken first. Blanks
// are not allowed between tokens, and the leading "=" is required unless the rule is empty.
TEST(FormulaLanguage, RulesOnThreeMolecules) {
  auto doc = sheet(kThree);
  // Code 2 means the rule ended where more was needed, and code 1 that an unexpected character was
  // met. That is why "=@nosuch" gives 2 although the name is unknown: "Function?" appears only
  // when something follows the name. Of the operators, only + accepts a text, joining it with the
  // other operand, and comparisons accept texts too.
  const Case cases[] = {
      {"=1+2", "3.00000000", 0},
      {"= 1+2", "Bad formula", 1},
      {"=1 + 2", "Bad formula", 1},
      {"=1+2 ", "Bad formula", 1},
      {"=", " ", 6},
      {"", " ", 6},
      {"1+2", "Bad formula", 1},
      {"=-2^2", "4.00000000", 0},
      {"=2^3^2", "64.0000000", 0},
      {"=2^-1", "0.500000000", 0},
      {"=--3", "3.00000000", 0},
      {"=1234567890", "1.23456789e+09", 0},
      {"=.5", "0.500000000", 0},
      {"=+1", "1.00000000", 0},
      {"=1+2*3", "7.00000000", 0},
      {"=(1+2)*3", "9.00000000", 0},
      {"=10-4-3", "3.00000000", 0},
      {"=8/4/2", "1.00000000", 0},
      {"='a'+1", "a1.00000000", 0},
      {"=1+'a'", "1.00000000a", 0},
      {"='it\\'s'", "it's", 0},
      {"='a'*2", "Type Conflict!", 18},
      {"='a'-1", "Type Conflict!", 18},
      {"=1/'a'", "Type Conflict!", 18},
      {"='a'^2", "Type Conflict!", 18},
      {"=-'a'", "Type Conflict!", 18},
      {"='a'&&1", "Type Conflict!", 18},
      {"=0||'a'", "Type Conflict!", 18},
      {"=1/0", "Huge!", 9},
      {"=-1/0", "Huge!", 9},
      {"=1e300*1e300", "Huge!", 9},
      {"=0/0", "Bad Number!", 10},
      // NaN makes ==, <= and < true, the others false.
      {"=0/0==0/0", "1.00000000", 0},
      {"=0/0<1", "1.00000000", 0},
      {"=1<=0/0", "1.00000000", 0},
      {"=0/0!=0/0", "0.00000000", 0},
      {"=0/0>1", "0.00000000", 0},
      {"=0/0>=1", "0.00000000", 0},
      {"=2<3", "1.00000000", 0},
      {"=3<=3", "1.00000000", 0},
      {"=2>3", "0.00000000", 0},
      {"=3>=3", "1.00000000", 0},
      {"=1!=2", "1.00000000", 0},
      {"=1<2==1", "1.00000000", 0},
      {"=1+1==2&&2>1", "1.00000000", 0},
      {"=1&&0", "0.00000000", 0},
      {"=1&&2", "1.00000000", 0},
      {"=0/0||0", "0.00000000", 0},
      {"=0||3", "1.00000000", 0},
      // Texts compare byte by byte; a number compares as its "%#.9g" text.
      {"='abc'=='abc'", "1.00000000", 0},
      {"='B'<'a'", "1.00000000", 0},
      {"='abc'=='ABC'", "0.00000000", 0},
      {"='1.00000000'==1", "1.00000000", 0},
      {"=(1+2", "Bad formula", 2},
      {"=(1+2))", "Bad formula", 1},
      {"=(", "Bad formula", 2},
      {"=1&2", "Bad formula", 1},
      {"=1|2", "Bad formula", 1},
      {"=1=2", "Bad formula", 1},
      {"=1!2", "Bad formula", 1},
      {"=1+", "Bad formula", 2},
      {"=1*", "Bad formula", 2},
      {"=1^", "Bad formula", 2},
      {"=1==", "Bad formula", 2},
      {"=1<", "Bad formula", 2},
      {"=1&&", "Bad formula", 2},
      {"=-", "Bad formula", 2},
      {"=+", "Bad formula", 2},
      {"=+a", "Bad formula", 1},
      {"=.", "Bad formula", 1},
      {"=#", "Bad formula", 1},
      {"=1e", "Bad formula", 1},
      {"='abc", "Bad formula", 2},
      {"=\"abc", "Bad formula", 2},
      {"=@nosuch(1)", "Function?", 3},
      {"=@nosuch+1", "Function?", 3},
      {"=@nosuch", "Bad formula", 2},
      {"=@", "Bad formula", 2},
      {"=@pi(1)", "Bad formula", 1},
      {"=@PI", "3.14159265", 0},
      {"=\"E (au)\"*2", "3.00000000", 0},
      {"=\"e (AU)\"", "1.50000000", 0},
      {"=F", "Label?", 5},
      {"=A", "6.00000000", 0},
      {"=A+b", "9.00000000", 0},
      {"=P", "Recursive!", 7},
      {"=v", " ", 6},
  };
  // Names ignore case, quoted or not. With B = 3, A is 6 and A+b is 9. Reading the empty column v
  // gives code 6 and a single blank, the same result as an empty rule.
  check(*doc, cases);
}

TEST(FormulaLanguage, NamesReadTheRowBeingEvaluated) {
  auto doc = sheet(kThree);
  // Molecule 2 enters its own B; the others take the column rule.
  EXPECT_EQ(evaluate(*doc, "=A", 1), (Cell{"6.00000000", 0}));
  // The rule of A belongs to the column but reads B in the row being evaluated: 4 * 2 = 8 here
  // against 3 * 2 = 6 in row 1.
  EXPECT_EQ(evaluate(*doc, "=A", 2), (Cell{"8.00000000", 0}));
  EXPECT_EQ(evaluate(*doc, "=\"E (au)\"", 3), (Cell{"4.50000000", 0}));
  // A column whose rule names itself is recursive in every row.
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(evaluate(*doc, "=E", row, "E"), (Cell{"Recursive!", 7})) << row;
}

// Rows count from 1. The rule "=1" reads no molecule data, so the error comes from the row number
// alone, and in a sheet without molecules even row 1 is outside.
TEST(FormulaLanguage, RowsOutsideTheDocumentAreOutOfTheDomain) {
  auto doc = sheet(kThree);
  EXPECT_EQ(evaluate(*doc, "=1", 0), (Cell{"Domain!", 8}));
  EXPECT_EQ(evaluate(*doc, "=1", 4), (Cell{"Domain!", 8}));
  auto empty = sheet("column v =1\n");
  EXPECT_EQ(evaluate(*empty, "=1", 1), (Cell{"Domain!", 8}));
}

// Nesting stops at 256 levels and names and texts at 1023 bytes; beyond that the result is code 1.
// Each limit is tried on both sides, at the last accepted size and the first refused one.
TEST(FormulaLanguage, CapacitiesGiveBadFormula) {
  auto doc = sheet(kThree);
  auto nested = [](int n) { return "=" + std::string(n, '(') + "1" + std::string(n, ')'); };
  EXPECT_EQ(evaluate(*doc, nested(256)), (Cell{"1.00000000", 0}));
  EXPECT_EQ(evaluate(*doc, nested(257)), (Cell{"Bad formula", 1}));
  // With nothing after the parentheses the rule also ends too early, which would be code 2. Code 1
  // shows that the depth limit stops the parser first, before such a rule can exhaust the stack.
  EXPECT_EQ(evaluate(*doc, "=" + std::string(100000, '(')), (Cell{"Bad formula", 1}));
  EXPECT_EQ(evaluate(*doc, "=" + std::string(256, '-') + "1"), (Cell{"1.00000000", 0}));
  EXPECT_EQ(evaluate(*doc, "=" + std::string(257, '-') + "1"), (Cell{"Bad formula", 1}));
  EXPECT_EQ(evaluate(*doc, "=" + std::string(100000, '-') + "1"), (Cell{"Bad formula", 1}));
  // Keyword arguments nest as parentheses do.
  std::string abs = "=";
  // The 300 calls are properly closed, so only the depth can make this fail.
  for (int i = 0; i < 300; ++i) abs += "@abs(";
  abs += "1" + std::string(300, ')');
  EXPECT_EQ(evaluate(*doc, abs), (Cell{"Bad formula", 1}));

  const std::string name1023(1023, 'n'), name1024(1024, 'n');
  // A name of 1023 bytes passes the length check and fails later, as an unknown label. That
  // difference in code shows which check refused it.
  EXPECT_EQ(evaluate(*doc, "=" + name1023), (Cell{"Label?", 5}));
  EXPECT_EQ(evaluate(*doc, "=" + name1024), (Cell{"Bad formula", 1}));
  EXPECT_EQ(evaluate(*doc, "=\"" + name1023 + "\""), (Cell{"Label?", 5}));
  EXPECT_EQ(evaluate(*doc, "=\"" + std::string(2000, 'q') + "\""), (Cell{"Bad formula", 1}));
  EXPECT_EQ(evaluate(*doc, "='" + name1024 + "'"), (Cell{"Bad formula", 1}));
  EXPECT_EQ(evaluate(*doc, "=@" + name1024), (Cell{"Bad formula", 1}));
  EXPECT_EQ(evaluate(*doc, "=1", 1, name1023), (Cell{"1.00000000", 0}));
  // The limit also applies to the name of the column being evaluated, even when the rule never
  // mentions it.
  EXPECT_EQ(evaluate(*doc, "=1", 1, name1024), (Cell{"Bad formula", 1}));

  // A displayed text is cut at 1023 bytes.
  const Cell joined = evaluate(*doc, "='" + std::string(1000, 'a') + "'+'" + std::string(1000, 'b') + "'");
  // Each literal is within the limit on its own and only the joined text of 2000 bytes is too
  // long. Cutting it is not an error, so the code stays 0 and 1000 + 23 bytes remain.
  EXPECT_EQ(joined.code, 0);
  EXPECT_EQ(joined.text, std::string(1000, 'a') + std::string(23, 'b'));
}

TEST(FormulaLanguage, NamesThroughNamesNestTo256) {
  // c1 = c2 + 1, ..., each name one level deeper.
  auto chain = [](int n) {
    // The last column is 0 and each of the n - 1 before it adds 1, so c1 evaluates to n - 1: 255
    // for 256 columns.
    std::string text;
    for (int i = 1; i < n; ++i) text += "column c" + std::to_string(i) + " =c" + std::to_string(i + 1) + "+1\n";
    text += "column c" + std::to_string(n) + " =0\nmolecule M\n";
    return text;
  };
  auto ok = sheet(chain(256));
  EXPECT_EQ(evaluate(*ok, "=c1"), (Cell{"255.000000", 0}));
  auto deep = sheet(chain(257));
  // One more column needs a 257th level. The failure at the far end of the chain comes back
  // through all the names to c1.
  EXPECT_EQ(evaluate(*deep, "=c1"), (Cell{"Bad formula", 1}));
}

TEST(FormulaLanguage, RowIterationSkipsEmptyEntriesWhereverTheyStop) {
  // Column w has values in two rows only and u in none; t and t2 are texts in every row. The rule
  // of h is infinite everywhere, while n is NaN only in M1, through its own entry.
  auto doc = sheet(
      "column w =\n"
      "column u =\n"
      "column t ='x'\n"
      "column t2 =1+'x'\n"
      "column h =1/0\n"
      "column n =@row-2\n"
      "molecule M1\n  entry w =1\n  entry n =0/0\n"
      "molecule M2\n  entry w =2\n"
      "molecule M3\n");
  // The last row's empty w ends its reading inside "w*2": the expression
  // still ends where the other rows read it.
  EXPECT_EQ(evaluate(*doc, "=@sum(w*2)"), (Cell{"6.00000000", 0}));
  // Rows 1 and 2 give 2 + 4 = 6. Adding 1 shows that parsing resumes just after the closing
  // parenthesis, even though the last row stopped inside the expression.
  EXPECT_EQ(evaluate(*doc, "=@sum(w*2)+1"), (Cell{"7.00000000", 0}));
  // No row reads it whole: the end is found by its parentheses.
  EXPECT_EQ(evaluate(*doc, "=@avg(u*2)"), (Cell{"Domain!", 8}));
  // The skipped expression has inner parentheses and a quoted text, so the search must match
  // nested pairs to find the right end. No row counts, which leaves 0 + 1 = 1.
  EXPECT_EQ(evaluate(*doc, "=@num(u*(2+'a'))+1"), (Cell{"1.00000000", 0}));
  // A text row contributes the number its value holds: 0 for a literal, the
  // left operand's for a joined text.
  EXPECT_EQ(evaluate(*doc, "=@sum(t)"), (Cell{"0.00000000", 0}));
  // Each of the three rows joins 1 and 'x', and the joined text keeps the 1 as its number, so the
  // sum is 3.
  EXPECT_EQ(evaluate(*doc, "=@sum(t2)"), (Cell{"3.00000000", 0}));
  // Infinite and NaN rows end the iteration.
  EXPECT_EQ(evaluate(*doc, "=@sum(h)"), (Cell{"Huge!", 9}));
  EXPECT_EQ(evaluate(*doc, "=@sum(n)"), (Cell{"Bad Number!", 10}));
  // An unknown name is an error and is not skipped as an empty entry would be.
  EXPECT_EQ(evaluate(*doc, "=@sum(nothere)"), (Cell{"Label?", 5}));
}

// Numbers are read and written with a decimal point whatever LC_NUMERIC
// says.
TEST(FormulaLanguage, NumbersStayInTheCLocale) {
  const char* comma = ov::testing::comma_locale();
  ASSERT_NE(comma, nullptr) << "no locale with a decimal comma can be had";
  // The name is copied because a later setlocale call may overwrite the string that the pointer
  // refers to.
  const std::string saved = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, comma), nullptr);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale is in force
  auto doc = sheet("column v =\nmolecule M\n");
  const Cell product = evaluate(*doc, "=1.5*3");
  const Cell joined = evaluate(*doc, "='x'+0.25");
  // Both results are taken under the comma locale, and the old locale is restored before they are
  // checked, so later tests are not affected. The first formula covers reading and writing a
  // number, the second a number joined to a text.
  setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(product, (Cell{"4.50000000", 0}));
  EXPECT_EQ(joined, (Cell{"x0.250000000", 0}));
}

// A new value is the number 0. Setting a text leaves the number in place, which is what lets
// aggregates add up text rows.
TEST(FormulaValue, FormatAndMessages) {
  char out[ov::benchtop::kFormulaOutputSize];
  ov::benchtop::CFormulaValue v;
  EXPECT_EQ(v.kind, ov::benchtop::CFormulaValue::kNumber);
  EXPECT_EQ(v.Format(out), 0);
  EXPECT_STREQ(out, "0.00000000");
  v.SetNumber(7.0);
  v.SetText("seven");
  EXPECT_EQ(v.number, 7.0);  // making it a text keeps its number
  EXPECT_EQ(v.Format(out), 0);
  EXPECT_STREQ(out, "seven");
  const char* const messages[] = {
      "",           "Bad formula", "Bad formula", "Function?",   "Pending",        "Label?",        " ",
      "Recursive!", "Domain!",     "Huge!",       "Bad Number!", "Failed!",        "Not Displayed", "",
      "",           "Undefined!",  "Truncated",   "DOF!",        "Type Conflict!", "Element?"};
  // Codes 1 and 2 share one message, and 0, 13 and 14 have an empty one, so a text alone does not
  // identify a code.
  for (int code = 0; code <= 19; ++code) EXPECT_STREQ(ov::benchtop::FormulaMessage(code), messages[code]) << code;
}

}  // namespace
