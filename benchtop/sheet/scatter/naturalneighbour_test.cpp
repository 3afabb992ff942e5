// Natural-neighbour coordinates and the C1 interpolant: the coordinates and
// neighbours against scipy's Voronoi and Delaunay (committed figures) and
// against the clipped cells of the test support; their derivatives against
// central differences; the interpolant against closed forms (a plane, also
// at the boundary, and a spherical quadratic with exact node gradients).
#include "benchtop/sheet/scatter/naturalneighbour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "benchtop/sheet/scatter/scatter_test_support.h"

namespace ov::benchtop {
namespace {

using testing::Pt;
using testing::TestStructure;

using Scratch = testing::ScratchArrays;

// Rows hold x, then y. The point at index k is node k + 1 of a structure built from the list,
// which is why the tests subtract 1 from a site number before indexing the list.
std::vector<Pt> nodes40() {
  std::vector<Pt> p;
  for (const auto& row : testing::read_rows(SCATTER_TESTDATA "/nodes40.txt")) p.push_back({row[0], row[1]});
  return p;
}

// A structure of the points in the interpolator's rectangle, with values and
// gradients per slot from a function.
struct Fitted {
  TestStructure s;
  std::vector<double> z, g;
  template <class F, class G>
  Fitted(const std::vector<Pt>& p, F f, G grad) : s(p), z(p.size()), g(2 * p.size()) {
    // The view writes through to s: interpolate() takes a new view later and finds the diagram
    // built here.
    Diagram d = s.view();
    EXPECT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
    for (size_t k = 0; k < p.size(); ++k) {
      // Index k is the slot of node k + 1, and its gradient is the pair at 2k and 2k + 1, the
      // layout InterpolateAtPoint expects.
      z[k] = f(p[k].x, p[k].y);
      grad(p[k].x, p[k].y, g[2 * k], g[2 * k + 1]);
    }
  }
  int interpolate(double x, double y, double& f, double& fx, double& fy) {
    Diagram d = s.view();
    Scratch scratch;
    int nearest;
    return InterpolateAtPoint(d, 0.0, 0.0, d.start_node, x, y, scratch.view(), z.data(), g.data(), nearest, f, fx, fy);
  }
};

// P's traced sites and coordinates.
struct Coordinates {
  int status = -1, boundary = 0, count = 0, nearest = 0;
  std::vector<int> sites;
  std::vector<double> lambda, offsets, derivatives;
};

// The traced record sits at next_free, in the unused part of the store, where the next trace
// writes too, so the sites and scratch values are copied out before returning. When the trace
// fails, status says why and the lists stay empty with count 0.
Coordinates coordinates_at(TestStructure& s, double x, double y) {
  Diagram d = s.view();
  Coordinates c;
  c.status = TraceNaturalNeighbours(d, 0.0, 0.0, d.start_node, x, y, c.nearest);
  if (c.status != 0) return c;
  Scratch scratch;
  c.status = PointCoordinates(d, scratch.view(), x, y, c.boundary, c.count);
  c.sites = testing::record_sites(d, d.next_free);
  c.lambda.assign(scratch.lambda, scratch.lambda + c.count);
  c.offsets.assign(scratch.offsets, scratch.offsets + 2 * c.count);
  c.derivatives.assign(scratch.derivatives, scratch.derivatives + 2 * c.count);
  return c;
}

// Random points of the region whose traced cell touches no region line.
std::vector<Pt> interior_points(TestStructure& s, int n, unsigned seed) {
  std::mt19937 rng(seed);
  // Each line is three numbers a, b, c with a x + b y + c = 0 on it. The sides come as -x + x0, x
  // - x1, -y + y0 and y - y1, so entries 2 and 8 are the lower bounds, and 5 and 11 the upper
  // bounds with their sign turned.
  const double x0 = s.lines[2], x1 = -s.lines[5], y0 = s.lines[8], y1 = -s.lines[11];
  std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
  std::vector<Pt> found;
  // Rejection sampling: a draw counts only if its trace succeeds with no region line among the
  // neighbours. The loop runs until n draws have passed, so the structure must have such points.
  // Callers can then index nodes by the traced sites, since none is negative.
  while (static_cast<int>(found.size()) < n) {
    const Pt p{ux(rng), uy(rng)};
    const Coordinates c = coordinates_at(s, p.x, p.y);
    if (c.status == 0 && c.boundary == 0) found.push_back(p);
  }
  return found;
}

TEST(NaturalNeighbours, NodeRecordsAreScipysDelaunayNeighbours) {
  const std::vector<Pt> p = nodes40();
  ASSERT_EQ(p.size(), 40u);
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  int compared = 0;
  for (const auto& row : testing::read_rows(SCATTER_TESTDATA "/scipy_neighbours.txt")) {
    const int k = static_cast<int>(row[0]);
    if (row[1] != 1) continue;  // its cell reaches the rectangle's sides
    std::vector<int> want;
    for (size_t i = 2; i < row.size(); ++i) want.push_back(static_cast<int>(row[i]));
    // The record and scipy's list may start at different nodes of the same ring, so they are
    // compared as cycles.
    const std::vector<int> got = testing::record_sites(d, d.node_pos(k));
    EXPECT_TRUE(testing::same_cycle(got, want))
        << "node " << k << ": record" << testing::cycle_text(got) << ", scipy" << testing::cycle_text(want);
    ++compared;
  }
  // The exact count fails the test if rows go missing or the flag in the second column leaves out
  // more nodes than expected.
  EXPECT_EQ(compared, 24);
}

TEST(NaturalNeighbours, CoordinatesAreScipysSibsonCoordinates) {
  const std::vector<Pt> p = nodes40();
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  const auto rows = testing::read_rows(SCATTER_TESTDATA "/scipy_sibson.txt");
  ASSERT_EQ(rows.size(), 10u);
  for (const auto& row : rows) {
    const double x = row[0], y = row[1];
    const Coordinates c = coordinates_at(s, x, y);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.boundary, 0);
    std::vector<int> want_sites;
    // After x and y a row holds pairs of node number and weight; the numbers are collected here
    // and the weights compared further down.
    for (size_t i = 2; i + 1 < row.size(); i += 2) want_sites.push_back(static_cast<int>(row[i]));
    ASSERT_TRUE(testing::same_cycle(c.sites, want_sites))
        << "at " << x << " " << y << ": traced" << testing::cycle_text(c.sites) << ", scipy"
        << testing::cycle_text(want_sites);
    double total = 0, sx = 0, sy = 0, scale = 0;
    for (int i = 0; i < c.count; ++i) {
      total += c.lambda[i];
      sx += c.lambda[i] * c.offsets[2 * i];
      sy += c.lambda[i] * c.offsets[2 * i + 1];
      // The summed lengths of the terms set the tolerance for their vector sum, so the check does
      // not depend on the units of the points.
      scale += c.lambda[i] * std::hypot(c.offsets[2 * i], c.offsets[2 * i + 1]);
    }
    for (int i = 0; i < c.count; ++i) {
      for (size_t r = 2; r + 1 < row.size(); r += 2) {
        // The two lists may begin at different nodes, so the weight is looked up by node number.
        // The lambda are areas, hence the division by total: areas 1, 1 and 2 would become 0.25,
        // 0.25 and 0.5.
        if (row[r] == c.sites[i]) {
          EXPECT_NEAR(c.lambda[i] / total, row[r + 1], 1e-12) << "node " << c.sites[i];
        }
      }
    }
    // The local-coordinate property: sum lambda_i d_i = 0.
    EXPECT_LE(std::hypot(sx, sy), 1e-12 * scale);
  }
}

TEST(NaturalNeighbours, CoordinatesAreTheClippedCellAreas) {
  // Random nodes; the area P's cell takes from each neighbour's cell, by
  // clipping the cells of the test support.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<Pt> p(60);
  for (Pt& q : p) q = {u(rng), u(rng)};
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  for (const Pt& q : interior_points(s, 15, 4)) {
    const Coordinates c = coordinates_at(s, q.x, q.y);
    std::vector<Pt> with = p;
    with.push_back(q);
    // q was appended after the 60 nodes as number 61, so this is the cell it would have once
    // inserted.
    const testing::Cell cell = testing::bounded_cell(q, with, s.lines, 0, 61);
    for (int i = 0; i < c.count; ++i) {
      // Clipping q's cell by the bisectors between node k and each other node leaves the points
      // that are nearest to k while q is absent, which is what q takes from k. The bisectors of q
      // itself are already in the cell.
      testing::Cell piece = cell;
      const int k = c.sites[i];
      for (int j = 1; j <= 60; ++j) {
        if (j == k) continue;
        double a, b, cc;
        testing::nearer(p[k - 1], p[j - 1], a, b, cc);
        piece.clip(a, b, cc, j);
      }
      EXPECT_NEAR(c.lambda[i], piece.area(), 1e-14) << "node " << k;
    }
  }
}

TEST(NaturalNeighbours, DerivativesAreCentralDifferences) {
  // Inside and where the cell reaches the boundary (the mirror sites move
  // with P there).
  const std::vector<Pt> p = nodes40();
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  const Pt points[] = {{5.0, 4.0}, {0.1, 4.1}, {10.2, 0.5}, {2.0, 8.3}, {6.1, 0.0}, {8.25, 3.9}, {-0.1, 8.3}};
  // A central difference is off by the order of h squared, 1e-12, and for areas near 1 by rounding
  // of about 1e-16 / h = 1e-10. Both lie far below the tolerance of 1e-6.
  const double h = 1e-6;
  int boundary_points = 0;
  for (const Pt& q : points) {
    const Coordinates c = coordinates_at(s, q.x, q.y);
    ASSERT_EQ(c.status, 0);
    boundary_points += c.boundary == 5;
    const Coordinates xp = coordinates_at(s, q.x + h, q.y), xm = coordinates_at(s, q.x - h, q.y);
    const Coordinates yp = coordinates_at(s, q.x, q.y + h), ym = coordinates_at(s, q.x, q.y - h);
    // The differences below pair entries by position, so the shifted points must have the same
    // neighbours in the same order as q. A step that gained or lost a neighbour would compare
    // unrelated areas.
    for (const Coordinates* e : {&xp, &xm, &yp, &ym}) ASSERT_EQ(e->sites, c.sites);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_NEAR(c.derivatives[2 * i], (xp.lambda[i] - xm.lambda[i]) / (2 * h), 1e-6)
          << "at " << q.x << " " << q.y << " site " << c.sites[i];
      EXPECT_NEAR(c.derivatives[2 * i + 1], (yp.lambda[i] - ym.lambda[i]) / (2 * h), 1e-6)
          << "at " << q.x << " " << q.y << " site " << c.sites[i];
    }
  }
  // At least three of the seven points must have a region line as neighbour, or the moving mirror
  // sites would go untested.
  EXPECT_GE(boundary_points, 3);
}

TEST(NaturalNeighbours, SphericalQuadraticWithExactGradients) {
  // Sibson's C1 interpolant reproduces a + b.x + c |x|^2 exactly when the
  // node gradients are exact.
  const auto f = [](double x, double y) { return 1 + 2 * x - y + 0.05 * (x * x + y * y); };
  // The term 0.05 (x^2 + y^2) contributes (0.1 x, 0.1 y). At (5, 4), f is 1 + 10 - 4 + 2.05 = 9.05
  // and the gradient is (2.5, -0.6).
  const auto grad = [](double x, double y, double& gx, double& gy) { gx = 2 + 0.1 * x, gy = -1 + 0.1 * y; };
  Fitted fit(nodes40(), f, grad);
  // The points keep clear of the region lines, so the boundary correction plays no part in these
  // values.
  for (const Pt& q : interior_points(fit.s, 20, 11)) {
    double v, fx, fy;
    ASSERT_EQ(fit.interpolate(q.x, q.y, v, fx, fy), 0);
    EXPECT_NEAR(v, f(q.x, q.y), 1e-10 * std::fabs(f(q.x, q.y)));
    double gx, gy;
    grad(q.x, q.y, gx, gy);
    EXPECT_NEAR(fx, gx, 1e-8);
    EXPECT_NEAR(fy, gy, 1e-8);
  }
}

TEST(NaturalNeighbours, PlaneIsReproducedAlsoAtTheBoundary) {
  const auto f = [](double x, double y) { return 2 * x - 3 * y + 1; };
  const auto grad = [](double, double, double& gx, double& gy) { gx = 2, gy = -3; };
  Fitted fit(nodes40(), f, grad);
  std::mt19937 rng(5);
  const double x0 = fit.s.lines[2], x1 = -fit.s.lines[5], y0 = fit.s.lines[8], y1 = -fit.s.lines[11];
  std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
  int boundary = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const double x = ux(rng), y = uy(rng);
    double v, fx, fy;
    ASSERT_EQ(fit.interpolate(x, y, v, fx, fy), 0);
    EXPECT_NEAR(v, f(x, y), 1e-11 * (1 + std::fabs(f(x, y))));
    EXPECT_NEAR(fx, 2, 1e-11);
    EXPECT_NEAR(fy, -3, 1e-11);
    // interpolate() does not hand out the boundary flag, so the point is traced a second time to
    // count the draws whose cell reaches a region line. More than 20 of the 200 must, or the
    // correction would hardly be exercised.
    boundary += coordinates_at(fit.s, x, y).boundary == 5;
  }
  EXPECT_GT(boundary, 20);
}

TEST(NaturalNeighbours, NodesOutsidePointsAndCapacity) {
  const auto f = [](double x, double y) { return x * y; };
  const auto grad = [](double x, double y, double& gx, double& gy) { gx = y, gy = x; };
  const std::vector<Pt> p = nodes40();
  Fitted fit(p, f, grad);
  double v, fx, fy;
  // p[9] is node 10, with slot 9 and its gradient pair at 18 and 19. The comparisons are exact
  // because a node's own figures are taken over without blending.
  EXPECT_EQ(fit.interpolate(p[9].x, p[9].y, v, fx, fy), 5);
  EXPECT_EQ(v, fit.z[9]);
  EXPECT_EQ(fx, fit.g[18]);
  EXPECT_EQ(fy, fit.g[19]);
  EXPECT_EQ(fit.interpolate(-5, 3, v, fx, fy), 4);
  Diagram d = fit.s.view();
  Scratch scratch;
  int nearest;
  // Start node 0 means there is no node to walk from, so the result is 8 although (5, 4) lies
  // inside the region.
  EXPECT_EQ(InterpolateAtPoint(d, 0.0, 0.0, 0, 5, 4, scratch.view(), fit.z.data(), fit.g.data(), nearest, v, fx, fy),
            8);

  // The trace leaves the structure as it was.
  const std::vector<int> before(fit.s.store.begin(), fit.s.store.begin() + d.next_free - 1);
  const int next_free = d.next_free;
  EXPECT_EQ(fit.interpolate(5, 4, v, fx, fy), 0);
  EXPECT_EQ(d.next_free, next_free);
  // Store positions count from 1, so the occupied part is the next_free - 1 entries compared here.
  // The trace writes its record from next_free on, beyond them.
  EXPECT_EQ(std::vector<int>(fit.s.store.begin(), fit.s.store.begin() + d.next_free - 1), before);
  EXPECT_EQ(testing::check_structure(d), "");

  // The centre of 60 nodes on a circle has them all as neighbours.
  std::vector<Pt> ring;
  for (int k = 0; k < 60; ++k) ring.push_back({std::cos(2 * M_PI * k / 60), std::sin(2 * M_PI * k / 60)});
  Fitted circle(ring, f, grad);
  // The scratch arrays hold fewer than 60 neighbours, hence status 10.
  EXPECT_EQ(circle.interpolate(0, 0, v, fx, fy), 10);
}

TEST(NaturalNeighbours, BrokenRecordsStopTheTrace) {
  const std::vector<Pt> p = nodes40();
  for (int broken = 0; broken < 2; ++broken) {
    TestStructure s(p);
    Diagram d = s.view();
    ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
    int k, tied;
    double d2;
    ASSERT_EQ(WalkToNearestNode(d, d.start_node, 0.0, 5.0, 4.0, k, d2), 0);
    // The record of this site is damaged below, so it has to be a node: region lines have negative
    // numbers.
    const int first = FirstCellSite(d, 5.0, 4.0, k, 732, tied);
    ASSERT_GT(first, 0);
    // Without the nearest node, or with nothing but it.
    const int position = d.node_pos(first);
    // The sites of a record start two places after its position, behind the count. Pass 0 puts the
    // node's own number in place of k, so the nearest node is missing; pass 1 overwrites every
    // site with k, so there is no other site to go on to.
    for (int j = 0; j < d.at(position + 1); ++j)
      if (broken == 1 || d.at(position + 2 + j) == k) d.at(position + 2 + j) = broken == 1 ? k : first;
    int nearest;
    EXPECT_EQ(testing::stop_code([&] { TraceNaturalNeighbours(d, 0.0, 0.0, k, 5.0, 4.0, nearest); }),
              broken == 0 ? 733 : 732);
  }
}

TEST(NaturalNeighbours, TraceOfAnEmptyStructureAndSiteZero) {
  // The lines are -x, x - 1, -y and y - 1, the unit square: site -1 is x = 0, -2 is x = 1, -3 is y
  // = 0 and -4 is y = 1. Anticlockwise from the bottom that gives -3, -2, -4, -1, the record
  // expected below.
  TestStructure s({{0.5, 0.5}}, {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1}, 100);
  Diagram d = s.view();
  ASSERT_EQ(BuildRegionPolygon(d), 0);
  // Only the region polygon is built, so the state of a structure without nodes is set by hand.
  d.next_free = d.records_start;
  d.inserted = 0;
  int nearest;
  ASSERT_EQ(TraceNaturalNeighbours(d, 0.0, 0.0, 0, 0.25, 0.5, nearest), 0);
  EXPECT_EQ(testing::record_sites(d, d.next_free), (std::vector<int>{-3, -2, -4, -1}));
  double dx, dy;
  SiteOffset(d, 0.25, 0.5, -1, dx, dy);  // mirror image in x = 0: (-0.25, 0.5)
  EXPECT_DOUBLE_EQ(dx, -0.5);
  EXPECT_EQ(dy, 0.0);
  EXPECT_EQ(testing::stop_code([&] { SiteOffset(d, 0.25, 0.5, 0, dx, dy); }), 742);
}

}  // namespace
}  // namespace ov::benchtop
