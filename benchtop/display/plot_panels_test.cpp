// The plot, curve, scale and regression panels of the Object Properties
// dialog, driven offscreen through their control numbers on the document
// of testing/plot_fixture.h.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <bit>
#include <cmath>

#include "benchtop/app/testing/benchtop_test_support.h"
#include "benchtop/display/entity_kinds.h"
#include "benchtop/display/object_properties_dlg.h"
#include "benchtop/display/plot_panels.h"
#include "benchtop/display/testing/plot_fixture.h"
#include "benchtop/sheet/formula/regression.h"
#include "platform/glcalls/glcalls.h"
#include "platform/window/controls.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace win = ov::platform::window;

namespace {

// Looks a control up by its number, the way the dialog itself names it. A miss is reported with
// that number and null is returned, since the ASSERT macros work only in functions that return
// void.
template <class W = QWidget>
W* control(const QObject* parent, int id) {
  W* w = win::find_control<W>(parent, id);
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}

// Item texts in list order, so one comparison checks names, order and count together.
std::vector<std::string> items(const QComboBox* list) {
  std::vector<std::string> v;
  for (int i = 0; i < list->count(); ++i) v.push_back(list->itemText(i).toStdString());
  return v;
}
std::vector<std::string> items(const QListWidget* list) {
  std::vector<std::string> v;
  for (int i = 0; i < list->count(); ++i) v.push_back(list->item(i)->text().toStdString());
  return v;
}
// Texts of the selected rows in row order, whatever order they were selected in.
std::vector<std::string> selected(const QListWidget* list) {
  std::vector<std::string> v;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) v.push_back(list->item(i)->text().toStdString());
  return v;
}

// Fixture of a six-molecule document with an XY plot holding one curve, an XYZ plot and one
// regression, with the properties dialog open on it. Tests pick an entity, which brings up its
// panel, then work the panel's controls and read the result back from the document objects.
class PlotPanels : public benchtop_test::Application {
 protected:
  void SetUp() override {
    Application::SetUp();
    doc = NewDocWith(6);
    const benchtop_test::PlotFixture f = benchtop_test::MakePlotFixture(doc);
    plot = f.plot;
    plot3 = f.plot3;
    curve1 = f.curve1;
    fit1 = f.fit1;
    // Opened last, so the dialog meets a document that already holds the plots, the curve and the
    // regression.
    dlg().Open(doc);
  }
  bt::CObjectPropertiesDlg& dlg() { return main().m_wndObjectProperties; }
  // Makes `e` the only picked entity. The pick stack alone does not change the dialog: the refresh
  // is what shows the entity's panel and fills it, so values set on an object before Pick are the
  // ones its controls show.
  void Pick(dz::CEntity* e) {
    doc->GetMolecule()->ClearPickStack();
    doc->GetMolecule()->PushStackEntities({e});
    doc->RefreshFrame();
  }
  QWidget* Panel(int id) { return dlg().GetPanel(id); }
  template <class W = QWidget>
  W* In(int panel, int id) {
    return control<W>(Panel(panel), id);
  }
  // The panel's object name holds its resource number, for example 345 for the plot panel; 0 means
  // that no panel is shown.
  int ShownPanel() {
    bt::CPropertyPanel* p = dlg().GetShownPanel();
    return p ? p->objectName().toInt() : 0;
  }
  // Chooses item i of a list as the user does.
  static void Choose(QComboBox* list, int i) {
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand after the index is set.
    list->setCurrentIndex(i);
    emit list->activated(i);
  }
  // RefreshFrame calls and the update word of the edit done by `edit`.
  template <class F>
  std::pair<int, uint32_t> Edit(F edit) {
    // Both records are cleared first, so the result counts this edit alone. One recorded
    // CActionBar::Refresh stands for one RefreshFrame, and the update word is returned whole, so a
    // test for equality also catches extra bits.
    bt::recorded_calls().clear();
    doc->m_updateFlags = 0;
    edit();
    int refreshes = 0;
    for (const bt::Call& c : bt::recorded_calls()) refreshes += c.name == "CActionBar::Refresh";
    return {refreshes, doc->m_updateFlags};
  }
  // Searches the plot's children, not the document's curve list, so a curve is found only while it
  // is attached to the plot. Null when no curve draws the column.
  bt::CCurve* CurveOf(const std::string& column) {
    for (dz::CEntity* child : plot->GetChildren())
      if (auto* c = dynamic_cast<bt::CCurve*>(child); c && c->axis.formula == column) return c;
    return nullptr;
  }

  // These pointers are borrowed from the application and its document. They must not be used after
  // OnCloseDocument, which is why the save test reads everything through the reopened document.
  bt::CArborDoc* doc = nullptr;
  bt::CPlot* plot = nullptr;
  bt::CPlot* plot3 = nullptr;
  bt::CCurve* curve1 = nullptr;
  bt::CRegression* fit1 = nullptr;
};

}  // namespace

// ---- plot panel

TEST_F(PlotPanels, TheYControlsShowForAnXYZPlotOnly) {
  Pick(plot);
  ASSERT_EQ(ShownPanel(), bt::IDD_PLOT_PANEL);
  // isHidden reads the control's own hide flag, so the result does not depend on whether the
  // windows around it are on screen.
  EXPECT_TRUE(In(345, bt::CPlotPanel::IDC_Y_TEXT)->isHidden());
  EXPECT_TRUE(In(345, bt::CPlotPanel::IDC_Y)->isHidden());
  EXPECT_EQ(In<QLabel>(345, bt::CPlotPanel::IDC_AXES_TEXT)->text(), "Y Axes:");
  EXPECT_EQ(In<QComboBox>(345, bt::CPlotPanel::IDC_STYLE)->currentIndex(), 0);
  Pick(plot3);
  EXPECT_FALSE(In(345, bt::CPlotPanel::IDC_Y_TEXT)->isHidden());
  EXPECT_FALSE(In(345, bt::CPlotPanel::IDC_Y)->isHidden());
  EXPECT_EQ(In<QLabel>(345, bt::CPlotPanel::IDC_AXES_TEXT)->text(), "Z Axes:");
  EXPECT_EQ(In<QComboBox>(345, bt::CPlotPanel::IDC_STYLE)->currentIndex(), 1);
}

TEST_F(PlotPanels, TheColumnListsStartWithMoleculeOrNone) {
  Pick(plot);
  // Item 0 stands for the empty column name, so column n of the sheet is item n + 1: A is 1, B is
  // 2 and E is 3. The item numbers used in the plot and curve tests follow from this.
  const std::vector<std::string> axes = {"Molecule", "A", "B", "E"};
  EXPECT_EQ(items(In<QComboBox>(345, bt::CPlotPanel::IDC_X)), axes);
  EXPECT_EQ(In<QComboBox>(345, bt::CPlotPanel::IDC_X)->currentIndex(), 0);
  EXPECT_EQ(items(In<QComboBox>(345, bt::CPlotPanel::IDC_FILTER)), (std::vector<std::string>{"<none>", "A", "B", "E"}));
  auto* list = In<QListWidget>(345, bt::CPlotPanel::IDC_AXES);
  EXPECT_EQ(items(list), axes);
  EXPECT_EQ(selected(list), std::vector<std::string>{"A"});
}

TEST_F(PlotPanels, SelectingAColumnAddsACurveAndDeselectingDeletesIt) {
  Pick(plot);
  auto* list = In<QListWidget>(345, bt::CPlotPanel::IDC_AXES);
  // The process's curve counter gives the new curve its first colour, which
  // the free index then counts with Curve1's.
  const auto expected_index = [&] {
    // Building the probe moves the shared counter on, so this must run just before the curve is
    // added, with no other curve made in between. If Curve1 has colour 0 and the probe takes 1,
    // the new curve first takes 2; the counts are 1, 0, 1, 0, 0, 0 and the answer is Curve1.
    bt::CCurve probe("probe");  // takes the counter's colour n; the panel's curve takes n + 1
    int counts[6] = {};
    for (dz::CEntity* child : plot->GetChildren())
      for (int k = 0; k < 6; ++k)
        if (static_cast<bt::CCurve*>(child)->color.m_name == "Curve" + std::to_string(k)) ++counts[k];
    for (int k = 0; k < 6; ++k)
      if (probe.color.m_name == "Curve" + std::to_string(k)) ++counts[(k + 1) % 6];
    int best = 0;
    // The strict comparison keeps the lowest index when several colours are used equally often.
    for (int k = 1; k < 6; ++k)
      if (counts[k] < counts[best]) best = k;
    return "Curve" + std::to_string(best);
  };
  std::string index = expected_index();
  // Changing an item's selection makes the list emit its selection signal, so no signal has to be
  // sent by hand here, unlike for the combo boxes.
  auto [refreshes, flags] = Edit([&] { list->item(2)->setSelected(true); });
  bt::CCurve* b = CurveOf("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetName(), "Curve2");  // MakeUniquePlotObjectName: Curve1 is taken
  EXPECT_EQ(b->color.m_name, index);
  // A new curve goes to the end of the document's list, and its place there is the order in which
  // it is found again after a save.
  EXPECT_EQ(doc->m_curves.back().get(), b);
  EXPECT_EQ(dynamic_cast<bt::CPlotPanel*>(Panel(345))->AttachedCurve(2), b);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(flags, bt::kUpdatePlots);

  list = In<QListWidget>(345, bt::CPlotPanel::IDC_AXES);
  Edit([&] { list->item(2)->setSelected(false); });
  // The deleted curve has to leave three places: the plot's children, the document's curve list
  // and the panel's list of attached curves. A pointer left in any of them would point at a
  // destroyed object.
  EXPECT_EQ(CurveOf("B"), nullptr);
  EXPECT_EQ(doc->m_curves.size(), 1u);
  EXPECT_EQ(plot->GetChildren().size(), 1u);
  EXPECT_EQ(dynamic_cast<bt::CPlotPanel*>(Panel(345))->AttachedCurve(2), nullptr);

  // Worked out afresh, because the first curve and the probe have both moved the counter on since
  // the last call.
  index = expected_index();
  list->item(2)->setSelected(true);
  ASSERT_NE(CurveOf("B"), nullptr);
  EXPECT_EQ(CurveOf("B")->color.m_name, index);
  EXPECT_EQ(selected(In<QListWidget>(345, bt::CPlotPanel::IDC_AXES)), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PlotPanels, ChoosingXSetsTheFormulaAndTheRedrawScalesIt) {
  Pick(plot);
  ov::platform::glcalls::Recording gl;  // the redraw outside a paint
  auto [refreshes, flags] = Edit([&] { Choose(In<QComboBox>(345, bt::CPlotPanel::IDC_X), 3); });
  EXPECT_EQ(plot->xAxis.formula, "E");
  // E runs from 2.1 to 12.2: the range rounded out to a tenth of its decade.
  EXPECT_DOUBLE_EQ(plot->xAxis.autoMin, 2.0);
  // The span is 12.2 - 2.1 = 10.1, whose decade is 10, so the ends are rounded to whole steps of
  // 1: 2.1 down to 2 and 12.2 up to 13.
  EXPECT_NEAR(plot->xAxis.autoMax, 13.0, 1e-12);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(flags, bt::kUpdatePlots);
  // Choosing "Molecule" stores the empty name, not the text of the item.
  Choose(In<QComboBox>(345, bt::CPlotPanel::IDC_X), 0);
  EXPECT_EQ(plot->xAxis.formula, "");
}

TEST_F(PlotPanels, FilterAndGrid) {
  plot->filter = "B";
  Pick(plot);
  EXPECT_EQ(In<QComboBox>(345, bt::CPlotPanel::IDC_FILTER)->currentIndex(), 2);
  Choose(In<QComboBox>(345, bt::CPlotPanel::IDC_FILTER), 0);
  EXPECT_EQ(plot->filter, "");
  auto* grid = In<QCheckBox>(345, bt::CPlotPanel::IDC_GRID);
  EXPECT_TRUE(grid->isChecked());
  auto [refreshes, flags] = Edit([&] { grid->click(); });
  EXPECT_EQ(plot->showGrid, 0);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(flags, bt::kUpdatePlots);
  In<QCheckBox>(345, bt::CPlotPanel::IDC_GRID)->click();
  EXPECT_EQ(plot->showGrid, 1);
}

TEST_F(PlotPanels, ASurfaceFitBecomesASplineWhenThePlotTurnsXY) {
  // Code 10 is "Natural Grid", which only the fit list of an XYZ plot offers. Turning the plot to
  // XYZ leaves it alone; turning it back to XY replaces it with code 1, "Cubic Spline", which both
  // lists have.
  curve1->fitType = 10;
  Pick(plot);
  Choose(In<QComboBox>(345, bt::CPlotPanel::IDC_STYLE), 1);
  EXPECT_EQ(plot->dimension, 1);
  EXPECT_EQ(curve1->fitType, 10);
  EXPECT_FALSE(In(345, bt::CPlotPanel::IDC_Y)->isHidden());
  Choose(In<QComboBox>(345, bt::CPlotPanel::IDC_STYLE), 0);
  EXPECT_EQ(plot->dimension, 0);
  EXPECT_EQ(curve1->fitType, 1);
  EXPECT_TRUE(In(345, bt::CPlotPanel::IDC_Y)->isHidden());
}

TEST_F(PlotPanels, TheOrientationResetKeepsTranslationAndScale) {
  bt::CPlot p("P", 0);
  p.dimension = bt::CPlot::kXYZ;
  // Elements 12 to 14 are the translation of a column-major matrix. Three different values show up
  // any mix-up between them.
  p.transform[12] = 1;
  p.transform[13] = 2;
  p.transform[14] = 3;
  bt::CPlotPanel::ResetOrientation(p);
  const double* m = p.transform;
  // 5 R: trace 5 (1 + 2 cos 65 degrees), the axis (1, 1, 1) fixed, det 125.
  EXPECT_NEAR(m[0] + m[5] + m[10], 5 * (1 + 2 * std::cos(1.1344640050083399)), 1e-12);
  EXPECT_NEAR(m[0] + m[5] + m[10], 9.22618270, 1e-8);
  // These sums are the matrix applied to (1, 1, 1): each component comes out as 5, so the axis
  // keeps its direction and is only scaled. The next loop checks the same for the transposed
  // matrix.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[c] + m[4 + c] + m[8 + c], 5.0, 1e-12) << c;
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[4 * r] + m[4 * r + 1] + m[4 * r + 2], 5.0, 1e-12) << r;
  const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                     m[2] * (m[4] * m[9] - m[5] * m[8]);
  // A determinant of plus 5 cubed means a turn with an even scale; a mirrored matrix would give
  // -125.
  EXPECT_NEAR(det, 125.0, 1e-10);
  EXPECT_EQ(m[12], 1);
  EXPECT_EQ(m[13], 2);
  EXPECT_EQ(m[14], 3);
  EXPECT_EQ(m[15], 1);
  EXPECT_EQ(m[3], 0);
  // An XY plot comes back to 5 I.
  p.dimension = bt::CPlot::kXY;
  // The matrix is still turned at this point, and only the length of its first column is taken
  // over. That length comes from a square root, hence the tolerance in place of exact equality.
  bt::CPlotPanel::ResetOrientation(p);
  const double expected[16] = {5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p.transform[i], expected[i], 1e-12) << i;
}

TEST_F(PlotPanels, DeletedColumnsAppendOnThePlotAndEmptyOnTheCurve) {
  // No column is called Q. The plot panel keeps such a name and adds it as item 4, so looking at
  // the plot does not change it.
  plot->xAxis.formula = "Q";
  Pick(plot);
  auto* x = In<QComboBox>(345, bt::CPlotPanel::IDC_X);
  EXPECT_EQ(items(x), (std::vector<std::string>{"Molecule", "A", "B", "E", "Q"}));
  EXPECT_EQ(x->currentIndex(), 4);
  EXPECT_EQ(plot->xAxis.formula, "Q");
  // The curve panel treats unknown names the other way. Merely picking the curve empties both
  // stored names, so filling this panel can change the document.
  curve1->axis.formula = "Gone";
  curve1->errorFormula = "Gone too";
  Pick(curve1);
  ASSERT_EQ(ShownPanel(), bt::IDD_CURVE_PANEL);
  auto* axis = In<QComboBox>(343, bt::CCurvePanel::IDC_AXIS);
  EXPECT_EQ(axis->currentText(), "Molecule");
  // "Molecule" and the three columns: nothing was appended for the missing name.
  EXPECT_EQ(axis->count(), 4);
  EXPECT_EQ(curve1->axis.formula, "");
  EXPECT_EQ(In<QComboBox>(343, bt::CCurvePanel::IDC_ERROR)->currentText(), "<none>");
  EXPECT_EQ(curve1->errorFormula, "");
}

// ---- curve panel

TEST_F(PlotPanels, TheCurveListsFollowThePlotsStyle) {
  Pick(curve1);
  auto* fit = In<QComboBox>(343, bt::CCurvePanel::IDC_FIT);
  auto* markers = In<QComboBox>(343, bt::CCurvePanel::IDC_MARKERS);
  EXPECT_EQ(items(fit), (std::vector<std::string>{"<none>", "Cubic Spline", "Skyline", "Point to Point", "Linear LSQ",
                                                  "Quadratic LSQ", "Cubic LSQ", "Fourier LSQ"}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(fit->itemData(i).toInt(), i);
  EXPECT_EQ(items(markers),
            (std::vector<std::string>{"<none>", "Square", "Circle", "Diamond", "Triangle", "Cross", "Bar"}));
  // The plot is changed directly, not through its panel, so the lists follow only after the
  // explicit refresh.
  plot->dimension = bt::CPlot::kXYZ;
  curve1->fitType = 9;
  curve1->lineWidth = 3;
  curve1->markerKind = 4;
  doc->RefreshFrame();
  EXPECT_EQ(items(fit), (std::vector<std::string>{"<none>", "Cubic Spline", "Skyline", "Point to Point", "Linear LSQ",
                                                  "Natural", "Natural Grid"}));
  // For an XYZ plot the item number and the fit code part ways after item 4: items 5 and 6 carry
  // codes 9 and 10. The code therefore has to be read from the item data, never from the index.
  const int codes[7] = {0, 1, 2, 3, 4, 9, 10};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(fit->itemData(i).toInt(), codes[i]);
  EXPECT_EQ(items(markers),
            (std::vector<std::string>{"<none>", "Cube", "Sphere", "Diamond", "Tetrahedron", "Cross", "Bar"}));
  // Code 9 is found at item 5 through the item data. The other two lists need no data: width 3 is
  // item 2, one less than the width, and marker kind 4 is item 4.
  EXPECT_EQ(fit->currentIndex(), 5);
  EXPECT_EQ(In<QComboBox>(343, bt::CCurvePanel::IDC_WIDTH)->currentIndex(), 2);
  EXPECT_EQ(markers->currentIndex(), 4);
  EXPECT_EQ(In<QComboBox>(343, bt::CCurvePanel::IDC_AXIS)->currentText(), "A");
}

TEST_F(PlotPanels, EveryCurveEditRefreshesOnceAndMarksThePlots) {
  Pick(curve1);
  // One edit made through a control, with the check that it reached the curve; `what` names the
  // case in a failure message.
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::function<bool()> done;
  };
  const auto list = [&](int id) { return In<QComboBox>(343, id); };
  // The cases run in order on the same curve, and each has to change something. "no error" relies
  // on "error" having stored E just before it.
  const Case cases[] = {
      {"fit", [&] { Choose(list(bt::CCurvePanel::IDC_FIT), 4); }, [&] { return curve1->fitType == 4; }},
      {"axis", [&] { Choose(list(bt::CCurvePanel::IDC_AXIS), 2); }, [&] { return curve1->axis.formula == "B"; }},
      {"error", [&] { Choose(list(bt::CCurvePanel::IDC_ERROR), 3); }, [&] { return curve1->errorFormula == "E"; }},
      {"no error", [&] { Choose(list(bt::CCurvePanel::IDC_ERROR), 0); }, [&] { return curve1->errorFormula.empty(); }},
      {"marker", [&] { Choose(list(bt::CCurvePanel::IDC_MARKERS), 6); }, [&] { return curve1->markerKind == 6; }},
      {"width", [&] { Choose(list(bt::CCurvePanel::IDC_WIDTH), 3); }, [&] { return curve1->lineWidth == 4; }},
      {"label", [&] { In<QCheckBox>(343, bt::CCurvePanel::IDC_LABEL)->click(); },
       [&] { return curve1->showLabels == 1; }},
      {"sphere", [&] { In<QCheckBox>(343, bt::CCurvePanel::IDC_SPHERE)->click(); },
       [&] { return curve1->showCurrent == 0; }},
  };
  for (const Case& c : cases) {
    auto [refreshes, flags] = Edit(c.edit);
    EXPECT_TRUE(c.done()) << c.what;
    EXPECT_EQ(refreshes, 1) << c.what;
    EXPECT_EQ(flags, bt::kUpdatePlots) << c.what;
  }
  // The fills of Update run no edit.
  auto [refreshes, flags] = Edit([&] { dlg().GetShownPanel()->Update(doc, curve1); });
  // Edits end with a refresh, and a refresh fills the shown panel again, so a fill that ran an
  // edit handler could set off refresh after refresh.
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(flags, 0u);
}

// ---- scale panel

TEST_F(PlotPanels, TheScalePanelShowsTheAutomaticRangeForNaN) {
  // The automatic ends are given by hand so that the expected texts are known; the user ends are
  // still NaN, which makes the panel show the automatic ones.
  plot->xAxis.autoMin = 1.2;
  plot->xAxis.autoMax = 5.7;
  plot->xAxis.formula = "A";
  plot->xAxis.tickCount = 7;
  plot->xAxis.digits = 3;
  Pick(plot);
  // Tab 1 is the X scale of a plot. Setting the index does not switch the panel by itself; the
  // refresh after it does.
  dlg().SetTabIndex(1);
  doc->RefreshFrame();
  ASSERT_EQ(ShownPanel(), bt::IDD_SCALE_PANEL);
  // The number is written with five decimals and padded to twelve characters, so the sign of -2.5
  // further down takes the place of one space.
  EXPECT_EQ(In<QLineEdit>(430, bt::CScalePanel::IDC_MIN)->text(), "     1.20000");
  EXPECT_EQ(In<QLineEdit>(430, bt::CScalePanel::IDC_MAX)->text(), "     5.70000");
  // The tic list starts at 3, so 7 tics are item 4; the precision list starts at 1, so 3 digits
  // are item 2.
  EXPECT_EQ(In<QComboBox>(430, bt::CScalePanel::IDC_TICS)->currentIndex(), 4);
  EXPECT_EQ(In<QComboBox>(430, bt::CScalePanel::IDC_PRECISION)->currentIndex(), 2);
  auto* spin = In<QSpinBox>(430, bt::CScalePanel::IDC_SPIN);
  EXPECT_EQ(spin->minimum(), 100);
  EXPECT_EQ(spin->maximum(), 300);
  // The spin box holds a thousand times the text scale and the label size field ten times it: a
  // scale of 0.1 shows as 100 and as 1.00.
  EXPECT_EQ(spin->value(), 100);
  EXPECT_EQ(In<QLineEdit>(430, bt::CScalePanel::IDC_LABEL_SIZE)->text(), "1.00");
  EXPECT_EQ(In<QLabel>(430, bt::CScalePanel::IDC_NAME)->text(), "Axis Label:  A");

  // A user's end shows instead.
  auto* min = In<QLineEdit>(430, bt::CScalePanel::IDC_MIN);
  // setText only changes the text in the field; the value reaches the axis when Return is pressed.
  min->setText("-2.5");
  auto [refreshes, flags] = Edit([&] { QTest::keyClick(min, Qt::Key_Return); });
  EXPECT_EQ(plot->xAxis.userMin, -2.5);
  EXPECT_EQ(In<QLineEdit>(430, bt::CScalePanel::IDC_MIN)->text(), "    -2.50000");
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(flags, bt::kUpdatePlots);
  auto* max = In<QLineEdit>(430, bt::CScalePanel::IDC_MAX);
  max->setText("9");
  QTest::keyClick(max, Qt::Key_Return);
  EXPECT_EQ(plot->xAxis.userMax, 9.0);

  In<QPushButton>(430, bt::CScalePanel::IDC_RESET)->click();
  // The bits are compared because a NaN is unequal even to itself, and isnan alone would accept a
  // NaN with other bits than the marker's.
  EXPECT_EQ(std::bit_cast<uint64_t>(plot->xAxis.userMin), 0x7FFF000000000000u);
  EXPECT_EQ(std::bit_cast<uint64_t>(plot->xAxis.userMax), 0x7FFF000000000000u);
  EXPECT_TRUE(std::isnan(plot->xAxis.userMin));
  EXPECT_EQ(In<QLineEdit>(430, bt::CScalePanel::IDC_MIN)->text(), "     1.20000");
}

TEST_F(PlotPanels, TicsPrecisionAndLabelSize) {
  Pick(curve1);
  dlg().SetTabIndex(1);
  doc->RefreshFrame();
  ASSERT_EQ(ShownPanel(), bt::IDD_SCALE_PANEL);
  EXPECT_EQ(dlg().windowTitle(), "Curve Scale Properties");
  // Item 7 counts from 3 tics, giving 10; item 8 of the precision list counts from 1, giving 9
  // digits.
  Choose(In<QComboBox>(430, bt::CScalePanel::IDC_TICS), 7);
  EXPECT_EQ(curve1->axis.tickCount, 10);
  Choose(In<QComboBox>(430, bt::CScalePanel::IDC_PRECISION), 8);
  EXPECT_EQ(curve1->axis.digits, 9);
  auto [refreshes, flags] = Edit([&] { In<QSpinBox>(430, bt::CScalePanel::IDC_SPIN)->setValue(250); });
  EXPECT_DOUBLE_EQ(curve1->axis.textScale, 0.25);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(flags, bt::kUpdatePlots);

  struct Typed {
    const char* text;
    double scale;
  };
  // Typed sizes are held between 1 and 3 and divided by 10: 5 becomes 0.3 and 0.5 becomes 0.1.
  // Text that is no number ends at the lower limit; "2" comes before "abc" so that 0.1 cannot be
  // just the old value left in place.
  for (const Typed& t : {Typed{"5", 0.3}, Typed{"0.5", 0.1}, Typed{"2", 0.2}, Typed{"abc", 0.1}}) {
    auto* size = In<QLineEdit>(430, bt::CScalePanel::IDC_LABEL_SIZE);
    size->setText(t.text);
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_NEAR(curve1->axis.textScale, t.scale, 1e-15) << t.text;
  }
  // The present value again: no edit.
  auto* size = In<QLineEdit>(430, bt::CScalePanel::IDC_LABEL_SIZE);
  size->setText("1");
  auto [r2, f2] = Edit([&] { QTest::keyClick(size, Qt::Key_Return); });
  // The loop left the scale at 0.1, which is size 1, so entering 1 changes nothing and must
  // neither refresh the frame nor mark the plots.
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(f2, 0u);
}

// ---- regression panel

TEST_F(PlotPanels, TheRegressionPanelShowsTheQualityOfTheFit) {
  Pick(fit1);
  ASSERT_EQ(ShownPanel(), bt::IDD_REGRESSION_PANEL);
  // numpy 1.24.2 (formula/testdata/regression_reference.txt, "one"):
  // rmsd 0.1788854381999829, R2 0.9982106661074999.
  EXPECT_EQ(In<QLabel>(444, bt::CRegressionPanel::IDC_RMSD)->text(), "RMSD:  0.178885");
  EXPECT_EQ(In<QLabel>(444, bt::CRegressionPanel::IDC_R2)->text(), QString("R") + QChar(0xB2) + ":  0.998211");
  auto* fit = In<QComboBox>(444, bt::CRegressionPanel::IDC_FIT);
  // The Fit list has no first item for an empty name, so here A is item 0 and B is item 1, one
  // less than in the plot and curve lists.
  EXPECT_EQ(items(fit), (std::vector<std::string>{"A", "B", "E"}));
  EXPECT_EQ(fit->currentText(), "E");
  EXPECT_EQ(In<QComboBox>(444, bt::CRegressionPanel::IDC_ERROR)->currentText(), "<none>");
  auto* use = In<QListWidget>(444, bt::CRegressionPanel::IDC_USING);
  // The dependent column E is left out of the variables it can be fitted with.
  EXPECT_EQ(items(use), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(selected(use), std::vector<std::string>{"A"});
}

TEST_F(PlotPanels, ARegressionThatCannotBeFittedShowsNoNumbers) {
  // One usable row: E left empty in five molecules.
  for (int i = 1; i < 6; ++i) doc->SetCellEntry(i, 2, "");
  Pick(fit1);
  // The bare label, without trailing spaces, shows that no number follows it.
  EXPECT_EQ(In<QLabel>(444, bt::CRegressionPanel::IDC_RMSD)->text(), "RMSD:");
  EXPECT_EQ(In<QLabel>(444, bt::CRegressionPanel::IDC_R2)->text(), QString("R") + QChar(0xB2) + ":");
  // A fit that fails leaves the regression stale.
  EXPECT_TRUE(fit1->IsStale());
}

TEST_F(PlotPanels, UsingComparesTheDependentColumnExactly) {
  fit1->SetDependent("e");  // a fit of "e" still lists "E" among the variables
  Pick(fit1);
  EXPECT_EQ(items(In<QListWidget>(444, bt::CRegressionPanel::IDC_USING)), (std::vector<std::string>{"A", "B", "E"}));
  // The stored name that is not a column is added to the Fit list.
  EXPECT_EQ(In<QComboBox>(444, bt::CRegressionPanel::IDC_FIT)->currentText(), "e");
}

TEST_F(PlotPanels, RegressionEdits) {
  Pick(fit1);
  auto* use = In<QListWidget>(444, bt::CRegressionPanel::IDC_USING);
  bt::recorded_calls().clear();
  // Item 1 is B, as the list holds A and B while E is the dependent column.
  use->item(1)->setSelected(true);
  ASSERT_EQ(fit1->NumberOfVariables(), 2);
  EXPECT_EQ(fit1->GetVariableName(1), "B");
  // The six rows with two variables: fitted again.
  EXPECT_EQ(In<QLabel>(444, bt::CRegressionPanel::IDC_RMSD)->text().left(7), "RMSD:  ");

  Choose(In<QComboBox>(444, bt::CRegressionPanel::IDC_FIT), 1);  // B
  EXPECT_EQ(fit1->GetDependent(), "B");
  // B was a variable until it became the dependent column. It is dropped from the variables,
  // leaving A, and E comes back into the list as a column that can be chosen.
  ASSERT_EQ(fit1->NumberOfVariables(), 1);
  EXPECT_EQ(fit1->GetVariableName(0), "A");
  EXPECT_EQ(items(In<QListWidget>(444, bt::CRegressionPanel::IDC_USING)), (std::vector<std::string>{"A", "E"}));

  // Set on the regression itself, so the Error list shows it only after the refresh.
  fit1->SetWeightColumn("E");
  doc->RefreshFrame();
  EXPECT_EQ(In<QComboBox>(444, bt::CRegressionPanel::IDC_ERROR)->currentText(), "E");
  Choose(In<QComboBox>(444, bt::CRegressionPanel::IDC_ERROR), 0);
  EXPECT_EQ(fit1->GetWeightColumn(), "");
}

// ---- the tab strip

TEST_F(PlotPanels, TheTabStripNarrowsBelow150Pixels) {
  Pick(plot3);
  auto* tabs = In<bt::CPlotTabStrip>(345, bt::CPlotTabStrip::IDC_TABS);
  // 140 and 160 lie on either side of the 150 pixel limit. The new width alone changes no label;
  // the strip is built again on the refresh.
  tabs->setFixedWidth(140);
  doc->RefreshFrame();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), "Plot");
  EXPECT_EQ(tabs->tabText(1), "X Sc");
  EXPECT_EQ(tabs->tabText(2), "Y Sc");
  EXPECT_EQ(tabs->tabRect(1).size(), QSize(35, 20));
  tabs->setFixedWidth(160);
  doc->RefreshFrame();
  EXPECT_EQ(tabs->tabText(1), "X Sca.");
  EXPECT_EQ(tabs->tabText(2), "Y Sca.");
  EXPECT_EQ(tabs->tabRect(1).size(), QSize(45, 20));
  Pick(plot);
  // An XY plot has no Y scale tab.
  EXPECT_EQ(tabs->count(), 2);
  // A curve's strip is always wide.
  Pick(curve1);
  auto* ctabs = In<bt::CPlotTabStrip>(343, bt::CPlotTabStrip::IDC_TABS);
  ctabs->setFixedWidth(100);
  doc->RefreshFrame();
  EXPECT_EQ(ctabs->tabText(0), "Curve");
  EXPECT_EQ(ctabs->tabText(1), "Scale");
  EXPECT_EQ(ctabs->tabRect(0).size(), QSize(45, 20));
}

TEST_F(PlotPanels, ChoosingATabShowsItsPanel) {
  Pick(plot3);
  auto* tabs = In<bt::CPlotTabStrip>(345, bt::CPlotTabStrip::IDC_TABS);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  EXPECT_EQ(dlg().GetTabIndex(), 2);
  EXPECT_EQ(ShownPanel(), bt::IDD_SCALE_PANEL);
  EXPECT_EQ(dlg().windowTitle(), "Plot Y-Scale Properties");
  // Each tabbed panel has its own strip under the same control number, so the strip must be looked
  // up inside the panel that is now shown.
  auto* scaleTabs = In<bt::CPlotTabStrip>(430, bt::CPlotTabStrip::IDC_TABS);
  // The new panel's strip takes its selection from the dialog's tab index, which is how the
  // separate strips stay in step.
  EXPECT_EQ(scaleTabs->currentIndex(), 2);
  QTest::mouseClick(scaleTabs, Qt::LeftButton, {}, scaleTabs->tabRect(0).center());
  EXPECT_EQ(dlg().GetTabIndex(), 0);
  EXPECT_EQ(ShownPanel(), bt::IDD_PLOT_PANEL);
  Pick(curve1);
  auto* ctabs = In<bt::CPlotTabStrip>(343, bt::CPlotTabStrip::IDC_TABS);
  QTest::mouseClick(ctabs, Qt::LeftButton, {}, ctabs->tabRect(1).center());
  EXPECT_EQ(ShownPanel(), bt::IDD_SCALE_PANEL);
  // Plots and curves share the scale panel, so the title is what tells whose axis is being edited.
  EXPECT_EQ(dlg().windowTitle(), "Curve Scale Properties");
}

// ---- the frame's hold flag

TEST_F(PlotPanels, RangeFieldsAndCurveListsHoldTheFrame) {
  Pick(plot);
  dlg().SetTabIndex(1);
  doc->RefreshFrame();
  // The focus events are sent straight to the fields, so the test does not need an active window,
  // which an offscreen run may not have.
  QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
  for (int id : {bt::CScalePanel::IDC_MIN, bt::CScalePanel::IDC_MAX}) {
    QApplication::sendEvent(In(430, id), &in);
    EXPECT_TRUE(main().IsHold()) << id;
    QApplication::sendEvent(In(430, id), &out);
    EXPECT_FALSE(main().IsHold()) << id;
  }
  Pick(curve1);
  for (int id : {bt::CCurvePanel::IDC_AXIS, bt::CCurvePanel::IDC_ERROR, bt::CCurvePanel::IDC_FIT,
                 bt::CCurvePanel::IDC_MARKERS, bt::CCurvePanel::IDC_WIDTH}) {
    auto* list = In<QComboBox>(343, id);
    // For the lists the hold lasts as long as the popup is open, not as long as the list has the
    // focus.
    list->showPopup();
    EXPECT_TRUE(main().IsHold()) << id;
    list->hidePopup();
    EXPECT_FALSE(main().IsHold()) << id;
  }
}

// ---- what the edits leave in the document file

TEST_F(PlotPanels, TheEditsSurviveASaveAndAReopen) {
  Pick(plot);
  In<QListWidget>(345, bt::CPlotPanel::IDC_AXES)->item(2)->setSelected(true);  // a curve on B
  Pick(curve1);
  Choose(In<QComboBox>(343, bt::CCurvePanel::IDC_FIT), 4);  // Linear LSQ
  dlg().SetTabIndex(1);
  doc->RefreshFrame();
  auto* max = In<QLineEdit>(430, bt::CScalePanel::IDC_MAX);
  max->setText("20");
  QTest::keyClick(max, Qt::Key_Return);
  Choose(In<QComboBox>(430, bt::CScalePanel::IDC_TICS), 2);
  Pick(fit1);
  In<QListWidget>(444, bt::CRegressionPanel::IDC_USING)->item(1)->setSelected(true);
  // ORVANE_SHOT_DIR keeps the document, for the real program on Xvfb.
  const char* keep = getenv("ORVANE_SHOT_DIR");
  const std::string path = (keep ? std::string(keep) : D) + "/plot_panels.orvane";
  ASSERT_EQ(doc->OnSaveDocument(path), bt::kDone);
  // Closed before it is opened again, so that what is checked below comes from the file and not
  // from the document in memory.
  doc->OnCloseDocument();

  auto* back = dynamic_cast<bt::CArborDoc*>(app->OpenDocumentFile(path));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->m_curves.size(), 2u);
  const bt::CCurve& c1 = *back->m_curves[0];
  EXPECT_EQ(c1.axis.formula, "A");
  EXPECT_EQ(c1.fitType, 4);
  // Only the upper end was typed in. The lower end has to come back from the file as NaN, still
  // automatic, next to the fixed 20.
  EXPECT_TRUE(std::isnan(c1.axis.userMin));
  EXPECT_EQ(c1.axis.userMax, 20.0);
  EXPECT_EQ(c1.axis.tickCount, 5);
  EXPECT_EQ(back->m_curves[1]->axis.formula, "B");
  ASSERT_EQ(back->m_plots.size(), 2u);
  // The curves on A and B are attached to the plot again, not merely present in the document's
  // list.
  EXPECT_EQ(back->m_plots[0]->GetChildren().size(), 2u);
  ASSERT_EQ(back->m_regressions.size(), 1u);
  const bt::CRegression& f = *back->m_regressions[0];
  EXPECT_EQ(f.GetDependent(), "E");
  ASSERT_EQ(f.NumberOfVariables(), 2);
  EXPECT_EQ(f.GetVariableName(1), "B");
}
