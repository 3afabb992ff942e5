/*
 * Checks cell sampling, label lookup and normals against values worked out by hand or from simple
 * functions such as x^2 + y^2 + z^2. The helpers build a cubic grid, its axis and a bare point
 * surface. The SampleCell tests pass these straight to sample_cell, while MapToSurface goes
 * through the shared object list and must clear it after each test. The normals tests attach the
 * volume directly to a request, so they need no list.
 */
#include "graphics/grid/sampling.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "graphics/common/objects.h"

namespace ov::graphics {
namespace {

// A grid over [lo, lo + (n - 1) h] on every axis with f(x, y, z) values.
template <class F>
graphical_object grid(int32_t n, float lo, float h, F f) {
  graphical_object g;
  g.geometry_kind = kGeometryGrid;
  g.value_layout = kValuesPerPoint;
  g.nx = g.ny = g.nz = n;
  g.point_count = g.point_capacity = n * n * n;
  g.dx = g.dy = g.dz = h;
  g.xmin = g.ymin = g.zmin = lo;
  g.xmax = g.ymax = g.zmax = lo + h * static_cast<float>(n - 1);
  // The push order puts x fastest, which is the layout node_index expects. A different nesting
  // would transpose the volume.
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) g.values.push_back(f(lo + h * i, lo + h * j, lo + h * k));
  return g;
}

float sphere(float x, float y, float z) { return x * x + y * y + z * z; }

// Uses the same lo + h * i expression as grid, so the axis nodes match the points where f was
// evaluated.
std::vector<float> axis(int32_t n, float lo, float h) {
  std::vector<float> a;
  for (int32_t i = 0; i < n; ++i) a.push_back(lo + h * i);
  return a;
}

// Values and normals are left empty, so the functions under test have to size them.
graphical_object surface(const std::vector<std::array<float, 3>>& points) {
  graphical_object s;
  s.geometry_kind = kGeometryPoints;
  s.value_layout = kValuesPerPoint;
  s.point_count = s.point_capacity = static_cast<int32_t>(points.size());
  for (const auto& p : points) s.x.push_back(p[0]), s.y.push_back(p[1]), s.z.push_back(p[2]);
  return s;
}

TEST(SampleCell, VertexOnANodeIsRuledByIt) {
  const auto g = grid(5, -1.0f, 0.5f, sphere);
  const auto ax = axis(5, -1.0f, 0.5f);
  // The set covers an interior node, both end corners of the box and a node on the last y plane,
  // where no upper interval exists.
  for (const auto& n : std::vector<std::array<int, 3>>{{1, 2, 3}, {0, 0, 0}, {4, 4, 4}, {2, 4, 1}}) {
    float r = 0;
    sample_cell(ax[n[0]], ax[n[1]], ax[n[2]], g.values.data(), r, ax.data(), ax.data(), ax.data(), 5, 5, 5);
    const float expected = sphere(ax[n[0]], ax[n[1]], ax[n[2]]);
    // The other corners weigh 2e-8 / 0.25 = 8e-8 each.
    EXPECT_NEAR(r, expected, 1e-5f * std::max(1.0f, expected)) << n[0] << n[1] << n[2];
  }
}

TEST(SampleCell, MidwayOnAnEdgeWeighsItsTwoNodesOne) {
  // Value 1 at the edge's two nodes, 0 elsewhere.  Distances^2 (h = 1):
  // 1/4 twice (w 1), 5/4 four times (w 1/5), 9/4 twice (w 1/9), so the
  // result is 2 / (2 + 4/5 + 2/9) = 45/68.
  auto g = grid(3, 0.0f, 1.0f, [](float, float, float) { return 0.0f; });
  // Index 12; its x neighbour below is 13. The vertex lies on node 1 in y and z, so its cell spans
  // nodes 1 and 2 there and 0 and 1 in x.
  g.values[0 + 3 * (1 + 3 * 1)] = 1;  // node (0, 1, 1)
  g.values[1 + 3 * (1 + 3 * 1)] = 1;  // node (1, 1, 1)
  const auto ax = axis(3, 0.0f, 1.0f);
  float r = 0;
  sample_cell(0.5f, 1.0f, 1.0f, g.values.data(), r, ax.data(), ax.data(), ax.data(), 3, 3, 3);
  EXPECT_NEAR(r, 45.0f / 68.0f, 1e-6f);
}

TEST(SampleCell, MissingCornerGivesNotANumber) {
  auto g = grid(3, 0.0f, 1.0f, sphere);
  // Node (1, 1, 1) is the far corner of the cell from 0 to 1 that holds the vertex, so one bad
  // corner of eight is enough.
  g.values[1 + 3 * (1 + 3 * 1)] = missing_value();
  const auto ax = axis(3, 0.0f, 1.0f);
  float r = 0;
  sample_cell(0.5f, 0.5f, 0.5f, g.values.data(), r, ax.data(), ax.data(), ax.data(), 3, 3, 3);
  EXPECT_TRUE(std::isnan(r));
  // Pins the exact bit pattern, since isnan would accept other NaNs as well.
  EXPECT_EQ(std::bit_cast<uint32_t>(missing_value()), 0x7FF00000u);
}

TEST(SampleCell, BeyondTheLastNodeTakesTheLastCell) {
  // Nodes 0, 1, 2 along every axis; the box reaches 2.3.  f = x: corners at
  // x = 1 (d^2 1.44 + ...) and x = 2 (d^2 0.04 + ...) on the y = z = 2 line.
  const auto g = grid(3, 0.0f, 1.0f, [](float x, float, float) { return x; });
  const auto ax = axis(3, 0.0f, 1.0f);
  float r = 0;
  // No interval contains 2.2, so find_cell falls back to nodes 1 and 2 in x. The coordinates y = z
  // = 2 end in the same last cell.
  sample_cell(2.2f, 2.0f, 2.0f, g.values.data(), r, ax.data(), ax.data(), ax.data(), 3, 3, 3);
  const double w1 = 0.04 / 1.44, w2 = 0.04 / 2.44, w3 = 0.04 / 1.04;  // x = 1 corner weights; x = 2 off-line
  // Corners x = 2: d^2 0.04 (w 1), 1.04 (w3) twice, 2.04 once; x = 1: 1.44, 2.44 twice, 3.44.
  const double w4 = 0.04 / 2.04, w5 = 0.04 / 3.44;
  // About 2.2653 / 1.1687 = 1.938: the average stays between the corner values 1 and 2 and does
  // not extrapolate to 2.2.
  const double expected = (2 * (1 + 2 * w3 + w4) + 1 * (w1 + 2 * w2 + w5)) / (1 + 2 * w3 + w4 + w1 + 2 * w2 + w5);
  EXPECT_NEAR(r, expected, 1e-5);
}

class MapToSurface : public ::testing::Test {
 protected:
  // Two tests store a volume under the same label, so one left in the list could be found by the
  // next test.
  void TearDown() override { clear_object_list(); }
  graphical_object* stored(const char* label) {
    auto* g = new_graphical_object();
    *g = grid(61, -3.0f, 0.1f, sphere);
    // Set after the assignment above, which replaces the whole object including its label.
    g->label = label;
    return g;
  }
  // The request has a single operand, so term 0 is its only valid term.
  graphics_request request_for(const char* label) {
    graphics_request r;
    auto op = std::make_unique<request_operand>();
    op->label = label;
    r.operands.push_back(std::move(op));
    return r;
  }
};

TEST_F(MapToSurface, InteriorNodesGiveTheirValues) {
  stored("grid1");
  std::vector<std::array<float, 3>> nodes;
  for (int n = 0; n < 10; ++n) {
    // The indices stay between 3 and 57 of 0 to 60, away from the box faces. No i equals 30, so x
    // is never zero and the division by f below is sound.
    const int i = 3 + 5 * n, j = 57 - 4 * n, k = 10 + 3 * n;
    nodes.push_back({-3.0f + 0.1f * i, -3.0f + 0.1f * j, -3.0f + 0.1f * k});
  }
  auto s = surface(nodes);
  // The upper-case label must find the volume stored as "grid1".
  ASSERT_EQ(map_grid_to_surface(request_for("GRID1"), 0, s), 0);
  for (size_t p = 0; p < nodes.size(); ++p) {
    const double f = sphere(nodes[p][0], nodes[p][1], nodes[p][2]);
    EXPECT_NEAR(s.values[p] / f, 1.0, 1e-5) << p;
  }
}

TEST_F(MapToSurface, OutsideBoxAndUnknownLabel) {
  stored("grid1");
  // The first vertex is inside and the second has y = 3.5 beyond the box's 3. The sevens show that
  // the good vertex is not written before the bad one is found.
  auto s = surface({{0, 0, 0}, {0, 3.5f, 0}});
  s.values = {7, 7};
  EXPECT_EQ(map_grid_to_surface(request_for("grid1"), 0, s), 6);
  EXPECT_EQ(s.values, (std::vector<float>{7, 7}));
  auto nan = surface({{0, std::nanf(""), 0}});
  EXPECT_EQ(map_grid_to_surface(request_for("grid1"), 0, nan), 6);
  auto inside = surface({{0, 0, 0}});
  EXPECT_EQ(map_grid_to_surface(request_for("grid2"), 0, inside), 17);
  // Term 1 lies past the only operand and gives the same code as an unknown label.
  EXPECT_EQ(map_grid_to_surface(request_for("grid1"), 1, inside), 17);
}

graphics_request normals_request(const graphical_object& volume, float value) {
  graphics_request r;
  // The request keeps a pointer to the caller's grid, which must outlive it. estimate_normals only
  // reads through this pointer, so the cast does not lead to a write.
  r.result = const_cast<graphical_object*>(&volume);
  r.value = value;
  return r;
}

TEST(EstimateNormals, SphereNormalsPointAlongTheGradient) {
  const auto g = grid(61, -3.0f, 0.1f, sphere);
  std::vector<std::array<float, 3>> points;
  for (int t = 0; t < 12; ++t)
    for (int u = 0; u < 12; ++u) {
      // The polar angle runs from 0.1 to 3.0, short of both poles, where the twelve azimuths would
      // collapse into one point.
      const double th = 0.1 + 2.9 * t / 11, ph = 2 * M_PI * u / 12;
      points.push_back({static_cast<float>(2 * std::sin(th) * std::cos(ph)),
                        static_cast<float>(2 * std::sin(th) * std::sin(ph)), static_cast<float>(2 * std::cos(th))});
    }
  // Both signs use the same volume and points, so only the direction of the normals may change.
  for (float value : {4.0f, -4.0f}) {
    auto s = surface(points);
    ASSERT_EQ(estimate_normals(normals_request(g, value), s), 0);
    for (size_t p = 0; p < points.size(); ++p) {
      // The points have length 2, so halving the product gives the cosine between normal and
      // radius. Above 0.99 means within about 8 degrees.
      const double dot = (s.gx[p] * points[p][0] + s.gy[p] * points[p][1] + s.gz[p] * points[p][2]) / 2;
      EXPECT_GT(value > 0 ? dot : -dot, 0.99) << p;
      EXPECT_NEAR(std::hypot(s.gx[p], s.gy[p], s.gz[p]), 1.0, 1e-5);
    }
  }
}

TEST(EstimateNormals, ConstantVolumeGivesZeroNormals) {
  const auto g = grid(4, 0.0f, 1.0f, [](float, float, float) { return 3.0f; });
  // One vertex lies inside a cell and the other on the grid's last node.
  auto s = surface({{0.5f, 1.5f, 2.5f}, {3, 3, 3}});
  ASSERT_EQ(estimate_normals(normals_request(g, 3.0f), s), 0);
  // Exact comparison works because the zero-length branch assigns 0 instead of computing it.
  for (size_t p = 0; p < 2; ++p) EXPECT_EQ(std::hypot(s.gx[p], s.gy[p], s.gz[p]), 0.0f);
}

TEST(EstimateNormals, MissingCornersAreLeftOut) {
  // f = x; one corner of the vertex's cell is missing, and its neighbours'
  // differences use one side.  The kept corners still give +x.
  auto g = grid(4, 0.0f, 1.0f, [](float x, float, float) { return x; });
  // Node (1, 1, 1) is a corner of the vertex's cell, which spans nodes 1 to 2 on each axis, so
  // seven corners remain.
  g.values[1 + 4 * (1 + 4 * 1)] = missing_value();
  auto s = surface({{1.4f, 1.3f, 1.6f}});
  ASSERT_EQ(estimate_normals(normals_request(g, 1.0f), s), 0);
  EXPECT_NEAR(s.gx[0], 1.0f, 1e-6f);
  EXPECT_NEAR(s.gy[0], 0.0f, 1e-6f);
  EXPECT_NEAR(s.gz[0], 0.0f, 1e-6f);

  // Every corner missing: the marker.
  auto all = grid(2, 0.0f, 1.0f, [](float, float, float) { return missing_value(); });
  auto t = surface({{0.5f, 0.5f, 0.5f}});
  // Missing data is not a failure: the code stays 0 and only the marker tells.
  ASSERT_EQ(estimate_normals(normals_request(all, 1.0f), t), 0);
  EXPECT_TRUE(is_missing(t.gx[0]) && is_missing(t.gy[0]) && is_missing(t.gz[0]));

  // f = x + 2y with the nodes (1, 0, k) missing: the nodes (0, 0, k) have
  // neither x neighbour, so their gradient is left out rather than a NaN;
  // the kept corners (0, 1, k) and (1, 1, k) give (1, 2, 0) / sqrt 5.
  auto line = grid(3, 0.0f, 1.0f, [](float x, float y, float) { return x + 2 * y; });
  for (int32_t k = 0; k < 3; ++k) line.values[1 + 3 * (0 + 3 * k)] = missing_value();
  // The vertex is close to x = 0, so the nodes (0, 0, k) would carry large weights if they were
  // not left out.
  auto u = surface({{0.1f, 0.5f, 0.5f}});
  ASSERT_EQ(estimate_normals(normals_request(line, 1.0f), u), 0);
  EXPECT_NEAR(u.gx[0], 1 / std::sqrt(5.0f), 1e-6f);
  EXPECT_NEAR(u.gy[0], 2 / std::sqrt(5.0f), 1e-6f);
  EXPECT_NEAR(u.gz[0], 0.0f, 1e-6f);
}

TEST(EstimateNormals, NoVolumeIsRefused) {
  graphics_request r;
  auto s = surface({{0, 0, 0}});
  EXPECT_EQ(estimate_normals(r, s), 3);
}

}  // namespace
}  // namespace ov::graphics
