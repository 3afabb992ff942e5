// Quartet batches of the integral-direct methods: the per-class coincidence
// masks, labels and pair weight tables that the Fock scatter and the MP2
// transformation read, and getint_, which computes a whole list of queued
// shell quartets, class by class, into one dense buffer.
//
// List order: a quartet is queued as shells (i, j, k, l) in the canonical
// order of switch_ (quartet.h), its class the class of those types.  Kernel
// order: (i, j, k, l) for classes 1-6, (l, k, j, i) for classes 7-21, so that
// every d-class kernel receives a d shell first.
//
// Quartet list: int32, 6 x capacity x nclass (first index fastest).  Entries
// 1-4 of slot q of class c hold i, j, k, l; entry 5 the stabiliser count (the
// operations, the identity included, that map the quartet onto itself; 1
// without symmetry); entry 6 the label of getilbl_.  Class counts: 21 int32,
// the quartets queued per class (0 for the classes a run does not use).
//
// Output buffer: the blocks of every queued quartet, class 1 first, within a
// class in list order, each exactly the class's words (kClassSize) long with
// no gap.  Inside a block, kernel shells 1-4 with components (a, b, c, d) and
// sizes (na, nb, nc, nd): (a, b, c, d) at d + nd (c + nc (b + nb a)).  Every
// value carries the quartet's scale factor and, for classes 7-21, the d
// normalisation.
//
// Coincidence masks: one block per class, concatenated in class order, each
// 6 columns of (words of the class) int32 in the block layout; 1 keeps the
// integral, 0 drops it as the copy of another integral of the same quartet.
// Column rules over the kernel's components: T12 keeps b <= a (kernel shells
// 1 and 2 are one shell), T34 keeps d <= c, X keeps (a, b) >= (c, d).
#pragma once

#include <cstdint>

#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/workspace.h"

namespace ov::twoint {

inline constexpr int32_t kListEntries = 6;  // int32 per quartet (or pair) of a list
inline constexpr int32_t kMaskColumns = 6;

// Screening values of the direct methods: primitive pairs and quartets are
// kept when their estimate, times the caller's pair bounds, passes.
inline constexpr double kDirectPairThreshold = 1e-11;
inline constexpr double kDirectQuartetThreshold = 1e-12;

// getint_'s option bit: its pair bounds are the shell-pair maxima of a
// density change (the direct Fock builds), not integral bounds (direct MP2).
inline constexpr int32_t kDensityBounds = 2;

// What the class kernels of a batch read: the basis at one geometry (exgen_
// tables) and the d normalisation of setnorm_.  All arrays are the caller's.
struct BatchBasis {
  int32_t nshell = 0;
  const int32_t* shell_info = nullptr;    // 5 per shell: type, primitives, first primitive, atom, pure
  const double* coords = nullptr;         // 3 per atom, bohr
  const double* EXX = nullptr;            // exponents, one per primitive
  const double* coef = nullptr;           // coefficient rows of exgen_, 4 per primitive
  int32_t nt = 0;                         // primitive-pair dimension (total primitives)
  const double* pair_factors = nullptr;   // nt x nt, by columns (exgen_)
  const int32_t* prim_offsets = nullptr;  // 0-based first primitive of every shell in pair_factors
  const int32_t* ranges = nullptr;        // setnorm_: first and last position per class
  const double* products = nullptr;       // setnorm_: the normalisation factors
};

// A quartet list (or the bound estimator's pair list) with its counts.
struct QuartetList {
  int32_t capacity = 0;        // quartets one class can hold
  int32_t nclass = 0;          // classes dimensioning the list: 6, or 21 with d shells
  int32_t* counts = nullptr;   // 21
  int32_t* list = nullptr;     // 6 x capacity x nclass

  // Entries 1-6 of slot q (1-based) of class c.
  int32_t* slot(int32_t c, int32_t q) const {
    return list + kListEntries * (static_cast<int64_t>(capacity) * (c - 1) + (q - 1));
  }
};

// Words of all blocks the counts queue (64-bit).
int64_t queued_words(const int32_t* counts);

// f(class, slot entries, offset of the block) for every queued quartet (or
// pair) in buffer order: class 1 first, within a class in list order, the
// offsets advancing by the class's words.
template <class F>
void for_each_queued(const QuartetList& q, F f) {
  int64_t offset = 0;
  for (int32_t c = 1; c <= ov::intbase::kClassCount; ++c)
    for (int32_t n = 1; n <= q.counts[c - 1]; ++n) {
      f(c, static_cast<const int32_t*>(q.slot(c, n)), offset);
      offset += ov::intbase::kClassSize[c];
    }
}

// The label kind of a class (1-4, see getilbl_).
int32_t label_kind(int32_t iclass);

// The mask column of a nonzero label: the label itself, except in classes 17
// and 21, whose kernel order reverses the list order, where labels 2 and 3
// take columns 3 and 2.
int32_t mask_column(int32_t iclass, int32_t label);

// Words of the masks of classes 1..nclass (6 per block word).
int64_t mask_words(int32_t nclass);

}  // namespace ov::twoint

// array(1..n) = value.
void iset_(int32_t value, int64_t n, int32_t* array);

// The 6 x words masks of class iclass (words its block size): every entry 1,
// then the zeros of the class's column rules.
void setty_(int32_t iclass, int32_t words, int32_t* masks);

// Once per direct run: for c = 1..nclass class_offsets(c) the 1-based start
// of class c's masks in masks (mask_words(nclass) int32), built by setty_;
// weights1 and weights2 packed lower triangles over ncart functions
// (1.0 / 2.0 on the diagonal, 2.0 / 1.0 off it); shell_pairs the nshell x
// nshell pair index table (getg1a_).
void setup_(int32_t ncart, int32_t nshell, double* weights1, double* weights2, int32_t* shell_pairs, int32_t nclass,
            int32_t* class_offsets, int32_t* masks);

// The coincidence label of the quartet (i, j, k, l) of class iclass in list
// order: 0 when the four shells are pairwise different, else by the class's
// kind:
//   1 (classes 1, 2, 3, 5, 7, 8, 9, 10, 13, 14, 16, 19, 20): 2 when k = l, else 1;
//   2 (6, 17, 21): 6 when i = j = k = l, 4 when i = j and k = l, 5 when i = k
//     and j = l, 2 when k = l, 3 when i = j, else 1;
//   3 (4, 15, 18): 2 when i = k and j = l, else 1;
//   4 (11, 12): 2 when i = j, else 1.
// A class without a kind leaves label as passed.
void getilbl_(int32_t i, int32_t j, int32_t k, int32_t l, int32_t iclass, int32_t& label);

// Computes every quartet of the list into out (out_words doubles), class by
// class in list order, with the direct screening values: the kernels get
// pair factors from the bounds (nshell x nshell, by columns) and the
// thresholds 1e-11 and 1e-12.  Integral bounds (direct MP2): bra and ket
// both get the larger of the bounds of (i j) and (k l).  options bit 0: the point
// group is used, each block scaled by nops / stabiliser count; bit 1
// (kDensityBounds): the bounds are a density change's, and bra and ket both
// get the largest over the quartet's six shell pairs, (i j), (k l), (i k),
// (j l), (i l) and (j k), every density its integrals enter G with.  The
// caller keeps every count <= capacity, classes past nclass empty and the
// queued words <= out_words (asserted); nothing but the queued blocks is
// written.  The kernels keep their work storage in work, whose recorder, if
// any, counts each quartet as a general kernel call of mode 0.
void getint_(int32_t options, const ov::twoint::QuartetList& q, const ov::twoint::BatchBasis& b, int32_t nops,
             const double* bounds, double* out, int64_t out_words, ov::twoint::IntegralWorkspace& work);
