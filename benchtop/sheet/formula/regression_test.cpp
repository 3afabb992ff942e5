// Regression fits: against numpy 1.24.2 and scipy 1.10.1 (figures from
// testdata/regression_reference.py, kept in regression_reference.txt), the
// exact fit in closed form, the rules of the fit, its card, and the two
// mended faults (a fit reached while it is being fitted; a singular system).
#include "benchtop/sheet/formula/regression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "benchtop/sheet/formula/testing/formula_test_support.h"
#include "outside/davizo/card.h"
#include "outside/davizo/entity.h"
#include "outside/davizo/stream.h"

using formula_test::Case;
using formula_test::Cell;
using formula_test::check;
using formula_test::Document;
using formula_test::evaluate;
using formula_test::sheet;
using ov::benchtop::CFormulaEvaluator;
using ov::benchtop::CRegression;

namespace {

// A sheet of molecules M1.. whose entries are given column by column.
std::string data_sheet(const std::vector<std::pair<std::string, std::vector<std::string>>>& columns,
                       const std::string& more) {
  // The extra lines come first, ahead of the listed columns, so formula columns and fits stand at
  // the top of the text.
  std::string text = more;
  size_t rows = 0;
  for (const auto& [name, values] : columns) {
    text += "column \"" + name + "\" =\n";
    // The longest column sets the number of molecules; a column listed without values, such as u
    // below, is defined but gets no entries.
    rows = std::max(rows, values.size());
  }
  for (size_t r = 0; r < rows; ++r) {
    text += "molecule M" + std::to_string(r + 1) + "\n";
    for (const auto& [name, values] : columns) {
      // An empty string writes no entry line at all, which is how a test makes a missing value.
      if (r < values.size() && !values[r].empty()) text += "  entry \"" + name + "\" =" + values[r] + "\n";
    }
  }
  return text;
}

// Runs the evaluator on the fit directly, so a test can check the returned code and then read
// unrounded figures instead of cell text. The reference points into the document, which must
// outlive it.
CRegression& fitted(Document& doc, const std::string& name, int expect = 0) {
  CFormulaEvaluator evaluator;
  evaluator.SetDocument(&doc);
  CRegression* fit = doc.FindRegression(name);
  EXPECT_NE(fit, nullptr);
  EXPECT_EQ(evaluator.EvaluateRegression(fit), expect);
  return *fit;
}

double coefficient(const CRegression& fit, const std::string& column, bool error = false) {
  // -1 is a start value that the getter must replace; the column name is printed when the code is
  // not 0.
  double x = -1;
  EXPECT_EQ(error ? fit.GetCoefficientError(column, &x) : fit.GetCoefficient(column, &x), 0) << column;
  return x;
}

void expect_relative(double value, double reference, const char* what) {
  // The tolerance scales with the reference, so small and large figures are held to the same nine
  // or so digits. A reference of 0 would demand exact equality.
  EXPECT_NEAR(value, reference, 1e-9 * std::fabs(reference)) << what;
}

TEST(Regression, ExactFitInSheetCells) {
  // x is 0, 1, 2, 3, so y = 1 + 2x holds exactly and the residuals vanish.
  auto doc =
      sheet(data_sheet({{"y", {"1", "3", "5", "7"}}, {"u", {}}}, "column x =@row-1\nfit Fit1 y\nvariable Fit1 x\n"));
  // Each case gives the formula, the text and code expected, and the row and column of the cell.
  // The column matters: the same @fitCoef shows the constant in y, the slope in x and a blank in
  // u, which plays no part. For row 3, @fitval is 1 + 2 * 2 = 5. RSS is 0, which makes @fitf
  // infinite and shown as Huge!.
  const Case cases[] = {
      {"=@fitCoef(\"Fit1\")", "1.00000000", 0, 1, "y"},
      {"=@fitCoef(\"Fit1\")", "2.00000000", 0, 1, "x"},
      {"=@fitCoef(\"Fit1\")", " ", 6, 1, "u"},
      {"=@fitrr(Fit1)", "1.00000000", 0, 1, "y"},
      {"=@fitrr(Fit1)", " ", 6, 1, "x"},
      {"=@fitrmsd(Fit1)", "0.00000000", 0, 1, "y"},
      {"=@fitcoefstd(fit1)", "0.00000000", 0, 1, "x"},
      {"=@fitcoefstd(Fit1)", "0.00000000", 0, 1, "y"},
      {"=@fitf(Fit1)", "Huge!", 9, 1, "y"},
      {"=@fitval(Fit1)", "5.00000000", 0, 3, "u"},
      {"=@fitcoef(Nope)", "Label?", 5, 1, "y"},
      {"=@fit(Anything)", "0.00000000", 0, 1, "y"},
      {"=@fitcoef", "Bad formula", 2, 1, "y"},
  };
  check(*doc, cases);
  // The name is found although its case differs. Evaluating the cells above ran the fit, which is
  // why it is no longer stale.
  const CRegression& fit = *doc->FindRegression("FIT1");
  EXPECT_FALSE(fit.IsStale());
  double rss = -1, tss = -1;
  fit.GetResidualSum(&rss);
  fit.GetTotalSum(&tss);
  EXPECT_EQ(rss, 0.0);
  // The mean of y is 4, so TSS = 9 + 1 + 1 + 9 = 20.
  EXPECT_EQ(tss, 20.0);
  EXPECT_EQ(fit.GetKind(), ov::davizo::kKindRegression);
}

TEST(Regression, OneVariableAgainstNumpyAndScipy) {
  auto doc =
      sheet(data_sheet({{"x", {"1", "2", "3", "4", "5", "6"}}, {"y", {"2.1", "3.9", "6.2", "7.8", "10.1", "12.2"}}},
                       "fit Fit1 y\nvariable Fit1 x\n"));
  // Six rows and one variable leave 6 - 1 - 1 = 4 degrees of freedom.
  const CRegression& fit = fitted(*doc, "Fit1");
  expect_relative(coefficient(fit, "y"), -0.02000000000000619, "constant");
  expect_relative(coefficient(fit, "x"), 2.020000000000002, "slope");
  // scipy.stats.linregress: intercept_stderr, stderr.
  expect_relative(coefficient(fit, "y", true), 0.16653327995729902, "constant error");
  expect_relative(coefficient(fit, "x", true), 0.04276179870599006, "slope error");
  double rmsd, rr, f;
  ASSERT_EQ(fit.GetStandardError(&rmsd), 0);
  fit.GetRSquared(&rr);
  fit.GetF(&f);
  expect_relative(rmsd, 0.1788854381999829, "rmsd");
  expect_relative(rr, 0.9982106661074999, "R2");
  // This F exceeds the textbook one by exactly the degrees of freedom when n is 1: 2235.46875 -
  // 2231.46875 = 4.
  expect_relative(f, 2235.468750000007, "F");
  // The textbook F is F R^2 / n.
  expect_relative(f * rr / 1, 2231.468750000007, "textbook F");
  EXPECT_EQ(fit.GetObservations(), 6);
}

TEST(Regression, TwoVariablesAgainstNumpy) {
  auto doc = sheet(data_sheet({{"x1", {"1", "2", "3", "4", "5", "6", "7"}},
                               {"x2", {"2", "1", "4", "3", "6", "5", "8"}},
                               {"y", {"3.1", "3.9", "7.2", "7.1", "10.8", "10.9", "14.2"}}},
                              "fit Fit1 y\nvariable Fit1 x1\nvariable Fit1 x2\n"));
  const CRegression& fit = fitted(*doc, "Fit1");
  // The dependent column's name asks for the constant, and each variable's own name for its slope.
  expect_relative(coefficient(fit, "y"), 0.7910714285714291, "constant");
  expect_relative(coefficient(fit, "x1"), 1.0553571428571458, "x1");
  expect_relative(coefficient(fit, "x2"), 0.7624999999999976, "x2");
  expect_relative(coefficient(fit, "y", true), 0.2068321767030653, "constant error");
  expect_relative(coefficient(fit, "x1", true), 0.10405776620456074, "x1 error");
  expect_relative(coefficient(fit, "x2", true), 0.09326262202333094, "x2 error");
  double rmsd, rr, f;
  fit.GetStandardError(&rmsd);
  fit.GetRSquared(&rr);
  fit.GetF(&f);
  expect_relative(rmsd, 0.24421887138969695, "rmsd");
  expect_relative(rr, 0.9975342546657217, "R2");
  expect_relative(f, 1622.2275449101746, "F");
  // With two variables the conversion divides by 2: 1622.2275 x 0.99753 / 2 is about 809.11.
  expect_relative(f * rr / 2, 809.1137724550872, "textbook F");
}

TEST(Regression, QuadraticThroughTwoColumnsAgainstNumpyPolyfit) {
  auto doc = sheet(data_sheet({{"y", {"1.0", "1.8", "4.9", "10.2", "16.8", "26.1"}}},
                              "column x =@row-1\ncolumn x^2 =x^2\nfit Fit1 y\nvariable Fit1 x\nvariable Fit1 x^2\n"));
  // The fit is linear in its coefficients only, so a column of squares beside x makes it a
  // parabola. Six rows and two variables leave 3 degrees of freedom.
  const CRegression& fit = fitted(*doc, "Fit1");
  expect_relative(coefficient(fit, "y"), 0.9392857142857174, "constant");
  expect_relative(coefficient(fit, "x"), -0.02178571428571644, "x");
  // Asked for in capitals although the column is written x^2: the lookup ignores case.
  expect_relative(coefficient(fit, "X^2"), 1.0089285714285723, "x^2");
  expect_relative(coefficient(fit, "x^2", true), 0.03289787847511227, "x^2 error");
  double rr, f;
  fit.GetRSquared(&rr);
  fit.GetF(&f);
  expect_relative(rr, 0.9997472771859456, "R2");
  expect_relative(f, 11870.713022981798, "F");
}

TEST(Regression, WeightedByAnErrorColumnAgainstNumpyPolyfit) {
  auto doc = sheet(data_sheet({{"x", {"0", "1", "2", "3", "4"}},
                               {"y", {"1.2", "2.8", "5.3", "6.9", "9.1"}},
                               {"e", {"0.1", "0.2", "0.1", "0.4", "0.2"}}},
                              "fit Fit1 y e\nvariable Fit1 x\n"));
  // The word after y on the fit line is the error column. Its deviations 0.1, 0.2, 0.1, 0.4, 0.2
  // enter as 0.01, 0.04, 0.01, 0.16, 0.04, so the first and third rows count sixteen times as much
  // as the fourth.
  const CRegression& fit = fitted(*doc, "Fit1");
  expect_relative(coefficient(fit, "y"), 1.1821480406386065, "constant");
  expect_relative(coefficient(fit, "x"), 2.000580551523947, "slope");
  double rr;
  // R squared uses plain sums of squares even here; the weights act on it only through the
  // coefficients.
  fit.GetRSquared(&rr);
  expect_relative(rr, 0.9937608064646234, "R2");
  // The sheet's errors of a weighted fit take the unweighted s^2 (numpy
  // matrices of that definition; the textbook (X^T W^-1 X)^-1 gives
  // 0.0904752811 and 0.0487879211).
  expect_relative(coefficient(fit, "y", true), 0.24593965075330476, "constant error");
  expect_relative(coefficient(fit, "x", true), 0.11233946140338186, "slope error");
}

TEST(Regression, CollinearColumnsKeepAFiniteFit) {
  // A copy of x as a second variable: the pivot that comes out 0 reads
  // 1e-20 and the fit goes on, finite, with the fitted values of x alone.
  auto doc = sheet(data_sheet({{"y", {"1.1", "2.9", "5.2", "7.1", "8.8"}}},
                              "column x =@row\ncolumn copy =x\nfit Fit1 y\nvariable Fit1 x\nvariable Fit1 copy\n"));
  const CRegression& fit = fitted(*doc, "Fit1");
  // With x = 1 to 5 the matrix rows of x and copy are both (15, 55, 55), so the slope can be split
  // between the two columns in endless ways. Only finiteness is checked for the single
  // coefficients.
  for (const char* column : {"y", "x", "copy"}) {
    EXPECT_TRUE(std::isfinite(coefficient(fit, column))) << column;
    EXPECT_TRUE(std::isfinite(coefficient(fit, column, true))) << column;
  }
  double rr;
  fit.GetRSquared(&rr);
  // The fitted values do not depend on how the slope is split, so R squared can be compared with
  // that of x alone.
  EXPECT_NEAR(rr, 0.9976108860496521, 1e-12);
}

TEST(Regression, RulesOfTheFit) {
  // Error entries 0, 0, 2, 4 behave as 2, 2, 2, 4 (numpy polyfit, w = 1/e).
  auto doc = sheet(data_sheet({{"x", {"0", "1", "2", "3"}},
                               {"y", {"1.0", "2.5", "2.9", "4.6"}},
                               {"e1", {"0", "", "2", "-4"}},
                               {"e2", {"2", "2", "2", "4"}}},
                              "fit FitA y e1\nvariable FitA x\nfit FitB y e2\nvariable FitB x\n"));
  const CRegression& a = fitted(*doc, "FitA");
  const CRegression& b = fitted(*doc, "FitB");
  // Compared for exact equality: once the gaps are filled, both fits have the same weights and go
  // through the same arithmetic.
  EXPECT_EQ(coefficient(a, "y"), coefficient(b, "y"));
  EXPECT_EQ(coefficient(a, "x"), coefficient(b, "x"));
  EXPECT_EQ(coefficient(a, "x", true), coefficient(b, "x", true));
  expect_relative(coefficient(a, "y"), 1.1236842105263167, "constant");
  expect_relative(coefficient(a, "x"), 1.0394736842105265, "slope");

  // Three usable rows: two variables leave no degree of freedom, one does.
  auto three = sheet(data_sheet({{"x", {"1", "2", "3", "4"}}, {"z", {"1", "0", "2", "5"}}, {"y", {"1", "", "2", "4"}}},
                                "fit Two y\nvariable Two x\nvariable Two z\nfit One y\nvariable One x\n"));
  // Row 2 has no y, so three of the four rows count: 3 - 2 - 1 = 0 degrees of freedom for Two, 3 -
  // 1 - 1 = 1 for One.
  EXPECT_EQ(evaluate(*three, "=@fitcoef(Two)", 1, "y"), (Cell{"DOF!", 17}));
  const CRegression& one = fitted(*three, "One");
  EXPECT_EQ(one.GetObservations(), 3);
  // The row with an empty dependent entry is left out and shows a blank.
  EXPECT_EQ(evaluate(*three, "=@fitval(One)", 2, "q"), (Cell{" ", 6}));
  // Row 4 is observation number 2 but is still asked for by its sheet row, so a gap does not shift
  // the rows after it.
  EXPECT_EQ(evaluate(*three, "=@fitval(One)", 4, "q").code, 0);
  double out;
  // Rows count from 1 and the sheet has four, so 0 and 5 lie just outside either end.
  EXPECT_EQ(one.GetFittedValue(0, &out), 8);
  EXPECT_EQ(one.GetFittedValue(5, &out), 8);
  // A changed definition drops the results until the next fit.
  CRegression& changed = *three->FindRegression("One");
  ASSERT_TRUE(changed.AddVariable("z"));
  EXPECT_TRUE(changed.IsStale());
  // Without results the two getters answer differently: the fitted value is out of the domain,
  // while the coefficient is a blank, even though x is still a variable.
  EXPECT_EQ(changed.GetFittedValue(1, &out), 8);
  EXPECT_EQ(changed.GetCoefficient("x", &out), 6);

  // A variable added twice is there once; no variables is out of the domain.
  CRegression fit("Fit9");
  EXPECT_TRUE(fit.AddVariable("x"));
  EXPECT_FALSE(fit.AddVariable("X"));
  EXPECT_EQ(fit.NumberOfVariables(), 1);
  EXPECT_FALSE(fit.RemoveVariable("nothere"));
  EXPECT_EQ(fit.NumberOfVariables(), 1);
  EXPECT_TRUE(fit.RemoveVariable("x"));
  // The only variable was just removed, so Fit stops at its first check, before it looks at any
  // rows.
  EXPECT_EQ(fit.Fit(), 8);
  auto none = sheet(data_sheet({{"y", {"1", "2", "3"}}}, "fit Fit1 y\n"));
  EXPECT_EQ(evaluate(*none, "=@fitcoef(Fit1)", 1, "y"), (Cell{"Domain!", 8}));
  // A variable column that is gone is the column's code.
  auto gone = sheet(data_sheet({{"y", {"1", "2", "3"}}}, "fit Fit1 y\nvariable Fit1 gone\n"));
  EXPECT_EQ(evaluate(*gone, "=@fitcoef(Fit1)", 1, "y"), (Cell{"Label?", 5}));
}

// Mended: a fit that reaches itself while it is being fitted would refit
// without end; a singular system would be solved with pivots never formed.
TEST(Regression, RecursionAndSingularSystems) {
  auto doc = sheet(data_sheet({{"x", {"1", "2", "3", "4"}}, {"y", {"1", "3", "2", "5"}}},
                              "column FitVals =@fitval(Fit1)\nfit Fit1 y\nvariable Fit1 x\nvariable Fit1 FitVals\n"));
  // Fitting needs the values of FitVals, whose formula needs the fitted values of the same fit.
  // Entering the circle from the fit or from the column must give the same code.
  EXPECT_EQ(evaluate(*doc, "=@fitCoef(\"Fit1\")", 1, "y"), (Cell{"Recursive!", 7}));
  EXPECT_EQ(evaluate(*doc, "=FitVals", 2, "v"), (Cell{"Recursive!", 7}));
  // The attempt that ran into itself must not count as a fit, so the next keyword tries again.
  EXPECT_TRUE(doc->FindRegression("Fit1")->IsStale());

  // The zeros in z are real entries, so all four rows are used and 4 - 2 - 1 = 1 degree of freedom
  // is left. The failure therefore comes from z's zero row in the normal equations, not from a
  // lack of rows.
  auto zero = sheet(data_sheet({{"x", {"1", "2", "3", "4"}}, {"z", {"0", "0", "0", "0"}}, {"y", {"1", "3", "2", "5"}}},
                               "fit Fit1 y\nvariable Fit1 x\nvariable Fit1 z\n"));
  for (const char* column : {"y", "x", "z"}) {
    EXPECT_EQ(evaluate(*zero, "=@fitCoef(\"Fit1\")", 1, column), (Cell{"Domain!", 8})) << column;
  }
  // Asking for a fitted value also runs the stale fit first, and shows the fit's own code.
  EXPECT_EQ(evaluate(*zero, "=@fitval(Fit1)", 1, "y"), (Cell{"Domain!", 8}));
  // After the failure the results must be gone: the coefficient is a blank, the fitted value is
  // out of the domain and the fit stays stale.
  CRegression& fit = fitted(*zero, "Fit1", 8);
  double out = 7;
  EXPECT_EQ(fit.GetCoefficient("x", &out), 6);
  EXPECT_EQ(fit.GetFittedValue(1, &out), 8);
  EXPECT_TRUE(fit.IsStale());
}

TEST(Regression, CardRoundTrip) {
  CRegression fit("Fit7");
  fit.SetDependent("Energy (au)");
  fit.SetWeightColumn("Errors");
  std::vector<std::string> names;
  for (int j = 0; j < 12; ++j) {
    // One name holds quotation marks, to show that names travel through the card unchanged.
    names.push_back("Column " + std::to_string(j) + (j == 5 ? " \"quoted\"" : ""));
    ASSERT_TRUE(fit.AddVariable(names.back()));
  }
  ov::davizo::CStream stream;
  ASSERT_TRUE(stream.OpenMemory());
  ASSERT_TRUE(fit.PutToCard(stream));
  const auto* bytes = reinterpret_cast<const unsigned char*>(stream.GetStringPtr());
  // The tag comes first in the stream, lowest byte first. The top byte is widened to unsigned
  // before the shift, because 0xBD moved up 24 bits does not fit a signed int.
  EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24, 0xBD000190u);

  stream.Rewind();
  ov::davizo::CCard card;
  ASSERT_EQ(card.Read(stream), ov::davizo::CCard::ReadResult::Card);
  ASSERT_EQ(card.GetTag(), CRegression::kCardTag);
  CRegression read("");
  // A new fit is already stale, so the flag is cleared here; otherwise the check after reading
  // would prove nothing.
  read.SetStale(false);
  ASSERT_TRUE(read.GetFromCard(card));
  // Nothing left over means that the reader consumed every field the writer put in.
  EXPECT_EQ(card.Remaining(), 0u);
  EXPECT_EQ(read.GetName(), "Fit7");
  EXPECT_EQ(read.GetDependent(), "Energy (au)");
  EXPECT_EQ(read.GetWeightColumn(), "Errors");
  ASSERT_EQ(read.NumberOfVariables(), 12);
  for (int j = 0; j < 12; ++j) EXPECT_EQ(read.GetVariableName(j), names[static_cast<size_t>(j)]);
  EXPECT_TRUE(read.IsStale());
  // The kind is not in the card; it comes from the constructor.
  EXPECT_EQ(read.GetKind(), ov::davizo::kKindRegression);
}

TEST(Regression, DamagedCardsFailWithoutTrustingTheirCount) {
  // Writes the fields by hand so that the stated count can differ from the names present, and the
  // closing weight field can be left out. The card then passes through a memory stream, so the fit
  // reads it as it would from a document.
  auto card_of = [](int32_t count, int names, bool weight) {
    ov::davizo::CCard card;
    card.Start(CRegression::kCardTag);
    card.PutString("Fit1");
    card.PutString("y");
    card.PutInteger(count);
    for (int j = 0; j < names; ++j) card.PutString("x" + std::to_string(j));
    if (weight) card.PutString("");
    ov::davizo::CStream s;
    s.OpenMemory();
    card.Write(s);
    s.Rewind();
    ov::davizo::CCard read;
    read.Read(s);
    return read;
  };
  struct Damage {
    int32_t count;
    int names;
    bool weight;
    bool ok;
  };
  // The fields carry no labels, so in the third case the empty weight string is read as the third
  // name and the weight is then missing. In the last case x0 and the empty string are read as
  // names and the third read fails, so the loop ends after two variables despite the huge count.
  // The second case lacks the weight field, and the fourth stops at its negative count.
  const Damage cases[] = {
      {2, 2, true, true}, {2, 2, false, false}, {3, 2, true, false}, {-1, 0, true, false}, {0x7FFFFFFF, 1, true, false},
  };
  for (const Damage& d : cases) {
    ov::davizo::CCard card = card_of(d.count, d.names, d.weight);
    CRegression fit("");
    EXPECT_EQ(fit.GetFromCard(card), d.ok) << d.count << " " << d.names << " " << d.weight;
    EXPECT_TRUE(fit.IsStale());
  }
}

}  // namespace
