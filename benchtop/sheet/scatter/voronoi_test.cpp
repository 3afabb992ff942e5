// The bounded Voronoi structure against the slow reference of clipped cells
// (random points, and lattices whose cocircular points exercise the tie
// rules), the region polygon on closed cases, and the statuses and stops.
#include "benchtop/sheet/scatter/voronoi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "benchtop/sheet/scatter/scatter_test_support.h"

namespace ov::benchtop {
namespace {

using testing::Pt;
using testing::TestStructure;

std::vector<Pt> random_points(int n, unsigned seed, double scale = 1.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, scale);
  std::vector<Pt> p(n);
  for (Pt& q : p) q = {u(rng), u(rng)};
  return p;
}

std::vector<Pt> lattice(int nx, int ny) {
  std::vector<Pt> p;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) p.push_back({static_cast<double>(i), static_cast<double>(j)});
  return p;
}

// Every node in the structure has as record the neighbours of its clipped
// cell among the nodes in the structure, in the same cyclic order.
void expect_cells_match(TestStructure& s, const std::vector<Pt>& points) {
  Diagram d = s.view();
  ASSERT_EQ(testing::check_structure(d), "");
  std::vector<Pt> in;  // nodes in the structure; others lie far away
  for (int k = 1; k <= d.n; ++k) in.push_back(d.has_node(k) ? points[k - 1] : Pt{1e30, 1e30});
  for (int k = 1; k <= d.n; ++k) {
    if (!d.has_node(k)) continue;
    const testing::Cell cell = testing::bounded_cell(points[k - 1], in, s.lines, 0, k);
    const std::vector<int> want = cell.neighbours(1e-9);
    const std::vector<int> got = testing::record_sites(d, d.node_pos(k));
    EXPECT_TRUE(testing::same_cycle(got, want))
        << "node " << k << ": record" << testing::cycle_text(got) << ", clipped cell" << testing::cycle_text(want);
  }
}

TEST(Voronoi, RectangleAndFirstNode) {
  const std::vector<Pt> p = {{0.3, 0.6}};
  TestStructure s(p, {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1}, 100);
  Diagram d = s.view();
  ASSERT_EQ(BuildRegionPolygon(d), 0);
  EXPECT_EQ(d.at(2), 4);
  // Clockwise from the left side: left, top, right, bottom.
  EXPECT_EQ(d.at(3), -1);
  EXPECT_EQ(d.at(4), -4);
  EXPECT_EQ(d.at(5), -2);
  EXPECT_EQ(d.at(6), -3);
  EXPECT_EQ(d.records_start, 7);
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  EXPECT_EQ(testing::record_sites(d, d.node_pos(1)), (std::vector<int>{-3, -2, -4, -1}));
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(d.at(d.line_pos(j)), -j);
    EXPECT_EQ(d.at(d.line_pos(j) + 1), 3) << "line " << j;
  }
  EXPECT_EQ(testing::record_sites(d, d.line_pos(1)), (std::vector<int>{-3, 1, -4}));
  EXPECT_EQ(testing::check_structure(d), "");
}

TEST(Voronoi, RegionPolygonCases) {
  struct Case {
    const char* what;
    std::vector<double> lines;
    int status, m;
  };
  const Case cases[] = {
      {"triangle x > 0, y > 0, x + y < 1", {-1, 0, 0, 0, -1, 0, 1, 1, -1}, 0, 3},
      {"a parallel line behind the right side", {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1, 1, 0, -2}, 0, 4},
      {"a parallel line in front of the right side", {-1, 0, 0, 1, 0, -2, 0, -1, 0, 0, 1, -1, 1, 0, -1}, 0, 4},
      {"a slanted line outside the square", {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1, 1, 1, -5}, 0, 4},
      {"a corner cut off", {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1, 1, 1, -1.5}, 0, 5},
      {"a degenerate line", {-1, 0, 0, 0, 0, 1, 0, -1, 0}, 1, 0},
      {"one line", {-1, 0, 0}, 2, 0},
      {"an open wedge", {-1, 0, 0, 0, -1, 0, -1, 1, 0}, 2, 0},
      {"x < 0 and x > 1", {1, 0, 0, -1, 0, 1, 0, -1, 0, 0, 1, -1}, 3, 0},
  };
  for (const Case& c : cases) {
    TestStructure s({{0.5, 0.25}}, c.lines, 100);
    Diagram d = s.view();
    EXPECT_EQ(BuildRegionPolygon(d), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(d.at(2), c.m) << c.what;
      int on = 0;
      for (int j = 1; j <= d.nl; ++j) on += d.line_pos(j) > 0;
      EXPECT_EQ(on, c.m) << c.what;
    }
  }
  TestStructure tiny({{0.5, 0.5}}, {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1}, 4);
  Diagram d = tiny.view();
  EXPECT_EQ(BuildRegionPolygon(d), 6);
}

TEST(Voronoi, CrossingsOnClosedCases) {
  double t;
  // Along x = 0, in the direction (0, -1) from the origin, y = 2 is crossed
  // at t = -2, and y < 2 holds for t > -2: sign -1.
  const double x0[3] = {1, 0, 0}, y2[3] = {0, 1, -2}, x1[3] = {1, 0, -1};
  EXPECT_EQ(LineCrossing(x0, y2, t), -1);
  EXPECT_DOUBLE_EQ(t, -2);
  EXPECT_EQ(LineCrossing(x0, x1, t), 0);  // parallel: f undivided
  EXPECT_DOUBLE_EQ(t, 1);

  // P (0, 0) and Q (2, 0): their bisector x = 1 is (1, -t), Q/2 plus t/2
  // times Q turned clockwise.  The node (2, 2) lies anticlockwise of Q
  // (sign -1); the node (2, -2) clockwise, its bisector with P crossing at
  // (1, -1); the side y > -5 at (1, -5).
  TestStructure s({{2, 2}, {2, -2}}, {-1, 0, -5, 1, 0, -5, 0, -1, -5, 0, 1, -5}, 100);
  Diagram d = s.view();
  EXPECT_EQ(BisectorCrossing(d, 0, 0, 2, 0, 1, t), -1);
  EXPECT_EQ(BisectorCrossing(d, 0, 0, 2, 0, 2, t), 1);
  EXPECT_DOUBLE_EQ(t, 1);
  EXPECT_EQ(BisectorCrossing(d, 0, 0, 2, 0, -3, t), 1);
  EXPECT_DOUBLE_EQ(t, 5);
  EXPECT_EQ(testing::stop_code([&] { BisectorCrossing(d, 0, 0, 2, 0, 0, t); }), 715);
}

TEST(Voronoi, RandomPointsGiveTheClippedCells) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::vector<Pt> p = random_points(150, seed);
    TestStructure s(p);
    Diagram d = s.view();
    ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0) << seed;
    EXPECT_EQ(d.inserted, 150);
    expect_cells_match(s, p);
  }
}

TEST(Voronoi, LatticesKeepOnlyTheEdgeNeighbours) {
  // Four cocircular points at every lattice square: the diagonal neighbours
  // meet in a point only and are no natural neighbours.
  for (auto [nx, ny] : {std::pair{2, 2}, std::pair{5, 4}, std::pair{7, 7}}) {
    const std::vector<Pt> p = lattice(nx, ny);
    TestStructure s(p);
    Diagram d = s.view();
    ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
    expect_cells_match(s, p);
    for (int k = 1; k <= d.n; ++k) EXPECT_EQ(d.at(d.node_pos(k) + 1), 4) << nx << "x" << ny << " node " << k;
  }
  // The same points shuffled, and a lattice of uneven spacing.
  std::vector<Pt> p = lattice(6, 6);
  std::shuffle(p.begin(), p.end(), std::mt19937(7));
  for (Pt& q : p) q.x *= 0.3;
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  expect_cells_match(s, p);
}

TEST(Voronoi, CocircularPointsAndCollinearPoints) {
  // Eight points on a circle through lattice values, and a centre; then
  // points on a line.
  const std::vector<Pt> circle = {{5, 0},  {3, 4}, {0, 5},  {-3, 4},  {-5, 0}, {-3, -4}, {0, -5},
                                  {3, -4}, {4, 3}, {-4, 3}, {-4, -3}, {4, -3}, {0, 0}};
  const std::vector<Pt> line = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {1.5, 1.5}};
  for (const auto* p : {&circle, &line}) {
    TestStructure s(*p);
    Diagram d = s.view();
    ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
    expect_cells_match(s, *p);
  }
}

TEST(Voronoi, RepeatedPointLeavesTheStoreAndKeepsSlots) {
  std::vector<Pt> p = random_points(20, 11);
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  const std::vector<int> before = s.store;
  const int next_free = d.next_free, head = d.free_head, inserted = d.inserted;
  int node;
  EXPECT_EQ(InsertNode(d, 0.0, 0.0, p[6].x, p[6].y, node), 5);
  EXPECT_EQ(node, 7);
  EXPECT_EQ(s.store, before);
  EXPECT_EQ(d.next_free, next_free);
  EXPECT_EQ(d.free_head, head);
  EXPECT_EQ(d.inserted, inserted);

  // Built with a repeat in the middle: its slot stays free and the points
  // after it keep theirs.
  std::vector<Pt> q = {p[0], p[1], p[2], p[1], p[3], p[4]};
  TestStructure r(q);
  Diagram e = r.view();
  EXPECT_EQ(BuildDiagram(e, 0.0, 0.0), 5);
  EXPECT_EQ(e.inserted, 5);
  EXPECT_LE(e.node_pos(4), 0);
  for (int k : {1, 2, 3, 5, 6}) {
    ASSERT_TRUE(e.has_node(k)) << k;
    EXPECT_EQ(e.node_x(k), q[k - 1].x);
  }
  EXPECT_EQ(e.free_head, 4);
  expect_cells_match(r, q);
}

TEST(Voronoi, InsideTestAndOutsidePoints) {
  TestStructure s({{0.5, 0.5}}, {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1}, 100);
  Diagram d = s.view();
  ASSERT_EQ(BuildRegionPolygon(d), 0);
  int site;
  double distance;
  EXPECT_EQ(TestInsideRegion(d, 0.0, 1.0, 0.5, site, distance), 4);  // on the right side
  EXPECT_EQ(site, -2);
  EXPECT_EQ(distance, 0.0);
  EXPECT_EQ(TestInsideRegion(d, 0.0, 0.9, 0.5, site, distance), 0);
  EXPECT_EQ(TestInsideRegion(d, 0.2, 0.9, 0.5, site, distance), 4);  // within the tolerance of it
  EXPECT_EQ(TestInsideRegion(d, 0.0, 0.5, -3.0, site, distance), 4);
  EXPECT_EQ(site, -3);
  EXPECT_DOUBLE_EQ(distance, 3.0);

  // Points outside the region stay out (status 4 wins over a repeat's 5).
  const std::vector<Pt> p = {{0.5, 0.5}, {2, 2}, {0.5, 0.5}, {0.25, 0.75}, {1.0, 0.2}};
  TestStructure r(p, {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1}, 200);
  Diagram e = r.view();
  EXPECT_EQ(BuildDiagram(e, 0.0, 0.0), 4);
  EXPECT_EQ(e.inserted, 2);
  EXPECT_TRUE(e.has_node(1));
  EXPECT_TRUE(e.has_node(4));
  EXPECT_EQ(testing::check_structure(e), "");
}

TEST(Voronoi, WalksAndCentralNode) {
  const std::vector<Pt> p = random_points(200, 5);
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  int nearest;
  double d2;
  EXPECT_EQ(WalkToNearestNode(d, 0, 0.0, 0.5, 0.5, nearest, d2), 8);
  EXPECT_EQ(WalkToNearestNode(d, 201, 0.0, 0.5, 0.5, nearest, d2), 8);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 100; ++trial) {
    const double x = u(rng), y = u(rng);
    int want = 1;
    for (int k = 2; k <= 200; ++k)
      if (std::hypot(x - p[k - 1].x, y - p[k - 1].y) < std::hypot(x - p[want - 1].x, y - p[want - 1].y)) want = k;
    EXPECT_EQ(WalkToNearestNode(d, 1 + trial % 200, 0.0, x, y, nearest, d2), 0);
    EXPECT_EQ(nearest, want);
  }
  EXPECT_EQ(WalkToNearestNode(d, 17, 0.0, p[40].x, p[40].y, nearest, d2), 5);
  EXPECT_EQ(nearest, 41);
  EXPECT_EQ(WalkToNearestNode(d, 17, 1e-3, p[40].x + 1e-3, p[40].y, nearest, d2), 5);

  double cx = 0, cy = 0;
  for (const Pt& q : p) cx += q.x / 200, cy += q.y / 200;
  int central, want = 1;
  for (int k = 2; k <= 200; ++k)
    if (std::hypot(cx - p[k - 1].x, cy - p[k - 1].y) < std::hypot(cx - p[want - 1].x, cy - p[want - 1].y)) want = k;
  EXPECT_EQ(FindCentralNode(d, central), 0);
  EXPECT_EQ(central, want);

  TestStructure empty(p);
  Diagram e = empty.view();
  ASSERT_EQ(BuildRegionPolygon(e), 0);
  e.inserted = 0;
  EXPECT_EQ(FindCentralNode(e, central), 4);
}

TEST(Voronoi, SmallStoreCompactsThenFills) {
  const std::vector<Pt> p = random_points(100, 21);
  TestStructure s(p, 300);
  Diagram d = s.view();
  EXPECT_EQ(BuildDiagram(d, 0.0, 0.0), 6);
  EXPECT_GE(d.compactions, 1);
  EXPECT_GT(d.inserted, 10);
  EXPECT_LT(d.inserted, 100);
  // Valid for the nodes it holds, which are the first ones.
  for (int k = 1; k <= d.n; ++k) EXPECT_EQ(d.has_node(k), k <= d.inserted) << k;
  expect_cells_match(s, p);

  // Compaction alone drops dead records and keeps the structure: one slot
  // is kept free for a later insertion.
  std::vector<Pt> q = p;
  q.push_back({0.4321, 0.1234});
  TestStructure big(q);
  Diagram b = big.view();
  b.n = 100;
  ASSERT_EQ(BuildDiagram(b, 0.0, 0.0), 0);
  b.n = 101;
  b.node_pos(101) = -102;
  const int compacted = b.next_free;
  int node;
  ASSERT_EQ(InsertNode(b, 0.0, 0.0, q[100].x, q[100].y, node), 0);
  EXPECT_EQ(node, 101);
  EXPECT_GT(b.next_free, compacted);
  CompactStore(b);
  EXPECT_LT(b.next_free, compacted + 40);
  expect_cells_match(big, q);
}

TEST(Voronoi, FullSlotsAndBrokenStructuresStop) {
  const std::vector<Pt> p = random_points(30, 4);
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  int node;
  EXPECT_EQ(InsertNode(d, 0.0, 0.0, 0.123, 0.456, node), 7);  // every slot taken

  // The nearest node missing from the record of the first site of the new
  // cell breaks the cell walk.
  TestStructure t(p);
  Diagram e = t.view();
  ASSERT_EQ(BuildDiagram(e, 0.0, 0.0), 0);
  e.free_head = 1;  // pretend a free slot; the stop comes before it is taken
  int k;
  double d2;
  ASSERT_EQ(WalkToNearestNode(e, e.start_node, 0.0, 0.5, 0.5, k, d2), 0);
  e.start_node = k;
  int tied;
  const int first = FirstCellSite(e, 0.5, 0.5, k, 712, tied);
  ASSERT_GT(first, 0);
  const int position = e.node_pos(first);
  for (int j = 0; j < e.at(position + 1); ++j)
    if (e.at(position + 2 + j) == k) e.at(position + 2 + j) = first;
  EXPECT_EQ(testing::stop_code([&] { InsertNode(e, 0.0, 0.0, 0.5, 0.5, node); }), 713);
  EXPECT_EQ(e.inserted, 30);
  EXPECT_EQ(e.free_head, 1);

  // A record whose every entry lies behind the walk: the scan stops after
  // one cycle with the code of the first step.
  for (int j = 0; j < e.at(position + 1); ++j) e.at(position + 2 + j) = k;
  EXPECT_EQ(testing::stop_code([&] { NextCellSite(e, 0.5, 0.5, first, k, 713, 712, tied); }), 712);

  TestStructure none({}, {-1, 0, 0, 1, 0, -1, 0, -1, 0, 0, 1, -1}, 100);
  Diagram f = none.view();
  EXPECT_EQ(testing::stop_code([&] { BuildDiagram(f, 0.0, 0.0); }), 734);
}

}  // namespace
}  // namespace ov::benchtop
