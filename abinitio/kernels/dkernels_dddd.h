// Block bookkeeping of the two (dd|dd) kernels, s2222_ and sy2222_: element
// positions, the unique subset that coincident shells leave and the copies
// that complete the block.  Constant tables only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ov::dkern {

inline constexpr int kDdddSize = 1296;

// 0-based position of (I J|K L), components 1..6, kernel shell 4 fastest.
constexpr int dddd_pos(int I, int J, int K, int L) { return (L - 1) + 6 * (K - 1) + 36 * (J - 1) + 216 * (I - 1); }

// Index of a two-dimensional factor I(a1, a2, a3, a4) (powers 0..2) in the
// 81-entry tables of axis_factors<2, 2, 2, 2>.
constexpr int factor_index(int a1, int a2, int a3, int a4) { return ((a1 * 3 + a2) * 3 + a3) * 3 + a4; }

// Flag mask: bit 0 fcd, bit 1 fab, bit 2 fabcd.
constexpr int flag_mask(bool fcd, bool fab, bool fabcd) { return (fcd ? 1 : 0) | (fab ? 2 : 0) | (fabcd ? 4 : 0); }

// Calls fn(I, J, K, L) for the unique subset of the flags, in the order of
// both transfers and of the completion: I = 1..6; J = 1..(I if fcd, else 6);
// K = 1..(I if fabcd, else 6); L = 1..(J if fabcd and K = I; otherwise K if
// fab; otherwise 6).
template <class Fn>
void for_each_unique(bool fcd, bool fab, bool fabcd, Fn&& fn) {
  for (int I = 1; I <= 6; ++I)
    for (int J = 1; J <= (fcd ? I : 6); ++J)
      for (int K = 1; K <= (fabcd ? I : 6); ++K) {
        const int lmax = (fabcd && K == I) ? J : (fab ? K : 6);
        for (int L = 1; L <= lmax; ++L) fn(I, J, K, L);
      }
}

// Positions of the unique subset for each flag mask, in visiting order
// (1296, 756, 441, 666, 231 entries for no flag, one pair flag, both pair
// flags, fabcd, all three).
inline const std::vector<uint16_t>& unique_positions(int mask) {
  static const std::array<std::vector<uint16_t>, 8> table = [] {
    std::array<std::vector<uint16_t>, 8> t;
    for (int m = 0; m < 8; ++m)
      for_each_unique((m & 1) != 0, (m & 2) != 0, (m & 4) != 0,
                      [&](int I, int J, int K, int L) { t[m].push_back(static_cast<uint16_t>(dddd_pos(I, J, K, L))); });
    return t;
  }();
  return table[mask];
}

// Copies every unique element to the positions the flags make equal to it,
// visiting the unique subset once more in its order.
inline void complete_dddd(double* block, bool fcd, bool fab, bool fabcd) {
  if (!fcd && !fab && !fabcd) return;
  for_each_unique(fcd, fab, fabcd, [&](int I, int J, int K, int L) {
    const double v = block[dddd_pos(I, J, K, L)];
    if (fcd) block[dddd_pos(J, I, K, L)] = v;
    if (fab) block[dddd_pos(I, J, L, K)] = v;
    if (fcd && fab) block[dddd_pos(J, I, L, K)] = v;
    if (fabcd) block[dddd_pos(K, L, I, J)] = v;
    if (fabcd && fcd) {
      block[dddd_pos(K, L, J, I)] = v;
      block[dddd_pos(L, K, I, J)] = v;
      block[dddd_pos(L, K, J, I)] = v;
    }
  });
}

}  // namespace ov::dkern
