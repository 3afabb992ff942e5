// Vectors, constants and tolerances shared by the volume and area stages.
#pragma once

#include <cmath>

namespace ov::spacevol {

// The constants of the whole-sphere terms, written out so that an isolated
// sphere gives exactly these digits.
constexpr double kFourPi = 12.566370614359172;
constexpr double kFourThirdsPi = 4.1887902047863905;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Overlap, containment, planes through a centre, parallel planes and other
// near-zero quantities (Angstrom, Angstrom^2 or unit vectors).
constexpr double kTol = 1e-8;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm2(Vec3 a) { return dot(a, a); }
inline double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 unit(Vec3 a) { return (1.0 / norm(a)) * a; }

// Two unit vectors u, w spanning the plane normal to the unit vector n, with
// u x w = -n: increasing angle in this frame turns clockwise about n.
inline void plane_frame(Vec3 n, Vec3& u, Vec3& w) {
  const Vec3 seed = std::fabs(n.x) < 0.6 ? Vec3{1, 0, 0} : (std::fabs(n.y) < 0.6 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
  u = unit(seed - dot(seed, n) * n);
  w = cross(u, n);
}

}  // namespace ov::spacevol
