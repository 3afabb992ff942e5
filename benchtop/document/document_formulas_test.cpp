// The formula engine over a real document: a fit of the document's fit list
// read by the fit keywords, through the document's column values and
// through the sheet's cells (fit cells as the spreadsheet makes them), with
// the fit renamed or removed, and read back from the document file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/document_formulas.h"
#include "benchtop/sheet/formula/evaluator.h"
#include "outside/davizo/entity.h"
#include "outside/davizo/services.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;

namespace {

// Values compared with NaN equal to NaN, and others to 1e-12.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= 1e-12 || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

std::string show(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += std::to_string(x) + " ";
  return s;
}

const double NaN = std::nan("");

// Five molecules: x = 0..4, y = 1 + 2x on the first four and no y on the
// fifth, so the fit leaves it out.  Fit1 fits y on x; the column FitVals
// shows its fitted values.  The figures are the line's: constant 1,
// coefficient 2, fitted values 1, 3, 5, 7, nothing left over.
class DocumentFits : public benchtop_test::Application {
 protected:
  void SetUp() override {
    benchtop_test::Application::SetUp();
    doc = NewDocWith(5);
    doc->SetColumnDefinition(0, "x=");
    doc->SetColumnDefinition(1, "y=");
    doc->SetColumnDefinition(2, "FitVals=@fitval(Fit1)");
    for (int m = 0; m < 5; ++m) doc->SetCellEntry(m, 0, std::to_string(m));
    for (int m = 0; m < 4; ++m) doc->SetCellEntry(m, 1, std::to_string(1 + 2 * m));
    auto fit = std::make_unique<bt::CRegression>(doc->MakeUniquePlotObjectName(dz::kKindRegression));
    fit->SetDependent("y");
    fit->AddVariable("x");
    doc->m_regressions.push_back(std::move(fit));
  }
  bt::CRegression& fit() { return *doc->m_regressions[0]; }

  // The text of molecule row `row`'s cell under `column` with `rule`, as the
  // sheet shows it.
  std::string cell(bt::CArborDoc& d, int row, const std::string& column, const std::string& rule) {
    bt::DocumentFormulas formulas(d);
    bt::CFormulaEvaluator evaluator;
    char out[bt::kFormulaOutputSize];
    evaluator.Evaluate(&formulas, row, d.m_sheet.m_titles.GetIndexByName(column) + 1, column.c_str(), rule.c_str(),
                       out);
    return out;
  }
  // A fit's cell under `column`: the sheet's rule "=@fitCoef(name)", in row 1.
  std::string fit_cell(bt::CArborDoc& d, const std::string& name, const std::string& column) {
    return cell(d, 1, column, "=@fitCoef(" + dz::QuoteString(name) + ")");
  }

  bt::CArborDoc* doc = nullptr;
};

TEST_F(DocumentFits, TheColumnValuesOfAFitAreItsFittedLine) {
  EXPECT_EQ(fit().GetName(), "Fit1");
  ASSERT_TRUE(fit().IsStale());
  const std::vector<double> values = doc->GetColumnValues("FitVals");
  EXPECT_TRUE(same(values, {1, 3, 5, 7, NaN})) << show(values);
  EXPECT_FALSE(fit().IsStale());  // fitted by the first row that needed it
  EXPECT_EQ(fit().GetObservations(), 4);
  // The same cells as the sheet shows them; the fifth row was left out.
  EXPECT_EQ(cell(*doc, 2, "FitVals", "=@fitval(Fit1)"), "3.00000000");
  EXPECT_EQ(cell(*doc, 5, "FitVals", "=@fitval(Fit1)"), " ");
}

TEST_F(DocumentFits, FitCellsShowTheConstantAndTheCoefficientUnderTheirColumns) {
  struct Case {
    const char* column;
    std::string rule, text;
  };
  const Case cases[] = {
      {"y", "", "1.00000000"},  // the dependent column: the constant
      {"x", "", "2.00000000"},  // the variable: its coefficient
      {"FitVals", "", " "},     // neither
      {"y", "=@fitcoefstd(Fit1)", "0.00000000"},
      {"y", "=@fitrr(Fit1)", "1.00000000"},
      {"y", "=@fitrmsd(Fit1)", "0.00000000"},
      {"y", "=@fitf(Fit1)", "Huge!"},  // nothing left over: RSS 0
      {"x", "=@fitrr(Fit1)", " "},     // statistics under the dependent column only
      {"x", "=@fitcoef(fit1)", "2.00000000"},  // names without regard to case
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.rule.empty() ? fit_cell(*doc, "Fit1", c.column) : cell(*doc, 1, c.column, c.rule), c.text)
        << c.column << " " << c.rule;
}

// y = 1, 3, 5, 8 on x = 0..3, by hand: mean x 1.5, mean y 4.25, Sxx 5, Sxy
// 11.5, so coefficient 2.3 and constant 0.8; fitted 0.8, 3.1, 5.4, 7.7;
// RSS 0.30, TSS 26.75, R^2 = 1 - 0.30 / 26.75 = 0.988785047, standard error
// sqrt(0.30 / 2) = 0.387298335.
TEST_F(DocumentFits, AStaleFitIsFittedAgainOnTheColumnsAsTheyAreNow) {
  EXPECT_EQ(fit_cell(*doc, "Fit1", "x"), "2.00000000");
  doc->SetCellEntry(3, 1, "8");
  fit().SetStale(true);  // as a refresh of the sheet marks every fit
  EXPECT_TRUE(same(doc->GetColumnValues("FitVals"), {0.8, 3.1, 5.4, 7.7, NaN}))
      << show(doc->GetColumnValues("FitVals"));
  EXPECT_EQ(fit_cell(*doc, "Fit1", "x"), "2.30000000");
  EXPECT_EQ(fit_cell(*doc, "Fit1", "y"), "0.800000000");
  EXPECT_EQ(cell(*doc, 1, "y", "=@fitrr(Fit1)"), "0.988785047");
  EXPECT_EQ(cell(*doc, 1, "y", "=@fitrmsd(Fit1)"), "0.387298335");
}

TEST_F(DocumentFits, AFitRenamedOrRemovedIsNoLongerFound) {
  ASSERT_TRUE(same(doc->GetColumnValues("FitVals"), {1, 3, 5, 7, NaN}));
  ASSERT_TRUE(doc->RenamePlotObject(&fit(), "Line"));
  EXPECT_EQ(cell(*doc, 1, "FitVals", "=@fitval(Fit1)"), "Label?");
  EXPECT_TRUE(same(doc->GetColumnValues("FitVals"), {NaN, NaN, NaN, NaN, NaN}));
  EXPECT_EQ(fit_cell(*doc, "Line", "x"), "2.00000000");
  ASSERT_TRUE(doc->RenamePlotObject(&fit(), "Line (y on x)"));  // a name the sheet quotes
  EXPECT_EQ(fit_cell(*doc, "Line (y on x)", "x"), "2.00000000");
  EXPECT_EQ(cell(*doc, 1, "x", "=@fitcoef(\"line (Y on x)\")"), "2.00000000");
  ASSERT_TRUE(doc->RenamePlotObject(&fit(), "Line"));
  // Another plot object of that name is no fit.
  doc->m_plots.push_back(std::make_unique<bt::CPlot>("Fit1", bt::CPlot::kXY));
  EXPECT_EQ(cell(*doc, 1, "FitVals", "=@fitval(Fit1)"), "Label?");
  doc->m_regressions.clear();
  EXPECT_EQ(fit_cell(*doc, "Line", "x"), "Label?");
  EXPECT_TRUE(same(doc->GetColumnValues("FitVals"), {NaN, NaN, NaN, NaN, NaN}));
}

TEST_F(DocumentFits, AFitThatCannotBeFittedShowsWhy) {
  struct Case {
    const char* what;
    const char* variable;
    const char* text;
  };
  const Case cases[] = {
      {"a variable column nobody defines", "z", "Label?"},
      {"its own fitted values as a variable", "FitVals", "Recursive!"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(fit().AddVariable(c.variable));
    EXPECT_EQ(fit_cell(*doc, "Fit1", "x"), c.text) << c.what;
    EXPECT_EQ(cell(*doc, 1, "FitVals", "=@fitval(Fit1)"), c.text) << c.what;
    EXPECT_TRUE(same(doc->GetColumnValues("FitVals"), {NaN, NaN, NaN, NaN, NaN})) << c.what;
    EXPECT_TRUE(fit().IsStale()) << c.what;
    ASSERT_TRUE(fit().RemoveVariable(c.variable));
  }
  EXPECT_EQ(fit_cell(*doc, "Fit1", "x"), "2.00000000");
}

TEST_F(DocumentFits, AFitReadBackFromTheFileIsStaleAndFitsOnFirstUse) {
  ASSERT_EQ(fit_cell(*doc, "Fit1", "x"), "2.00000000");
  ASSERT_FALSE(fit().IsStale());
  const std::string path = t.path + "/fits.orvane";
  ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
  doc->OnCloseDocument();

  auto* back = dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(path));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->m_regressions.size(), 1u);
  bt::CRegression& read = *back->m_regressions[0];
  EXPECT_TRUE(read.IsStale());
  EXPECT_EQ(read.GetDependent(), "y");
  const std::vector<double> values = back->GetColumnValues("FitVals");
  EXPECT_TRUE(same(values, {1, 3, 5, 7, NaN})) << show(values);
  EXPECT_FALSE(read.IsStale());
  EXPECT_EQ(fit_cell(*back, "Fit1", "y"), "1.00000000");
  EXPECT_EQ(fit_cell(*back, "Fit1", "x"), "2.00000000");
}

}  // namespace
