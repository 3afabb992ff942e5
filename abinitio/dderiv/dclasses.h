// The class columns of the d-shell derivative path and the component table
// that ties a component quartet to its place in the quartet's
// two-dimensional Rys integrals.
//
// Classes are intbase/quartet.h's (same numbers, same canonical positions);
// their types, component counts and block starts are read from there.  What
// this path adds per class: the Rys root count n_r = floor((L + 1)/2) + 1 for
// the type sum L, the power-combination count T = prod (t_p + 1) (nblk2d),
// X = n_r T (one axis block of rys2d) and the start of the class in cq4.
//
// A two-dimensional integral array holds three axis blocks of X values (x,
// then y, then z); within a block, for the first root, the four powers form a
// mixed-radix number with radices t_p + 1, position 4 fastest.  Root r lies
// (r - 1) T further on.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/quartet.h"

namespace ov::dderiv {

using ov::intbase::kClassCount;
using ov::intbase::kFirstDClass;
using ov::intbase::kSqrt3;

// Entries of the largest class, (dd|dd): no quartet files more.
inline constexpr int32_t kListCapacity = ov::intbase::kLargestBlock;  // 1296

namespace detail {
constexpr std::array<int32_t, kClassCount + 1> make_roots() {
  std::array<int32_t, kClassCount + 1> r{};
  for (int c = 1; c <= kClassCount; ++c) {
    const auto& t = ov::intbase::kClassTypes[c];
    r[c] = (t[0] + t[1] + t[2] + t[3] + 1) / 2 + 1;
  }
  return r;
}
constexpr std::array<int32_t, kClassCount + 1> make_nblk() {
  std::array<int32_t, kClassCount + 1> n{};
  for (int c = 1; c <= kClassCount; ++c) {
    const auto& t = ov::intbase::kClassTypes[c];
    n[c] = (t[0] + 1) * (t[1] + 1) * (t[2] + 1) * (t[3] + 1);
  }
  return n;
}
}  // namespace detail

// Rys roots per class (row 0 unused).
inline constexpr std::array<int32_t, kClassCount + 1> kRoots = detail::make_roots();
// Power combinations per class, T (row 0 unused).
inline constexpr std::array<int32_t, kClassCount + 1> nblk2d = detail::make_nblk();

static_assert(kRoots[1] == 1 && kRoots[6] == 3 && kRoots[7] == 2 && kRoots[20] == 5 && kRoots[21] == 5);
static_assert(nblk2d[7] == 3 && nblk2d[12] == 24 && nblk2d[21] == 81);

// One axis block of rys2d, X = n_r T.
constexpr int32_t axis_block(int32_t iclass) { return kRoots[iclass] * nblk2d[iclass]; }

// 0-based start of class 7..21 in cq4.
constexpr int32_t cq4_start(int32_t iclass) {
  return ov::intbase::kClassStart[iclass] - ov::intbase::kSpComponents;
}
// Component quartets of a class (its block size in cq4).
constexpr int32_t quartets(int32_t iclass) { return ov::intbase::kClassSize[iclass]; }

// One cartesian component of a shell: exponents, the p flag (1 for the p
// part of an sp shell) and the normalisation factor relative to a d
// coefficient that normalises xx.
struct Component {
  int32_t lx, ly, lz, a;
  double N;
};

// Components by shell type 0 s, 1 sp (s, px, py, pz), 2 d (xx, yy, zz, xy,
// xz, yz); unused slots zero.
inline constexpr std::array<std::array<Component, 6>, 3> kComponents = {{
    {{{0, 0, 0, 0, 1.0}}},
    {{{0, 0, 0, 0, 1.0}, {1, 0, 0, 1, 1.0}, {0, 1, 0, 1, 1.0}, {0, 0, 1, 1, 1.0}}},
    {{{2, 0, 0, 0, 1.0},
      {0, 2, 0, 0, 1.0},
      {0, 0, 2, 0, 1.0},
      {1, 1, 0, 0, kSqrt3},
      {1, 0, 1, 0, kSqrt3},
      {0, 1, 1, 0, kSqrt3}}},
}};

// Where one component quartet's integrals lie: 1-based x, y, z positions in
// rys2d for the first root, the sp code 1 + 8 a_1 + 4 a_2 + 2 a_3 + a_4, and
// the product N_1 N_2 N_3 N_4.
struct QuartetEntry {
  int32_t x, y, z, sp;
  double norm;
};

// Entry of components c[0..3] (1-based) of class iclass (7..21).
inline QuartetEntry quartet_entry(int32_t iclass, const std::array<int32_t, 4>& c) {
  assert(iclass >= kFirstDClass && iclass <= kClassCount && "quartet_entry: a d class 7..21");
  const auto& t = ov::intbase::kClassTypes[iclass];
  const int32_t X = axis_block(iclass);
  QuartetEntry e{1, 1 + X, 1 + 2 * X, 1, 1.0};
  int32_t stride = 1;
  for (int p = 3; p >= 0; --p) {
    const Component& k = kComponents[t[p]][c[p] - 1];
    e.x += k.lx * stride;
    e.y += k.ly * stride;
    e.z += k.lz * stride;
    e.sp += k.a << (3 - p);
    e.norm *= k.N;
    stride *= t[p] + 1;
  }
  return e;
}

}  // namespace ov::dderiv
