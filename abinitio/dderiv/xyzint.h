// Two-dimensional Rys integrals of one primitive d-shell quartet (classes
// 7..21) for all roots and directions at once.  Channel m = r + n (c - 1)
// (root r, direction c) owns the block of T doubles at rys2d[T (m - 1)];
// inside it the powers (i, j, k, l) of shells 1..4 form a mixed-radix number
// with radices t_p + 1, l fastest.  Entry 1 of every block is the caller's
// I0 and is kept; entries 2..T follow from it by the raising rule
//
//   C_A = PA + hb Bt PQ,  C_B = PB + hb Bt PQ,
//   C_C = QC + hk Bt PQ,  C_D = QD + hk Bt PQ,
//   B10 = hb - hb^2 Bt,   B01 = -hk - hk^2 Bt,   B00 = -hb hk Bt,
//
// with hb = 1/(2 zeta) and hk = -1/(2 eta) (passed negative) and Bt =
// 2 rho t_r^2 per channel.  Nothing beyond the T nch values is written.  A
// class outside 7..21 runs class 7 (asserted in debug builds).
#pragma once

#include <cstdint>

void xyzint_(double* rys2d, const double* PQ, const double* PB, const double* PA, const double* QD,
             const double* QC, const double* Bt, const double& hk, const double& hb, const int32_t& nch,
             const int32_t& T, const int32_t& iclass);
