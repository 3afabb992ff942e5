// Radical planes: offsets, flags and circle radii against the two-sphere
// geometry worked by hand, the planes through a centre, and embedding.
#include "libraries/spacevol/planes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace ov::spacevol;

struct Ball {
  Vec3 c;
  double r;
};

PlaneSet planes_of(const std::vector<Ball>& balls) {
  std::vector<Vec3> c;
  std::vector<double> r;
  for (const Ball& b : balls) c.push_back(b.c), r.push_back(b.r);
  PlaneSet set;
  build_planes(static_cast<int32_t>(balls.size()), c.data(), r.data(), set);
  return set;
}

TEST(RadicalPlanes, TwoUnitSpheresOneApartShareTheMidPlane) {
  const PlaneSet set = planes_of({{{0, 0, 0}, 1}, {{1, 0, 0}, 1}});
  ASSERT_EQ(set.planes.size(), 1u);
  const Plane& p = set.planes[0];
  EXPECT_EQ(p.sphere[0], 0);
  EXPECT_EQ(p.sphere[1], 1);
  EXPECT_DOUBLE_EQ(p.normal.x, 1);
  EXPECT_DOUBLE_EQ(p.side[0].dist, 0.5);
  EXPECT_DOUBLE_EQ(p.side[1].dist, 0.5);
  EXPECT_EQ(p.side[0].flag, 1);
  EXPECT_EQ(p.side[1].flag, 1);
  EXPECT_DOUBLE_EQ(p.rho_sq, 0.75);  // 1 - 0.5^2
  EXPECT_EQ(p.side[0].num_arcs, kNotFormed);
  EXPECT_EQ(p.side[1].num_arcs, kNotFormed);
  EXPECT_EQ(set.count, (std::vector<int32_t>{1, 1}));
  ASSERT_EQ(set.lists[1].size(), 1u);
  EXPECT_EQ(set.lists[1][0].side, 1);
  EXPECT_EQ(set.lists[1][0].partner, 0);
}

TEST(RadicalPlanes, PlaneThroughACentreIsTheSmallSpheresGreatCircle) {
  // r 1 and sqrt 2 with centres 1 apart: (1 + 1 - 2)/2 = 0 from the small
  // centre, and 1 from the large one; either order of the two.
  const double s2 = std::sqrt(2.0);
  for (bool small_first : {true, false}) {
    const PlaneSet set = small_first ? planes_of({{{0, 0, 0}, 1}, {{1, 0, 0}, s2}})
                                     : planes_of({{{1, 0, 0}, s2}, {{0, 0, 0}, 1}});
    ASSERT_EQ(set.planes.size(), 1u);
    const Plane& p = set.planes[0];
    const int small = small_first ? 0 : 1;
    EXPECT_EQ(p.side[small].flag, 0);
    EXPECT_EQ(p.side[small].dist, 0);
    EXPECT_EQ(p.side[1 - small].flag, 1);
    EXPECT_NEAR(p.side[1 - small].dist, 1, 1e-15);
    EXPECT_NEAR(p.rho_sq, 1, 1e-15);
    EXPECT_EQ(p.offset(small), 0);
  }
}

TEST(RadicalPlanes, PlaneBeyondTheSmallerCentreHasANegativeFlag) {
  // r 1 at 0, r 1.9 at 1: offset (1 - 2.61)/2 = -0.805 from the small centre.
  const PlaneSet set = planes_of({{{0, 0, 0}, 1}, {{1, 0, 0}, 1.9}});
  ASSERT_EQ(set.planes.size(), 1u);
  EXPECT_EQ(set.planes[0].side[0].flag, -1);
  EXPECT_NEAR(set.planes[0].side[0].dist, 0.805, 1e-15);
  EXPECT_NEAR(set.planes[0].offset(0), -0.805, 1e-15);
  EXPECT_NEAR(set.planes[0].offset(1), 1.805, 1e-15);
  EXPECT_NEAR(set.planes[0].rho_sq, 1 - 0.805 * 0.805, 1e-15);
}

TEST(RadicalPlanes, ApartOrTouchingSpheresHaveNoPlane) {
  for (double d : {2.0, 2.0 + 1e-12, 2.0 - 1e-10, 3.0}) {
    const PlaneSet set = planes_of({{{0, 0, 0}, 1}, {{d, 0, 0}, 1}});
    EXPECT_TRUE(set.planes.empty()) << d;
    EXPECT_EQ(set.count, (std::vector<int32_t>{0, 0})) << d;
  }
}

TEST(RadicalPlanes, EmbeddedSphereLosesItsPlanesWhicheverComesFirst) {
  // B overlaps A and lies inside C; the plane A-B, made before B is found
  // inside C, is killed on both sides.
  const Ball a{{0, 0, 0}, 1}, b{{1.2, 0, 0}, 0.5}, c{{1.5, 0, 0}, 2};
  {
    const PlaneSet set = planes_of({a, b, c});
    EXPECT_EQ(set.count[1], -1);
    EXPECT_TRUE(set.embedded(1));
    ASSERT_EQ(set.planes.size(), 2u);  // A-B (killed) and A-C
    EXPECT_EQ(set.planes[0].sphere[1], 1);
    EXPECT_EQ(set.planes[0].side[0].num_arcs, kKilled);
    EXPECT_EQ(set.planes[0].side[1].num_arcs, kKilled);
    EXPECT_EQ(set.planes[1].sphere[1], 2);
    EXPECT_EQ(set.planes[1].side[0].num_arcs, kNotFormed);
  }
  {
    // The same with the container first: B is dropped when met, no plane.
    const PlaneSet set = planes_of({c, a, b});
    EXPECT_EQ(set.count[2], -1);
    ASSERT_EQ(set.planes.size(), 1u);
    EXPECT_EQ(set.planes[0].sphere[0], 0);
    EXPECT_EQ(set.planes[0].sphere[1], 1);
  }
  {
    // Equal spheres at one place: the second is the embedded one.
    const PlaneSet set = planes_of({a, a});
    EXPECT_EQ(set.count, (std::vector<int32_t>{0, -1}));
  }
}

}  // namespace
