// Vector geometry on atom coordinates: the bond angle and the signed torsion
// angle used by the linear- and planar-centre tests and the conformer search.
#pragma once

#include "libraries/bondrot/bondrot.h"

namespace ov::bondrot {

struct Vec3 {
  double x, y, z;
};

Vec3 position(const BRAtom& atom);
Vec3 vecDifference(const Vec3& a, const Vec3& b);  // a - b
double vecDot(const Vec3& a, const Vec3& b);
double vecLength(const Vec3& a);
Vec3 vecCross(const Vec3& a, const Vec3& b);

// Scales v to unit length: 1, or 0 when v is (or is set to) the zero vector.
// Components above 1000 in size are divided by the largest first, so the
// squares cannot overflow; a length below 1e-12 counts as zero.
int normalizeVector(Vec3& v);

// The angle a-b-c at b, radians, 0 to pi.
double bondAngle(const Vec3& a, const Vec3& b, const Vec3& c);
double bondAngle(const BRAtom& a, const BRAtom& b, const BRAtom& c);

// The signed torsion a-b-c-d, radians, -pi to pi: positive when, looking from
// b to c, the far bond c-d is turned clockwise from a-b.
double torsionAngle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
double torsionAngle(const BRAtom& a, const BRAtom& b, const BRAtom& c, const BRAtom& d);

}  // namespace ov::bondrot
