// Vector geometry: angles from atan2 of the cross and dot products, which
// keeps full precision near 0 and pi where acos does not.
#include "libraries/bondrot/vecgeom.h"

#include <algorithm>
#include <cmath>

namespace ov::bondrot {

Vec3 position(const BRAtom& atom) { return {atom.x, atom.y, atom.z}; }

Vec3 vecDifference(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

double vecDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double vecLength(const Vec3& a) { return std::sqrt(vecDot(a, a)); }

Vec3 vecCross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

int normalizeVector(Vec3& v) {
  double s = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  // For (3e200, 4e200, 0) the division by 4e200 gives (0.75, 1, 0), whose length 1.25 then yields
  // (0.6, 0.8, 0).
  if (s > 1000.0) {
    v = {v.x / s, v.y / s, v.z / s};
  } else if (s == 0.0) {
    return 0;
  }
  double len = vecLength(v);
  if (len >= 1e-12) {
    v = {v.x / len, v.y / len, v.z / len};
    return 1;
  }
  v = {0.0, 0.0, 0.0};
  return 0;
}

namespace {

// Drops the status, so a direction between coinciding points comes back as the zero vector.
Vec3 unit(Vec3 v) {
  normalizeVector(v);
  return v;
}

}  // namespace

// The cross product's length is never negative, which keeps the result within 0 to pi. If b
// coincides with a or c, both atan2 arguments are zero and the angle is 0.
double bondAngle(const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 u = unit(vecDifference(a, b));
  Vec3 v = unit(vecDifference(c, b));
  Vec3 w = vecCross(u, v);
  return std::atan2(vecLength(w), vecDot(u, v));
}

double bondAngle(const BRAtom& a, const BRAtom& b, const BRAtom& c) {
  return bondAngle(position(a), position(b), position(c));
}

// The size is the angle between the normals of planes a-b-c and b-c-d; the sign tells whether
// their cross product m points along b-c. For a = (1,0,0), b = 0, c = (0,0,1), d = (0,1,1), n1 is
// (0,-1,0), n2 is (1,0,0) and m is (0,0,1), giving +pi/2.
double torsionAngle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  Vec3 bc = unit(vecDifference(c, b));
  Vec3 n1 = unit(vecCross(unit(vecDifference(a, b)), bc));
  Vec3 n2 = unit(vecCross(unit(vecDifference(b, c)), unit(vecDifference(d, c))));
  Vec3 m = vecCross(n1, n2);
  double magnitude = std::atan2(vecLength(m), vecDot(n1, n2));
  normalizeVector(m);
  // In a planar arrangement m is zero, so the dot product is 0 and trans comes out as +pi.
  return vecDot(bc, m) < 0.0 ? -magnitude : magnitude;
}

double torsionAngle(const BRAtom& a, const BRAtom& b, const BRAtom& c, const BRAtom& d) {
  return torsionAngle(position(a), position(b), position(c), position(d));
}

}  // namespace ov::bondrot
