// The axis-switch frame of a shell quartet (frmps_), the rotation of
// cartesian d components it implies (ptod_), and the d-normalisation products
// of the d-class blocks (setnorm_).
#pragma once

#include <cstdint>

namespace ov::intbase {
// Factor of the xy, xz and yz components of a d shell whose coefficient
// normalises xx (sqrt(3) as the engine has always held it).
inline constexpr double kSqrt3 = 1.73205080756888;
}  // namespace ov::intbase

// Local frame of the quartet (A B|C D): local z along AB, local y along
// AB x CD, local x completing a right-handed frame.
//   In:  A, B, C, D centres (3 doubles each, bohr).
//   Out: rab = |AB|, rab2 = |AB|^2, rcd, rcd2 likewise for CD; cosine and
//        sine of the angle between AB and CD; G 3x3 by columns, row m = local
//        axis m in laboratory coordinates (a laboratory vector v has local
//        components G v); (xc, yc, zc) = G (C - A).
// Difference components below 2e-07 count as 0, squared lengths below
// (2e-07)^2 as 0, |cos| > 0.9999999999 as parallel, |yc| <= 1e-4 becomes 0.
void frmps_(const double* A, const double* B, const double* C, const double* D, double& rab, double& rab2, double& rcd,
            double& rcd2, double& cosine, double& sine, double* G, double& xc, double& yc, double& zc);

// 6x6 d rotation from the frame rotation G (3x3 by columns): column j belongs
// to laboratory product j and row i to local product i, both in the order xx,
// yy, zz, xy, xz, yz, so lab product j = sum_i R(i, j) local product i.
void ptod_(const double* G, double* R);

// d-normalisation products of classes 7-21 in block order (A's component
// fastest, D slowest), 4518 doubles: the product of the four components'
// factors, 1 for s, sp and d xx, yy, zz, kSqrt3 for d xy, xz, yz.  ranges
// (42 int32): for class c the first and last 1-based position of its products
// at ranges[2c-2] and ranges[2c-1]; classes 1-6 are not written.
void setnorm_(double* products, int32_t* ranges);
