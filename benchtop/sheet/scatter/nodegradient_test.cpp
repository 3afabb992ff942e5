// Node gradients: exact for points of a plane in the interior and boundary
// models, the node coordinates as clipped cell areas, the fall-back of the
// boundary models, the neighbour capacity and the stops.
#include "benchtop/sheet/scatter/nodegradient.h"

#include <gtest/gtest.h>

#include <cmath>

#include "benchtop/sheet/scatter/scatter_test_support.h"

namespace ov::benchtop {
namespace {

using testing::Pt;
using testing::TestStructure;

using Scratch = testing::ScratchArrays;

// The plane fixture, its coordinates scaled by `scale` and z = 2x - 3y + 1
// of the scaled coordinates.
struct Plane {
  std::vector<Pt> p;
  std::vector<double> z;
  explicit Plane(double scale = 1.0) {
    for (const auto& row : testing::read_rows(SCATTER_TESTDATA "/plane25.txt")) {
      p.push_back({row[0] * scale, row[1] * scale});
      z.push_back(scale == 1.0 ? row[2] : 2 * p.back().x - 3 * p.back().y + 1);
    }
  }
};

// The mode and gradient of every node.
struct Fits {
  std::vector<int> mode;
  std::vector<double> gx, gy;
};

Fits fit_all(TestStructure& s, const std::vector<double>& z) {
  Diagram d = s.view();
  EXPECT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  Scratch scratch;
  Fits f;
  for (int k = 1; k <= d.n; ++k) {
    int count, mode = -1;
    double gx, gy;
    EXPECT_EQ(NodeCoordinates(d, k, scratch.view(), count), 0);
    EXPECT_EQ(FitNodeGradient(d, z.data(), k, scratch.lambda, scratch.offsets, count, gx, gy, &mode), 0);
    f.mode.push_back(mode), f.gx.push_back(gx), f.gy.push_back(gy);
  }
  return f;
}

bool touches_a_line(const Diagram& d, int k) {
  for (int e : testing::record_sites(d, d.node_pos(k)))
    if (e < 0) return true;
  return false;
}

TEST(NodeGradients, PlaneGivesExactGradientsInModesZeroToTwo) {
  Plane plane;
  ASSERT_EQ(plane.p.size(), 25u);
  TestStructure s(plane.p);
  const Fits f = fit_all(s, plane.z);
  Diagram d = s.view();
  int interior = 0, boundary = 0;
  for (int k = 1; k <= 25; ++k) {
    EXPECT_NEAR(f.gx[k - 1], 2, 1e-12) << "node " << k;
    EXPECT_NEAR(f.gy[k - 1], -3, 1e-12) << "node " << k;
    if (touches_a_line(d, k)) {
      ++boundary;
      EXPECT_TRUE(f.mode[k - 1] == 1 || f.mode[k - 1] == 2) << "node " << k << " mode " << f.mode[k - 1];
    } else {
      ++interior;
      EXPECT_EQ(f.mode[k - 1], 0) << "node " << k;
    }
  }
  EXPECT_GE(interior, 10);
  EXPECT_GE(boundary, 10);

  // Through the estimation of every slot as well.
  Scratch scratch;
  std::vector<double> g(50, 99.0);
  EXPECT_EQ(EstimateNodeGradients(d, plane.z.data(), scratch.view(), g.data()), 0);
  for (int k = 0; k < 25; ++k) {
    EXPECT_NEAR(g[2 * k], 2, 1e-12);
    EXPECT_NEAR(g[2 * k + 1], -3, 1e-12);
  }
}

TEST(NodeGradients, SmallDeterminantsFallBackToSimplerModels) {
  // D/W scales with the square of the lengths: node 1, in mode 1 at the
  // fixture's own scale, falls back to mode 2 at 1/100 of it (still exact
  // for a plane) and to mode 3 at 3/1000.
  struct Case {
    double scale;
    int mode;
  };
  for (const Case c : {Case{1.0, 1}, Case{0.01, 2}, Case{0.003, 3}}) {
    Plane plane(c.scale);
    TestStructure s(plane.p);
    const Fits f = fit_all(s, plane.z);
    EXPECT_EQ(f.mode[0], c.mode) << "scale " << c.scale;
    if (c.mode < 3) {
      EXPECT_NEAR(f.gx[0], 2, 1e-11) << "scale " << c.scale;
      EXPECT_NEAR(f.gy[0], -3, 1e-11) << "scale " << c.scale;
    }
  }
}

TEST(NodeGradients, OneNodeNeighbourUsesTheDirectionalSlope) {
  // Two nodes: each has the other and region lines only, mode 3, the slope
  // along the line between them.
  const std::vector<Pt> p = {{0, 0}, {3, 4}};
  const std::vector<double> z = {1, 11};
  TestStructure s(p);
  const Fits f = fit_all(s, z);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(f.mode[k], 3);
    EXPECT_NEAR(f.gx[k], 10.0 * 3 / 25, 1e-14);
    EXPECT_NEAR(f.gy[k], 10.0 * 4 / 25, 1e-14);
  }
}

TEST(NodeGradients, NodeCoordinatesAreTheCellAreas) {
  // Removing an interior node gives its cell back to its neighbours: the
  // coordinates add up to the node's cell, each the part of the cell the
  // neighbour's cell without the node covers.
  std::vector<Pt> p;
  for (const auto& row : testing::read_rows(SCATTER_TESTDATA "/nodes40.txt")) p.push_back({row[0], row[1]});
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  Scratch scratch;
  int checked = 0;
  for (int k = 1; k <= d.n; ++k) {
    if (touches_a_line(d, k)) continue;
    int count;
    ASSERT_EQ(NodeCoordinates(d, k, scratch.view(), count), 0);
    const testing::Cell cell = testing::bounded_cell(p[k - 1], p, s.lines, 0, k);
    const std::vector<int> sites = testing::record_sites(d, d.node_pos(k));
    double total = 0, sx = 0, sy = 0;
    for (int i = 0; i < count; ++i) {
      testing::Cell piece = cell;
      for (int j = 1; j <= d.n; ++j) {
        if (j == k || j == sites[i]) continue;
        double a, b, c;
        testing::nearer(p[sites[i] - 1], p[j - 1], a, b, c);
        piece.clip(a, b, c, j);
      }
      EXPECT_NEAR(scratch.lambda[i], piece.area(), 1e-12) << "node " << k << " site " << sites[i];
      total += scratch.lambda[i];
      sx += scratch.lambda[i] * scratch.offsets[2 * i];
      sy += scratch.lambda[i] * scratch.offsets[2 * i + 1];
    }
    EXPECT_NEAR(total, cell.area(), 1e-12) << "node " << k;
    EXPECT_LE(std::hypot(sx, sy), 1e-12 * total);
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

TEST(NodeGradients, TooManyNeighboursStopsTheEstimation) {
  // A centre node first, then 60 nodes around it: status 10 at the centre,
  // and every gradient after it stays zero.
  std::vector<Pt> p = {{0, 0}};
  for (int k = 0; k < 60; ++k) p.push_back({std::cos(2 * M_PI * k / 60), std::sin(2 * M_PI * k / 60)});
  std::vector<double> z(61);
  for (size_t k = 0; k < p.size(); ++k) z[k] = p[k].x;
  TestStructure s(p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  Scratch scratch;
  std::vector<double> g(122, 7.0);
  EXPECT_EQ(EstimateNodeGradients(d, z.data(), scratch.view(), g.data()), 10);
  for (double v : g) EXPECT_EQ(v, 0.0);
}

TEST(NodeGradients, LeftOutNodesAndBrokenRecords) {
  Plane plane;
  TestStructure s(plane.p);
  Diagram d = s.view();
  ASSERT_EQ(BuildDiagram(d, 0.0, 0.0), 0);
  Scratch scratch;
  double gx, gy;
  EXPECT_EQ(FitNodeGradient(d, plane.z.data(), 0, scratch.lambda, scratch.offsets, 0, gx, gy), 9);
  EXPECT_EQ(FitNodeGradient(d, plane.z.data(), 26, scratch.lambda, scratch.offsets, 0, gx, gy), 9);

  int count;
  ASSERT_EQ(NodeCoordinates(d, 5, scratch.view(), count), 0);
  const auto stop_of = [](auto&& call) { return testing::stop_code(call); };
  EXPECT_EQ(stop_of([&] { FitNodeGradient(d, plane.z.data(), 5, scratch.lambda, scratch.offsets, count + 1, gx, gy); }),
            770);
  d.at(d.node_pos(5) + 3) = 0;
  EXPECT_EQ(stop_of([&] { FitNodeGradient(d, plane.z.data(), 5, scratch.lambda, scratch.offsets, count, gx, gy); }),
            767);
  EXPECT_EQ(stop_of([&] { NodeCoordinates(d, 5, scratch.view(), count); }), 742);
}

}  // namespace
}  // namespace ov::benchtop
