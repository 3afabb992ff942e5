// The plot objects of the document: column and error values through the
// formula engine, unique names, lookup and renaming, and the chart storage
// written, read back by the document and by olefile (Debian's
// python3-olefile), cut short and padded with unknown cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <sstream>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "outside/davizo/card.h"
#include "outside/davizo/stream.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace win = ov::platform::window;
using ov::testing::MessageBoxScript;
using ov::testing::shell_output;

namespace {

class PlotObjects : public benchtop_test::Application {
 protected:
  bt::CArborDoc* Open(const std::string& path) { return dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(path)); }
};

// Values compared with NaN equal to NaN.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

std::string show(const std::vector<double>& v) {
  std::ostringstream out;
  for (double x : v) out << x << " ";
  return out.str();
}

const double NaN = std::nan("");

// The bytes of the stream Charts/Plots of an open document.
std::string plots_stream(const bt::CArborDoc& doc) {
  const dz::StoragePtr charts = dz::OpenStorage("Charts", doc.m_pRootStorage);
  dz::CStream in;
  if (!charts || !in.fopen(charts, "Plots", "rb")) return {};
  std::string bytes;
  char block[4096];
  for (size_t n; (n = in.Read(block, sizeof block)) > 0;) bytes.append(block, n);
  return bytes;
}

// Replaces the stream Charts/Plots of the document's open file.
void put_plots_stream(bt::CArborDoc& doc, const std::string& bytes) {
  const dz::StoragePtr charts = dz::OpenCreateStorage("Charts", doc.m_pRootStorage);
  ASSERT_TRUE(charts);
  dz::CStream out;
  ASSERT_TRUE(out.fopen(charts, "Plots", "wb"));
  ASSERT_TRUE(out.WriteString(bytes));
  ASSERT_TRUE(out.fclose());
}

}  // namespace

// Column E: rule "=1", molecule 2 its own "=3.5", molecule 3 a rule with
// characters left over (error 1), molecule 4 a name nobody defines.
TEST_F(PlotObjects, ColumnValuesComeFromTheRulesOfEachMolecule) {
  bt::CArborDoc* doc = NewDocWith(5);
  doc->SetColumnDefinition(0, "E=1");
  doc->SetColumnDefinition(1, "T='abc'");
  doc->SetColumnDefinition(2, "N='2.5'");
  doc->SetColumnDefinition(3, "Z=");
  doc->SetCellEntry(1, 0, "3.5");
  doc->SetCellEntry(2, 0, "=1)");
  doc->SetCellEntry(3, 0, "=abc");
  doc->SetCellEntry(4, 0, "=2*E1");  // E1: no such column
  EXPECT_TRUE(same(doc->GetColumnValues(""), {1, 2, 3, 4, 5}));
  EXPECT_TRUE(same(doc->GetColumnValues("nothere"), {NaN, NaN, NaN, NaN, NaN}));
  EXPECT_TRUE(same(doc->GetColumnValues("e"), {1, 3.5, NaN, NaN, NaN})) << show(doc->GetColumnValues("E"));
  // A text is no point; a text that is wholly a number is.
  EXPECT_TRUE(same(doc->GetColumnValues("T"), {NaN, NaN, NaN, NaN, NaN}));
  EXPECT_TRUE(same(doc->GetColumnValues("N"), {2.5, 2.5, 2.5, 2.5, 2.5}));
  // A column without a rule ("=" is the empty rule).
  EXPECT_TRUE(same(doc->GetColumnValues("Z"), {NaN, NaN, NaN, NaN, NaN}));

  // The same under a locale with a decimal comma.
  ov::testing::TempFolder folder;
  std::string why;
  ASSERT_TRUE(ov::testing::compile_german_locale(folder.path, &why)) << why;
  setenv("LOCPATH", folder.path.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, ov::testing::kGermanLocale), nullptr);
  const std::vector<double> german = doc->GetColumnValues("E");
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_TRUE(same(german, {1, 3.5, NaN, NaN, NaN})) << show(german);
}

TEST_F(PlotObjects, ErrorValuesArePositive) {
  bt::CArborDoc* doc = NewDocWith(3);
  doc->SetColumnDefinition(0, "dE=");
  doc->SetColumnDefinition(1, "Zero=0");
  doc->SetCellEntry(0, 0, "0");
  doc->SetCellEntry(1, 0, "2");
  doc->SetCellEntry(2, 0, "-0.5");
  EXPECT_TRUE(same(doc->GetErrorValues("dE"), {0.5, 2, 0.5}));
  EXPECT_TRUE(same(doc->GetErrorValues("Zero"), {1, 1, 1}));
  EXPECT_TRUE(same(doc->GetErrorValues("nothere"), {1, 1, 1}));  // all empty
  EXPECT_TRUE(same(doc->GetErrorValues(""), {1, 1, 1}));
}

TEST_F(PlotObjects, NamesLookupAndRenaming) {
  bt::CArborDoc* doc = NewDocWith(1);
  doc->m_curves.push_back(std::make_unique<bt::CCurve>("Curve1"));
  doc->m_curves.push_back(std::make_unique<bt::CCurve>("Curve3"));
  doc->m_plots.push_back(std::make_unique<bt::CPlot>("Curve3", bt::CPlot::kXY));
  EXPECT_EQ(doc->MakeUniquePlotObjectName(dz::kKindCurve), "Curve2");
  EXPECT_EQ(doc->MakeUniquePlotObjectName(0x8000, 0), "Plot1");
  EXPECT_EQ(doc->MakeUniquePlotObjectName(0, 64), "Fit1");
  EXPECT_EQ(doc->MakeUniquePlotObjectName(uint64_t{0x4000000000}), "Fit1");
  EXPECT_EQ(doc->MakeUniquePlotObjectName(5, 0), "Unknown");
  EXPECT_EQ(doc->MakeUniquePlotObjectName(0x800, 64), "Unknown");
  EXPECT_EQ(doc->FindPlotObject("CURVE1"), doc->m_curves[0].get());
  EXPECT_EQ(doc->FindPlotObject("curve3"), doc->m_curves[1].get());  // curves before plots
  EXPECT_EQ(doc->FindPlotObject("Plot1"), nullptr);

  doc->m_regressions.push_back(std::make_unique<bt::CRegression>("Fit1"));
  dz::CEntity* plot = doc->m_plots[0].get();
  {
    MessageBoxScript boxes;
    boxes.answer(win::IDOK);
    EXPECT_FALSE(doc->RenamePlotObject(plot, "fit1"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Label \"fit1\" already used in this document.");
    EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONERROR);
  }
  EXPECT_FALSE(doc->RenamePlotObject(plot, "Curve3"));  // unchanged: no box
  EXPECT_EQ(doc->m_updateFlags, 0u);
  EXPECT_TRUE(doc->RenamePlotObject(plot, "Plot1"));
  EXPECT_EQ(plot->GetName(), "Plot1");
  EXPECT_EQ(doc->m_updateFlags & bt::kUpdatePlotLabel, bt::kUpdatePlotLabel);
  // Its own name in another case is no clash.
  EXPECT_TRUE(doc->RenamePlotObject(plot, "PLOT1"));
  EXPECT_EQ(doc->MakeUniquePlotObjectName(dz::kKindPlot), "Plot2");
}

// Two curves, an XY plot of curve 2, an XYZ plot of curve 1 and a fit,
// saved and read back.
TEST_F(PlotObjects, ChartsReadBackWhatWasSaved) {
  const std::string path = t.path + "/charts.orvane";
  bt::CArborDoc* doc = NewDocWith(2);
  auto c1 = std::make_unique<bt::CCurve>("Curve1", nullptr, "E");
  auto c2 = std::make_unique<bt::CCurve>("Curve2", nullptr, "F");
  auto xy = std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY);
  auto xyz = std::make_unique<bt::CPlot>("Plot2", bt::CPlot::kXYZ);
  xy->ChildAttach(c2.get());
  xyz->ChildAttach(c1.get());
  xy->Scale(0.3);
  xy->Translate(1.0 / 3, -2.0 / 7);
  const double tilt[16] = {0.6, 0, -0.8, 0, 0, 1, 0, 0, 0.8, 0, 0.6, 0, 0, 0, 0, 1};
  xyz->Rotate(tilt);
  doc->m_curves.push_back(std::move(c1));
  doc->m_curves.push_back(std::move(c2));
  doc->m_plots.push_back(std::move(xy));
  doc->m_plots.push_back(std::move(xyz));
  auto fit = std::make_unique<bt::CRegression>("Fit1");
  fit->SetDependent("E");
  fit->AddVariable("F");
  doc->m_regressions.push_back(std::move(fit));
  double transforms[2][16];
  for (int p = 0; p < 2; ++p) std::memcpy(transforms[p], doc->m_plots[p]->transform, sizeof transforms[p]);
  ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
  doc->OnCloseDocument();

  // Independently: olefile lists the stream and the card headers in order.
  const auto tags = shell_output("/usr/bin/python3 " PLOTS_TAGS " '" + path + "'");
  ASSERT_EQ(tags.status, 0) << tags.out;
  std::vector<std::string> seen;
  std::istringstream lines(tags.out);
  for (std::string l; std::getline(lines, l);) seen.push_back(l.substr(0, 10));
  EXPECT_EQ(seen, (std::vector<std::string>{"0xBD000120", "0xBD000120", "0xBD000130", "0xBD000131", "0xBD000190",
                                            "0xBDFFFFFF"}));

  bt::CArborDoc* back = Open(path);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->m_curves.size(), 2u);
  ASSERT_EQ(back->m_plots.size(), 2u);
  ASSERT_EQ(back->m_regressions.size(), 1u);
  EXPECT_EQ(back->m_curves[0]->GetName(), "Curve1");
  EXPECT_EQ(back->m_curves[1]->axis.formula, "F");
  EXPECT_EQ(back->m_plots[0]->GetName(), "Plot1");
  EXPECT_EQ(back->m_plots[1]->GetPlotKind(), bt::CPlot::kXYZ);
  EXPECT_EQ(back->m_plots[0]->GetChildren(), (std::vector<dz::CEntity*>{back->m_curves[1].get()}));
  EXPECT_EQ(back->m_plots[1]->GetChildren(), (std::vector<dz::CEntity*>{back->m_curves[0].get()}));
  EXPECT_EQ(back->m_curves[0]->GetA(), back->m_plots[1].get());
  for (int p = 0; p < 2; ++p)
    EXPECT_EQ(std::memcmp(transforms[p], back->m_plots[p]->transform, sizeof transforms[p]), 0) << p;
  EXPECT_EQ(back->m_regressions[0]->GetName(), "Fit1");
  EXPECT_EQ(back->m_regressions[0]->GetVariableName(0), "F");
  EXPECT_EQ(back->FindPlotObject("fit1"), back->m_regressions[0].get());

  // A stream cut inside the XY card: the curves before it stay.
  const std::string whole = plots_stream(*back);
  size_t at = 0;
  for (int card = 0; card < 2; ++card) {
    uint32_t length = 0;
    std::memcpy(&length, whole.data() + at + 4, 4);
    at += 8 + length;
  }
  const struct {
    const char* what;
    std::string bytes;
    int result;
    size_t curves, plots, fits;
    bool box;
  } cases[] = {
      {"cut inside the XY card", whole.substr(0, at + 8 + 5), bt::kFailed, 2, 0, 0, true},
      {"cut inside a header", whole.substr(0, at + 3), bt::kFailed, 2, 0, 0, true},
      {"empty", "", bt::kDone, 0, 0, 0, false},
      {"without the end card", whole.substr(0, whole.size() - 8), bt::kDone, 2, 2, 1, false},
      {"an unknown card first", [] {
         dz::CCard other;
         other.Start(0xBD0001FF);
         other.PutString("not a chart");
         dz::CStream s;
         s.OpenMemory();
         other.Write(s);
         return std::string(s.GetStringPtr(), static_cast<size_t>(s.GetSize()));
       }() + whole,
       bt::kDone, 2, 2, 1, false},
  };
  for (const auto& c : cases) {
    back->m_plots.clear();
    back->m_curves.clear();
    back->m_regressions.clear();
    put_plots_stream(*back, c.bytes);
    MessageBoxScript boxes;
    if (c.box) boxes.answer(win::IDOK);
    EXPECT_EQ(back->ReadCharts(), c.result) << c.what;
    EXPECT_EQ(back->m_curves.size(), c.curves) << c.what;
    EXPECT_EQ(back->m_plots.size(), c.plots) << c.what;
    EXPECT_EQ(back->m_regressions.size(), c.fits) << c.what;
    ASSERT_EQ(boxes.boxes().size(), c.box ? 1u : 0u) << c.what;
    if (c.box) {
      EXPECT_EQ(boxes.boxes()[0].text, "Chart storage is corrupted.");
      EXPECT_EQ(boxes.boxes()[0].flags & win::MB_ICONMASK, win::MB_ICONERROR);
    }
  }

  // Cut anywhere: whole at the card boundaries, corrupted elsewhere, and
  // never a read past what the stream holds (the sanitizer build runs this).
  std::vector<size_t> boundaries = {0};
  for (size_t b = 0; b + 8 <= whole.size();) {
    uint32_t length = 0;
    std::memcpy(&length, whole.data() + b + 4, 4);
    b += 8 + length;
    boundaries.push_back(b);
  }
  ASSERT_EQ(boundaries.back(), whole.size());
  for (size_t n = 0; n <= whole.size(); ++n) {
    back->m_plots.clear();
    back->m_curves.clear();
    back->m_regressions.clear();
    put_plots_stream(*back, whole.substr(0, n));
    const bool clean = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
    MessageBoxScript boxes;
    if (!clean) boxes.answer(win::IDOK);
    EXPECT_EQ(back->ReadCharts(), clean ? bt::kDone : bt::kFailed) << n;
  }
}
