// The document's scene through the GL recorder: the XY plot's calls
// against the log written down from the plot drawing, which molecules take
// part in a curve, the XYZ plot's title placement and equation frame, which
// molecules DrawScene draws, its names, the animation and the hold flag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/dummy_frame.h"
#include "benchtop/app/testing/benchtop_test_support.h"
#include "platform/glcalls/glcalls.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace gc = ov::platform::glcalls;

namespace {

std::string hex(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "0x%X", v);
  return t;
}

// A log of testdata/ without its comments, each "{Name}" replaced.
std::vector<std::string> expected_log(const std::string& file, const std::map<std::string, std::string>& names) {
  std::ifstream in(SCENE_TESTDATA "/" + file);
  EXPECT_TRUE(in) << file;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '#') continue;
    for (const auto& [name, value] : names)
      for (size_t at; (at = l.find("{" + name + "}")) != std::string::npos;) l.replace(at, name.size() + 2, value);
    lines.push_back(l);
  }
  return lines;
}

size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Where the markers go: the translate before the marker and shape scales.
std::vector<std::string> marker_places(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i].rfind("glTranslated ", 0) == 0 && lines[i + 1] == "glScaled 0.1 0.1 0.1" &&
        lines[i + 2] == "glScaled 0.75 0.75 0.75")
      out.push_back(lines[i]);
  return out;
}

// Where the context's spheres are drawn: the translation before each one.
std::vector<std::string> sphere_places(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].rfind("gluSphere ", 0) == 0) out.push_back(lines[i - 1] + " " + lines[i]);
  return out;
}

// The lines starting with `prefix`.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class Scene : public benchtop_test::Application {
 protected:
  // A column of one rule per molecule ("" leaves a molecule to the column
  // rule "=").
  static void column(bt::CArborDoc& doc, int index, const std::string& name, const std::vector<std::string>& rules) {
    doc.SetColumnDefinition(index, name + "=");
    for (size_t i = 0; i < rules.size(); ++i)
      if (!rules[i].empty()) doc.SetCellEntry(static_cast<int>(i), index, rules[i]);
  }
  static bt::CCurve* add_curve(bt::CArborDoc& doc, bt::CPlot* plot, const std::string& name, const std::string& formula,
                               int palette) {
    doc.m_curves.push_back(std::make_unique<bt::CCurve>(name, plot, formula));
    doc.m_curves.back()->SetIndex(palette);
    return doc.m_curves.back().get();
  }
  static bt::CPlot* add_plot(bt::CArborDoc& doc, int kind) {
    doc.m_plots.push_back(std::make_unique<bt::CPlot>(doc.MakeUniquePlotObjectName(dz::kKindPlot), kind));
    return doc.m_plots.back().get();
  }
};

}  // namespace

TEST_F(Scene, AnXYPlotWithTwoCurvesDrawsAsWrittenDown) {
  bt::CArborDoc* doc = NewDocWith(3);
  column(*doc, 0, "A", {"1", "2", "3"});
  doc->SetColumnDefinition(1, "B=2*A");
  bt::CPlot* plot = add_plot(*doc, bt::CPlot::kXY);
  bt::CCurve* a = add_curve(*doc, plot, "Curve1", "A", 0);
  bt::CCurve* b = add_curve(*doc, plot, "Curve2", "B", 1);
  gc::Recording recording;
  doc->DrawXYPlot(*plot);
  const auto expected = expected_log(
      "xy_plot_two_curves.log", {{"CurveA", hex(a->GetHandle())}, {"CurveB", hex(b->GetHandle())}, {"Plot", hex(plot->GetHandle())}});
  ASSERT_GT(expected.size(), 80u);
  const std::vector<std::string> got = recording.drawing();
  for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    ASSERT_LT(i, got.size()) << "ends before line " << i + 1 << ": " << expected[i];
    ASSERT_LT(i, expected.size()) << "goes on at line " << i + 1 << ": " << got[i];
    EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
  }
  // The curve axes were turned for their labels.
  EXPECT_EQ(a->axis.labelOrientation, 8);
}

// Filter (1, 0, NaN, 1): the second molecule drops out of every curve, the
// third stays.  Curve A has no value for the fourth: that molecule drops out
// of A only.
TEST_F(Scene, OnlyTheMoleculesThatTakePartArePoints) {
  bt::CArborDoc* doc = NewDocWith(4);
  column(*doc, 0, "F", {"1", "0", "=nothere", "1"});
  column(*doc, 1, "A", {"1", "2", "3", ""});
  column(*doc, 2, "B", {"1", "2", "3", "4"});
  bt::CPlot* plot = add_plot(*doc, bt::CPlot::kXY);
  plot->filter = "F";
  bt::CCurve* a = add_curve(*doc, plot, "Curve1", "A", 0);
  bt::CCurve* b = add_curve(*doc, plot, "Curve2", "B", 1);
  b->showCurrent = 0;
  gc::Recording recording;
  doc->DrawXYPlot(*plot);
  const std::vector<std::string>& lines = recording.lines();
  // X: rows 1..4 over the axis of 2.5; A: 1..3 and B: 1..4 over 2.
  const auto x = [](double v) { return v * 2.45 / 3 - 5 * 2.45 / 6; };
  const auto ya = [](double v) { return v * 0.975 - 1.95; };
  const auto yb = [](double v) { return v * 0.65 - 1.625; };
  const auto place = [](double px, double py) {
    return "glTranslated " + gc::format_real(px) + " " + gc::format_real(py) + " 0";
  };
  const std::vector<std::string> want = {place(x(1), ya(1)), place(x(3), ya(3)),  // A: molecules 1, 3
                                         place(x(1), yb(1)), place(x(3), yb(3)), place(x(4), yb(4))};
  EXPECT_EQ(marker_places(lines), want);
  // The active molecule (the first) takes part: its sphere on A, which asks
  // for one.
  EXPECT_EQ(sphere_places(lines), std::vector<std::string>{place(x(1), ya(1)) + " gluSphere 0.05 12 8"});
  EXPECT_EQ(a->showCurrent, 1);
  // The second molecule active: filtered out, no sphere.
  doc->SetActiveMoleculeByIndex(1);
  gc::clear_recording();
  doc->DrawXYPlot(*plot);
  EXPECT_TRUE(sphere_places(recording.lines()).empty());
}

// The Z axis title turns by the signs of the z image's x component and the
// x image's z component.
TEST_F(Scene, AnXYZPlotPlacesItsTitlesAndItsEquation) {
  bt::CArborDoc* doc = NewDocWith(3);
  column(*doc, 0, "Z", {"1", "2", "3"});
  bt::CPlot* plot = add_plot(*doc, bt::CPlot::kXYZ);
  bt::CCurve* curve = add_curve(*doc, plot, "Curve1", "Z", 2);
  const struct {
    double x[3], z[3];
    int placement;
  } cases[] = {
      {{1, 0, 0}, {0, 0, 1}, 8},
      {{0, 0, -1}, {1, 0, 0}, 3},
      {{0, 0, 1}, {-1, 0, 0}, 7},
      {{0, 0, -1}, {-1, 0, 0}, 4},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 16; ++i) plot->transform[i] = i % 5 == 0 ? 1 : 0;
    for (int k = 0; k < 3; ++k) {
      plot->transform[k] = c.x[k];
      plot->transform[8 + k] = c.z[k];
    }
    curve->axis.labelOrientation = 0;
    gc::Recording recording;
    doc->DrawXYZPlot(*plot);
    EXPECT_EQ(curve->axis.labelOrientation, c.placement) << c.placement;
  }

  // An x image of length 2 at (1, 2, 3): the equation in a frame of the
  // window's axes at the plot's origin, scaled by 2, below the plot.  The
  // plane fit of X and Y, both the row numbers, reads "x = y": 5 characters
  // of 0.6 at the axis's text scale 0.1, centred, from y = -0.6.
  const double m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  std::copy(m, m + 16, plot->transform);
  curve->fitType = 4;
  gc::Recording recording;
  doc->DrawXYZPlot(*plot);
  EXPECT_TRUE(curve->equation.empty());  // drawn, and so consumed
  const std::vector<std::string>& lines = recording.lines();
  const auto at = std::find(lines.begin(), lines.end(), "glTranslated 0 -1.4 0");
  ASSERT_NE(at, lines.end());
  ASSERT_GE(at - lines.begin(), 6);
  ASSERT_LT(at + 6, lines.end());
  EXPECT_EQ(std::vector<std::string>(at - 6, at + 7),
            (std::vector<std::string>{"glColor3ubv 136 136 255", "glPushMatrix", "glLoadIdentity", "glTranslated 0 0 -28",
                                      "glTranslated 1 2 3", "glScaled 2 2 2", "glTranslated 0 -1.4 0", "glPushMatrix",
                                      "glTranslated -0.15 -0.6 0", "glScaled 0.1 0.1 0.1",
                                      "glCallLists 5 GL_UNSIGNED_BYTE 120 32 61 32 121", "glPopMatrix",
                                      "glPopMatrix"}));
  // The frame first, then the curve, each under its names; the Z axis at
  // the corner, turned -90 about y; nothing left pushed.
  const auto kind = std::find(lines.begin(), lines.end(), "glPushName 0x8000");
  const auto first = std::find(lines.begin(), lines.end(), "glPushName " + hex(curve->GetHandle()));
  ASSERT_LT(kind + 2, lines.end());
  ASSERT_NE(first, lines.end());
  EXPECT_LT(kind, first);
  EXPECT_EQ(*(kind + 1), "glPushName " + hex(plot->GetHandle()));
  EXPECT_EQ(*(kind + 2), "glLineWidth 3");  // the frame's first call
  EXPECT_EQ(count(lines, "glTranslated -1.25 -1.03 0"), 1u);  // half width 1.25, half height 1 + 0.03
  // Turned -90 about y: the frame's Z axis line and the curve's axis.
  EXPECT_EQ(count(lines, "glRotated -90 0 1 0"), 2u);
  EXPECT_EQ(count(lines, "glCallLists 1 GL_UNSIGNED_BYTE 90"), 1u);  // the title "Z"
  EXPECT_EQ(count(lines, "glPushName 0x800"), 1u);
  EXPECT_EQ(count(lines, "glPushMatrix"), count(lines, "glPopMatrix"));
  EXPECT_EQ(starting(lines, "glPushName").size(), starting(lines, "glPopName").size());
}

// Error values reach an XYZ curve in data units: the bar of e = 0.5 at
// z = 2 spans 1.5 .. 2.5 on the Z axis (1..3 over 2: scale 0.975, offset
// -1.95), scaled once by the curve.
TEST_F(Scene, XYZErrorBarsAreScaledOnce) {
  bt::CArborDoc* doc = NewDocWith(3);
  column(*doc, 0, "Z", {"1", "2", "3"});
  column(*doc, 1, "E", {"0.5", "0.5", "0.5"});
  bt::CPlot* plot = add_plot(*doc, bt::CPlot::kXYZ);
  bt::CCurve* curve = add_curve(*doc, plot, "Curve1", "Z", 0);
  curve->errorFormula = "E";
  curve->markerKind = 0;
  gc::Recording recording;
  doc->DrawXYZPlot(*plot);
  const std::vector<std::string>& lines = recording.lines();
  // The second molecule's bar: X and Y at the rows' middle, 0.
  const auto at = std::find(lines.begin(), lines.end(), "glVertex3d 0 0 0.4875");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "glVertex3d 0 0 -0.4875");
  EXPECT_EQ(curve->axis.scale, 0.975);
}

TEST_F(Scene, DrawSceneDrawsTheMoleculesOfItsModeUnderItsNames) {
  bt::CArborDoc* doc = NewDocWith(3);
  for (auto& m : doc->m_molecules) m->AddAtom(dz::CAtom{6, {0, 0, 0}, "C"});
  doc->m_molecules[1]->SetShow(bt::kShownInViewMode);
  const bt::CCurve* curve1 = add_curve(*doc, add_plot(*doc, bt::CPlot::kXY), "Curve1", "", 0);
  const bt::CCurve* curve2 = add_curve(*doc, add_plot(*doc, bt::CPlot::kXYZ), "Curve2", "", 1);
  doc->SetActiveMoleculeByIndex(2);
  const auto drawn = [](const std::vector<std::string>& lines) { return starting(lines, "CMolecule::DrawScene"); };
  for (int32_t mode : {bt::kViewMode, bt::kAddFragmentMode}) {
    doc->GetMolecule()->SetState(mode);
    gc::Recording recording;
    EXPECT_EQ(doc->DrawScene(true, false), 1);
    const std::vector<std::string>& lines = recording.lines();
    const std::vector<std::string> viewed = {"CMolecule::DrawScene Molecule002", "CMolecule::DrawScene Molecule003"};
    const std::vector<std::string> active = {"CMolecule::DrawScene Molecule003"};
    EXPECT_EQ(drawn(lines), mode == bt::kViewMode ? viewed : active);
    // Frame and document first, the active molecule above the plots, the
    // plots from the last to the first, everything popped again.
    ASSERT_NE(doc->GetViewFrame(), nullptr);
    EXPECT_EQ(lines[0], "glPushName " + hex(doc->GetViewFrame()->GetPickHandle()));
    EXPECT_EQ(lines[1], "glPushName " + hex(doc->GetPickHandle()));
    const auto xyz = std::find(lines.begin(), lines.end(), "glPushName " + hex(curve2->GetHandle()));
    const auto xy = std::find(lines.begin(), lines.end(), "glPushName " + hex(curve1->GetHandle()));
    ASSERT_NE(xy, lines.end());
    EXPECT_LT(xyz, xy);
    // Once by the molecule itself, once as the plots' third level.
    EXPECT_EQ(count(lines, "glPushName " + hex(doc->GetMolecule()->GetHandle())), 2u);
    EXPECT_EQ(starting(lines, "glPushName").size(), starting(lines, "glPopName").size());
    EXPECT_EQ(count(lines, "glPushMatrix"), count(lines, "glPopMatrix"));
  }
  // A molecule without atoms draws nothing: nothing drawn in all.
  doc->m_molecules[2]->DeleteContents();
  {
    gc::Recording recording;
    EXPECT_EQ(doc->DrawScene(true, false), 0);
  }
  // Without an active molecule nothing is pushed at all.
  doc->SetActiveMolecule(nullptr);
  gc::Recording recording;
  EXPECT_EQ(doc->DrawScene(true, false), 0);
  EXPECT_TRUE(recording.lines().empty());
}

TEST_F(Scene, ADocumentWithoutAFrameNamesLevelOneZero) {
  bt::CArborDoc bare;
  bare.AddNewMolecule(-1);
  EXPECT_EQ(bare.GetViewFrame(), nullptr);
  gc::Recording recording;
  bare.DrawScene(false, true);
  ASSERT_GE(recording.lines().size(), 2u);
  EXPECT_EQ(recording.lines()[0], "glPushName 0x0");
  EXPECT_EQ(recording.lines()[1], "glPushName " + hex(bare.GetPickHandle()));
}

// Animating over three molecules from the first: 1, 2, 2, 1.  A pick draw
// or the hold flag leaves the molecule where it is, and the hold reports
// nothing drawn.
TEST_F(Scene, AnimationStepsOnEveryDrawButPicksAndHolds) {
  bt::CArborDoc* doc = NewDocWith(3);
  doc->m_bAnimate = 1;
  gc::Recording recording;
  std::vector<int> active;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(doc->DrawScene(false, false), 1);  // empty molecules, but the animation stepped
    active.push_back(doc->GetActiveMoleculeIndex());
  }
  EXPECT_EQ(active, (std::vector<int>{1, 2, 2, 1}));
  EXPECT_EQ(doc->DrawScene(false, true), 0);
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), 1);
  main().SetHold(true);
  EXPECT_TRUE(main().IsHold());
  doc->m_molecules[1]->AddAtom(dz::CAtom{6, {0, 0, 0}, "C"});
  EXPECT_EQ(doc->DrawScene(true, false), 0);
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), 1);
  main().SetHold(false);
  EXPECT_EQ(doc->DrawScene(true, false), 1);
  EXPECT_EQ(doc->GetActiveMoleculeIndex(), 0);
}
