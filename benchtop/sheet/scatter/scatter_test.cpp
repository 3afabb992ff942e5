// The interpolator object: a plane through the scattered fixture on a grid
// (closed form and scipy's griddata "linear"), the refusals, data points on
// grid nodes, repeated points, the capacities and the stops caught in the
// status field.
#include "benchtop/sheet/scatter/scatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "benchtop/document/vecmat.h"
#include "benchtop/sheet/scatter/nodegradient.h"
#include "benchtop/sheet/scatter/scatter_test_support.h"

namespace ov::benchtop {
namespace {

// The coordinates are kept in three separate vectors because SetPoints takes three parallel
// arrays.
struct Points {
  std::vector<double> x, y, z;
  void add(double a, double b, double c) { x.push_back(a), y.push_back(b), z.push_back(c); }
  int n() const { return static_cast<int>(x.size()); }
};

// n points with x and y uniform in [lo, hi) and z = f(x, y).
template <class F>
Points sampled(int n, unsigned seed, double lo, double hi, F f) {
  Points p;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  for (int k = 0; k < n; ++k) {
    // x and y are drawn in two declarators, whose order is fixed; two draws as arguments of one
    // call could be swapped by the compiler.
    const double x = u(rng), y = u(rng);
    p.add(x, y, f(x, y));
  }
  return p;
}

// The tests compare against z = 2x - 3y + 1 for this fixture, so its third column has to follow
// that plane.
Points plane25() {
  Points p;
  for (const auto& row : testing::read_rows(SCATTER_TESTDATA "/plane25.txt")) p.add(row[0], row[1], row[2]);
  return p;
}

// A grid of nx by ny nodes over [x0, x1] x [y0, y1], z and tangents NaN.
struct Grid {
  int nx, ny;
  std::vector<double> nodes, tangents;
  Grid(int nx_, int ny_, double x0, double x1, double y0, double y1)
      : nx(nx_), ny(ny_), nodes(3 * nx_ * ny_), tangents(6 * nx_ * ny_, NAN) {
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // Row by row, the index order EvaluateGrid expects. Both nx and ny must be at least 2,
        // because the spacing divides by nx - 1 and ny - 1.
        double* n = &nodes[3 * (j * nx + i)];
        n[0] = x0 + i * (x1 - x0) / (nx - 1);
        n[1] = y0 + j * (y1 - y0) / (ny - 1);
        // A node that the evaluation leaves unchanged still holds NaN afterwards, which is how the
        // tests tell a skipped node from a computed one.
        n[2] = NAN;
      }
  }
  Grid(int nx_, int ny_, const Points& p)
      : Grid(nx_, ny_, *std::min_element(p.x.begin(), p.x.end()), *std::max_element(p.x.begin(), p.x.end()),
             *std::min_element(p.y.begin(), p.y.end()), *std::max_element(p.y.begin(), p.y.end())) {}
  double* node(int k) { return &nodes[3 * k]; }
  double* tangent(int k) { return &tangents[6 * k]; }
  int size() const { return nx * ny; }
};

// The object is large; tests keep it on the heap.
std::unique_ptr<CScatterInterpolator> fitted(const Points& p) {
  // A failed expectation does not end the test, so the object comes back even when the fit was
  // refused. A true result can still carry a nonzero status, which callers check themselves.
  auto s = std::make_unique<CScatterInterpolator>();
  EXPECT_TRUE(s->SetPoints(p.x.data(), p.y.data(), p.z.data(), p.n()));
  return s;
}

TEST(ScatterInterpolator, PlaneOnAGridOverTheBox) {
  const Points p = plane25();
  auto s = fitted(p);
  EXPECT_EQ(s->status, 0);
  Grid grid(7, 7, p);
  s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 7, 7);
  EXPECT_EQ(s->status, 0);
  // The plane has slopes dz/dx = 2 and dz/dy = -3. The tangent along y is (0, 1, -3) over sqrt(1 +
  // 9), the one along x is (1, 0, 2) over sqrt(1 + 4).
  const double t1[3] = {0, 1 / std::sqrt(10.0), -3 / std::sqrt(10.0)};
  const double t2[3] = {1 / std::sqrt(5.0), 0, 2 / std::sqrt(5.0)};
  const auto griddata = testing::read_rows(SCATTER_TESTDATA "/scipy_plane25_linear.txt");
  ASSERT_EQ(griddata.size(), 49u);
  int inside_hull = 0;
  for (int k = 0; k < 49; ++k) {
    const double* n = grid.node(k);
    const double plane = 2 * n[0] - 3 * n[1] + 1;
    EXPECT_NEAR(n[2], plane, 1e-11 * std::fabs(plane)) << "node " << k;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(grid.tangent(k)[c], t1[c], 1e-12) << "node " << k;
      EXPECT_NEAR(grid.tangent(k)[3 + c], t2[c], 1e-12) << "node " << k;
    }
    // Exact equality ties each reference row to its grid node, so the fixture must hold the same 7
    // by 7 grid in the same order and with full precision.
    EXPECT_EQ(griddata[k][0], n[0]);
    EXPECT_EQ(griddata[k][1], n[1]);
    // The linear method of griddata gives NaN outside the convex hull of the points, while this
    // interpolant covers the whole box. Only nodes inside the hull can be compared.
    if (!std::isnan(griddata[k][2])) {
      EXPECT_NEAR(n[2], griddata[k][2], 1e-12 * (1 + std::fabs(n[2]))) << "node " << k;
      ++inside_hull;
    }
  }
  // Without this count a reference file full of NaN would pass with no value compared.
  EXPECT_EQ(inside_hull, 25);
}

TEST(ScatterInterpolator, RefusesPointsThatSpanNoArea) {
  struct Case {
    const char* what;
    Points p;
  };
  Points same_x, same_y, one, none, not_finite, overflowing;
  for (int k = 0; k < 5; ++k) same_x.add(2, k, k), same_y.add(k, -1, k);
  one.add(1, 2, 3);
  not_finite.add(0, 0, 1), not_finite.add(1, NAN, 2), not_finite.add(2, 3, 3);
  // The x range is 2e308, above the largest double of about 1.8e308, so the subtraction gives
  // infinity although each coordinate is finite.
  overflowing.add(-1e308, 0, 1), overflowing.add(1e308, 1, 2), overflowing.add(0, 0.5, 3);
  for (const Case& c :
       {Case{"all x equal", same_x}, Case{"all y equal", same_y}, Case{"one point", one}, Case{"no point", none},
        Case{"a coordinate not finite", not_finite}, Case{"a range that overflows", overflowing}}) {
    auto s = std::make_unique<CScatterInterpolator>();
    // In the empty case data() may be a null pointer, so the refusal has to rest on n.
    EXPECT_FALSE(s->SetPoints(c.p.x.data(), c.p.y.data(), c.p.z.data(), c.p.n())) << c.what;
    // Nothing to evaluate afterwards: no start node.
    Grid grid(2, 2, 0, 1, 0, 1);
    s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 2, 2);
    // 8 is the status WalkToNearestNode returns when its start node has no record.
    EXPECT_EQ(s->status, 8) << c.what;
    EXPECT_TRUE(std::isnan(grid.node(0)[2])) << c.what;
  }
}

// Two opposite corners are the smallest set with a range in both x and y. Each cell is then
// bounded by the other node and by region lines only. The last grid node is exactly (2, 1), since
// 3 * 2 / 3 and 3 * 1 / 3 do not round, so the exact comparisons below are justified.
TEST(ScatterInterpolator, TwoPointsGiveASurface) {
  Points p;
  p.add(0, 0, 1), p.add(2, 1, 5);
  auto s = fitted(p);
  Grid grid(4, 4, p);
  s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 4, 4);
  EXPECT_EQ(s->status, 0);
  for (int k = 0; k < 16; ++k) {
    EXPECT_TRUE(std::isfinite(grid.node(k)[2])) << k;
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(std::isfinite(grid.tangent(k)[c])) << k;
  }
  EXPECT_EQ(grid.node(0)[2], 1.0);   // on the first point
  EXPECT_EQ(grid.node(15)[2], 5.0);  // on the second
}

TEST(ScatterInterpolator, GridNodeOnADataPointTakesItsValueAndGradient) {
  const Points p = sampled(30, 8, 0, 1, [](double x, double y) { return std::sin(3 * x) * std::cos(2 * y); });
  auto s = fitted(p);
  // The grid of the distinct x and y values of three points, with each
  // point at one node.
  Grid grid(3, 3, 0, 1, 0, 1);
  // Column i takes the x of point i and row j the y of point j, so point k sits at index 3k + k:
  // nodes 0, 4 and 8. The other six nodes mix coordinates of two points.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) grid.node(j * 3 + i)[0] = p.x[i], grid.node(j * 3 + i)[1] = p.y[j];
  s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 3, 3);
  EXPECT_EQ(s->status, 0);
  for (int k = 0; k < 3; ++k) {
    const int node = k * 3 + k;
    EXPECT_EQ(grid.node(node)[2], p.z[k]);
    // Gradients are stored as (dz/dx, dz/dy), so the tangent along y takes the second entry and
    // the tangent along x the first. Both are normalised with VecNormalize so that they can be
    // compared exactly.
    double t1[3] = {0, 1, s->gradients[2 * k + 1]}, t2[3] = {1, 0, s->gradients[2 * k]};
    VecNormalize(t1);
    VecNormalize(t2);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(grid.tangent(node)[c], t1[c]);
      EXPECT_EQ(grid.tangent(node)[3 + c], t2[c]);
    }
  }
}

TEST(ScatterInterpolator, RepeatedPointIsIgnoredAndTheFirstValueCounts) {
  Points p = plane25();
  // The value 100 is far from the plane, so it would show at once if the repeat replaced or
  // blended with the first value.
  p.add(p.x[3], p.y[3], 100.0);
  auto s = fitted(p);
  EXPECT_EQ(s->status, 0);  // the gradient step's status replaces the build's 5
  // Index 25 is the slot of the repeated 26th point; a position of 0 or less marks it as free.
  EXPECT_LE(s->node_record[25], 0);
  EXPECT_EQ(s->inserted_count, 25);
  Grid grid(2, 2, p.x[3], p.x[3] + 0.01, p.y[3], p.y[3] + 0.01);
  s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 2, 2);
  EXPECT_EQ(grid.node(0)[2], p.z[3]);
  EXPECT_NEAR(grid.node(1)[2], 2 * (p.x[3] + 0.01) - 3 * p.y[3] + 1, 1e-12);
}

TEST(ScatterInterpolator, GridsInsideTheBoxNeverFallOutside) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-3, 5);
  for (int trial = 0; trial < 5; ++trial) {
    Points p;
    for (int k = 0; k < 50; ++k) p.add(u(rng), 0.5 * u(rng), u(rng));
    auto s = fitted(p);
    // The grid reaches the edges and corners of the points' box, which still lie inside the region
    // because that is 5 % larger on every side.
    Grid grid(9, 6, p);
    s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 9, 6);
    EXPECT_EQ(s->status, 0);
    for (int k = 0; k < grid.size(); ++k) EXPECT_TRUE(std::isfinite(grid.node(k)[2])) << trial << " " << k;
  }
}

TEST(ScatterInterpolator, DerivativesAreCentralDifferencesOfTheValue) {
  // Estimated gradients on data from sin x cos y: the returned fx, fy are
  // the derivatives of the interpolated value itself.
  const Points p = sampled(80, 2, 0, 3, [](double x, double y) { return std::sin(x) * std::cos(y); });
  std::mt19937 rng(2);
  auto s = fitted(p);
  Diagram d = s->diagram();
  const NeighbourScratch scratch = s->scratch();
  // Returns the value and passes the derivatives out through fx and fy; the difference quotients
  // below use only the value. Both tolerances are 0, so only an exact hit on a node counts as
  // coinciding.
  const auto value = [&](double x, double y, double& fx, double& fy) {
    int nearest;
    double f;
    EXPECT_EQ(
        InterpolateAtPoint(d, 0.0, 0.0, s->start_node, x, y, scratch, s->node_z, s->gradients, nearest, f, fx, fy), 0);
    return f;
  };
  std::uniform_real_distribution<double> v(0.3, 2.7);
  int interior = 0;
  // Runs until 20 interior positions have been checked; the assertion below bounds the search if
  // too few turn up.
  for (int trial = 0; interior < 20; ++trial) {
    ASSERT_LT(trial, 200);
    const double x = v(rng), y = v(rng);
    int nearest;
    ASSERT_EQ(TraceNaturalNeighbours(d, 0.0, 0.0, s->start_node, x, y, nearest), 0);
    bool touches = false;
    // The trace leaves the neighbour record of the position at next_free. A negative site there is
    // a region line, and such positions are skipped.
    for (int e : testing::record_sites(d, d.next_free)) touches |= e < 0;
    if (touches) continue;
    ++interior;
    double fx, fy, ax, ay, bx, by;
    value(x, y, fx, fy);
    // With h = 1e-6 the truncation error is of order 1e-12 and the rounding error of order 1e-10,
    // both well below the 1e-5 allowed.
    const double h = 1e-6;
    const double dx = (value(x + h, y, ax, ay) - value(x - h, y, bx, by)) / (2 * h);
    const double dy = (value(x, y + h, ax, ay) - value(x, y - h, bx, by)) / (2 * h);
    EXPECT_NEAR(fx, dx, 1e-5) << x << " " << y;
    EXPECT_NEAR(fy, dy, 1e-5) << x << " " << y;
  }
}

TEST(ScatterInterpolator, ThousandPointsFitAndOneMoreIsRefused) {
  Points p = sampled(1000, 1000, 0, 1, [](double x, double y) { return x * y; });
  auto s = fitted(p);
  EXPECT_EQ(s->status, 0);
  EXPECT_EQ(s->inserted_count, 1000);
  Grid grid(20, 20, p);
  s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 20, 20);
  EXPECT_EQ(s->status, 0);

  // The 1001st point exceeds kMaxNodes. It goes to a fresh object, so the status cannot be left
  // over from the fit above.
  p.add(0.5, 0.5, 0.5);
  auto t = std::make_unique<CScatterInterpolator>();
  EXPECT_FALSE(t->SetPoints(p.x.data(), p.y.data(), p.z.data(), p.n()));
  EXPECT_EQ(t->status, 7);
}

TEST(ScatterInterpolator, FullStoreRefusesTheFit) {
  // A smaller store capacity stands for data that overflow the 9000
  // positions: the later points would be missing from the surface.
  const Points p = plane25();
  auto s = std::make_unique<CScatterInterpolator>();
  // Must be set before SetPoints, which builds the structure within this capacity.
  s->store_capacity = 120;
  EXPECT_FALSE(s->SetPoints(p.x.data(), p.y.data(), p.z.data(), p.n()));
  EXPECT_EQ(s->status, 6);
  // InsertNode compacts before it reports a full store, except for the first node, so a count of
  // at least 1 shows that the overflow came at a later point.
  EXPECT_GE(s->compaction_count, 1);
}

TEST(ScatterInterpolator, TooManyNeighboursStillGivesASurface) {
  Points p;
  p.add(0, 0, 0);
  // All 60 points of the circle are neighbours of the centre, more than the capacity of 50. The
  // centre is node 1, so the gradient step stops there and the gradients of all 61 nodes stay
  // zero.
  for (int k = 0; k < 60; ++k) p.add(std::cos(2 * M_PI * k / 60), std::sin(2 * M_PI * k / 60), 1);
  auto s = fitted(p);
  EXPECT_EQ(s->status, 10);
  for (int k = 0; k < 61; ++k) {
    EXPECT_EQ(s->gradients[2 * k], 0.0);
    EXPECT_EQ(s->gradients[2 * k + 1], 0.0);
  }
}

TEST(ScatterInterpolator, StopsEndInTheStatusField) {
  const Points p = plane25();
  auto s = fitted(p);
  // A site 0 in the record of the node nearest the first grid node: the cell
  // walk meets it first, in BisectorCrossing.
  Grid grid(3, 3, p);
  Diagram d = s->diagram();
  int nearest;
  double d2;
  ASSERT_EQ(WalkToNearestNode(d, s->start_node, 0.0, grid.node(0)[0], grid.node(0)[1], nearest, d2), 0);
  // The diagram is a view, so this writes into the object's own store. Offset 2 skips the owner
  // and the count and hits the first site. WalkToNearestNode passes over sites that are not
  // positive, so the 0 goes unnoticed until the cell walk.
  d.at(d.node_pos(nearest) + 2) = 0;
  s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 3, 3);
  EXPECT_EQ(s->status, 715);
  EXPECT_TRUE(std::isnan(grid.node(0)[2]));
  // The gradient step meets the same record in SiteOffset.
  EXPECT_EQ(testing::stop_code([&] { EstimateNodeGradients(d, s->node_z, s->scratch(), s->gradients); }), 742);
  // The object stays usable.
  EXPECT_TRUE(s->SetPoints(p.x.data(), p.y.data(), p.z.data(), p.n()));
  // SetPoints has rebuilt the store, so nothing of the damaged record remains.
  s->EvaluateGrid(grid.nodes.data(), grid.tangents.data(), 3, 3);
  EXPECT_EQ(s->status, 0);
  EXPECT_NEAR(grid.node(4)[2], 2 * grid.node(4)[0] - 3 * grid.node(4)[1] + 1, 1e-11);
}

}  // namespace
}  // namespace ov::benchtop
