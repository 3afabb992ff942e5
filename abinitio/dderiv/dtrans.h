// The component transformation of a quartet's standard frame (gettrns_) and
// the rotation of one density block into it (denstr_).
//
// rmat: 3 x 3 doubles by columns; a laboratory vector v has standard-frame
// components rmat v, so laboratory x_a = sum_m rmat(m, a) x'_m.
// trns: T(10, 10, 5) by columns (first index fastest, 500 doubles); lab
// component c of a shell of block b = sum_r T(r, c, b) standard component r.
// Blocks: 1 s (identity), 2 sp (s, px, py, pz: rmat in rows and columns
// 2-4), 3 cartesian d (xx, yy, zz, xy, xz, yz, normalised: xy, xz, yz carry
// kSqrt3), 4 a p set (rmat in rows and columns 1-3), 5 identity.  All other
// rows and columns keep the identity.
#pragma once

#include <cstdint>

namespace ov::dderiv {
inline constexpr int32_t kTrnsSize = 500;
// Element (r, c, b), all 1-based, of trns.
constexpr int32_t trns_at(int32_t r, int32_t c, int32_t b) { return (r - 1) + 10 * (c - 1) + 100 * (b - 1); }
// Functions of a shell by kind code (type + 1); a code other than 2 or 3
// counts as 1.
constexpr int32_t kind_functions(int32_t kind) { return kind == 2 ? 4 : kind == 3 ? 6 : 1; }
}  // namespace ov::dderiv

// trns from rmat (9 doubles in, 500 out).
void gettrns_(const double* rmat, double* trns);

// One density block in the standard frame: Pout = T_ta Pin T_tb^T over the
// leading f1 x f2 parts (f = 1, 4, 6 for kind codes 1, 2, 3; other codes
// count as 1).  Pin and Pout 10 x 10 with leading dimension 10; elements of
// Pout outside the leading part are not touched.
void denstr_(const int32_t& ta, const int32_t& tb, const double* Pin, double* Pout, const double* trns);
