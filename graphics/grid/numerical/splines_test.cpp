/*
 * Checks the grid routines against results known independently: sine and cosine, exact cubics,
 * orthonormality integrals, finite differences and multiplied-out formulas. The spline tests build
 * a grid with grid_of, obtain second derivatives from spline_setup or a formula, and call
 * spline_locate_batch before spline_eval_batch, which reads the rows and intervals it filled. The
 * harmonic tests draw their (l, m) pairs and directions from shared helpers. Random inputs use
 * fixed seeds.
 */
#include "graphics/grid/numerical/splines.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace ov::graphics::grid {
namespace {

// A grid array: the points, then their reciprocal spacings.
std::vector<double> grid_of(const std::vector<double>& x) {
  // For n points the result has 2n - 1 values: {0, 0.5, 1.5} becomes {0, 0.5, 1.5, 2, 1}. Writing
  // the loop test as k + 1 < size avoids unsigned wrap-around for an empty list.
  std::vector<double> g = x;
  for (size_t k = 0; k + 1 < x.size(); ++k) g.push_back(1.0 / (x[k + 1] - x[k]));
  return g;
}

TEST(PointGeometry, DistanceDirectionAndTheCentreItself) {
  // Point 0 lies (0.5, 3, -1) from the centre, so r = sqrt(10.25). The other two coincide with the
  // centre and take the branch without a direction.
  const double points[] = {1, 2, 2, 0.5, -1, 3, 0.5, -1, 3};
  const double centre[] = {0.5, -1, 3};
  PointRows rows;
  point_geometry(3, points, centre, rows);
  EXPECT_DOUBLE_EQ(rows.r[0], std::sqrt(0.25 + 9 + 1));
  EXPECT_NEAR(rows.ux[0] * rows.ux[0] + rows.uy[0] * rows.uy[0] + rows.uz[0] * rows.uz[0], 1, 1e-15);
  EXPECT_DOUBLE_EQ(rows.uy[0], 3 / rows.r[0]);
  EXPECT_DOUBLE_EQ(rows.rinv[0] * rows.r[0], 1);
  EXPECT_FALSE(rows.at_centre[0]);
  for (int p : {1, 2}) {
    EXPECT_EQ(rows.r[p], 0);
    EXPECT_EQ(rows.rinv[p], 0);
    EXPECT_EQ(rows.ux[p], 0);
    EXPECT_EQ(rows.uy[p], 0);
    EXPECT_EQ(rows.uz[p], 1);
    EXPECT_TRUE(rows.at_centre[p]);
  }
}

// The natural spline of sin on [0, pi] (whose second derivative vanishes at
// both ends) with 41 nodes: the interpolation error bound h^4/384 max|f''''|
// is 1e-7.
TEST(Splines, NaturalSplineOfSine) {
  const int n = 41;
  std::vector<double> x(n), y(n), y2(n);
  for (int k = 0; k < n; ++k) x[k] = std::numbers::pi * k / (n - 1), y[k] = std::sin(x[k]);
  const std::vector<double> g = grid_of(x);
  spline_setup(g.data(), y.data(), y2.data(), n);
  EXPECT_EQ(y2[0], 0);
  EXPECT_EQ(y2[n - 1], 0);
  std::vector<double> mid;
  // The 40 midpoints are ascending, one per interval, so point p must be located in interval p +
  // 1.
  for (int k = 0; k + 1 < n; ++k) mid.push_back(0.5 * (x[k] + x[k + 1]));
  for (double c : mid) {
    double v = 0;
    spline_eval_point(g.data(), y.data(), y2.data(), n, c, v);
    EXPECT_NEAR(v, std::sin(c), 5e-7) << c;
  }
  // The batch form agrees, and its slope is cos.
  SplineRows rows;
  int intervals[kBatch];
  double values[kBatch], slopes[kBatch];
  const int m = static_cast<int>(mid.size());
  spline_locate_batch(g.data(), n, mid.data(), rows, intervals, m);
  spline_eval_batch(y.data(), y2.data(), rows, intervals, values, m, 0);
  spline_eval_batch(y.data(), y2.data(), rows, intervals, slopes, m, 1);
  for (int p = 0; p < m; ++p) {
    EXPECT_EQ(intervals[p], p + 1);
    EXPECT_NEAR(values[p], std::sin(mid[p]), 5e-7);
    // The slope gets a limit ten times wider than the value, because differentiating an
    // interpolant costs accuracy.
    EXPECT_NEAR(slopes[p], std::cos(mid[p]), 5e-6);
  }
  // At a node the tabulated value comes back.
  for (int k : {1, 7, 20, 39}) {
    double v = 0;
    // An interior node goes through the weights, where h * hinv may miss 1 by rounding, hence a
    // tolerance. The two end nodes would return the table value directly.
    spline_eval_point(g.data(), y.data(), y2.data(), n, x[k], v);
    EXPECT_NEAR(v, y[k], 1e-15);
  }
}

// Given the exact second derivatives, the spline form reproduces any cubic,
// value and slope, on an uneven grid.
TEST(Splines, CubicsAreExactWithTheirSecondDerivatives) {
  auto f = [](double t) { return 2 - 3 * t + 0.5 * t * t - 0.25 * t * t * t; };
  auto df = [](double t) { return -3 + t - 0.75 * t * t; };
  auto d2f = [](double t) { return 1 - 1.5 * t; };
  const std::vector<double> x = {-1.0, -0.3, 0.1, 0.25, 1.0, 2.2, 2.3, 4.0};
  const int n = static_cast<int>(x.size());
  const std::vector<double> g = grid_of(x);
  std::vector<double> y, y2;
  // The second derivatives come from the formula because spline_setup forces zero at both ends,
  // whereas this cubic has, for example, d2f(4) = -5.
  for (double t : x) y.push_back(f(t)), y2.push_back(d2f(t));
  // The order jumps between distant intervals, 3.9 in the seventh and -0.99 in the first, so the
  // search has to move both ways. The value 0.1 is itself a node.
  std::vector<double> at = {3.9, -0.99, 0.2, 2.25, 1.5, 0.1, -0.5, 3.0};
  SplineRows rows;
  int intervals[kBatch];
  double values[kBatch], slopes[kBatch];
  const int m = static_cast<int>(at.size());
  spline_locate_batch(g.data(), n, at.data(), rows, intervals, m);
  spline_eval_batch(y.data(), y2.data(), rows, intervals, values, m, 0);
  spline_eval_batch(y.data(), y2.data(), rows, intervals, slopes, m, 1);
  for (int p = 0; p < m; ++p) {
    EXPECT_NEAR(values[p], f(at[p]), 1e-12) << at[p];
    EXPECT_NEAR(slopes[p], df(at[p]), 1e-12) << at[p];
    double v = 0;
    spline_eval_point(g.data(), y.data(), y2.data(), n, at[p], v);
    EXPECT_NEAR(v, f(at[p]), 1e-12) << at[p];
  }
}

// Every located interval holds its abscissa, whatever order the points
// come in (the hunt runs both ways from the previous point's interval).
TEST(Splines, LocatedIntervalsHoldTheirPoints) {
  std::vector<double> x;
  // Neighbouring nodes differ by the constant factor exp(1/22), and the grid runs from 1e-4 to
  // about 80.
  for (int k = 0; k < 300; ++k) x.push_back(1e-4 * std::exp(k / 22.0));
  const std::vector<double> g = grid_of(x);
  std::mt19937 random(7);
  // Drawing the logarithm uniformly spreads the points evenly over the intervals; drawing the
  // distance itself would put most of them in the few wide ones at the far end.
  std::uniform_real_distribution<double> logr(std::log(x.front()), std::log(x.back()));
  std::vector<double> at(kBatch);
  for (double& c : at) c = std::exp(logr(random));
  SplineRows rows;
  int intervals[kBatch];
  spline_locate_batch(g.data(), 300, at.data(), rows, intervals, kBatch);
  for (int p = 0; p < kBatch; ++p) {
    const int k = intervals[p] - 1;
    // A wrong interval must stop the test here, before x[k + 1] is read with it.
    ASSERT_TRUE(k >= 0 && k < 299);
    EXPECT_TRUE(x[k] <= at[p] && at[p] < x[k + 1]) << at[p];
  }
}

TEST(Splines, PointsOutsideTheGridAreClamped) {
  const int n = 6;
  std::vector<double> x = {0.0, 0.5, 1.5, 2.0, 3.5, 4.0}, y(n), y2(n);
  for (int k = 0; k < n; ++k) y[k] = std::exp(-x[k]) * (1 + x[k] * x[k]);
  const std::vector<double> g = grid_of(x);
  spline_setup(g.data(), y.data(), y2.data(), n);
  // Each end is tried both exactly on its node and beyond it: slots 0 and 1 belong to the upper
  // end, 2 and 3 to the lower.
  const double beyond[] = {4.0, 9.0, -1.0, 0.0};
  SplineRows rows;
  int intervals[kBatch];
  double values[kBatch], slopes[kBatch];
  spline_locate_batch(g.data(), n, beyond, rows, intervals, 4);
  spline_eval_batch(y.data(), y2.data(), rows, intervals, values, 4, 0);
  spline_eval_batch(y.data(), y2.data(), rows, intervals, slopes, 4, 1);
  // The spline's own slope at each end, by a one-sided difference of the
  // point evaluator just inside it.
  const double d = 1e-7;
  double inside_end = 0, inside_start = 0;
  spline_eval_point(g.data(), y.data(), y2.data(), n, 4.0 - d, inside_end);
  spline_eval_point(g.data(), y.data(), y2.data(), n, d, inside_start);
  // Both differences step inwards because spline_eval_point is constant outside the grid. The
  // batch slope of a clamped point such as 9.0 is still that of the spline at the end node, not
  // zero.
  const double end_slope = (y[n - 1] - inside_end) / d, start_slope = (inside_start - y[0]) / d;
  for (int p : {0, 1}) {
    EXPECT_EQ(intervals[p], n - 1);
    EXPECT_NEAR(values[p], y[n - 1], 1e-15);
    EXPECT_NEAR(slopes[p], end_slope, 1e-6);
  }
  for (int p : {2, 3}) {
    EXPECT_EQ(intervals[p], 1);
    EXPECT_NEAR(values[p], y[0], 1e-15);
    EXPECT_NEAR(slopes[p], start_slope, 1e-6);
  }
  double v = 0;
  spline_eval_point(g.data(), y.data(), y2.data(), n, 7.0, v);
  // Exact equality holds because the point evaluator returns the table entry itself outside the
  // grid, without computing weights.
  EXPECT_EQ(v, y[n - 1]);
  spline_eval_point(g.data(), y.data(), y2.data(), n, -7.0, v);
  EXPECT_EQ(v, y[0]);
}

TEST(Splines, PointsOfOneIntervalNeedNoSearchAfterTheFirst) {
  std::vector<double> x;
  for (int k = 0; k < 300; ++k) x.push_back(1e-4 * std::exp(k / 22.0));
  const std::vector<double> g = grid_of(x);
  std::vector<double> at(kBatch);
  // The points start on x[200] and stop at 127/128 of the spacing, so all share the interval
  // numbered 201 when counting from 1.
  for (int p = 0; p < kBatch; ++p) at[p] = x[200] + (x[201] - x[200]) * p / kBatch;
  SplineRows rows;
  int intervals[kBatch];
  testing::reset_spline_search_steps();
  // A single point measures the cost of reaching the interval from the start of the grid: 8 probes
  // to bracket it in [128, 256], then 7 halvings.
  spline_locate_batch(g.data(), 300, at.data(), rows, intervals, 1);
  const int64_t first = testing::spline_search_steps();
  EXPECT_GT(first, 0);
  testing::reset_spline_search_steps();
  // Each call starts again from the first interval, so point 0 costs the same as before, and an
  // equal total means the other 127 points cost nothing.
  spline_locate_batch(g.data(), 300, at.data(), rows, intervals, kBatch);
  EXPECT_EQ(testing::spline_search_steps(), first);
  for (int p = 0; p < kBatch; ++p) EXPECT_EQ(intervals[p], 201);
}

TEST(ArrayRoutines, ScaledProductAndZeros) {
  const double a[] = {1, 2, 3}, b[] = {4, 5, 6};
  struct Case {
    double f;
    double expect[3];
  };
  // Starting from 10, factor 1 gives 10 + 1 * 4 = 14 in the first slot and factor 2.5 gives 10 +
  // 2.5 * 4 = 20. Factor 0 clears the slot. The fourth element, 99, lies past n and must survive.
  const Case cases[] = {{1.0, {14, 20, 28}}, {0.0, {0, 0, 0}}, {2.5, {20, 35, 55}}};
  for (const Case& c : cases) {
    double acc[4] = {10, 10, 10, 99};
    accumulate_scaled_product(3, c.f, a, b, acc);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(acc[k], c.expect[k]) << c.f;
    EXPECT_EQ(acc[3], 99);
  }
  float r[3] = {1, 2, 3};
  zero_reals(2, r);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[2], 3);
}

// --- Real harmonics ---

struct LM {
  int l, m;
};
// Lists 2l + 1 orders for each l, so 1 + 3 + 5 + 7 + 9 = 25 pairs up to l = 4.
std::vector<LM> all_lm() {
  std::vector<LM> v;
  for (int l = 0; l <= kMaxHarmonicL; ++l)
    for (int m = -l; m <= l; ++m) v.push_back({l, m});
  return v;
}

// The direction must already have unit length. An unsupported (l, m) yields 0, the value out
// starts with.
double harmonic(int l, int m, double x, double y, double z) {
  double out = 0;
  real_harmonics(l, m, &x, &y, &z, &out, 1);
  return out;
}

TEST(Harmonics, ValuesOnTheZAxis) {
  EXPECT_NEAR(harmonic(2, 0, 0, 0, 1), 0.6307831305050369, 1e-15);  // sqrt(5/(4 pi))
  EXPECT_NEAR(harmonic(0, 0, 0.6, 0.8, 0), 0.28209479177387814, 1e-14);  // 1/sqrt(4 pi)
  EXPECT_NEAR(harmonic(4, 0, 0, 0, 1), 0.8462843753216345, 1e-14);  // sqrt(9/(4 pi))
  EXPECT_NEAR(harmonic(4, 4, 1, 0, 0), 0.6258357354491761, 1e-14);  // (3/16) sqrt(35/pi)
  // The 7s are markers: (5, 0) and (5, 1) exceed the largest l and (2, 3) has m > l, so none of
  // these calls may write.
  double out[3] = {7, 7, 7}, gx[3] = {7, 7, 7};
  const double u[] = {0, 0, 1};
  real_harmonics(5, 0, u, u + 1, u + 2, out, 1);
  real_harmonics(2, 3, u, u + 1, u + 2, out, 1);
  real_harmonics_gradient(5, 1, u, u + 1, u + 2, gx, 1);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(gx[0], 7);
}

// Orthonormal on the sphere: 10-point Gauss-Legendre in cos(theta) (exact
// for the degree-8 polynomials the products give) times a 20-point
// trapezoid in phi (exact for trigonometric degree below 20).
TEST(Harmonics, OrthonormalOnTheSphere) {
  const int nt = 10, np = 20;
  std::vector<double> t(nt), w(nt);
  for (int i = 0; i < nt; ++i) {
    // A cosine estimate of the i-th root of the Legendre polynomial of degree nt, close enough for
    // Newton's method to settle on that root.
    double z = std::cos(std::numbers::pi * (i + 0.75) / (nt + 0.5)), dp = 0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1, p1 = z;
      // The three-term recurrence leaves the polynomial of degree nt in p1 and the one below it in
      // p0; both are needed for the derivative.
      for (int k = 2; k <= nt; ++k) {
        const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
        p0 = p1, p1 = p2;
      }
      dp = nt * (z * p1 - p0) / (z * z - 1);
      const double dz = p1 / dp;
      z -= dz;
      if (std::fabs(dz) < 1e-16) break;
    }
    t[i] = z, w[i] = 2 / ((1 - z * z) * dp * dp);
  }
  std::vector<double> ux, uy, uz, weight;
  for (int i = 0; i < nt; ++i)
    for (int j = 0; j < np; ++j) {
      const double phi = 2 * std::numbers::pi * j / np, s = std::sqrt(1 - t[i] * t[i]);
      ux.push_back(s * std::cos(phi)), uy.push_back(s * std::sin(phi)), uz.push_back(t[i]);
      // The weights in cos(theta) sum to 2 and those in phi to 2 pi, so together they sum to the
      // sphere's area, 4 pi.
      weight.push_back(w[i] * 2 * std::numbers::pi / np);
    }
  const int n = static_cast<int>(ux.size());
  const std::vector<LM> lm = all_lm();
  ASSERT_EQ(lm.size(), 25u);
  std::vector<std::vector<double>> y(lm.size(), std::vector<double>(n));
  for (size_t a = 0; a < lm.size(); ++a) real_harmonics(lm[a].l, lm[a].m, ux.data(), uy.data(), uz.data(), y[a].data(), n);
  for (size_t a = 0; a < lm.size(); ++a)
    for (size_t b = 0; b <= a; ++b) {
      double s = 0;
      for (int p = 0; p < n; ++p) s += weight[p] * y[a][p] * y[b][p];
      EXPECT_NEAR(s, a == b ? 1.0 : 0.0, 1e-12) << lm[a].l << "," << lm[a].m << " with " << lm[b].l << "," << lm[b].m;
    }
}

std::vector<std::array<double, 3>> unit_vectors() {
  // The axis directions are added by hand because random draws would practically never have
  // components that are exactly zero.
  std::vector<std::array<double, 3>> v = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}};
  std::mt19937 random(11);
  std::normal_distribution<double> g;
  for (int k = 0; k < 20; ++k) {
    // Three independent normal draws have no preferred direction, so scaling them to length 1
    // covers the sphere evenly.
    const double a = g(random), b = g(random), c = g(random), r = std::sqrt(a * a + b * b + c * c);
    v.push_back({a / r, b / r, c / r});
  }
  return v;
}

TEST(Harmonics, GradientIsTheTangentialDerivative) {
  // A central difference with this step has a truncation error of order h squared, 1e-10, and
  // rounding noise near 1e-11, both well below the 1e-8 limit.
  const double h = 1e-5;
  for (const LM& q : all_lm())
    for (const auto& u : unit_vectors()) {
      double g[3];
      real_harmonics_gradient(q.l, q.m, &u[0], &u[1], &u[2], g, 1);
      for (int a = 0; a < 3; ++a) {
        std::array<double, 3> up = u, down = u;
        up[a] += h, down[a] -= h;
        // Scaling back to unit length removes the radial part of the step. At (0, 0, 1), a step
        // along z returns to the same direction, so the difference is 0.
        auto on_sphere = [&](std::array<double, 3> v) {
          const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
          return harmonic(q.l, q.m, v[0] / r, v[1] / r, v[2] / r);
        };
        const double fd = (on_sphere(up) - on_sphere(down)) / (2 * h);  // r = 1
        EXPECT_NEAR(g[a], fd, 1e-8) << q.l << "," << q.m << " component " << a;
      }
    }
}

TEST(Harmonics, MultipliedOutGradientComponents) {
  double g[3];
  const double z_axis[] = {0, 0, 1};
  real_harmonics_gradient(1, 0, z_axis, z_axis + 1, z_axis + 2, g, 1);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[1], 0);
  EXPECT_NEAR(g[2], 0, 1e-16);
  for (const auto& u : unit_vectors()) {
    const double x = u[0], y = u[1], z = u[2];
    real_harmonics_gradient(2, 0, &x, &y, &z, g, 1);
    // With Y(2, 0) = c (3 z^2 - 1) / 2 and c = 0.63078, differentiating z / r gives 3 c z (1 -
    // z^2), and 3 c = 1.89235.
    EXPECT_NEAR(g[2], 1.8923493915151106 * z * (1 - z * z), 1e-13);
    real_harmonics_gradient(3, 0, &x, &y, &z, g, 1);
    EXPECT_NEAR(g[2], -1.1195289977703453 * (1 - z * z) * (1 - 5 * z * z), 1e-13);
    real_harmonics_gradient(3, -3, &x, &y, &z, g, 1);
    // Here z enters only through r, so the component is -3 z times the harmonic itself.
    EXPECT_NEAR(g[2], -1.7701307697799276 * y * (3 * x * x - y * y) * z, 1e-13);
    real_harmonics_gradient(1, 1, &x, &y, &z, g, 1);
    EXPECT_NEAR(g[0], 0.4886025119029176 * (1 - x * x), 1e-15);
    real_harmonics_gradient(0, 0, &x, &y, &z, g, 1);
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[2], 0);
  }
}

TEST(Harmonics, GradientRowsAreConsecutive) {
  const std::vector<std::array<double, 3>> u = unit_vectors();
  const int n = static_cast<int>(u.size());
  std::vector<double> ux, uy, uz;
  for (const auto& v : u) ux.push_back(v[0]), uy.push_back(v[1]), uz.push_back(v[2]);
  std::vector<double> rows(3 * n);
  real_harmonics_gradient(3, 1, ux.data(), uy.data(), uz.data(), rows.data(), n);
  for (int p = 0; p < n; ++p) {
    double one[3];
    real_harmonics_gradient(3, 1, &ux[p], &uy[p], &uz[p], one, 1);
    // Component a of point p sits at a * n + p; with 23 directions, the y component of point 2 is
    // element 25.
    for (int a = 0; a < 3; ++a) EXPECT_EQ(rows[a * n + p], one[a]);
  }
}

}  // namespace
}  // namespace ov::graphics::grid
