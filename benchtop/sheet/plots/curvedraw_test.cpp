// A curve's drawing as the GL recorder writes it down: the joining lines
// of each fitType, the marker shapes, error bars, labels, the equation
// text and the active-molecule sphere.  Expected figures are closed forms:
// segments, steps, the shapes' corners, and sums of the text heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/plot.h"
#include "platform/glcalls/glcalls.h"

namespace bt = ov::benchtop;
namespace gc = ov::platform::glcalls;

namespace {

using V3 = std::array<double, 3>;

// The numbers after the first word of a recorded line.
std::vector<double> numbers(const std::string& line) {
  std::istringstream words(line);
  std::string name;
  words >> name;
  std::vector<double> v;
  for (double d; words >> d;) v.push_back(d);
  return v;
}

// The vertex lists of every glBegin .. glEnd of `mode`.
std::vector<std::vector<V3>> primitives(const std::vector<std::string>& lines, const std::string& mode) {
  std::vector<std::vector<V3>> out;
  bool in = false;
  for (const std::string& l : lines) {
    if (l == "glBegin " + mode) {
      in = true;
      out.emplace_back();
    } else if (l == "glEnd") {
      in = false;
    } else if (in && l.rfind("glVertex3d ", 0) == 0) {
      const auto v = numbers(l);
      out.back().push_back({v[0], v[1], v[2]});
    }
  }
  return out;
}

std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Axes that map data straight to plot units.
bt::CPlotAxis unit_axis() {
  bt::CPlotAxis a;
  a.scale = 1;
  a.offset = 0;
  return a;
}

// Palette 0, the fit type, a unit axis.
void setup(bt::CCurve& c, int fitType) {
  c.SetIndex(0);
  c.fitType = fitType;
  c.axis.scale = 1;
  c.axis.offset = 0;
}

}  // namespace

TEST(CurveDraw, TwoPointsOfASplineAreTheSegmentSampledTwentyOneTimes) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  const double x[] = {1, 3}, y[] = {2, 6}, e[] = {1, 1};
  gc::Recording rec;
  c.Draw(2, x, y, e, unit_axis());
  const auto strips = primitives(rec.lines(), "GL_LINE_STRIP");
  ASSERT_EQ(strips.size(), 1u);
  ASSERT_EQ(strips[0].size(), 21u);
  for (size_t i = 0; i < 21; ++i) {
    const double t = i * 0.049999;
    EXPECT_NEAR(strips[0][i][0], 1 + 2 * t, 1e-5) << i;
    EXPECT_NEAR(strips[0][i][1], 2 + 4 * t, 1e-5) << i;
    EXPECT_EQ(strips[0][i][2], 0);
  }
  const auto last = std::find(rec.lines().begin(), rec.lines().end(), "glEnd");
  ASSERT_NE(last, rec.lines().begin());
  EXPECT_EQ(*(last - 1), "glVertex3d 2.99996 5.99992 0");
}

// Draw works in data units inside the axes' scaling, whatever fitType.
TEST(CurveDraw, DrawScalesIntoDataUnitsAndOnePointDrawsNoLine) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 3);
  c.axis.scale = 0.5;
  c.axis.offset = 0.25;
  bt::CPlotAxis xAxis;
  xAxis.scale = 2;
  xAxis.offset = -1;
  const double x[] = {0, 1}, y[] = {1, 3}, e[] = {1, 1};
  gc::Recording rec;
  c.Draw(2, x, y, e, xAxis);
  EXPECT_EQ(rec.lines(), (std::vector<std::string>{"glPushMatrix", "glTranslated -1 0.25 0", "glScaled 2 0.5 1",
                                                   "glBegin GL_LINE_STRIP", "glVertex3d 0 1 0", "glVertex3d 1 3 0",
                                                   "glEnd", "glPopMatrix"}));
  // One point: no line, but markers, labels and error bars still are drawn.
  c.equation = "old";
  c.errorFormula = "err";
  c.showLabels = 1;
  gc::clear_recording();
  c.Draw(1, x, y, e, xAxis);
  EXPECT_TRUE(rec.lines().empty());
  EXPECT_TRUE(c.equation.empty());
  c.DrawErrorBars(1, x, y, e, xAxis);
  c.DrawMarkers(1, x, y, e, xAxis);
  c.DrawPointLabels(1, x, y, {"Molecule001"}, xAxis);
  EXPECT_EQ(primitives(rec.lines(), "GL_LINE_STRIP").size(), 3u);  // bar and two caps
  EXPECT_EQ(primitives(rec.lines(), "GL_TRIANGLE_STRIP").size(), 1u);
  EXPECT_EQ(with_prefix(rec.lines(), "glCallLists").size(), 1u);
  // Other codes draw nothing between the push and the pop.
  c.fitType = 0;
  gc::clear_recording();
  c.Draw(2, x, y, e, xAxis);
  EXPECT_EQ(rec.lines().size(), 4u);
}

TEST(CurveDraw, TheSkylineStepsAtTheMidpoints) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 2);
  const double x[] = {0, 2, 3}, y[] = {0, 1, 3}, e[] = {1, 1, 1};
  gc::Recording rec;
  c.Draw(3, x, y, e, unit_axis());
  const auto strips = primitives(rec.lines(), "GL_LINE_STRIP");
  EXPECT_EQ(strips, (std::vector<std::vector<V3>>{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}},
                                                  {{2, 1, 0}, {2.5, 1, 0}, {2.5, 3, 0}, {3, 3, 0}}}));
  // 3-D: the step at the midpoint of x and y, in z.
  const double z[] = {5, 6, 7};
  gc::clear_recording();
  c.Draw3D(3, x, y, z, e, unit_axis(), unit_axis());
  const auto strips3 = primitives(rec.lines(), "GL_LINE_STRIP");
  ASSERT_EQ(strips3.size(), 2u);
  EXPECT_EQ(strips3[0], (std::vector<V3>{{0, 0, 5}, {1, 0.5, 5}, {1, 0.5, 6}, {2, 1, 6}}));
}

// Points that double back in x are joined in molecule order.
TEST(CurveDraw, PointsThatDoubleBackAreJoinedInOrder) {
  const double x[] = {0, 2, 1}, y[] = {0, 1, 2}, z[] = {0, 1, 0}, e[] = {1, 1, 1};
  for (int type : {1, 2, 3}) {
    bt::CCurve c("Curve1", nullptr, "y");
  setup(c, type);
    for (bool three : {false, true}) {
      gc::Recording rec;
      if (three)
        c.Draw3D(3, x, y, z, e, unit_axis(), unit_axis());
      else
        c.Draw(3, x, y, e, unit_axis());
      std::vector<V3> path;
      for (const auto& s : primitives(rec.lines(), "GL_LINE_STRIP")) path.insert(path.end(), s.begin(), s.end());
      ASSERT_FALSE(path.empty()) << type;
      // Every point is met, in order, along the path.
      size_t at = 0;
      for (int k = 0; k < 3; ++k) {
        const V3 p = {x[k], y[k], three ? z[k] : 0};
        while (at < path.size() && std::hypot(path[at][0] - p[0], path[at][1] - p[1], path[at][2] - p[2]) > 1e-3)
          ++at;
        EXPECT_LT(at, path.size()) << "type " << type << " point " << k;
      }
    }
  }
}

TEST(CurveDraw, MarkerKindZeroDrawsNoMarkerAndNoLegendMarker) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  c.markerKind = 0;
  const double x[] = {0, 1}, y[] = {0, 1}, e[] = {1, 1};
  gc::Recording rec;
  c.DrawMarkers(2, x, y, e, unit_axis());
  c.DrawMarkers3D(2, x, y, y, e, unit_axis(), unit_axis());
  c.DrawLegendMarker();
  c.DrawLegendMarker3D();
  EXPECT_TRUE(rec.lines().empty());
}

TEST(CurveDraw, TheSquareMarkerAtItsPointAndTheLegendMarker) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  bt::CPlotAxis xAxis;
  xAxis.scale = 0.5;
  xAxis.offset = -1;
  const double x[] = {4}, y[] = {0.25}, e[] = {1};
  gc::Recording rec;
  c.DrawMarkers(1, x, y, e, xAxis);
  EXPECT_EQ(rec.lines(),
            (std::vector<std::string>{"glPushMatrix", "glTranslated 1 0.25 0", "glScaled 0.1 0.1 0.1",
                                      "glScaled 0.75 0.75 0.75", "glBegin GL_TRIANGLE_STRIP", "glVertex3d -0.5 -0.5 0",
                                      "glVertex3d -0.5 0.5 0", "glVertex3d 0.5 -0.5 0", "glVertex3d 0.5 0.5 0",
                                      "glEnd", "glPopMatrix"}));
  gc::clear_recording();
  c.DrawLegendMarker();
  EXPECT_EQ(std::vector<std::string>(rec.lines().begin(), rec.lines().begin() + 5),
            (std::vector<std::string>{"glColor3ubv 255 136 136", "glPushMatrix", "glTranslated 1.1 0 0",
                                      "glScaled 0.08 0.08 0.08", "glScaled 0.75 0.75 0.75"}));
}

// Each flat shape: its strips' corners.  The circle is the context's.
TEST(CurveDraw, TheFlatShapes) {
  struct Case {
    int kind;
    std::vector<std::vector<V3>> strips;
  };
  const std::vector<Case> cases = {
      {1, {{{-0.5, -0.5, 0}, {-0.5, 0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}}}},
      {3, {{{-0.5, 0, 0}, {0, 0.5, 0}, {0, -0.5, 0}, {0.5, 0, 0}}}},
      {4, {{{-0.5, -0.433, 0}, {0, 0.433, 0}, {0.5, -0.433, 0}}}},
      {5,
       {{{-0.5, -0.2, 0}, {-0.5, 0.2, 0}, {0.5, -0.2, 0}, {0.5, 0.2, 0}},
        {{-0.2, 0.2, 0}, {-0.2, 0.5, 0}, {0.2, 0.2, 0}, {0.2, 0.5, 0}},
        {{-0.2, -0.5, 0}, {-0.2, -0.2, 0}, {0.2, -0.5, 0}, {0.2, -0.2, 0}}}},
      {6, {{{-0.5, -0.2, 0}, {-0.5, 0.2, 0}, {0.5, -0.2, 0}, {0.5, 0.2, 0}}}},
      {7, {}},
  };
  for (const Case& k : cases) {
    bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
    c.markerKind = k.kind;
    gc::Recording rec;
    c.DrawMarkerShape();
    EXPECT_EQ(primitives(rec.lines(), "GL_TRIANGLE_STRIP"), k.strips) << k.kind;
  }
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  c.markerKind = 2;
  gc::Recording rec;
  c.DrawMarkerShape();
  EXPECT_EQ(rec.drawing(),
            (std::vector<std::string>{"glScaled 0.75 0.75 0.75", "glNormal3d 0 0 1", "gluDisk 0 0.5 24 1"}));
}

// The solids: their extents, unit outward normals (a face's normal points
// away from the centre), the tetrahedron's apex, the context's sphere.
TEST(CurveDraw, TheLitSolids) {
  struct Case {
    int kind;
    V3 lo, hi;
  };
  const std::vector<Case> cases = {{1, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}},
                                   {3, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}},
                                   {4, {-0.5, -0.2887, -0.2041}, {0.5, 0.5774, 0.6124}},
                                   {5, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}},
                                   {6, {-0.2, -0.2, -0.5}, {0.2, 0.2, 0.5}}};
  for (const Case& k : cases) {
    bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
    c.markerKind = k.kind;
    gc::Recording rec;
    c.DrawMarkerShape3D();
    V3 lo = {1, 1, 1}, hi = {-1, -1, -1};
    std::vector<double> normal;
    int vertices = 0;
    for (const std::string& l : rec.lines()) {
      if (l.rfind("glNormal3d ", 0) == 0) {
        normal = numbers(l);
        // Unit length to the recorder's six digits.
        EXPECT_NEAR(std::hypot(normal[0], normal[1], normal[2]), 1, 2e-6) << k.kind << " " << l;
      }
      if (l.rfind("glVertex3d ", 0) == 0) {
        const auto v = numbers(l);
        ++vertices;
        for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
        // Outward: every vertex of a convex piece about the origin lies on
        // the side its normal points to (the cross's bars are centred too).
        ASSERT_EQ(normal.size(), 3u);
        EXPECT_GT(normal[0] * v[0] + normal[1] * v[1] + normal[2] * v[2], 0) << k.kind << " " << l;
      }
    }
    EXPECT_GT(vertices, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(lo[i], k.lo[i], 1e-12) << k.kind;
      EXPECT_NEAR(hi[i], k.hi[i], 1e-12) << k.kind;
    }
    if (k.kind == 3) {
      for (const std::string& l : with_prefix(rec.lines(), "glNormal3d "))
        for (double v : numbers(l)) EXPECT_NEAR(std::fabs(v), 0.57735, 1e-5) << l;
    }
    if (k.kind == 4) {
      EXPECT_EQ(with_prefix(rec.lines(), "glVertex3d 0 0 0.6124").size(), 3u);  // the apex of three faces
      EXPECT_EQ(with_prefix(rec.lines(), "glNormal3d ").size(), 4u);
    }
  }
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  c.markerKind = 2;
  gc::Recording rec;
  c.DrawMarkerShape3D();
  // The context's fine sphere about the shape's origin.
  EXPECT_EQ(rec.drawing(), (std::vector<std::string>{"glScaled 0.75 0.75 0.75", "glPushMatrix",
                                                     "glTranslated 0 0 0", "gluSphere 0.5 24 16", "glPopMatrix"}));
}

TEST(CurveDraw, MarkersOfXYZCurvesAreLitInTheCurveColour) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  c.SetIndex(1);
  c.axis.scale = 0.5;
  const double x[] = {1}, y[] = {2}, z[] = {3}, e[] = {1};
  gc::Recording rec;
  c.DrawMarkers3D(1, x, y, z, e, unit_axis(), unit_axis());
  const auto l = rec.drawing();
  ASSERT_GE(l.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 8),
            (std::vector<std::string>{"glEnable GL_LIGHTING", "glColor3ubv 136 255 136",
                                      "glMaterialfv GL_FRONT_AND_BACK GL_AMBIENT_AND_DIFFUSE 0.533333 1 0.533333 1",
                                      "glMaterialfv GL_FRONT_AND_BACK GL_SPECULAR 0 0 0 1", "glPushMatrix", "glTranslated 1 2 1.5",
                                      "glScaled 0.1 0.1 0.1", "glScaled 0.75 0.75 0.75"}));
  EXPECT_EQ(l[l.size() - 2], "glPopMatrix");
  EXPECT_EQ(l.back(), "glDisable GL_LIGHTING");
}

TEST(CurveDraw, ActiveMoleculeSphere) {
  bt::CPlot plot("Plot1", bt::CPlot::kXY);
  gc::Recording rec;
  plot.DrawSphereAt(0.5, -0.25, 0);
  EXPECT_EQ(rec.drawing(), (std::vector<std::string>{"glEnable GL_LIGHTING", "glCallList 0", "glPushMatrix",
                                                     "glTranslated 0.5 -0.25 0", "gluSphere 0.05 12 8", "glPopMatrix",
                                                     "glDisable GL_LIGHTING"}));
}

// e = 0.5 at y = 2: the bar from 2.5 down to 1.5 in data units, caps 0.05
// plot units to each side.
TEST(CurveDraw, ErrorBars) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  c.errorFormula = "dE";
  const double x[] = {1, 2}, y[] = {2, 0}, e[] = {0.5, NAN};
  bt::CPlotAxis xAxis;
  xAxis.scale = 0.5;
  xAxis.offset = 0;
  gc::Recording rec;
  c.DrawErrorBars(2, x, y, e, xAxis);
  EXPECT_EQ(primitives(rec.lines(), "GL_LINE_STRIP"),
            (std::vector<std::vector<V3>>{{{0.5, 2.5, 0}, {0.5, 1.5, 0}},
                                          {{0.45, 2.5, 0}, {0.55, 2.5, 0}},
                                          {{0.45, 1.5, 0}, {0.55, 1.5, 0}}}));
  // The curve's axis scales the bar once, in data units.
  c.axis.scale = 2;
  c.axis.offset = 1;
  gc::clear_recording();
  c.DrawErrorBars(1, x, y, e, xAxis);
  EXPECT_EQ(primitives(rec.lines(), "GL_LINE_STRIP")[0], (std::vector<V3>{{0.5, 6, 0}, {0.5, 4, 0}}));
  // No error column: nothing.
  c.errorFormula.clear();
  gc::clear_recording();
  c.DrawErrorBars(1, x, y, e, xAxis);
  EXPECT_TRUE(rec.lines().empty());
}

// Z scale 0.5, z = 2, e = 0.5: Z from 1.25 to 0.75, scaled once; caps
// along x and y at both ends.
TEST(CurveDraw, ErrorBarsOfXYZCurves) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  c.errorFormula = "dE";
  c.axis.scale = 0.5;
  const double x[] = {1}, y[] = {-1}, z[] = {2}, e[] = {0.5};
  gc::Recording rec;
  c.DrawErrorBars3D(1, x, y, z, e, unit_axis(), unit_axis());
  EXPECT_EQ(primitives(rec.lines(), "GL_LINE_STRIP"),
            (std::vector<std::vector<V3>>{{{1, -1, 1.25}, {1, -1, 0.75}},
                                          {{0.95, -1, 1.25}, {1.05, -1, 1.25}},
                                          {{1, -1.05, 1.25}, {1, -0.95, 1.25}},
                                          {{0.95, -1, 0.75}, {1.05, -1, 0.75}},
                                          {{1, -1.05, 0.75}, {1, -0.95, 0.75}}}));
}

TEST(CurveDraw, LabelsBesideTheirPoints) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  const double x[] = {1, 2}, y[] = {0.5, 1}, z[] = {3, 4};
  gc::Recording rec;
  c.DrawPointLabels(2, x, y, {"A", "Bc"}, unit_axis());
  EXPECT_TRUE(rec.lines().empty());  // labels are off
  c.showLabels = 1;
  c.DrawPointLabels(2, x, y, {"A", "Bc"}, unit_axis());
  EXPECT_EQ(rec.lines(), (std::vector<std::string>{"glPushMatrix", "glTranslated 1.1 0.55 0", "glScaled 0.1 0.1 0.1",
                                                   "glCallLists 1 GL_UNSIGNED_BYTE 65", "glPopMatrix", "glPushMatrix",
                                                   "glTranslated 2.1 1.05 0", "glScaled 0.1 0.1 0.1",
                                                   "glCallLists 2 GL_UNSIGNED_BYTE 66 99", "glPopMatrix"}));
  gc::clear_recording();
  c.DrawPointLabels3D(1, x, y, z, {"A"}, unit_axis(), unit_axis());
  EXPECT_EQ(rec.lines()[1], "glTranslated 1.1 0.55 3");
}

// Three lines from y = -0.6 with a text height of 0.05: at -0.6, -0.66 and
// -0.72, centred; y is left at -0.78 and the text is used up.
TEST(CurveDraw, TheEquationLinesStackAndAreConsumed) {
  bt::CCurve c("Curve1", nullptr, "y");
  setup(c, 1);
  c.axis.textScale = 0.05;
  c.equation = "y = +1\nab\nxyz\n";
  double y = -0.6;
  gc::Recording rec;
  c.DrawFitEquation(y);
  EXPECT_NEAR(y, -0.78, 1e-12);
  EXPECT_TRUE(c.equation.empty());
  // Width of n characters: 0.6 n x 0.05.
  EXPECT_EQ(with_prefix(rec.lines(), "glTranslated"),
            (std::vector<std::string>{"glTranslated -0.09 -0.6 0", "glTranslated -0.03 -0.66 0",
                                      "glTranslated -0.045 -0.72 0"}));
  EXPECT_EQ(with_prefix(rec.lines(), "glScaled"), std::vector<std::string>(3, "glScaled 0.05 0.05 0.05"));
  EXPECT_EQ(with_prefix(rec.lines(), "glCallLists")[1], "glCallLists 2 GL_UNSIGNED_BYTE 97 98");
  // Without a final newline the last line is drawn too; an empty equation
  // draws nothing and leaves y.
  c.equation = "y = +2x +1";
  gc::clear_recording();
  c.DrawFitEquation(y);
  EXPECT_TRUE(c.equation.empty());
  EXPECT_NEAR(y, -0.84, 1e-12);
  gc::clear_recording();
  c.DrawFitEquation(y);
  EXPECT_TRUE(rec.lines().empty());
  EXPECT_NEAR(y, -0.84, 1e-12);
  // The superscript bytes of the fits go to the font lists as they are.
  c.equation = "x\xB2";
  c.DrawFitEquation(y);
  EXPECT_EQ(with_prefix(rec.lines(), "glCallLists"), std::vector<std::string>{"glCallLists 2 GL_UNSIGNED_BYTE 120 178"});
}
