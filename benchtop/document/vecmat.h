// 3-vectors and 4 x 4 matrices of doubles for rotations, centring, plot
// transforms and exchange-file orientations, and the byte swap of the
// exchange file.  Nothing here allocates or keeps state.
//
// A matrix is 16 doubles row by row, m[r][c] at 4r + c.  Points are row
// vectors: p becomes (p, 1) times the matrix, so the translation sits in
// row 3 and the last column of the transforms made here is (0, 0, 0, 1).
//
// Rotation sense: MatRotation fills in the textbook rotation matrix R (the
// one that turns a column vector anticlockwise about the axis).  A row
// vector times R turns the other way: +pi/2 about z takes (1, 0, 0) to
// (0, -1, 0).  The 3-D window's mouse rotations and the document's rotation
// about a centre are built on this sense.
#pragma once

#include <cmath>

namespace ov::benchtop {

inline double VecDot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline double VecLength(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Scales a to unit length and returns 1; a shorter than 1e-12 becomes
// (0, 0, 0) and 0 is returned.
inline int VecNormalize(double a[3]) {
  const double length = std::sqrt(VecDot(a, a));
  if (length >= 1e-12) {
    for (int k = 0; k < 3; ++k) a[k] /= length;
    return 1;
  }
  a[0] = a[1] = a[2] = 0.0;
  return 0;
}

// out = a x b; out may be a or b.
inline void VecCross(const double a[3], const double b[3], double out[3]) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

inline void VecSubtract(const double a[3], const double b[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

inline double VecDistance(const double a[3], const double b[3]) {
  double d[3];
  VecSubtract(a, b, d);
  return VecLength(d);
}

inline void VecAdd(const double a[3], const double b[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] + b[k];
}

inline void VecScale(double s, const double a[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = s * a[k];
}

// The rotation by `angle` radians about the unit axis (x, y, z) (see the
// rotation sense above); returns out.
inline double* MatRotation(double out[16], double angle, double x, double y, double z) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double m[16] = {c + t * x * x,     t * x * y - s * z, t * x * z + s * y, 0,
                        t * x * y + s * z, c + t * y * y,     t * y * z - s * x, 0,
                        t * x * z - s * y, t * y * z + s * x, c + t * z * z,     0,
                        0,                 0,                 0,                 1};
  for (int i = 0; i < 16; ++i) out[i] = m[i];
  return out;
}

inline double* MatIdentity(double m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
  return m;
}

// m becomes T m, T the translation by (x, y, z): row 3 gains x row 0 +
// y row 1 + z row 2, in all four columns.
inline void MatTranslate(double m[16], double x, double y, double z) {
  for (int c = 0; c < 4; ++c) m[12 + c] += x * m[c] + y * m[4 + c] + z * m[8 + c];
}

// Rows 0, 1 and 2 times x, y and z.
inline void MatScale(double m[16], double x, double y, double z) {
  const double f[3] = {x, y, z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[4 * r + c] *= f[r];
}

// m becomes a m (element (i, j) the sum over k of a[i][k] m[k][j]); a may be
// m.  Returns 0.
inline int MatPreMultiply(double m[16], const double a[16]) {
  double p[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * m[4 * k + j];
      p[4 * i + j] = sum;
    }
  for (int i = 0; i < 16; ++i) m[i] = p[i];
  return 0;
}

inline void MatCopy(double dst[16], const double src[16]) {
  for (int i = 0; i < 16; ++i) dst[i] = src[i];
}

// dst = src[3], src[2], src[1], src[0]: a 4-byte value between big- and
// little-endian.
inline void SwapBytes4(const void* src, void* dst) {
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  const unsigned char b[4] = {s[3], s[2], s[1], s[0]};
  for (int i = 0; i < 4; ++i) d[i] = b[i];
}

}  // namespace ov::benchtop
