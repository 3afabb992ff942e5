// The ten Cartesian components of the potential kernels and the shell pair
// classes they share (elpot.cpp, polpot.cpp).
//
// Components 1..10 (s, x, y, z, xx, yy, zz, xy, xz, yz) sit at 0..9; the
// Cartesian d functions xy, xz, yz carry sqrt3 relative to xx, yy, zz.
#pragma once

namespace ov::graphics::components {

inline constexpr float kSqrt3 = 1.7320508f;
inline constexpr float kTwoPi = 6.2831855f;

inline constexpr int kPowers[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                       {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
inline constexpr float kComponentNorm[10] = {1, 1, 1, 1, 1, 1, 1, kSqrt3, kSqrt3, kSqrt3};

// x, y and z take a primitive's p coefficient; s and d its s-or-d one.
constexpr bool uses_p_coefficient(int c) { return c >= 1 && c <= 3; }
// First and one-past-last component of a shell kind (0 s, 1 L, 2 d).
constexpr int component_begin(int kind) { return kind == 2 ? 4 : 0; }
constexpr int component_end(int kind) { return kind == 0 ? 1 : kind == 1 ? 4 : kind == 2 ? 10 : 0; }

// Pair class 1..6 of two shell kinds, the lower first.
constexpr int pair_class_of(int low_kind, int high_kind) {
  if (low_kind == 0) return high_kind == 0 ? 1 : high_kind == 1 ? 2 : 3;
  if (low_kind == 1) return high_kind == 1 ? 4 : 5;
  return 6;
}

}  // namespace ov::graphics::components
