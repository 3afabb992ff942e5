// The axis's geometry (ticks, label texts and points, the title's point,
// the text turns) worked out by hand from the drawing rules, and its
// drawing as the GL recorder writes it down.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/plot_axis.h"
#include "platform/glcalls/glcalls.h"

namespace bt = ov::benchtop;
namespace gc = ov::platform::glcalls;

namespace {

bt::CPlotAxis scaled_axis(double length, std::vector<double> values, const std::string& formula = "E") {
  bt::CPlotAxis axis;
  axis.formula = formula;
  axis.length = length;
  axis.AutoScale(values.data(), static_cast<int>(values.size()));
  return axis;
}

std::string text_line(const std::string& text) {
  std::string l = "glCallLists " + std::to_string(text.size()) + " GL_UNSIGNED_BYTE";
  for (unsigned char ch : text) l += " " + std::to_string(ch);
  return l;
}

}  // namespace

TEST(PlotAxis, TicksAndNumericLabelsSpanTheRange) {
  // Four ticks on [0, 3] over 2.5: 0.025 free at each end.
  const bt::CPlotAxis axis = scaled_axis(2.5, {0, 3});
  EXPECT_NEAR(axis.autoMin, 0, 1e-12);
  EXPECT_NEAR(axis.autoMax, 3, 1e-12);
  const double at[] = {-1.225, -0.408333333333333, 0.408333333333333, 1.225};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(axis.TickPosition(i), at[i], 1e-12) << i;
    EXPECT_NEAR(i * axis.scale + axis.offset, at[i], 1e-12) << i;  // a label's value lies at its tick
  }
  EXPECT_EQ(axis.TickLabelTexts({}), (std::vector<std::string>{"0", "1", "2", "3"}));

  // The user's start replaces the found one in the labels only.
  bt::CPlotAxis user;
  user.formula = "E";
  user.userMin = 0;
  const double v[] = {1.234, 5.678};
  user.AutoScale(v, 2);
  EXPECT_NEAR(user.autoMin, 1.2, 1e-12);
  EXPECT_EQ(user.TickLabelTexts({}), (std::vector<std::string>{"0", "1.9", "3.8", "5.7"}));

  // Digits: "%.2g" and "%.6g".
  bt::CPlotAxis two = scaled_axis(2, {0.1234, 0.5678});
  two.digits = 2;
  EXPECT_EQ(two.TickLabelTexts({}), (std::vector<std::string>{"0.12", "0.27", "0.42", "0.57"}));
  two.digits = 6;
  two.tickCount = 3;
  EXPECT_EQ(two.TickLabelTexts({}), (std::vector<std::string>{"0.12", "0.345", "0.57"}));
}

TEST(PlotAxis, ARowAxisNamesItsEndsOnly) {
  bt::CPlotAxis axis = scaled_axis(2, {1, 2, 3}, "");
  const std::vector<std::string> names = {"water", "ethanol", "benzene"};
  EXPECT_EQ(axis.TickLabelTexts(names), (std::vector<std::string>{"water", "", "", "benzene"}));
  axis.userMin = 1;
  axis.userMax = 2.5;  // "%.0f" rounds half to even
  EXPECT_EQ(axis.TickLabelTexts(names), (std::vector<std::string>{"1", "", "", "2"}));
  // Two labels, dropped 1.2 text heights (h 0.1) under the upright axis.
  const std::vector<bt::AxisLabel> labels = axis.TickLabels(names);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_NEAR(labels[1].at.y, -0.025 - 0.12, 1e-12);
  EXPECT_EQ(axis.TitleText(""), "Molecules");
  EXPECT_EQ(axis.TitleText(" (kcal)"), "Molecules (kcal)");
  axis.formula = "Energy";
  EXPECT_EQ(axis.TitleText(""), "Energy");
}

// The four cases of the label's point, with h = 0.1 and w = 0.3 on an axis
// of length 2 (half 1), at p = 0.5 and for a first label well outside the
// axis's start (p = -1.2).
TEST(PlotAxis, LabelPointsFollowTheOrientationCode) {
  const double h = 0.1, w = 0.3;
  const struct {
    int code;
    double x, y, firstX;
  } cases[] = {
      // A: down from the tick; the first kept in at h/2 - half - 0.025.
      {1, 0.5, -0.425, -0.975},
      {5, 0.5, -0.425, -0.975},
      // B: centred on the tick's height.
      {2, 0.5, -0.075, -0.975},
      {6, 0.5, -0.075, -0.975},
      // C: half turned; the first at max(w/2 - half + 0.025, w - half - 0.025).
      {4, 0.65, -0.095, -0.725},
      {7, 0.65, -0.095, -0.725},
      // D: upright; the first at max(0.025 - half - w/2, -half - 0.025).
      {3, 0.35, -0.095, -1.025},
      {8, 0.35, -0.095, -1.025},
      {0, 0.35, -0.095, -1.025},
  };
  for (const auto& c : cases) {
    bt::CPlotAxis axis;
    axis.labelOrientation = c.code;
    const bt::AxisPoint at = axis.LabelPoint(0.5, w, h, 0.7, false);
    EXPECT_NEAR(at.x, c.x, 1e-12) << c.code;
    EXPECT_NEAR(at.y, c.y, 1e-12) << c.code;
    EXPECT_NEAR(axis.LabelPoint(-1.2, w, h, 0.7, true).x, c.firstX, 1e-12) << c.code;
    // The last label gets no correction.
    EXPECT_NEAR(axis.LabelPoint(-1.2, w, h, 0.7, false).x - axis.LabelPoint(0.5, w, h, 0.7, false).x, -1.7, 1e-12);
  }
  // A first label inside the start in cases A and B stays at its tick.
  bt::CPlotAxis axis;
  axis.labelOrientation = 2;
  EXPECT_NEAR(axis.LabelPoint(-0.9, w, h, 0.7, true).x, -0.9, 1e-12);
  // Name labels drop 1.2 text heights.
  axis.labelOrientation = 3;
  EXPECT_NEAR(axis.LabelPoint(0.5, w, h, 1.2, false).y, -0.145, 1e-12);
}

TEST(PlotAxis, TheTitlePointFollowsCodeAndMode) {
  const double h = 0.1, w = 0.3;
  const struct {
    int j;
    double x, y;
  } table[] = {
      {1, -0.15, -0.625},  {2, -0.15, -0.625}, {5, -0.15, -0.625}, {6, -0.15, -0.625}, {4, 0.15, -0.255},
      {7, 0.15, -0.255},   {10, 1.2, -0.005},  {13, 1.2, -0.005},  {18, 1.2, -0.005},  {11, 1.05, -0.005},
      {12, 1.05, -0.005},  {15, 1.05, -0.005}, {16, 1.05, -0.005}, {14, 1.5, -0.005},  {17, 1.5, -0.005},
      {3, -0.15, -0.255},  {8, -0.15, -0.255}, {9, -0.15, -0.255}, {0, -0.15, -0.255},
  };
  for (const auto& t : table) {
    bt::CPlotAxis axis;
    // j below 10 from mode 0 (the code itself), from 10 on with mode 10.
    const int mode = t.j >= 10 ? 10 : 0;
    axis.labelOrientation = t.j - mode;
    const bt::AxisPoint at = axis.TitlePoint(mode, w, h);
    EXPECT_NEAR(at.x, t.x, 1e-12) << t.j;
    EXPECT_NEAR(at.y, t.y, 1e-12) << t.j;
  }
  // A negative mode counts as 0.
  bt::CPlotAxis axis;
  axis.labelOrientation = 4;
  EXPECT_NEAR(axis.TitlePoint(-3, w, h).x, 0.15, 1e-12);
}

TEST(PlotAxis, DrawLineAndGridAsRecorded) {
  const bt::CPlotAxis axis = scaled_axis(2.5, {0, 3});
  gc::Recording recording;
  axis.DrawLine();
  EXPECT_EQ(recording.lines(),
            (std::vector<std::string>{"glBegin GL_LINE_STRIP", "glVertex3d -1.25 0 0", "glVertex3d 1.25 0 0", "glEnd",
                                      "glBegin GL_LINES", "glVertex3d -1.225 0 0", "glVertex3d -1.225 -0.025 0",
                                      "glVertex3d -0.408333 0 0", "glVertex3d -0.408333 -0.025 0",
                                      "glVertex3d 0.408333 0 0", "glVertex3d 0.408333 -0.025 0",
                                      "glVertex3d 1.225 0 0", "glVertex3d 1.225 -0.025 0", "glEnd"}));
  gc::clear_recording();
  axis.DrawGrid(2);
  EXPECT_EQ(recording.lines(),
            (std::vector<std::string>{"glLineStipple 2 0xCCCC", "glEnable GL_LINE_STIPPLE", "glLineWidth 1",
                                      "glBegin GL_LINES", "glVertex3d -1.225 1.975 0", "glVertex3d -1.225 0.025 0",
                                      "glVertex3d -0.408333 1.975 0", "glVertex3d -0.408333 0.025 0",
                                      "glVertex3d 0.408333 1.975 0", "glVertex3d 0.408333 0.025 0",
                                      "glVertex3d 1.225 1.975 0", "glVertex3d 1.225 0.025 0", "glEnd",
                                      "glLineStipple 2 0xFFFF", "glDisable GL_LINE_STIPPLE", "glLineWidth 3"}));
}

TEST(PlotAxis, DrawTextTurnsByTheCodeTable) {
  const struct {
    int code;
    const char *az, *ax;
  } table[] = {{0, "0", "0"},   {1, "90", "0"},    {2, "-90", "0"},   {3, "0", "0"},  {4, "180", "0"},
               {5, "90", "180"}, {6, "-90", "180"}, {7, "180", "180"}, {8, "0", "180"}, {9, "0", "0"}};
  for (const auto& t : table) {
    bt::CPlotAxis axis;
    axis.labelOrientation = t.code;
    gc::Recording recording;
    axis.DrawText("E\xB2", 0.5, -0.25, 0);
    EXPECT_EQ(recording.lines(),
              (std::vector<std::string>{"glPushMatrix", "glTranslated 0.5 -0.25 0", "glScaled 0.1 0.1 0.1",
                                        std::string("glRotated ") + t.az + " 0 0 1",
                                        std::string("glRotated ") + t.ax + " 1 0 0", "glTranslated 0 -0.25 0",
                                        "glCallLists 2 GL_UNSIGNED_BYTE 69 178", "glPopMatrix"}))
        << t.code;
  }
}

// Labels and title of [0, 3] upright (code 3): the stand-in context's font
// is one unit high and 0.6 wide a character, times 0.1.
TEST(PlotAxis, DrawTickLabelsAndTitleAsRecorded) {
  bt::CPlotAxis axis = scaled_axis(2.5, {0, 3}, "Energy");
  gc::Recording recording;
  axis.DrawTickLabels({});
  axis.DrawTitle(0, "");
  const std::vector<std::string>& lines = recording.lines();
  std::vector<std::string> texts, moves;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("glCallLists", 0) == 0) texts.push_back(lines[i]);
    if (lines[i] == "glPushMatrix") moves.push_back(lines[i + 1]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{text_line("0"), text_line("1"), text_line("2"), text_line("3"),
                                             text_line("Energy")}));
  // w 0.06 a digit, h 0.1: x = p - w/2 (the first at
  // max(0.025 - half - w/2, -half - 0.025) = max(-1.255, -1.275)), y =
  // -0.025 - 0.7 h; the title 0.36 wide, centred, 2.3 h + 0.025 down.
  EXPECT_EQ(moves, (std::vector<std::string>{"glTranslated -1.255 -0.095 0", "glTranslated -0.438333 -0.095 0",
                                             "glTranslated 0.378333 -0.095 0", "glTranslated 1.195 -0.095 0",
                                             "glTranslated -0.18 -0.255 0"}));
}

// A hostile card's settings: drawing keeps 2..100 ticks and 1..17 digits;
// the fields keep what the card said.
TEST(PlotAxis, DrawingClampsTicksAndDigits) {
  bt::CPlotAxis axis = scaled_axis(2, {0, 1});
  axis.digits = INT_MAX;
  axis.tickCount = 1;
  EXPECT_EQ(axis.DrawnTickCount(), 2);
  EXPECT_EQ(axis.DrawnDigits(), 17);
  EXPECT_EQ(axis.TickLabelTexts({}), (std::vector<std::string>{"0", "1"}));
  EXPECT_NEAR(axis.TickPosition(1), 0.975, 1e-12);
  gc::Recording recording;
  axis.DrawLine();
  axis.DrawGrid(2);
  axis.DrawTickLabels({});
  EXPECT_EQ(axis.digits, INT_MAX);
  EXPECT_EQ(axis.tickCount, 1);
  axis.tickCount = INT_MIN;
  axis.digits = -5;
  EXPECT_EQ(axis.DrawnTickCount(), 2);
  EXPECT_EQ(axis.DrawnDigits(), 1);
  axis.tickCount = 1000000;
  EXPECT_EQ(axis.DrawnTickCount(), 100);
  EXPECT_EQ(axis.TickLabelTexts({}).size(), 100u);
}
