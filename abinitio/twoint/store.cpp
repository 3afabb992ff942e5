/*
 * Scatters integral blocks into a supermatrix packed as a triangle over pairs of basis functions,
 * in double or single precision. A block of a d class is first scaled in place by its
 * normalisation products. If the basis has pure d shells, it is then transformed into scratch and
 * stored from there. The double entry sends the simplest cartesian classes to short direct stores,
 * while everything else goes through one general four-index loop that leaves out skipped
 * components. The order scale, transform, store is fixed, because the products belong to cartesian
 * components.
 */
#include "abinitio/twoint/store.h"

#include <array>
#include <cassert>
#include <cstring>

#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/supermatrix.h"

using ov::intbase::kClassCounts;
using ov::intbase::kFirstDClass;
using ov::intbase::kLargestBlock;
using ov::twoint::pair_of;
using ov::twoint::position;

namespace {

// Shells and words both count from 1 here, with five words to a shell: s = 2, w = 5 reads
// shell_info[9].
int32_t shell_word(const int32_t* shell_info, int32_t s, int w) { return shell_info[5 * (s - 1) + (w - 1)]; }

// Rows of the cartesian-to-pure map over (xx, yy, zz, xy, xz, yz); row 1 is
// the s-type combination the store drops.
constexpr double kS = 0.4472135955999159;  // 1/sqrt 5
constexpr double kH = 0.86602540378444;    // sqrt 3 / 2

// Walks the block with its fourth index fastest. The skips only move the loop starts; the strides
// keep the full extents, because skipped components still take up room in the block. With extents
// {1, 1, 4, 4}, c3 = 2 and c4 = 3 read block[2 + 4 * 1] = block[6].
template <class Real>
void store_general(const double* block, const ov::twoint::StoreExtents& x, int32_t nbf, const int32_t* ia,
                   const int64_t* off, Real* sm) {
  const int32_t e1 = x.e[0], e2 = x.e[1], e3 = x.e[2], e4 = x.e[3];
  const int32_t s1 = x.s[0], s2 = x.s[1], s3 = x.s[2], s4 = x.s[3];
  const int32_t f1 = x.f[0], f2 = x.f[1], f3 = x.f[2], f4 = x.f[3];
  for (int32_t c1 = s1 + 1; c1 <= e1; ++c1) {
    // The first component kept lands on the shell's first function: with s1 = 1, component 2 goes
    // to f1 and component 4 to f1 + 2.
    const int32_t g1 = f1 + c1 - s1 - 1;
    for (int32_t c2 = s2 + 1; c2 <= e2; ++c2) {
      const int32_t P = pair_of(ia, nbf, g1, f2 + c2 - s2 - 1);
      const int32_t base = e4 * e3 * ((c2 - 1) + e2 * (c1 - 1));
      for (int32_t c3 = s3 + 1; c3 <= e3; ++c3) {
        const int32_t g3 = f3 + c3 - s3 - 1;
        for (int32_t c4 = s4 + 1; c4 <= e4; ++c4) {
          const int32_t Q = pair_of(ia, nbf, g3, f4 + c4 - s4 - 1);
          // position counts from 1, hence the - 1. For float the cast is where the value is
          // rounded.
          sm[position(P, Q, off) - 1] = static_cast<Real>(block[(c4 - 1) + e4 * (c3 - 1) + base]);
        }
      }
    }
  }
}

// The special stores: n components of D (or of C and D) against one bra
// pair; every ket pair lies on the same side of P, so the triangle is chosen
// once from the first.
void store_row(const double* block, int32_t P, const int32_t* Q, int32_t n, const int64_t* off, double* sm) {
  // The smaller pair selects the row and the larger one the column. With the ket smaller, each
  // component has a row of its own, so the offset is looked up every time; otherwise all share row
  // P. Equal pairs take the second branch, and both formulas would give the same element.
  if (Q[0] < P) {
    for (int32_t m = 0; m < n; ++m) sm[off[Q[m] - 1] + P - 1] = block[m];
  } else {
    const int64_t row = off[P - 1];
    for (int32_t m = 0; m < n; ++m) sm[row + Q[m] - 1] = block[m];
  }
}

// The common path of both precisions. It changes block for d classes, so a caller that needs the
// raw values afterwards must keep a copy.
template <class Real>
void stow(double* block, const ov::twoint::BlockQuartet& b, const ov::twoint::StoreTables& t, Real* sm) {
  using namespace ov::twoint;
  const int32_t iclass = b.iclass;
  const BlockShells q = block_shells(iclass, b.A, b.B, b.C, b.D);
  if (iclass >= kFirstDClass) {
    // Two entries per class, classes counted from 1: class 7 reads ranges[12] and ranges[13].
    vnormd_(t.ranges + 2 * (iclass - 1), t.products, block);
    // pure_d speaks for the whole basis, not for this quartet. When none of the four shells is a
    // pure d shell, the transform amounts to a copy and the stored values are the cartesian ones.
    if (t.pure_d != 0) {
      assert(t.scratch && "stows_: no block scratch for the pure transform");
      pure_transform(block, q, t.shell_info, t.scratch);
      store_block(t.scratch, q, t.shell_info, t.first, t.nbf, t.ia, t.off, sm);
      return;
    }
  }
  store_block(block, q, t.shell_info, t.first, t.nbf, t.ia, t.off, sm);
}

}  // namespace

namespace ov::twoint {

int32_t skipped_components(const int32_t* shell_info, int32_t s) {
  return shell_word(shell_info, s, 1) == 0 ? 0 : shell_word(shell_info, s, 5);
}

BlockShells block_shells(int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D) {
  assert(iclass >= 1 && iclass <= ov::intbase::kClassCount);
  const auto& n = kClassCounts[iclass];
  if (iclass < kFirstDClass) return {{A, B, C, D}, {n[0], n[1], n[2], n[3]}};
  // The extents must be reversed together with the shells. Class 7, (s s|s d), gives shells {D, C,
  // B, A} with extents {6, 1, 1, 1}.
  return {{D, C, B, A}, {n[3], n[2], n[1], n[0]}};
}

void pure_transform(const double* in, const BlockShells& q, const int32_t* shell_info, double* out) {
  // Only d shells pass on their mark. A marked sp shell has nothing to transform; its leading
  // component is dropped later, by the store's skip.
  const auto mark = [&](int k) {
    return shell_word(shell_info, q.shell[k], 1) == 2 ? shell_word(shell_info, q.shell[k], 5) : 0;
  };
  trnsd_(in, q.extent[0], q.extent[1], q.extent[2], q.extent[3], mark(0), mark(1), mark(2), mark(3), out);
}

namespace {

// The general store's view of the block at the shells q.
StoreExtents extents(const BlockShells& q, const int32_t* shell_info, const int32_t* first) {
  StoreExtents x;
  for (int k = 0; k < 4; ++k) {
    x.e[k] = q.extent[k];
    x.s[k] = skipped_components(shell_info, q.shell[k]);
    x.f[k] = first[q.shell[k] - 1];
  }
  return x;
}

}  // namespace

void store_block(const double* block, const BlockShells& q, const int32_t* shell_info, const int32_t* first,
                 int32_t nbf, const int32_t* ia, const int64_t* off, double* sm) {
  stores_(block, extents(q, shell_info, first), nbf, ia, off, 0, sm);
}

void store_block(const double* block, const BlockShells& q, const int32_t* shell_info, const int32_t* first,
                 int32_t nbf, const int32_t* ia, const int64_t* off, float* sm) {
  storesp_(block, extents(q, shell_info, first), nbf, ia, off, 0, sm);
}

}  // namespace ov::twoint

// The special stores cannot skip components, so each case first makes sure that no ket shell has
// any to skip. Cases that fail the check break out to stow, which handles every class.
void stows_(double* block, const ov::twoint::BlockQuartet& q, const ov::twoint::StoreTables& t, double* sm) {
  using ov::twoint::skipped_components;
  const int32_t *first = t.first, *shell_info = t.shell_info, *ia = t.ia;
  const int64_t* off = t.off;
  const int32_t nbf = t.nbf;
  const int32_t fA = first[q.A - 1], fB = first[q.B - 1], fC = first[q.C - 1], fD = first[q.D - 1];
  switch (q.iclass) {
    case 1:
      store0000_(block, fA, fB, fC, fD, nbf, ia, off, sm);
      return;
    case 2:
      if (skipped_components(shell_info, q.D) == 0) {
        store0001_(block, fA, fB, fC, fD, nbf, ia, off, sm);
        return;
      }
      break;
    case 3:
      if (skipped_components(shell_info, q.C) + skipped_components(shell_info, q.D) == 0) {
        store0011_(block, fA, fB, fC, fD, nbf, ia, off, sm);
        return;
      }
      break;
    case 7:
      // The test is on the basis, not on D, so a cartesian D in a basis with pure shells also
      // takes the general path, with the same result. The scaling is done here because this case
      // returns before stow; each path must scale exactly once.
      if (t.pure_d == 0) {
        vnormd_(t.ranges + 2 * (q.iclass - 1), t.products, block);
        store0002_(block, fA, fB, fC, fD, nbf, ia, off, sm);
        return;
      }
      break;
    default:
      break;
  }
  stow(block, q, t, sm);
}

void stowsp_(double* block, const ov::twoint::BlockQuartet& q, const ov::twoint::StoreTables& t, float* sm) {
  stow(block, q, t, sm);
}

void stores_(const double* block, const ov::twoint::StoreExtents& x, int32_t nbf, const int32_t* ia, const int64_t* off,
             int64_t /*npair*/, double* sm) {
  store_general(block, x, nbf, ia, off, sm);
}

void storesp_(const double* block, const ov::twoint::StoreExtents& x, int32_t nbf, const int32_t* ia,
              const int64_t* off, int64_t /*npair*/, float* sm) {
  store_general(block, x, nbf, ia, off, sm);
}

void store0000_(const double* block, int32_t fA, int32_t fB, int32_t fC, int32_t fD, int32_t nbf, const int32_t* ia,
                const int64_t* off, double* sm) {
  const int32_t Q = pair_of(ia, nbf, fC, fD);
  store_row(block, pair_of(ia, nbf, fA, fB), &Q, 1, off, sm);
}

void store0001_(const double* block, int32_t fA, int32_t fB, int32_t fC, int32_t fD, int32_t nbf, const int32_t* ia,
                const int64_t* off, double* sm) {
  int32_t Q[4];
  for (int32_t m = 0; m < 4; ++m) Q[m] = pair_of(ia, nbf, fC, fD + m);
  store_row(block, pair_of(ia, nbf, fA, fB), Q, 4, off, sm);
}

void store0011_(const double* block, int32_t fA, int32_t fB, int32_t fC, int32_t fD, int32_t nbf, const int32_t* ia,
                const int64_t* off, double* sm) {
  // Filled with D fastest, matching the block's order for class 3: k = 2, l = 3 is entry 11 in
  // both.
  int32_t Q[16];
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t l = 0; l < 4; ++l) Q[4 * k + l] = pair_of(ia, nbf, fC + k, fD + l);
  store_row(block, pair_of(ia, nbf, fA, fB), Q, 16, off, sm);
}

void store0002_(const double* block, int32_t fA, int32_t fB, int32_t fC, int32_t fD, int32_t nbf, const int32_t* ia,
                const int64_t* off, double* sm) {
  // Class 7 runs D slowest, but A, B and C have one component each, so the six values are still
  // consecutive.
  int32_t Q[6];
  for (int32_t m = 0; m < 6; ++m) Q[m] = pair_of(ia, nbf, fC, fD + m);
  store_row(block, pair_of(ia, nbf, fA, fB), Q, 6, off, sm);
}

void vnormd_(const int32_t* range, const double* products, double* block) {
  // Both ends of the range count from 1 and are included: {7, 12} means 6 factors starting at
  // products[6].
  const int32_t n = range[1] - range[0] + 1;
  const double* f = products + (range[0] - 1);
  for (int32_t k = 0; k < n; ++k) block[k] *= f[k];
}

void trnsd_(const double* in, int32_t e1, int32_t e2, int32_t e3, int32_t e4, int32_t m1, int32_t m2, int32_t m3,
            int32_t m4, double* out) {
  const int32_t e[4] = {e1, e2, e3, e4};
  const int32_t m[4] = {m1, m2, m3, m4};
  const int32_t n = e1 * e2 * e3 * e4;
  std::memcpy(out, in, sizeof(double) * n);
  // Works in place on the copy, one index after another, so a block with several pure d shells
  // gets the product of the maps. For extents {6, 1, 1, 6}, index 0 has inner 6 and outer 1, and
  // index 3 has inner 1 and outer 6.
  for (int k = 0; k < 4; ++k) {
    if (e[k] != 6 || m[k] == 0) continue;
    int32_t inner = 1;
    for (int j = k + 1; j < 4; ++j) inner *= e[j];
    const int32_t outer = n / (6 * inner);
    for (int32_t o = 0; o < outer; ++o)
      for (int32_t i = 0; i < inner; ++i) {
        double* v = out + static_cast<int64_t>(o) * 6 * inner + i;
        // All three are read before any is written, since the results go into the same slots.
        const double xx = v[0], yy = v[inner], zz = v[2 * inner];
        v[0] = kS * (xx + yy + zz);
        v[inner] = -0.5 * xx - 0.5 * yy + zz;
        v[2 * inner] = kH * xx - kH * yy;
        // xy, xz, yz stay.
      }
  }
}
