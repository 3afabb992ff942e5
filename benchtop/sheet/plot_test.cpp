// The plot, curve and axis stand-ins: defaults, colours, autoscale, the
// transform operations, the frame outline and the cards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "benchtop/sheet/curve.h"
#include "benchtop/sheet/plot.h"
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

TEST(PlotObjects, TheFrameIsTheOutlineOfTheBox) {
  bt::CPlot plot("P", bt::CPlot::kXY);
  plot.xAxis.length = 2;
  gc::Recording recording;
  plot.DrawFrame({"a", "b"});
  EXPECT_EQ(recording.lines(),
            (std::vector<std::string>{"CPlot::DrawFrame 2", "glLineWidth 3", "glColor3ubv 136 255 136",
                                      "glBegin GL_LINE_LOOP", "glVertex3d -1 -1 -0.01", "glVertex3d 1 -1 -0.01",
                                      "glVertex3d 1 1 -0.01", "glVertex3d -1 1 -0.01", "glEnd"}));
  bt::CPlot box("B", bt::CPlot::kXYZ);
  gc::clear_recording();
  box.DrawFrame({});
  // Two faces of four corners and four edges of two ends.
  int vertices = 0;
  for (const std::string& l : recording.lines()) vertices += l.rfind("glVertex3d", 0) == 0;
  EXPECT_EQ(vertices, 16);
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
