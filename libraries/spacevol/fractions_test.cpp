// Exposed fractions of one atom against closed forms: caps, wedges of planes
// through the centre, flat faces, and the reduction to [0, 1).
#include "libraries/spacevol/fractions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libraries/spacevol/driver.h"

namespace {

using namespace ov::spacevol;

struct Ball {
  Vec3 c;
  double r;
};

const double kS2 = std::sqrt(2.0);

// Measures atom `atom` of the balls, leaving its workspace for inspection.
struct Measured {
  Workspace ws;
  AtomMeasure m;
  Measured(const std::vector<Ball>& balls, int32_t atom = 0) : ws(static_cast<int32_t>(balls.size())) {
    for (size_t i = 0; i < balls.size(); ++i) ws.centre[i] = balls[i].c, ws.radius[i] = balls[i].r;
    build_planes(static_cast<int32_t>(balls.size()), ws.centre.data(), ws.radius.data(), ws.planes);
    m = measure_atom(ws, atom);
  }
};

TEST(Fractions, TwoUnitSpheresOneApartKeepThreeQuartersEach) {
  // Each keeps its sphere less a cap of height 0.5: f_A = 1 - 0.5/2; its flat
  // face is the disk of radius^2 0.75 at offset 0.5: f_V = 0.5 * 0.75 pi / 4 pi.
  for (int32_t atom : {0, 1}) {
    const Measured s({{{0, 0, 0}, 1}, {{1, 0, 0}, 1}}, atom);
    ASSERT_FALSE(s.m.degenerate);
    EXPECT_NEAR(s.m.f_area, 0.75, 1e-15);
    EXPECT_NEAR(s.m.f_volume, 0.09375, 1e-15);
    const PlaneSide& side = s.ws.planes.planes[0].side[atom];
    EXPECT_EQ(side.num_arcs, kFullCircle);
    EXPECT_NEAR(side.area * kTwoPi, 0.75 * M_PI, 1e-14);
    EXPECT_EQ(side.true_edges, 0);
  }
}

TEST(Fractions, PlaneThroughTheCentreCutsAwayHalfTheSphere) {
  const Measured s({{{0, 0, 0}, 1}, {{1, 0, 0}, kS2}});
  EXPECT_NEAR(s.m.f_area, 0.5, 1e-12);
  EXPECT_NEAR(s.m.f_volume, 0, 1e-15);  // the face passes through the centre
}

TEST(Fractions, PlanesThroughTheCentreLeaveWedges) {
  // Partners of radius sqrt 2 at distance 1 put great circles on the unit
  // sphere.  Two perpendicular ones leave a quarter (a loop of two half
  // circles whose vertices are opposite poles), three an eighth, and two at
  // 60 degrees a lune of 120 degrees.
  const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
  struct Case {
    std::vector<Ball> balls;
    double f_area;
    size_t loops, arcs;
  };
  const Case cases[] = {
      {{{{0, 0, 0}, 1}, {{1, 0, 0}, kS2}, {{0, 1, 0}, kS2}}, 0.25, 1, 2},
      {{{{0, 0, 0}, 1}, {{1, 0, 0}, kS2}, {{0, 1, 0}, kS2}, {{0, 0, 1}, kS2}}, 0.125, 1, 3},
      {{{{0, 0, 0}, 1}, {{1, 0, 0}, kS2}, {{c60, s60, 0}, kS2}}, 1.0 / 3, 1, 2},
  };
  for (const Case& c : cases) {
    const Measured s(c.balls);
    ASSERT_FALSE(s.m.degenerate);
    EXPECT_NEAR(s.m.f_area, c.f_area, 1e-14);
    EXPECT_NEAR(s.m.f_volume, 0, 1e-15);
    EXPECT_EQ(s.ws.arcs.loops(), c.loops);
    EXPECT_EQ(s.ws.arcs.arcs.size(), c.arcs);
  }
}

TEST(Fractions, FlatFacesAreDisksCutByTheOtherPlanes) {
  // Octant: each face is a quarter of the unit disk with two straight edges.
  {
    const Measured s({{{0, 0, 0}, 1}, {{1, 0, 0}, kS2}, {{0, 1, 0}, kS2}, {{0, 0, 1}, kS2}});
    for (size_t p = 0; p < 3; ++p) {
      int32_t edges = -1;
      EXPECT_NEAR(face_area(s.ws.cell, static_cast<int32_t>(p), &edges), M_PI / 4, 1e-14);
      EXPECT_EQ(edges, 2);
    }
  }
  // Unit sphere cut by x = 0.5 (a unit partner at 1 along x) and y = 0.2 (a
  // partner at 1 along y with (1 + 1 - r^2)/2 = 0.2, r^2 = 1.6).  The face on
  // x = 0.5 is the disk y^2 + z^2 <= 0.75 with y <= 0.2: a disk less a
  // circular segment, with one straight edge.
  {
    const Measured s({{{0, 0, 0}, 1}, {{1, 0, 0}, 1}, {{0, 1, 0}, std::sqrt(1.6)}});
    const double rho = std::sqrt(0.75), h = 0.2;
    const double segment = rho * rho * std::acos(h / rho) - h * std::sqrt(rho * rho - h * h);
    int32_t edges = -1;
    EXPECT_NEAR(face_area(s.ws.cell, 0, &edges), M_PI * rho * rho - segment, 1e-14);
    EXPECT_EQ(edges, 1);
    // The share's volume against quadrature over x of its slices, each a
    // disk less a circular segment.
    double quad = 0;
    const int n = 200000;
    for (int k = 0; k < n; ++k) {  // midpoint rule over x of the slice area
      const double x = -1 + (k + 0.5) * 1.5 / n;
      const double rr = std::sqrt(1 - x * x);
      const double hh = std::min(0.2, rr);
      quad += (M_PI * rr * rr - (rr * rr * std::acos(hh / rr) - hh * std::sqrt(rr * rr - hh * hh))) * 1.5 / n;
    }
    EXPECT_NEAR((s.m.f_area + s.m.f_volume) * kFourThirdsPi, quad, 1e-8);
  }
}

TEST(Fractions, FaceWithACornerInsideTheBall) {
  // Planes x, y, z = 0.2 (partners at 1 along each axis with r^2 = 1.6) meet
  // at (0.2, 0.2, 0.2), inside the unit ball.  The face on x = 0.2 is the
  // disk of radius^2 0.96 with y, z <= 0.2: the disk less two segments plus
  // the part they share, y, z > 0.2, whose area is the integral of
  // sqrt(rho^2 - y^2) - 0.2 over y from 0.2 to sqrt(rho^2 - 0.04).
  const Measured s({{{0, 0, 0}, 1}, {{1, 0, 0}, std::sqrt(1.6)}, {{0, 1, 0}, std::sqrt(1.6)},
                    {{0, 0, 1}, std::sqrt(1.6)}});
  ASSERT_FALSE(s.m.degenerate);
  const double r2 = 0.96, rho = std::sqrt(r2), a = 0.2, b = std::sqrt(r2 - a * a);
  const double segment = r2 * std::acos(a / rho) - a * std::sqrt(r2 - a * a);
  auto F = [&](double y) { return (y * std::sqrt(r2 - y * y) + r2 * std::asin(y / rho)) / 2 - a * y; };
  const double shared = F(b) - F(a);
  int32_t edges = -1;
  EXPECT_NEAR(face_area(s.ws.cell, 0, &edges), M_PI * r2 - 2 * segment + shared, 1e-14);
  EXPECT_EQ(edges, 2);
}

TEST(Fractions, SolidAngleOfTheOctantTriangle) {
  EXPECT_NEAR(triangle_solid_angle({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), M_PI / 2, 1e-15);
  EXPECT_NEAR(triangle_solid_angle({1, 0, 0}, {0, 0, 1}, {0, 1, 0}), -M_PI / 2, 1e-15);
  EXPECT_EQ(triangle_solid_angle({1, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0);
}

TEST(Fractions, NearlyBuriedSphereDoesNotComeOutWhole) {
  // The unit sphere keeps x, y, z <= -a: a spherical triangle around
  // -(1, 1, 1)/sqrt 3 that vanishes as a approaches 1/sqrt 3.  Its fraction is
  // then tiny, and rounding can leave the sum just below an integer, which
  // the reduction to [0, 1) alone would turn into a whole sphere.
  int measured = 0;
  for (int k = 0; k < 400; ++k) {
    const double delta = 1e-9 * std::pow(10.0, k / 200.0);
    const double a = 1 / std::sqrt(3.0) - delta;
    const double r = std::sqrt(2 + 2 * a);  // a partner at distance 1 with offset -a
    const Measured s({{{0, 0, 0}, 1}, {{1, 0, 0}, r}, {{0, 1, 0}, r}, {{0, 0, 1}, r}});
    if (s.m.degenerate) continue;
    ++measured;
    EXPECT_LT(s.m.f_area, 1e-9) << delta;
    EXPECT_GE(s.m.f_area, 0) << delta;
  }
  EXPECT_GT(measured, 250);
}

}  // namespace
