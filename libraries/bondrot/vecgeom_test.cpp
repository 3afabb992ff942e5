/*
 * Compares the angle functions with values known in closed form and checks how normalizeVector
 * handles zero, tiny and very large input. Tolerances are near double rounding where the geometry
 * allows it, so a less precise formula would show up.
 */
#include "libraries/bondrot/vecgeom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ov::bondrot {
namespace {

const double kPiExact = std::acos(-1.0);

TEST(BondrotGeometry, CollinearAtomsGivePi) {
  EXPECT_NEAR(bondAngle(Vec3{-1.2, 0, 0}, Vec3{0, 0, 0}, Vec3{3.4, 0, 0}), kPiExact, 1e-15);
  // Unit vectors along the diagonal have rounded components, so this case gets a wider tolerance
  // than the one on the x axis.
  EXPECT_NEAR(bondAngle(Vec3{1, 1, 1}, Vec3{2, 2, 2}, Vec3{5, 5, 5}), kPiExact, 1e-7);
}

TEST(BondrotGeometry, BondAngleOfARightAngleAndOfTetrahedralHydrogens) {
  EXPECT_NEAR(bondAngle(Vec3{1, 0, 0}, Vec3{0, 0, 0}, Vec3{0, 2, 0}), kPiExact / 2, 1e-15);
  // H-C-H of a regular tetrahedron: acos(-1/3).
  EXPECT_NEAR(bondAngle(Vec3{1, 1, 1}, Vec3{0, 0, 0}, Vec3{1, -1, -1}), std::acos(-1.0 / 3.0),
              1e-14);
}

TEST(BondrotGeometry, PlanarCisIsZeroAndTransIsPi) {
  Vec3 b{0, 0, 0}, c{1.5, 0, 0};
  EXPECT_NEAR(torsionAngle(Vec3{-0.5, 1, 0}, b, c, Vec3{2, 1, 0}), 0.0, 1e-15);
  // The absolute value is compared because pi and -pi describe the same trans arrangement.
  EXPECT_NEAR(std::fabs(torsionAngle(Vec3{-0.5, 1, 0}, b, c, Vec3{2, -1, 0})), kPiExact, 1e-15);
}

// a = (1,0,0), b = 0, c = (0,0,1), d = (cos t, sin t, 1) has torsion t.
TEST(BondrotGeometry, TorsionAgainstTheClosedForm) {
  // The angles cover both signs, an obtuse one, and 0.1 degrees, where acos would lose digits.
  for (double deg : {-170.0, -60.0, 0.1, 90.0}) {
    double t = deg * kPiExact / 180.0;
    Vec3 d{std::cos(t), std::sin(t), 1.0};
    EXPECT_NEAR(torsionAngle(Vec3{1, 0, 0}, Vec3{0, 0, 0}, Vec3{0, 0, 1}, d), t, 1e-12) << deg;
  }
}

TEST(BondrotGeometry, AtomOverloadsReadTheCoordinates) {
  // Value-initialisation zeroes the coordinates, so b is the origin and only nonzero components
  // need setting. The points form the closed-form case with t = 90 degrees.
  BRAtom a{}, b{}, c{}, d{};
  a.x = 1;
  c.z = 1;
  d.x = 0;
  d.y = 1;
  d.z = 1;
  EXPECT_NEAR(torsionAngle(a, b, c, d), kPiExact / 2, 1e-15);
  EXPECT_NEAR(bondAngle(a, b, c), kPiExact / 2, 1e-15);
}

TEST(BondrotGeometry, NormalizeVector) {
  Vec3 zero{0, 0, 0};
  EXPECT_EQ(normalizeVector(zero), 0);
  EXPECT_EQ(zero.x, 0.0);
  Vec3 big{3000, 0, 0};
  EXPECT_EQ(normalizeVector(big), 1);
  // Exact comparison works here: 3000 / 3000 is 1, and its length is exactly 1.
  EXPECT_EQ(big.x, 1.0);
  EXPECT_EQ(big.y, 0.0);
  EXPECT_EQ(big.z, 0.0);
  Vec3 tiny{1e-13, 0, 0};  // below the 1e-12 length: set to zero
  EXPECT_EQ(normalizeVector(tiny), 0);
  EXPECT_EQ(tiny.x, 0.0);
  Vec3 huge{3e200, 4e200, 0};  // squares would overflow without the pre-scale
  EXPECT_EQ(normalizeVector(huge), 1);
  EXPECT_NEAR(huge.x, 0.6, 1e-15);
  EXPECT_NEAR(huge.y, 0.8, 1e-15);
}

}  // namespace
}  // namespace ov::bondrot
