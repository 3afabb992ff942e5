// Stowing of integral blocks into the supermatrix (layout: supermatrix.h).
//
// A block holds all cartesian components of one canonical quartet
// (A B|C D) of class 1-21: s 1 component, sp 4 (s, x, y, z), d 6 (xx, yy,
// zz, xy, xz, yz, each with the normalisation of xx).  Classes 1-6 run D's
// component fastest and A's slowest, classes 7-21 A's fastest and D's
// slowest.  A shell's pure mark (shell_info word 5) is the number of its
// leading components that are not stored: a pure d shell keeps components
// 2-6 of the transformed block on its five functions, a p shell (sp with the
// mark) its x, y, z on its three.  Every store overwrites: a canonical quartet
// owns its positions, and positions met twice in one block get equal values.
//
// Common arguments (StoreTables):
//   pure_d       nonzero when some d shell is pure
//   shell_info   5 int32 per shell (word 1 type, word 5 pure mark)
//   first        first basis function of each shell (1-based)
//   products     d-normalisation products of classes 7-21 (setnorm_)
//   ranges       their first and last position per class (setnorm_):
//                class c at ranges[2c-2], ranges[2c-1]
//   nbf, ia      pair index table (nbf x nbf by columns)
//   off          pair offsets (npair int64)
//   npair        not read
//   scratch      work of kLargestBlock doubles (the pass's workspace)
// and the block's class and canonical shells (BlockQuartet), the
// supermatrix sm, double or single precision.
#pragma once

#include <cstdint>

namespace ov::twoint {

struct StoreTables {
  int32_t pure_d = 0;
  const int32_t* shell_info = nullptr;
  const int32_t* first = nullptr;
  const double* products = nullptr;
  const int32_t* ranges = nullptr;
  int32_t nbf = 0;
  const int32_t* ia = nullptr;
  const int64_t* off = nullptr;
  int64_t npair = 0;
  double* scratch = nullptr;
};

// A block's class (1-21) and canonical shells (A B|C D), 1-based.
struct BlockQuartet {
  int32_t iclass = 0;
  int32_t A = 0, B = 0, C = 0, D = 0;
};

// The general store's view of a block, per block index k (slowest first):
// extent e[k], skipped leading components s[k] and first function f[k].
struct StoreExtents {
  int32_t e[4], s[4], f[4];
};

}  // namespace ov::twoint

// Stows one block: d normalisation in place, the pure transformation when
// pure_d is nonzero, then the general store or, for classes 1, 2, 3 and 7
// of cartesian shells, the special stores.
void stows_(double* block, const ov::twoint::BlockQuartet& q, const ov::twoint::StoreTables& t, double* sm);

// The same into the single-precision store, always through storesp_.
void stowsp_(double* block, const ov::twoint::BlockQuartet& q, const ov::twoint::StoreTables& t, float* sm);

// General store of a block with index extents e1 .. e4 (e4 fastest; x.e):
// for components c_k = s_k + 1 .. e_k (x.s) the functions
// g_k = f_k + c_k - s_k - 1 (x.f), P = p(g1, g2), Q = p(g3, g4), element at
// off(min) + max.
void stores_(const double* block, const ov::twoint::StoreExtents& x, int32_t nbf, const int32_t* ia, const int64_t* off,
             int64_t npair, double* sm);
// The same, each value rounded to single precision.
void storesp_(const double* block, const ov::twoint::StoreExtents& x, int32_t nbf, const int32_t* ia,
              const int64_t* off, int64_t npair, float* sm);

// Special stores of cartesian blocks (fA .. fD first functions): class 1;
// class 2 (the 4 components of D); class 3 (4 x 4 of C and D); class 7 (the
// 6 components of D).  They write what stores_ writes.
void store0000_(const double* block, int32_t fA, int32_t fB, int32_t fC, int32_t fD, int32_t nbf, const int32_t* ia,
                const int64_t* off, double* sm);
void store0001_(const double* block, int32_t fA, int32_t fB, int32_t fC, int32_t fD, int32_t nbf, const int32_t* ia,
                const int64_t* off, double* sm);
void store0011_(const double* block, int32_t fA, int32_t fB, int32_t fC, int32_t fD, int32_t nbf, const int32_t* ia,
                const int64_t* off, double* sm);
void store0002_(const double* block, int32_t fA, int32_t fB, int32_t fC, int32_t fD, int32_t nbf, const int32_t* ia,
                const int64_t* off, double* sm);

// block(k) *= products(first + k - 1) for k = 1 .. last - first + 1, with
// range = {first, last} of the block's class.
void vnormd_(const int32_t* range, const double* products, double* block);

// Cartesian to pure d: every index k whose extent e_k is 6 and whose shell
// is pure (m_k nonzero) becomes (s-type 0.4472135955999159 (xx + yy + zz),
// z2 = zz - (xx + yy)/2, x2-y2 = 0.86602540378444 (xx - yy), xy, xz, yz);
// the other indices are copied.  in is left unchanged; in and out may not
// overlap.
void trnsd_(const double* in, int32_t e1, int32_t e2, int32_t e3, int32_t e4, int32_t m1, int32_t m2, int32_t m3,
            int32_t m4, double* out);

namespace ov::twoint {

// Components of shell s (1-based) that the store skips: the pure mark of an
// sp or d shell, 0 for an s shell.
int32_t skipped_components(const int32_t* shell_info, int32_t s);

// The canonical quartet's shells in the block's own index order, slowest
// first: A, B, C, D for classes 1-6, D, C, B, A for classes 7-21.
struct BlockShells {
  int32_t shell[4];
  int32_t extent[4];
};
BlockShells block_shells(int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D);

// trnsd_ of a block with its shells' own pure marks.
void pure_transform(const double* in, const BlockShells& q, const int32_t* shell_info, double* out);

// stores_ / storesp_ of a block at the shells q.
void store_block(const double* block, const BlockShells& q, const int32_t* shell_info, const int32_t* first,
                 int32_t nbf, const int32_t* ia, const int64_t* off, double* sm);
void store_block(const double* block, const BlockShells& q, const int32_t* shell_info, const int32_t* first,
                 int32_t nbf, const int32_t* ia, const int64_t* off, float* sm);

}  // namespace ov::twoint
