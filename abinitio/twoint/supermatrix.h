// Layout of the in-core supermatrix store, shared by the integral drivers,
// the stores, the replication, the Raffenetti step, the Fock builders and
// the in-core MP2 code.
//
// nbf basis functions, npair = nbf(nbf+1)/2 pairs; everything 1-based.
//   pair index       p(i, j) = i(i-1)/2 + j for i >= j, p(j, i) = p(i, j):
//                    pairs ordered by the larger function, then the smaller.
//   pair index table nbf x nbf int32 by columns, p(i, j) at (j-1) nbf + i in
//                    both triangles (the values are at most npair).
//   pair lists       2 npair int32: the larger function of pair p at p, the
//                    smaller at npair + p.
//   pair offsets     npair int64, off(p) = p(2 npair - p + 1)/2 - npair, so
//                    off(1) = 0, off(2) = npair - 1 and off(npair) =
//                    npair(npair - 1)/2.
//   supermatrix      one element per unordered pair of pairs: (ij|kl) with
//                    P = p(i, j), Q = p(k, l) at off(min(P, Q)) + max(P, Q),
//                    the upper triangle of the npair x npair matrix by rows;
//                    npair(npair+1)/2 elements, double (8-byte words) or
//                    single precision (npair(npair+1)/4 + 2 eight-byte words,
//                    the same positions).
// Positions, offsets and counts are 64-bit: at nbf = 950 the store already
// holds 1.02e11 elements.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ov::twoint {

constexpr int64_t pair_index(int64_t i, int64_t j) { return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i; }

constexpr int64_t pair_count(int64_t nbf) { return nbf * (nbf + 1) / 2; }

// p (2 npair - p + 1) is even for every p, so the division is exact.
constexpr int64_t pair_offset(int64_t p, int64_t npair) { return p * (2 * npair - p + 1) / 2 - npair; }

constexpr int64_t supermatrix_elements(int64_t npair) { return npair * (npair + 1) / 2; }

// Eight-byte words of the single-precision store.
constexpr int64_t single_precision_words(int64_t npair) { return npair * (npair + 1) / 4 + 2; }

// off(1 .. npair) into off[0 .. npair-1].
inline void set_pair_offsets(int64_t npair, int64_t* off) {
  for (int64_t p = 1; p <= npair; ++p) off[p - 1] = pair_offset(p, npair);
}

// 1-based position of the element of pairs P and Q.
inline int64_t position(int64_t P, int64_t Q, const int64_t* off) { return off[std::min(P, Q) - 1] + std::max(P, Q); }

// Element (i, j) of the pair index table.
inline int32_t pair_of(const int32_t* ia, int32_t nbf, int32_t i, int32_t j) {
  return ia[static_cast<int64_t>(j - 1) * nbf + (i - 1)];
}

}  // namespace ov::twoint
