/*
 * Splits a 3 x 3 matrix into axis, angle and scale. rm2vec_ copies it into a 4 x 4 array for
 * convertMatrixAxisAngle, which gets the angle from the trace and the axis from off-diagonal
 * differences or, near a half turn, from the diagonal. V_Normd1 then measures that axis: a length
 * other than 1 is taken to mean an improper matrix, and the negated block is converted once more
 * at depth 1.
 */
#include "abinitio/matrix/axisangle.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPiLess = 3.041592653589793;  // pi - 0.1: start of the near-half-turn branch
constexpr double kBelowMinusPi = -3.142592653589793;

}  // namespace

int V_Normd1(double* v, double* length) {
  double g = std::fabs(v[0]);
  if (std::fabs(v[1]) > g) g = std::fabs(v[1]);
  if (std::fabs(v[2]) > g) g = std::fabs(v[2]);
  if (g > 1000.0) {
    for (int k = 0; k < 3; ++k) v[k] /= g;
  } else if (g == 0.0) {
    return 0;
  }
  if (g >= 1e-12) {
    *length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] /= *length;
    return 1;
  }
  v[0] = v[1] = v[2] = 0.0;
  return 0;
}

void convertMatrixAxisAngle(double* m, double* x, double* y, double* z, double* angle, double* scale,
                            int depth) {
  const double sc = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
  *scale = sc;

  const double c = ((m[0] + m[5] + m[10]) / sc - 1.0) * 0.5;
  double ang;
  // Rounding can push c just past 1 or -1, where acos gives NaN, so values that close snap to 0 or
  // pi.
  if (c * c + 1e-10 <= 1.0)
    ang = std::acos(c);
  else
    ang = c <= 0.0 ? kPi : 0.0;

  double v[3];
  if (ang < 1e-4) {
    ang = 0.0;
    v[0] = 0.0;
    v[1] = 0.0;
    // At depth 1 an unrotated block gets a zero axis on purpose: V_Normd1 then returns 0 and the
    // ang == 0.0 case below is reached.
    v[2] = depth == 1 ? 0.0 : 1.0;
  } else if (ang <= kPiLess) {
    const double d = 2.0 * sc * std::sin(ang);
    v[0] = (m[9] - m[6]) / d;
    v[1] = (m[2] - m[8]) / d;
    v[2] = (m[4] - m[1]) / d;
  } else {
    // Near a half turn the antisymmetric part vanishes: take the magnitudes
    // from the diagonal and fit the eight sign choices to the off-diagonal.
    const double cp = std::cos(ang);
    const double t = 1.0 - cp;
    // The fit uses the same sense of rotation as the branch above (that of
    // the transpose), so the angle keeps its sign across pi - 0.1.
    const double sp = -std::sin(ang);
    // For a rotation, a diagonal element over sc is cp + t * a * a with a the axis component; fabs
    // keeps a slightly negative rounding error out of the root.
    const double ax = std::sqrt(std::fabs(m[0] / sc - cp) / t);
    const double ay = std::sqrt(std::fabs(m[5] / sc - cp) / t);
    const double az = std::sqrt(std::fabs(m[10] / sc - cp) / t);
    *x = ax;
    *y = ay;
    *z = az;
    double best = 0.0;
    for (int j = 0; j < 8; ++j) {
      const double a = j & 1 ? ax : -ax;
      const double b = j & 2 ? ay : -ay;
      const double e = j & 4 ? az : -az;
      const double r1 = t * a * b + sp * e - m[1];
      const double r2 = t * a * e - sp * b - m[2];
      const double r4 = t * a * b - sp * e - m[4];
      const double r6 = t * b * e + sp * a - m[6];
      const double r8 = t * a * e + sp * b - m[8];
      const double r9 = t * b * e - sp * a - m[9];
      const double err = r1 * r1 + r2 * r2 + r4 * r4 + r6 * r6 + r8 * r8 + r9 * r9;
      if (j == 0 || err < best) {
        best = err;
        v[0] = a;
        v[1] = b;
        v[2] = e;
      }
    }
  }

  double len = 0.0;
  if (V_Normd1(v, &len) == 0 || std::fabs(len - 1.0) > 1e-6) {
    if (depth == 0) {
      // Improper: convert the negated block.
      const double kept[3] = {v[0], v[1], v[2]};
      for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) m[4 * col + row] = -m[4 * col + row];
      double ang2 = 0.0;
      double sc2 = 0.0;
      convertMatrixAxisAngle(m, &v[0], &v[1], &v[2], &ang2, &sc2, 1);
      if (sc == 0.0) {
        v[0] = kept[0];
        v[1] = kept[1];
        v[2] = kept[2];
      } else {
        // Mirror example: diag(1, 1, -1) first gives a zero axis; its negative is a half turn
        // about z, so ang2 = pi and the sum 2 pi folds to 0.
        ang = ang2 + kPi;
        if (ang + 1e-10 > kTwoPi) ang = 0.0;
        *scale = -sc2;
      }
    } else if (ang == 0.0) {
      ang = kPi;
    } else {
      *scale = 0.0;
    }
  }

  int big = 0;
  if (v[1] * v[1] > v[0] * v[0]) big = 1;
  if (v[2] * v[2] > v[big] * v[big]) big = 2;
  // Axis and angle change sign together, which leaves the rotation the same.
  if (v[big] < 0.0) {
    ang = -ang;
    for (double& w : v) w = -w;
  }

  *x = v[0];
  *y = v[1];
  *z = v[2];
  if (ang > kPi) ang -= kTwoPi;
  // The flip above can turn pi into -pi; a half turn is reported as +pi.
  if (ang - 1e-6 < -kPi && ang > kBelowMinusPi) ang = kPi;
  *angle = ang;
}

void rm2vec_(const double* Q, double* axis, double& angle, double& scale) {
  // The conversion may negate its array in place, so it works on this copy and Q stays unchanged.
  double m[16] = {};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) m[4 * col + row] = Q[3 * col + row];
  m[15] = 1.0;
  convertMatrixAxisAngle(m, &axis[0], &axis[1], &axis[2], &angle, &scale, 0);
}
