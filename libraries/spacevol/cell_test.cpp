// One atom's cell: crossings of plane circles, hidden planes, the buried
// case, and the arcs and loops traced from them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libraries/spacevol/arcs.h"
#include "libraries/spacevol/atomcell.h"

namespace {

using namespace ov::spacevol;

struct Ball {
  Vec3 c;
  double r;
};

// The cell of sphere 0 after the plane pairs, in sphere 0's frame.
struct Fixture {
  PlaneSet set;
  AtomCell cell;
  ArcSet arcs;
  explicit Fixture(const std::vector<Ball>& balls, int32_t atom = 0) {
    std::vector<Vec3> c;
    std::vector<double> r;
    for (const Ball& b : balls) c.push_back(b.c), r.push_back(b.r);
    build_planes(static_cast<int32_t>(balls.size()), c.data(), r.data(), set);
    gather_planes(set, atom, r[static_cast<size_t>(atom)], cell);
    pair_planes(cell);
  }
};

const double kS2 = std::sqrt(2.0);

// The three spheres of a triple, equilateral with side 0.4, centred on an
// r 4 sphere around its north pole.
std::vector<Ball> big_sphere_with_triple() {
  const double R = 4, psi = std::asin(0.1 / std::sqrt(3.0));
  std::vector<Ball> b{{{0, 0, 0}, R}};
  for (int k = 0; k < 3; ++k) {
    const double phi = 2 * M_PI * k / 3;
    b.push_back({{R * std::sin(psi) * std::cos(phi), R * std::sin(psi) * std::sin(phi), R * std::cos(psi)}, 0.3});
  }
  return b;
}

TEST(AtomCell, CrossingPointsLieOnTheSphereAndBothPlanes) {
  const Fixture f({{{0, 0, 0}, 1}, {{1, 0, 0}, 1}, {{0.3, 1, 0.2}, 0.9}});
  ASSERT_EQ(f.cell.planes.size(), 2u);
  ASSERT_EQ(f.cell.crossings.size(), 1u);
  const Crossing& c = f.cell.crossings[0];
  const CellPlane& p = f.cell.planes[0];
  const CellPlane& q = f.cell.planes[1];
  for (Vec3 x : {c.minus, c.plus}) {
    EXPECT_NEAR(norm(x), 1, 1e-14);
    EXPECT_NEAR(dot(x, p.n), p.e, 1e-14);
    EXPECT_NEAR(dot(x, q.n), q.e, 1e-14);
  }
  // Walking p's circle clockwise about p.n (direction x cross n) from
  // `minus` enters q's kept side.
  EXPECT_LT(dot(cross(c.minus, p.n), q.n), 0);
  EXPECT_GT(dot(cross(c.plus, p.n), q.n), 0);
}

TEST(AtomCell, PlaneWhoseCapLiesInsideAnothersIsHidden) {
  // j cuts the cap x > 0.75 from the unit sphere; k, 20 degrees off the axis,
  // cuts a cap reaching 38 degrees from it, inside j's (41 degrees).  The two
  // planes meet outside the sphere.
  const double c20 = std::cos(20 * M_PI / 180), s20 = std::sin(20 * M_PI / 180);
  Fixture f({{{0, 0, 0}, 1}, {{1.5, 0, 0}, 1}, {{1.9 * c20, 1.9 * s20, 0}, 1}});
  ASSERT_EQ(f.cell.planes.size(), 2u);
  EXPECT_TRUE(f.cell.crossings.empty());
  EXPECT_FALSE(f.cell.buried);
  EXPECT_EQ(f.cell.planes[0].state, kNotFormed);
  EXPECT_EQ(f.cell.planes[1].state, kHidden);
  ASSERT_TRUE(trace_arcs(f.cell, f.arcs));
  EXPECT_EQ(f.cell.planes[0].state, kFullCircle);
  EXPECT_EQ(f.arcs.loops(), 0u);
}

TEST(AtomCell, SphereWhoseKeptPartsDoNotMeetIsBuried) {
  // r 1 between two r 1.9 at x = -1 and 1 keeps x < -0.805 and x > 0.805.
  const Fixture f({{{0, 0, 0}, 1}, {{1, 0, 0}, 1.9}, {{-1, 0, 0}, 1.9}});
  EXPECT_TRUE(f.cell.buried);
  // Two planes that stay apart, each cutting a small cap, are not buried.
  const Fixture g({{{0, 0, 0}, 1}, {{1.8, 0, 0}, 1}, {{-1.8, 0, 0}, 1}});
  EXPECT_FALSE(g.cell.buried);
  EXPECT_EQ(g.cell.planes[0].state, kNotFormed);
  EXPECT_EQ(g.cell.planes[1].state, kNotFormed);
}

TEST(AtomCell, EmbeddedPartnersAreLeftOut) {
  // Sphere 1 lies inside sphere 2; sphere 0 sees only sphere 2's plane.
  const Fixture f({{{0, 0, 0}, 1}, {{1.2, 0, 0}, 0.5}, {{1.5, 0, 0}, 2}});
  ASSERT_EQ(f.cell.planes.size(), 1u);
  EXPECT_EQ(f.cell.planes[0].partner, 2);
}

TEST(Arcs, AngleTurnsClockwiseAboutTheNormalInZeroToTwoPi) {
  const Vec3 n{0, 0, 1};
  struct Case {
    Vec3 a, b;
    double theta;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, -1, 0}, M_PI / 2},     // clockwise seen from +z
      {{1, 0, 0}, {0, 1, 0}, 3 * M_PI / 2},  // the long way round
      {{1, 0, 0}, {-1, 0, 0}, M_PI},
      {{2, 0, 0}, {2, 0, 0}, 0},
      {{1, 0, 0}, {std::cos(1e-9), -std::sin(1e-9), 0}, 1e-9},
      {{1, 0, 0}, {std::cos(1e-9), std::sin(1e-9), 0}, 2 * M_PI - 1e-9},
  };
  for (const Case& c : cases) {
    const double t = arc_angle(c.a, c.b, n);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 2 * M_PI);
    // Relative to the angle for the short arc: the chord formula
    // acos(1 - chord^2 / 2 rho^2) would be off by 1e-8 here.
    EXPECT_NEAR(t, c.theta, 1e-15 + 1e-14 * c.theta) << c.a.x << " " << c.b.y;
  }
}

TEST(Arcs, TwoUnitSpheresLeaveOneFullCircle) {
  Fixture f({{{0, 0, 0}, 1}, {{1, 0, 0}, 1}});
  ASSERT_TRUE(trace_arcs(f.cell, f.arcs));
  EXPECT_EQ(f.cell.planes[0].state, kFullCircle);
  EXPECT_TRUE(f.arcs.vertices.empty());
  EXPECT_EQ(f.arcs.loops(), 0u);
}

TEST(Arcs, TripleOnALargeSphereMakesOneLoopOfThreeArcs) {
  Fixture f(big_sphere_with_triple());
  ASSERT_EQ(f.cell.planes.size(), 3u);
  EXPECT_EQ(f.cell.crossings.size(), 3u);
  ASSERT_TRUE(trace_arcs(f.cell, f.arcs));
  EXPECT_EQ(f.arcs.vertices.size(), 3u);  // the outer crossings; the inner ones lie in the third cap
  EXPECT_EQ(f.arcs.arcs.size(), 3u);
  ASSERT_EQ(f.arcs.loops(), 1u);
  for (const CellPlane& p : f.cell.planes) EXPECT_EQ(p.state, 1);
  // The loop goes round the three planes, each arc ending where the next
  // starts.
  for (int k = 0; k < 3; ++k) {
    const Arc& a = f.arcs.arcs[static_cast<size_t>(f.arcs.loop_arcs[static_cast<size_t>(k)])];
    const Arc& b = f.arcs.arcs[static_cast<size_t>(f.arcs.loop_arcs[static_cast<size_t>((k + 1) % 3)])];
    EXPECT_EQ(a.v_end, b.v_start);
    EXPECT_NE(a.plane, b.plane);
    EXPECT_GT(a.theta, M_PI);  // the exposed part of each circle is its outer, longer arc
  }
  // Each small sphere of the triple: its circle with the big sphere and
  // with the other two smalls.
  Fixture s(big_sphere_with_triple(), 1);
  ASSERT_TRUE(trace_arcs(s.cell, s.arcs));
  EXPECT_EQ(s.arcs.loops(), 1u);
}

TEST(Arcs, PlaneCutAwayByTwoOthersIsKilled) {
  // Sphere 3's cap on the unit sphere (around +x, 20 degrees) lies inside the
  // union of the caps of spheres 1 and 2 (around directions 30 degrees to
  // either side of it, 39.7 degrees each) without lying inside either.
  const double t = 30 * M_PI / 180;
  Fixture f({{{0, 0, 0}, 1},
             {{1.25 * std::cos(t), 1.25 * std::sin(t), 0}, 0.8},
             {{1.25 * std::cos(t), -1.25 * std::sin(t), 0}, 0.8},
             {{1.4327, 0, 0}, 0.6}});
  ASSERT_EQ(f.cell.planes.size(), 3u);
  for (const CellPlane& p : f.cell.planes) EXPECT_NE(p.state, kHidden);
  ASSERT_TRUE(trace_arcs(f.cell, f.arcs));
  EXPECT_EQ(f.cell.planes[2].state, kKilled);
  EXPECT_EQ(f.arcs.loops(), 1u);
}

TEST(Arcs, VertexOnAThirdPlaneIsDegenerate) {
  // Three great circles through the z axis meet at both poles.
  const double h = 1 / kS2;
  Fixture f({{{0, 0, 0}, 1}, {{1, 0, 0}, kS2}, {{0, 1, 0}, kS2}, {{-h, h, 0}, kS2}});
  ASSERT_EQ(f.cell.planes.size(), 3u);
  EXPECT_FALSE(trace_arcs(f.cell, f.arcs));
}

}  // namespace
