// The least-squares fits against numpy's (testdata/numpy_fits.py and its
// figures numpy_fits.txt) and against closed forms: exact lines, series
// and planes; their equations byte for byte; the degenerate cases; and a
// curve's fit as the GL recorder writes it down.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/curvefit.h"
#include "platform/glcalls/glcalls.h"
#include "utils/test_support.h"

namespace bt = ov::benchtop;
namespace gc = ov::platform::glcalls;

namespace {

using Vertices = std::vector<std::array<double, 3>>;
using Array3 = std::array<double, 3>;

// Parallel columns, one entry per point; z stays empty unless the points were read with it. The
// data pointers go straight to the fits, so the columns in use must be equally long.
struct Points {
  std::vector<double> x, y, z, e;
  int n() const { return static_cast<int>(x.size()); }
};

// A testdata file of "x y [error]" lines, or "x y z" with `withZ`.
Points read_points(const std::string& name, bool withZ = false) {
  std::ifstream in(PLOTS_TESTDATA "/" + name);
  EXPECT_TRUE(in) << name;
  Points p;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<double> v;
    for (double d; words >> d;) v.push_back(d);
    // Indexed without a check, so a data line must hold at least two numbers, or three when z is
    // wanted.
    p.x.push_back(v[0]);
    p.y.push_back(v[1]);
    if (withZ) p.z.push_back(v[2]);
    // The error follows the last coordinate. A line without one gets error 1, hence weight 1, so
    // an unweighted file needs no error column.
    const size_t errorAt = withZ ? 3 : 2;
    p.e.push_back(v.size() > errorAt ? v[errorAt] : 1.0);
  }
  return p;
}

// numpy_fits.txt: case name to coefficients.
std::map<std::string, std::vector<double>> numpy_figures() {
  std::ifstream in(PLOTS_TESTDATA "/numpy_fits.txt");
  EXPECT_TRUE(in);
  std::map<std::string, std::vector<double>> figures;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name;
    words >> name;
    // Numbers are appended under the name, so a case repeated in the file would grow its list and
    // fail the size comparison in expect_relative.
    for (double d; words >> d;) figures[name].push_back(d);
  }
  return figures;
}

// The tolerance scales with the wanted value, so a wanted 0 must be met exactly. The size
// assertion ends only this helper when it fails; the calling test carries on.
void expect_relative(const std::vector<double>& got, const std::vector<double>& want, double tolerance,
                     const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tolerance * std::fabs(want[i])) << what << " coefficient " << i;
}

// Builds points with unit errors, which makes the weighted fits plain least squares.
Points of(std::vector<double> x, std::vector<double> y) {
  Points p;
  p.x = std::move(x);
  p.y = std::move(y);
  p.e.assign(p.x.size(), 1.0);
  return p;
}

}  // namespace

// Runs the polynomial fits through one table, which works because they share a signature.
// Coefficients are held to the reference figures, the text is compared byte for byte, and the
// vertices are checked against the polynomial rebuilt from the coefficients.
TEST(CurveFit, CoefficientsAgreeWithNumpy) {
  const auto figures = numpy_figures();
  const struct {
    const char* name;
    bt::FitResult (*fit)(int, const double*, const double*, const double*, const std::string&);
    const char* equation;
    // A sampled curve has 101 vertices, while a straight line needs only its two ends.
    size_t vertices;
  } cases[] = {
      {"quad", bt::FitQuadratic, "y = +1x\xB2 -0.02x +1.1", 101},
      {"quad_weighted", bt::FitQuadratic, "y = +0.92x\xB2 +0.21x +1", 101},
      {"cubic", bt::FitCubic, "y = +1.3x\xB3 -2.7x\xB2 +1.3x +1.9", 101},
      {"linear_weighted", bt::FitLinear, "y = +2x +1.1", 2},
  };
  for (const auto& c : cases) {
    const Points p = read_points(std::string(c.name) + ".txt");
    const bt::FitResult fit = c.fit(p.n(), p.x.data(), p.y.data(), p.e.data(), "y");
    // Checked before at(), which would throw on a missing case and hide which one it was.
    ASSERT_EQ(figures.count(c.name), 1u) << c.name;
    expect_relative(fit.coefficients, figures.at(c.name), 1e-10, c.name);
    EXPECT_EQ(fit.equation, c.equation) << c.name;
    ASSERT_EQ(fit.vertices.size(), c.vertices) << c.name;
    // From xmin to xmax on the fitted curve.
    const std::vector<double>& k = fit.coefficients;
    const auto f = [&](double x) {
      double s = 0;
      // Horner's scheme from the highest power down: coefficients 1.1 and 2 at x = 2 give s = 2,
      // then 2 * 2 + 1.1 = 5.1. The decrement sits in the condition so that the unsigned index
      // stops after 0.
      for (size_t i = k.size(); i-- > 0;) s = s * x + k[i];
      return s;
    };
    // The first sample is xmin itself, so equality is exact; the last is reached by adding steps
    // and needs a tolerance. Both lines rely on the data files listing x in ascending order.
    EXPECT_EQ(fit.vertices.front()[0], p.x.front()) << c.name;
    EXPECT_NEAR(fit.vertices.back()[0], p.x.back(), 1e-12) << c.name;
    for (const auto& v : fit.vertices) {
      EXPECT_NEAR(v[1], f(v[0]), 1e-9) << c.name;
      EXPECT_EQ(v[2], 0) << c.name;
    }
  }
  // The weighted line's two figures as written down with the case.
  const Points p = read_points("linear_weighted.txt");
  const bt::FitResult line = bt::FitLinear(p.n(), p.x.data(), p.y.data(), p.e.data(), "y");
  // The tolerance matches the eight decimals to which these figures are written.
  EXPECT_NEAR(line.coefficients[0], 1.10688073, 1e-8);
  EXPECT_NEAR(line.coefficients[1], 2.01192661, 1e-8);
}

TEST(CurveFit, TheClosedFormCasesOfTheFits) {
  // An exact line, no errors, a column named y.
  const Points a = of({0, 1, 2}, {1, 3, 5});
  bt::FitResult fit = bt::FitLinear(a.n(), a.x.data(), a.y.data(), a.e.data(), "y");
  EXPECT_EQ(fit.equation, "y = +2x +1");
  // Exact comparison works because the sums, products and quotients for these points are small
  // whole numbers, which doubles hold without rounding.
  EXPECT_EQ(fit.vertices, (Vertices{{0, 1, 0}, {2, 5, 0}}));
  // Slope 0: the constant only.
  const Points b = of({1, 2}, {2, 2});
  // Here b = (2 * 6 - 3 * 4) / 1 = 0, so the x term is dropped and a = (5 * 4 - 3 * 6) / 1 = 2
  // remains.
  EXPECT_EQ(bt::FitLinear(b.n(), b.x.data(), b.y.data(), b.e.data(), "y").equation, "y = +2");
  // All x at 1.5: the vertical segment for the linear and quadratic fits,
  // the text only for the cubic and Fourier fits; nothing when y are equal.
  const Points v = of({1.5, 1.5, 1.5}, {2, 7, 4});
  const Vertices segment = {{1.5, 2, 0}, {1.5, 7, 0}};
  // All four functions have the same type, which lets the loop deduce it and lets the line below
  // compare the pointers.
  for (auto f : {bt::FitLinear, bt::FitQuadratic, bt::FitCubic, bt::FitFourier}) {
    fit = f(v.n(), v.x.data(), v.y.data(), v.e.data(), "y");
    EXPECT_EQ(fit.equation, "x = +1.5");
    const bool drawsSegment = f == bt::FitLinear || f == bt::FitQuadratic;
    EXPECT_EQ(fit.vertices, drawsSegment ? segment : Vertices());
    const Points same = of({1.5, 1.5}, {3, 3});
    fit = f(same.n(), same.x.data(), same.y.data(), same.e.data(), "y");
    // One repeated point has neither an x range nor a y range, so even the "x = X" text is
    // withheld.
    EXPECT_TRUE(fit.equation.empty() && fit.vertices.empty());
  }
  // Two significant digits cannot show a thousand in plain notation, so the general format turns
  // to an exponent.
  EXPECT_EQ(bt::FormatCoefficient(1234.5), "+1.2e+03");
  EXPECT_EQ(bt::FormatCoefficient(-0.02), "-0.02");
  EXPECT_EQ(bt::FormatCoefficient(0), "+0");
}

// Checks the fit twice: tightly against the reference figures, then loosely against the series
// that generated the data.
TEST(CurveFit, FourierSeriesOfATorsion) {
  const auto figures = numpy_figures();
  const Points p = read_points("fourier.txt");
  const bt::FitResult fit = bt::FitFourier(p.n(), p.x.data(), p.y.data(), p.e.data(), "y");
  expect_relative(fit.coefficients, figures.at("fourier"), 1e-10, "fourier");
  // The generating series: a0 = C + V1 + V2 + V3, ak = -Vk; the fit's
  // degree constant differs from pi/180 by 1e-10 relative.
  const std::vector<double> exact = {3.75, -2, -0.5, -0.25, 0.3, -0.2, 0.1};
  for (size_t i = 0; i < exact.size(); ++i) EXPECT_NEAR(fit.coefficients[i], exact[i], 1e-6) << i;
  EXPECT_EQ(fit.equation,
            "y = +1 +2(1-cos(x)) +0.5(1-cos(2x)) +0.25(1-cos(3x))\n+0.3sin(x) -0.2sin(2x) +0.1sin(3x)\n");
  ASSERT_EQ(fit.vertices.size(), 101u);
  EXPECT_NEAR(fit.vertices.front()[1], p.y.front(), 1e-6);
  // The x here is in degrees, as in the data, not the radians used inside the basis.
  EXPECT_NEAR(fit.vertices.back()[0], 330, 1e-9);
}

TEST(CurveFit, JonesFitOfALennardJonesCurve) {
  const auto figures = numpy_figures();
  const Points p = read_points("jones.txt");
  const bt::FitResult fit = bt::FitJones(p.n(), p.x.data(), p.y.data(), p.e.data(), "Energy", "R");
  expect_relative(fit.coefficients, figures.at("jones"), 1e-10, "jones");
  EXPECT_EQ(fit.equation, "Energy = -2/R^6+1/R^12");
  // Steps of 0.006 from 0.9, short of 1.5.
  ASSERT_FALSE(fit.vertices.empty());
  EXPECT_EQ(fit.vertices.front()[0], 0.9);
  // The bound lies half a step below xmax: the last sample is about 0.9 + 99 * 0.006 = 1.494,
  // whereas a curve drawn through the end would reach 1.5.
  EXPECT_LT(fit.vertices.back()[0], 1.5 - 0.003);
  EXPECT_EQ(fit.vertices.size(), 100u);
  for (const auto& v : fit.vertices) EXPECT_NEAR(v[1], -2 / std::pow(v[0], 6) + 1 / std::pow(v[0], 12), 1e-9);
}

// Takes FitPlane through the solved plane, the diagonal case, both axis-parallel cases and too few
// points.
TEST(CurveFit, PlaneFits) {
  const auto figures = numpy_figures();
  Points p = read_points("plane.txt", true);
  bt::FitResult fit = bt::FitPlane(p.n(), p.x.data(), p.y.data(), p.z.data(), p.e.data(), "z", "x", "y");
  expect_relative(fit.coefficients, figures.at("plane"), 1e-10, "plane");
  EXPECT_EQ(fit.equation, "z = +2x -3y +1");
  const double r = std::sqrt(14.0);
  // The plane z = 2x - 3y + 1 has the normal (-2, 3, 1), whose length is the square root of 14.
  EXPECT_NEAR(fit.normal[0], -2 / r, 1e-12);
  EXPECT_NEAR(fit.normal[1], 3 / r, 1e-12);
  EXPECT_NEAR(fit.normal[2], 1 / r, 1e-12);
  // Corners of the points' box, on the plane: x 0..2, y 0..3.
  const std::vector<std::array<double, 2>> corners = {{0, 0}, {2, 0}, {0, 3}, {2, 3}};
  ASSERT_EQ(fit.vertices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // The x and y of the corners are copied from the data's extremes, so they match exactly; only
    // z is computed from the coefficients.
    EXPECT_EQ(fit.vertices[i][0], corners[i][0]);
    EXPECT_EQ(fit.vertices[i][1], corners[i][1]);
    EXPECT_NEAR(fit.vertices[i][2], 2 * corners[i][0] - 3 * corners[i][1] + 1, 1e-12);
  }
  // The same column on both axes: the diagonal plane over z's range.
  fit = bt::FitPlane(p.n(), p.x.data(), p.y.data(), p.z.data(), p.e.data(), "z", "A", "A");
  EXPECT_EQ(fit.equation, "x = y");
  EXPECT_EQ(fit.normal, (Array3{0.707, -0.707, 0}));
  // The z values are the data's own range, -6 to 3, not the heights of the fitted plane at its
  // corners, which run from -8 to 5.
  EXPECT_EQ(fit.vertices, (Vertices{{0, 0, -6}, {2, 3, -6}, {0, 0, 3}, {2, 3, 3}}));
  // Axis-parallel point sets.
  const double x3[] = {1, 1, 1}, y3[] = {0, 2, 4}, z3[] = {5, 6, 7}, e3[] = {1, 1, 1};
  fit = bt::FitPlane(3, x3, y3, z3, e3, "z", "x", "y");
  EXPECT_EQ(fit.equation, "x = +1");
  EXPECT_EQ(fit.normal, (Array3{-1, 0, 0}));
  EXPECT_EQ(fit.vertices, (Vertices{{1, 0, 5}, {1, 0, 7}, {1, 4, 5}, {1, 4, 7}}));
  // Swapping the x and y arrays turns the constant-x set into a constant-y one.
  fit = bt::FitPlane(3, y3, x3, z3, e3, "z", "x", "y");
  EXPECT_EQ(fit.equation, "y = +1");
  EXPECT_EQ(fit.normal, (Array3{0, -1, 0}));
  EXPECT_EQ(fit.vertices, (Vertices{{0, 1, 5}, {4, 1, 5}, {0, 1, 7}, {4, 1, 7}}));
  // Two points: nothing.
  fit = bt::FitPlane(2, p.x.data(), p.y.data(), p.z.data(), p.e.data(), "z", "x", "y");
  EXPECT_TRUE(fit.equation.empty() && fit.vertices.empty());
}

// Singular normal equations draw nothing and leave no equation.
TEST(CurveFit, SingularFitsDrawNothing) {
  // Each fit is computed by a lambda called on the spot, so the table holds finished results and
  // the loop below only has to look at them.
  const struct {
    const char* what;
    bt::FitResult fit;
  } cases[] = {
      {"quadratic on two distinct x",
       [] {
         // Four points but only two x values: it is the distinct count that decides, not n.
         const Points p = of({0, 0, 1, 1}, {1, 2, 3, 5});
         return bt::FitQuadratic(p.n(), p.x.data(), p.y.data(), p.e.data(), "y");
       }()},
      {"cubic on three distinct x",
       [] {
         const Points p = of({0, 1, 2, 2}, {1, 2, 3, 5});
         return bt::FitCubic(p.n(), p.x.data(), p.y.data(), p.e.data(), "y");
       }()},
      {"Fourier on six distinct angles (360 is 0, -90 is 270)",
       [] {
         // Eight points fold to the six angles 0, 30, 60, 90, 270 and 300, one fewer than the
         // seven coefficients.
         const Points p = of({0, 30, 60, 90, 270, 300, 360, -90}, {1, 2, 3, 4, 5, 6, 7, 8});
         return bt::FitFourier(p.n(), p.x.data(), p.y.data(), p.e.data(), "y");
       }()},
      {"plane on one line",
       [] {
         // The column names differ on purpose: equal names would return the diagonal plane before
         // the collinearity test is reached.
         const double x[] = {0, 1, 2}, y[] = {0, 1, 2}, z[] = {1, 5, 2}, e[] = {1, 1, 1};
         return bt::FitPlane(3, x, y, z, e, "z", "x", "y");
       }()},
      {"Jones through x = 0",
       [] {
         // 1/x^6 is infinite at 0, so the sums overflow and the coefficients are not finite.
         const Points p = of({0, 1, 2}, {1, 2, 3});
         return bt::FitJones(p.n(), p.x.data(), p.y.data(), p.e.data(), "y", "x");
       }()},
      {"Jones on x and -x",
       [] {
         // Even powers make both points the same value of 1/x^6, leaving one equation for two
         // unknowns.
         const Points p = of({-1.5, 1.5}, {1, 2});
         return bt::FitJones(p.n(), p.x.data(), p.y.data(), p.e.data(), "y", "x");
       }()},
      {"Jones with equal y",
       [] {
         const Points p = of({1, 2, 3}, {2, 2, 2});
         return bt::FitJones(p.n(), p.x.data(), p.y.data(), p.e.data(), "y", "x");
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.fit.equation.empty()) << c.what << ": " << c.fit.equation;
    EXPECT_TRUE(c.fit.vertices.empty()) << c.what;
    // The coefficients must be empty as well, which holds because the fits assign them only after
    // the solution has passed its checks.
    EXPECT_TRUE(c.fit.coefficients.empty()) << c.what;
  }
  // Seven distinct angles are enough.
  const Points p = of({0, 30, 60, 90, 120, 150, 180}, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_FALSE(bt::FitFourier(p.n(), p.x.data(), p.y.data(), p.e.data(), "y").equation.empty());
}

// A curve's Draw with a fit: the axes' scaling, then the fitted line in data
// units and the equation under the column's name.
TEST(CurveFit, ACurveDrawsItsFit) {
  bt::CCurve curve("Curve1", nullptr, "");
  curve.fitType = 4;
  bt::CPlotAxis xAxis;
  xAxis.scale = 2;
  xAxis.offset = -1;
  curve.axis.scale = 0.5;
  curve.axis.offset = 0.25;
  const Points p = of({0, 1, 2}, {1, 3, 5});
  gc::Recording recording;
  curve.Draw(p.n(), p.x.data(), p.y.data(), p.e.data(), xAxis);
  EXPECT_EQ(curve.equation, "Molecule = +2x +1");
  // The vertices stay in data units; the axes' offsets and scales appear only in the translate and
  // scale calls.
  EXPECT_EQ(recording.lines(),
            (std::vector<std::string>{"glPushMatrix", "glTranslated -1 0.25 0", "glScaled 2 0.5 1",
                                      "glBegin GL_LINE_STRIP", "glVertex3d 0 1 0", "glVertex3d 2 5 0", "glEnd",
                                      "glPopMatrix"}));
  // One point: nothing, and the equation is gone.
  gc::clear_recording();
  // The curve still holds the equation of the previous draw, so this also shows that a draw
  // without a fit clears it.
  curve.Draw(1, p.x.data(), p.y.data(), p.e.data(), xAxis);
  EXPECT_TRUE(curve.equation.empty());
  EXPECT_TRUE(recording.lines().empty());
  // Jones names the X column.
  curve.fitType = 8;
  curve.axis.formula = "Energy";
  xAxis.formula = "R";
  const Points j = of({1, 2, 3}, {1, 0.5, 0.2});
  curve.Draw(j.n(), j.x.data(), j.y.data(), j.e.data(), xAxis);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(curve.equation.rfind("Energy = ", 0), 0u);
  EXPECT_NE(curve.equation.find("/R^6"), std::string::npos);
  EXPECT_NE(curve.equation.find("/R^12"), std::string::npos);

  // The plane of an XYZ curve: lit, two-sided, in the curve's colour.
  bt::CCurve z("Curve2", nullptr, "z");
  z.SetIndex(2);
  z.fitType = 4;
  bt::CPlotAxis xa, ya;
  xa.formula = "x";
  ya.formula = "y";
  // Three points fix the plane exactly: z = 2x - 3y + 1 gives 1, 3 and -2. The fourth corner (1,
  // 1) is no data point, and its height 0 comes from the fit.
  const double x3[] = {0, 1, 0}, y3[] = {0, 0, 1}, z3[] = {1, 3, -2}, e3[] = {1, 1, 1};
  gc::clear_recording();
  z.Draw3D(3, x3, y3, z3, e3, xa, ya);
  EXPECT_EQ(z.equation, "z = +2x -3y +1");
  // No axis has been scaled in this part, and the expected transform is all zeros accordingly. The
  // material colour is the byte colour divided by 255: 136 / 255 = 0.533333.
  EXPECT_EQ(recording.lines(),
            (std::vector<std::string>{"glPushMatrix", "glTranslated 0 0 0", "glScaled 0 0 0",
                                      "glEnable GL_LIGHTING", "glLightModeli GL_LIGHT_MODEL_TWO_SIDE 1",
                                      "glColor3ubv 136 136 255",
                                      "glMaterialfv GL_FRONT_AND_BACK GL_AMBIENT_AND_DIFFUSE 0.533333 0.533333 1 1",
                                      "glMaterialfv GL_FRONT_AND_BACK GL_SPECULAR 0 0 0 1",
                                      "glBegin GL_TRIANGLE_STRIP", "glNormal3d -0.534522 0.801784 0.267261",
                                      "glVertex3d 0 0 1", "glVertex3d 1 0 3", "glVertex3d 0 1 -2", "glVertex3d 1 1 0",
                                      "glEnd", "glLightModeli GL_LIGHT_MODEL_TWO_SIDE 0", "glDisable GL_LIGHTING",
                                      "glPopMatrix"}));
}

// Labels, coefficients and equations keep the decimal point whatever
// LC_NUMERIC says.
TEST(CurveFit, NumbersStayInTheCLocale) {
  const char* comma = ov::testing::comma_locale();
  ASSERT_NE(comma, nullptr) << "no locale with a decimal comma can be had";
  // Copied into a string because a later setlocale call may overwrite the buffer it returned.
  const std::string saved = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, comma), nullptr);
  char probe[16];
  // Without this probe the test could pass under a locale that still prints a point, proving
  // nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Reading the file still expects decimal points: streams follow the C++ locale, which setlocale
  // does not change.
  const Points p = read_points("quad.txt");
  const bt::FitResult fit = bt::FitQuadratic(p.n(), p.x.data(), p.y.data(), p.e.data(), "y");
  bt::CPlotAxis axis;
  axis.formula = "E";
  const double v[] = {1.234, 5.678};
  axis.AutoScale(v, 2);
  const std::vector<std::string> labels = axis.TickLabelTexts({});
  // Restored before the expectations, so a failing one cannot leave the comma locale behind for
  // other tests. An assertion that returns early must not be placed between the switch and this
  // line.
  setlocale(LC_ALL, saved.c_str());
  EXPECT_STREQ(probe, "1,5");  // the locale was in force
  EXPECT_EQ(fit.equation, "y = +1x\xB2 -0.02x +1.1");
  // The labels match the range cut into thirds: 1.234, 2.715, 4.197 and 5.678, each shown with one
  // decimal.
  EXPECT_EQ(labels, (std::vector<std::string>{"1.2", "2.7", "4.2", "5.7"}));
}
