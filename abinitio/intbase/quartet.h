// Shell-quartet identity: canonical order by shell type with the permutation
// code and quartet class (switch_), the quartet label shared by the eight
// index orders of (ij|kl) (nprio_), and the one set of class constants that
// the sign tables, the d normalisation, the kernels and the store read.
//
// Shell types: 0 s (1 component), 1 sp (4: s, x, y, z), 2 d (6: xx, yy, zz,
// xy, xz, yz), word 1 of the shell's shell_info record.  A canonical quartet
// (A B|C D) has type(A) <= type(B), type(C) <= type(D) and a bra no larger
// than the ket: type(B) < type(D), or type(B) = type(D) and type(A) <= type(C).
//
// Classes 1-21 (A B C D): 1 ssss, 2 ss s sp, 3 ss sp sp, 4 s sp s sp,
// 5 s sp sp sp, 6 sp sp sp sp, 7 sssd, 8 ss sp d, 9 s sp s d, 10 s sp sp d,
// 11 sp sp s d, 12 sp sp sp d, 13 ssdd, 14 s sp dd, 15 sdsd, 16 s d sp d,
// 17 sp sp dd, 18 sp d sp d, 19 sddd, 20 sp ddd, 21 dddd.
#pragma once

#include <array>
#include <cstdint>

namespace ov::intbase {

inline constexpr int kClassCount = 21;
inline constexpr int kFirstDClass = 7;

// Components of a shell by type (cartesian d).
inline constexpr std::array<int32_t, 3> kTypeComponents = {1, 4, 6};

// Shell types (A, B, C, D) of each class; row 0 unused.
inline constexpr std::array<std::array<int32_t, 4>, kClassCount + 1> kClassTypes = {{
    {0, 0, 0, 0},                                                                        // unused
    {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 1},  // 1-6
    {0, 0, 0, 2}, {0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 1, 2}, {1, 1, 0, 2}, {1, 1, 1, 2},  // 7-12
    {0, 0, 2, 2}, {0, 1, 2, 2}, {0, 2, 0, 2}, {0, 2, 1, 2}, {1, 1, 2, 2}, {1, 2, 1, 2},  // 13-18
    {0, 2, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 2},                                            // 19-21
}};

namespace detail {
constexpr std::array<int32_t, 81> make_class_table() {
  std::array<int32_t, 81> t{};
  for (int c = 1; c <= kClassCount; ++c) {
    const auto& ty = kClassTypes[c];
    t[27 * ty[0] + 9 * ty[1] + 3 * ty[2] + ty[3]] = c;
  }
  return t;
}
constexpr std::array<std::array<int32_t, 4>, kClassCount + 1> make_counts() {
  std::array<std::array<int32_t, 4>, kClassCount + 1> n{};
  for (int c = 1; c <= kClassCount; ++c)
    for (int s = 0; s < 4; ++s) n[c][s] = kTypeComponents[kClassTypes[c][s]];
  return n;
}
}  // namespace detail

// Class of the type pattern 27 type(A) + 9 type(B) + 3 type(C) + type(D); 0
// for the 60 patterns that are not canonical.
inline constexpr std::array<int32_t, 81> kClassTable = detail::make_class_table();

// Component counts of A, B, C, D per class (row 0 unused).
inline constexpr std::array<std::array<int32_t, 4>, kClassCount + 1> kClassCounts = detail::make_counts();

namespace detail {
constexpr std::array<int32_t, kClassCount + 1> make_sizes() {
  std::array<int32_t, kClassCount + 1> s{};
  for (int c = 1; c <= kClassCount; ++c)
    s[c] = kClassCounts[c][0] * kClassCounts[c][1] * kClassCounts[c][2] * kClassCounts[c][3];
  return s;
}
}  // namespace detail

// Elements of one integral block per class (row 0 unused).
inline constexpr std::array<int32_t, kClassCount + 1> kClassSize = detail::make_sizes();

namespace detail {
constexpr std::array<int32_t, kClassCount + 2> make_starts() {
  std::array<int32_t, kClassCount + 2> s{};
  for (int c = 1; c <= kClassCount; ++c) s[c + 1] = s[c] + kClassSize[c];
  s[0] = 0;
  return s;
}
constexpr std::array<int32_t, kClassCount + 2> kStarts = make_starts();
}  // namespace detail

// 0-based start of each class when the 21 blocks follow each other in class
// order (sign tables); entry 22 is the total.
inline constexpr std::array<int32_t, kClassCount + 2> kClassStart = detail::kStarts;

inline constexpr int32_t kAllComponents = kClassStart[kClassCount + 1];  // 4875
inline constexpr int32_t kSpComponents = kClassStart[kFirstDClass];      // 357, classes 1-6
inline constexpr int32_t kDComponents = kAllComponents - kSpComponents;  // 4518, classes 7-21
inline constexpr int32_t kLargestBlock = 1296;                           // class 21

static_assert(kAllComponents == 4875 && kSpComponents == 357 && kDComponents == 4518);
static_assert(kClassStart[21] == 3579 && kClassSize[21] == kLargestBlock);

}  // namespace ov::intbase

// Puts the quartet (i j|k l) of shells into canonical order (A B|C D), taken
// from i, j, k, l; iclass is its class (1-21) and code the permutation code
// 1 + 1 (bra swapped) + 2 (ket swapped) + 4 (bra and ket exchanged).  Equal
// types keep their input order.  shell_info: 5 int32 per shell, shells
// numbered from 1, word 1 the type.
void switch_(int32_t i, int32_t j, int32_t k, int32_t l, const int32_t* shell_info, int32_t& A, int32_t& B, int32_t& C,
             int32_t& D, int32_t& iclass, int32_t& code);

namespace ov::intbase {
// The base of the quartet labels: M, M^2, M^3 and (M + 1)/2, words 1, 4, 5
// and 6 of the job's limits block.
struct LabelBase {
  int64_t m = 0, m2 = 0, m3 = 0, half = 0;
};
// The base of the limits block maxorbs as it stands.
LabelBase label_base();
}  // namespace ov::intbase

// Label of the quartet (i j|k l), the same for all eight index orders and
// ordering distinct quartets like their (P, Q, R, S) = larger pair first,
// each pair larger index first:
//   M^3 (P - (M + 1)/2) + M^2 Q + M R + S
// over the label base.  In 64-bit arithmetic, since past M = 255 the label
// no longer fits 32 bits.
int64_t nprio_(int32_t i, int32_t j, int32_t k, int32_t l, const ov::intbase::LabelBase& base);
// The same over the base of maxorbs.
int64_t nprio_(int32_t i, int32_t j, int32_t k, int32_t l);
