// The plots and curves: defaults, colours, autoscale, the transform
// operations, the frame drawing and the cards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/plot.h"
#include "outside/davizo/glcontext.h"
#include "outside/davizo/prefs.h"
#include "platform/glcalls/glcalls.h"

namespace bt = ov::benchtop;
namespace dz = ov::davizo;
namespace gc = ov::platform::glcalls;

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The card written to a memory stream, read back to its tag.
dz::CCard round_trip(const std::function<bool(dz::CStream&)>& put) {
  dz::CStream s;
  EXPECT_TRUE(s.OpenMemory());
  EXPECT_TRUE(put(s));
  s.Rewind();
  dz::CCard card;
  EXPECT_EQ(card.Read(s), dz::CCard::ReadResult::Card);
  return card;
}

}  // namespace

TEST(PlotObjects, NewPlotsAndCurvesTakeTheirDefaults) {
  bt::CPlot plot("Plot1", bt::CPlot::kXY);
  EXPECT_EQ(plot.GetKind(), dz::kKindPlot);
  EXPECT_EQ(plot.xAxis.length, 2.5);
  EXPECT_EQ(plot.yAxis.length, 2.0);
  EXPECT_EQ(plot.xAxis.textScale, 0.1);
  EXPECT_EQ(plot.xAxis.GetTextHeight(), 0.1);  // the context's font is one unit high
  EXPECT_EQ(plot.showGrid, 1);
  const double diag[16] = {5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(plot.transform, diag, sizeof diag), 0);
  unsigned char rgb[3];
  plot.GetColor(rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{0x88, 0xFF, 0x88}));
  EXPECT_TRUE(std::isnan(plot.xAxis.userMin) && std::isnan(plot.xAxis.autoMax));

  // Half sizes: XY without a curve 1 and 0.01, then its first curve's axis.
  EXPECT_EQ(plot.GetHalfWidth(), 1.25);
  EXPECT_EQ(plot.GetHalfHeight(), 1.0);
  EXPECT_EQ(plot.GetHalfDepth(), 0.01);
  bt::CCurve curve("Curve1", &plot, "E");
  EXPECT_EQ(curve.GetKind(), dz::kKindCurve);
  EXPECT_EQ(curve.GetA(), &plot);
  EXPECT_EQ(curve.axis.formula, "E");
  EXPECT_EQ(curve.axis.length, 2.0);
  EXPECT_EQ((std::vector<int>{curve.axis.digits, curve.axis.labelOrientation, curve.axis.tickCount}),
            (std::vector<int>{4, 3, 4}));
  EXPECT_EQ(curve.axis.textScale, 0.1);
  EXPECT_EQ(curve.axis.scale, 0.0);
  EXPECT_EQ(curve.axis.offset, 0.0);
  EXPECT_EQ((std::vector<int>{curve.fitType, curve.lineWidth, curve.markerKind, curve.showLabels, curve.showCurrent}),
            (std::vector<int>{1, 2, 1, 0, 1}));
  curve.axis.length = 3;
  EXPECT_EQ(plot.GetHalfHeight(), 1.5);
  bt::CPlot box("Plot2", bt::CPlot::kXYZ);
  EXPECT_EQ(box.GetHalfHeight(), 1.0);  // half the Y axis
  EXPECT_EQ(box.GetHalfDepth(), 1.0);   // no curve
}

TEST(PlotObjects, CurvesTakeThePaletteInTurn) {
  bt::CCurve first("A");
  const uint32_t firstColor = first.color.m_color;
  std::vector<std::unique_ptr<bt::CCurve>> more;
  for (int i = 0; i < 6; ++i) more.push_back(std::make_unique<bt::CCurve>("B"));
  EXPECT_EQ(more[5]->color.m_color, firstColor);  // the seventh repeats the first
  EXPECT_NE(more[0]->color.m_color, firstColor);

  bt::CCurve c("C");
  c.SetIndex(-7);
  EXPECT_EQ(c.color.m_name, "Curve1");
  EXPECT_EQ(c.color.m_color, 0xFF88FF88u);
  EXPECT_EQ(c.color.m_default, 0xFF88FF88u);
  c.SetIndex(0);
  unsigned char rgb[3];
  c.GetColor(rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{0xFF, 0x88, 0x88}));
  c.SetColorWord(0xFF010203);  // its own colour wins
  c.GetColor(rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{3, 2, 1}));
  c.SetSelected(true);  // the highlight colour wins while selected
  c.GetColor(rgb);
  unsigned char highlight[3];
  dz::ColorBytes(dz::colorPrefs[dz::CColorPrefs::kHighlight].m_color, highlight);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(highlight, highlight + 3));
  EXPECT_NE(dz::colorPrefs[dz::CColorPrefs::kHighlight].m_color, 0u);

  // Two curves on "Curve0" and one on "Curve1": the free index is 2.
  bt::CPlot plot("P", bt::CPlot::kXY);
  bt::CCurve a("a", &plot), b("b", &plot), d("d", &plot);
  a.SetIndex(0);
  b.SetIndex(6);
  d.SetIndex(1);
  EXPECT_EQ(plot.GetFreeCurveIndex(), 2);
}

// The ranges of the closed rules: a tenth of the range's decade outward, a
// decade around a single value.
TEST(PlotAxis, AutoScaleRoundsTheRangeOutwardAndFillsTheAxis) {
  const double nan = std::nan("");
  const struct {
    std::vector<double> values;
    double lo, hi;
  } cases[] = {
      {{1.234, 5.678}, 1.2, 5.7}, {{3}, 2, 4},      {{3.5}, 3, 4},    {{0, 0}, -1, 1},
      {{}, 0, 1},                 {{nan, nan}, 0, 1}, {{nan, 2, 7, nan}, 2, 7}, {{-0.05, 0.02}, -0.05, 0.02},
  };
  for (const auto& c : cases) {
    bt::CPlotAxis axis;
    axis.length = 2.5;
    axis.AutoScale(c.values.data(), static_cast<int>(c.values.size()));
    EXPECT_NEAR(axis.autoMin, c.lo, 1e-12);
    EXPECT_NEAR(axis.autoMax, c.hi, 1e-12);
    // The ends map to +-(length - 0.05) / 2.
    EXPECT_NEAR(c.lo * axis.scale + axis.offset, -1.225, 1e-12);
    EXPECT_NEAR(c.hi * axis.scale + axis.offset, 1.225, 1e-12);
  }
  // The user's ends replace the found ones; equal ends map raw distances.
  bt::CPlotAxis axis;
  const double v[] = {1.234, 5.678};
  axis.userMin = 0;
  axis.AutoScale(v, 2);
  EXPECT_NEAR(axis.autoMin, 1.2, 1e-12);
  EXPECT_NEAR(0 * axis.scale + axis.offset, -0.975, 1e-12);
  axis.userMin = axis.userMax = 4;
  axis.AutoScale(v, 2);
  EXPECT_EQ(axis.scale, 1);
  EXPECT_EQ(axis.offset, -4);
}

// Moves against closed forms, on points as row vectors (p, 1) x transform.
TEST(PlotObjects, TransformsActAboutThePlotsOrigin) {
  const auto apply = [](const bt::CPlot& plot, const double p[3], double out[3]) {
    for (int c = 0; c < 3; ++c)
      out[c] = p[0] * plot.transform[c] + p[1] * plot.transform[4 + c] + p[2] * plot.transform[8 + c] +
               plot.transform[12 + c];
  };
  bt::CPlot plot("P", bt::CPlot::kXYZ);
  plot.transform[12] = 1;
  plot.transform[13] = 2;
  plot.transform[14] = 3;
  const double p[3] = {0.2, 0, 0};
  double before[3], after[3];
  apply(plot, p, before);  // (2, 2, 3)
  plot.Scale(3);
  apply(plot, p, after);
  EXPECT_NEAR(after[0], 1 + 3 * (before[0] - 1), 1e-12);
  EXPECT_NEAR(after[1], 2, 1e-12);
  const double quarter[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // x to -y
  plot.Rotate(quarter);
  apply(plot, p, after);
  EXPECT_NEAR(after[0], 1, 1e-12);
  EXPECT_NEAR(after[1], 2 - 3, 1e-12);
  plot.Translate(0.5, -1);
  EXPECT_NEAR(plot.transform[12], 1.5, 1e-12);
  EXPECT_NEAR(plot.transform[13], 1, 1e-12);
  EXPECT_NEAR(plot.transform[14], 3, 1e-12);

  bt::CPlot flat("F", bt::CPlot::kXY);
  double kept[16];
  std::memcpy(kept, flat.transform, sizeof kept);
  flat.Rotate(quarter);
  EXPECT_EQ(std::memcmp(kept, flat.transform, sizeof kept), 0);

  // Radius: 2 x scale + distance of the origin, over the view scale.
  double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(flat.transform, identity, sizeof identity);
  EXPECT_EQ(flat.GetRadius(), 2.0);
  flat.transform[12] = 3;
  flat.transform[13] = 4;
  dz::pGLC->m_viewScale = 2;
  EXPECT_EQ(flat.GetRadius(), 3.5);
  dz::pGLC->m_viewScale = 1;
}

TEST(PlotCards, CurveAndPlotsReadBackWhatTheyWrote) {
  bt::CCurve curve("Curve7", nullptr, "E");
  curve.errorFormula = "dE";
  curve.axis.userMin = -1.5;
  curve.fitType = 4;
  curve.markerKind = 6;
  curve.showLabels = 1;
  curve.SetColorWord(0xFF112233);
  curve.axis.digits = 6;
  curve.SetIndex(4);
  dz::CCard card = round_trip([&](dz::CStream& s) { return curve.PutToCard(s); });
  EXPECT_EQ(card.GetTag(), bt::CCurve::kCardTag);
  bt::CCurve back("");
  ASSERT_TRUE(back.GetFromCard(card));
  EXPECT_EQ(back.GetName(), "Curve7");
  EXPECT_EQ(back.axis.formula, "E");
  EXPECT_EQ(back.errorFormula, "dE");
  EXPECT_EQ(back.axis.userMin, -1.5);
  EXPECT_TRUE(std::isnan(back.axis.userMax));
  EXPECT_EQ((std::vector<int>{back.fitType, back.markerKind, back.showLabels, back.axis.digits}),
            (std::vector<int>{4, 6, 1, 6}));
  EXPECT_EQ(back.GetColorWord(), 0xFF112233u);
  EXPECT_EQ(back.color.m_name, "Curve4");

  // An XY plot with two curves, one of them referenced.
  bt::CCurve c0("c0"), c1("c1");
  c0.SetSerial(0);
  c1.SetSerial(1);
  bt::CPlot plot("Plot3", bt::CPlot::kXY);
  plot.ChildAttach(&c1);
  plot.filter = "F>0";
  plot.xAxis.formula = "X";
  plot.xAxis.userMax = 9;
  plot.optionWord = 5;
  plot.showGrid = 0;
  plot.transform[0] = 1.0 / 3;
  plot.transform[13] = -0.1;
  card = round_trip([&](dz::CStream& s) { return plot.PutToCard(s); });
  EXPECT_EQ(card.GetTag(), bt::CPlot::kCardXY);
  bt::CPlot xy("", 0);
  ASSERT_TRUE(xy.GetFromCardXY(card, {&c0, &c1}));
  EXPECT_EQ(xy.GetName(), "Plot3");
  EXPECT_EQ(xy.GetChildren(), (std::vector<dz::CEntity*>{&c1}));
  EXPECT_EQ(xy.filter, "F>0");
  EXPECT_EQ(xy.xAxis.formula, "X");
  EXPECT_EQ(xy.xAxis.userMax, 9);
  EXPECT_EQ((std::vector<int>{xy.optionWord, xy.showGrid}), (std::vector<int>{5, 0}));
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(same_bits(xy.transform[i], plot.transform[i])) << i;

  bt::CPlot cube("Plot4", bt::CPlot::kXYZ);
  cube.ChildAttach(&c0);
  cube.yAxis.formula = "Y";
  cube.yAxis.length = 3;
  card = round_trip([&](dz::CStream& s) { return cube.PutToCard(s); });
  EXPECT_EQ(card.GetTag(), bt::CPlot::kCardXYZ);
  bt::CPlot xyz("", 0);
  ASSERT_TRUE(xyz.GetFromCardXYZ(card, {&c0}));
  EXPECT_EQ(xyz.GetPlotKind(), bt::CPlot::kXYZ);
  EXPECT_EQ(xyz.yAxis.formula, "Y");
  EXPECT_EQ(xyz.yAxis.length, 3);
  EXPECT_EQ(xyz.GetChildren(), (std::vector<dz::CEntity*>{&c0}));
}

TEST(PlotCards, OlderAndOddCardsReadWithDefaults) {
  bt::CCurve c0("c0");
  // An XY card without its trailing items, a child of another kind, a
  // curve number beyond the list, and the user range only in items 4-5.
  dz::CCard card;
  card.Start(bt::CPlot::kCardXY);
  card.PutString("Old");
  card.PutString("X");
  card.PutString("");
  card.PutDouble(1);
  card.PutDouble(2);
  for (int i = 0; i < 16; ++i) card.PutDouble(i % 5 == 0 ? 1 : 0);
  card.PutShort(3);
  card.PutReference('2', 0);
  card.PutReference('1', 0);
  card.PutReference('1', 7);
  dz::CStream s;
  ASSERT_TRUE(s.OpenMemory());
  ASSERT_TRUE(card.Write(s));
  s.Rewind();
  dz::CCard back;
  ASSERT_EQ(back.Read(s), dz::CCard::ReadResult::Card);
  bt::CPlot plot("", 0);
  ASSERT_TRUE(plot.GetFromCardXY(back, {&c0}));
  EXPECT_EQ(plot.GetChildren(), (std::vector<dz::CEntity*>{&c0}));
  EXPECT_EQ(plot.xAxis.userMin, 1);
  EXPECT_EQ(plot.xAxis.userMax, 2);
  EXPECT_EQ(plot.showGrid, 1);
  EXPECT_EQ(plot.xAxis.length, 2.5);

  // A newer XY card: its axis block's range wins over items 4-5.
  bt::CPlot newer("N", bt::CPlot::kXY);
  newer.xAxis.userMin = 3;
  dz::CCard n = round_trip([&](dz::CStream& st) { return newer.PutToCard(st); });
  // Items 4-5 are written from the axis too; change them by hand.
  dz::CCard edited;
  edited.Start(bt::CPlot::kCardXY);
  std::string text;
  double d = 0;
  n.GetString(text);
  edited.PutString(text);
  n.GetString(text);
  edited.PutString(text);
  n.GetString(text);
  edited.PutString(text);
  n.GetDouble(d);
  edited.PutDouble(-8);  // userMin of items 4-5
  n.GetDouble(d);
  edited.PutDouble(d);
  while (n.Remaining() > 0) {
    int16_t b = 0;
    n.GetShort(b);
    edited.PutShort(b);  // the rest as it was, two bytes at a time
  }
  ASSERT_TRUE(s.OpenMemory());
  ASSERT_TRUE(edited.Write(s));
  s.Rewind();
  ASSERT_EQ(back.Read(s), dz::CCard::ReadResult::Card);
  bt::CPlot again("", 0);
  ASSERT_TRUE(again.GetFromCardXY(back, {}));
  EXPECT_EQ(again.xAxis.userMin, 3);

  // A curve card of the oldest form: names, range and shorts only.
  dz::CCard old;
  old.Start(bt::CCurve::kCardTag);
  old.PutString("C");
  old.PutString("E");
  old.PutString("");
  old.PutDouble(0);
  old.PutDouble(1);
  for (int16_t v : {3, 1, 2, 0, 0}) old.PutShort(v);
  ASSERT_TRUE(s.OpenMemory());
  ASSERT_TRUE(old.Write(s));
  s.Rewind();
  ASSERT_EQ(back.Read(s), dz::CCard::ReadResult::Card);
  bt::CCurve curve("");
  ASSERT_TRUE(curve.GetFromCard(back));
  EXPECT_EQ(curve.fitType, 3);
  EXPECT_EQ(curve.showCurrent, 0);
  EXPECT_EQ(curve.GetColorWord(), 0u);
  EXPECT_EQ(curve.axis.length, 2.0);
  // Cut before its shorts: refused.
  dz::CCard cut;
  cut.Start(bt::CCurve::kCardTag);
  cut.PutString("C");
  ASSERT_TRUE(s.OpenMemory());
  ASSERT_TRUE(cut.Write(s));
  s.Rewind();
  ASSERT_EQ(back.Read(s), dz::CCard::ReadResult::Card);
  EXPECT_FALSE(curve.GetFromCard(back));
}

// A half turn about z at t = (1, 2, 3) keeps t and turns the x image to
// -x; Scale keeps t; the radius of diag(5, 5, 5, 1) at (3, 4, 0) is 15.
TEST(PlotObjects, HalfTurnsScalesAndRadius) {
  bt::CPlot plot("P", bt::CPlot::kXYZ);
  plot.transform[12] = 1;
  plot.transform[13] = 2;
  plot.transform[14] = 3;
  const double half[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  plot.Rotate(half);
  const double turned[16] = {-5, 0, 0, 0, 0, -5, 0, 0, 0, 0, 5, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(plot.transform[i], turned[i], 1e-12) << i;
  plot.Scale(2);
  EXPECT_NEAR(plot.transform[0], -10, 1e-12);
  EXPECT_NEAR(plot.transform[12], 1, 1e-12);
  EXPECT_NEAR(plot.transform[13], 2, 1e-12);
  EXPECT_NEAR(plot.transform[14], 3, 1e-12);
  plot.Translate(1, -1);
  EXPECT_NEAR(plot.transform[12], 2, 1e-12);
  EXPECT_NEAR(plot.transform[13], 1, 1e-12);
  EXPECT_NEAR(plot.transform[14], 3, 1e-12);

  bt::CPlot flat("F", bt::CPlot::kXY);
  flat.transform[12] = 3;
  flat.transform[13] = 4;
  EXPECT_EQ(flat.GetRadius(), 15.0);
}

// The X axis labels turn by the signs of ax and bz, the Y axis labels by
// those of ay and bz (rows of the transform, normalised).
TEST(PlotFrame, LabelOrientationsFollowTheTransform) {
  const struct {
    double row0[3], row1[3], row2[3];
    int x, y;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 3, 8},      // ax >= 0, ay >= 0, bz >= 0
      {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 8, 3},    // ax >= 0, ay >= 0 (0), bz < 0
      {{-1, 0, 0}, {-1, 1, 0}, {0, 0, 1}, 4, 7},    // ax < 0, ay < 0, bz >= 0
      {{-1, 0, 0}, {-2, 0, 1}, {0, 0, -3}, 7, 4},   // ax < 0, ay < 0, bz < 0
      {{0, 1, 0}, {0.5, 1, 0}, {0, 0, 0.2}, 3, 8},  // ax = 0 counts as >= 0
  };
  for (const auto& c : cases) {
    bt::CPlot plot("P", bt::CPlot::kXYZ);
    for (int k = 0; k < 3; ++k) {
      plot.transform[k] = 5 * c.row0[k];
      plot.transform[4 + k] = 5 * c.row1[k];
      plot.transform[8 + k] = 5 * c.row2[k];
    }
    gc::Recording recording;
    plot.DrawFrame({"a", "b"});
    EXPECT_EQ(plot.xAxis.labelOrientation, c.x) << c.x << c.y;
    EXPECT_EQ(plot.yAxis.labelOrientation, c.y) << c.x << c.y;
  }
}

// An XY plot's frame with one curve, grid on, as the drawing steps give it:
// the X axis at the bottom, then the curve axis's grid and line up the left
// side.  Labels and titles are checked for their place only.
TEST(PlotFrame, AnXYFrameAsRecorded) {
  bt::CPlot plot("P", bt::CPlot::kXY);
  bt::CCurve curve("C", &plot, "E");
  plot.xAxis.formula = "X";
  const double x[] = {0, 3};
  plot.xAxis.AutoScale(x, 2);
  plot.xAxis.tickCount = 2;
  curve.axis.tickCount = 2;
  gc::Recording recording;
  plot.DrawFrame({});
  std::vector<std::string> lines;
  for (const std::string& l : recording.lines())
    if (l.rfind("glCallLists", 0) != 0) lines.push_back(l);
  const auto label = [](const char* at) {
    return std::vector<std::string>{"glPushMatrix", std::string("glTranslated ") + at, "glScaled 0.1 0.1 0.1",
                                    "glRotated 0 0 0 1", "glRotated 0 1 0 0", "glTranslated 0 -0.25 0",
                                    "glPopMatrix"};
  };
  std::vector<std::string> want = {"glLineWidth 3", "glEnable GL_LINE_SMOOTH", "glEnable GL_BLEND",
                                   "glBlendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA", "glColor3ubv 136 255 136",
                                   "glPushMatrix", "glTranslated 0 -1 -0.01",
                                   // X axis: line and two ticks
                                   "glBegin GL_LINE_STRIP", "glVertex3d -1.25 0 0", "glVertex3d 1.25 0 0", "glEnd",
                                   "glBegin GL_LINES", "glVertex3d -1.225 0 0", "glVertex3d -1.225 -0.025 0",
                                   "glVertex3d 1.225 0 0", "glVertex3d 1.225 -0.025 0", "glEnd",
                                   // its grid 2 x half height across
                                   "glLineStipple 2 0xCCCC", "glEnable GL_LINE_STIPPLE", "glLineWidth 1",
                                   "glBegin GL_LINES", "glVertex3d -1.225 1.975 0", "glVertex3d -1.225 0.025 0",
                                   "glVertex3d 1.225 1.975 0", "glVertex3d 1.225 0.025 0", "glEnd",
                                   "glLineStipple 2 0xFFFF", "glDisable GL_LINE_STIPPLE", "glLineWidth 3"};
  // Labels "0" and "3" (w 0.06): -1.225 - 0.03 and 1.225 - 0.03, 0.095 down;
  // the title "X" centred 0.255 down.
  for (const char* at : {"-1.255 -0.095 0", "1.195 -0.095 0", "-0.03 -0.255 0"}) {
    const auto l = label(at);
    want.insert(want.end(), l.begin(), l.end());
  }
  const std::vector<std::string> left = {"glPopMatrix", "glPushMatrix", "glTranslated -1.25 0 -0.01",
                                         "glRotated 90 0 0 1", "glRotated 180 1 0 0",
                                         // the curve axis's grid 2 x half width across
                                         "glLineStipple 2 0xCCCC", "glEnable GL_LINE_STIPPLE", "glLineWidth 1",
                                         "glBegin GL_LINES", "glVertex3d -0.975 2.475 0", "glVertex3d -0.975 0.025 0",
                                         "glVertex3d 0.975 2.475 0", "glVertex3d 0.975 0.025 0", "glEnd",
                                         "glLineStipple 2 0xFFFF", "glDisable GL_LINE_STIPPLE", "glLineWidth 3",
                                         "glBegin GL_LINE_STRIP", "glVertex3d -1 0 0", "glVertex3d 1 0 0", "glEnd",
                                         "glPopMatrix", "glDisable GL_LINE_SMOOTH", "glDisable GL_BLEND"};
  want.insert(want.end(), left.begin(), left.end());
  EXPECT_EQ(lines, want);
}

// A card's hostile digits and tick count draw without harm; the stored
// values stay.
TEST(PlotCards, HostileAxisSettingsDrawSafely) {
  bt::CPlot plot("P", bt::CPlot::kXYZ);
  plot.xAxis.digits = 2147483647;
  plot.xAxis.tickCount = 1;
  plot.yAxis.tickCount = -3;
  plot.yAxis.formula = "Y";
  const dz::CCard card = round_trip([&](dz::CStream& s) { return plot.PutToCard(s); });
  dz::CCard read = card;
  bt::CPlot back("", bt::CPlot::kXY);
  ASSERT_TRUE(back.GetFromCardXYZ(read, {}));
  EXPECT_EQ(back.xAxis.digits, 2147483647);
  EXPECT_EQ(back.xAxis.tickCount, 1);
  back.xAxis.formula = "X";
  const double v[] = {1, 2};
  back.xAxis.AutoScale(v, 2);
  back.yAxis.AutoScale(v, 2);
  gc::Recording recording;
  back.DrawFrame({});
  size_t labels = 0;
  for (const std::string& l : recording.lines()) labels += l.rfind("glCallLists", 0) == 0;
  EXPECT_EQ(labels, 2u + 1 + 2 + 1);  // two ticks and a title on each axis
  EXPECT_EQ(back.xAxis.tickCount, 1);
}

// A plot of neither kind writes no card, and says the write went well.
TEST(PlotCards, APlotOfAnotherKindWritesNothing) {
  bt::CPlot plot("P", 2);
  dz::CStream s;
  ASSERT_TRUE(s.OpenMemory());
  EXPECT_TRUE(plot.PutToCard(s));
  EXPECT_EQ(s.GetSize(), 0);
}
