// Schwarz bounds of the integral-direct methods: for every shell pair (i, j)
// B(i, j) = B(j, i) = sqrt(max |value|) over the block of the diagonal
// quartet (ab|ab), so that |(ab|cd)| <= B(a, b) B(c, d).  Computed once per
// direct run with the diagonal kernels (diagkernels.h), in batches that use
// the caller's quartet list and integral buffer as scratch.
//
// A pair is written with the shell of lower type first (of equal types the
// lower index first).  Its class is that of the quartet (ab|ab): (s, s) 1,
// (s, sp) 4, (sp, sp) 6, (s, d) 15, (sp, d) 18, (d, d) 21.  The s/sp kernels
// take the pair in that order; the d kernels the shell of higher type (of two
// d shells the higher index) first, and their blocks are multiplied by the d
// normalisation (vnormdd_) before the maximum is taken.
//
// Pair list: the quartet list of batch.h (entries 1 and 2 of each slot hold
// the pair, 3-6 unused).  Diagonal-integral buffer: the blocks of the queued
// pairs, class 1 first, within a class in list order, no gaps.  Pair bounds:
// nshell x nshell doubles by columns, every element written.
#pragma once

#include <cstdint>

#include "abinitio/twoint/batch.h"

namespace ov::twoint {

// The class of the diagonal quartet of a pair of shell types t1 <= t2
// (0 s, 1 sp, 2 d).
int32_t pair_class(int32_t t1, int32_t t2);

}  // namespace ov::twoint

// Fills the pair bounds (nshell x nshell) of the basis b.  capacity pairs per
// class fit the pair list (6 x capacity x nclass int32; nclass 21 when the
// basis has a d shell, else 6 or more); buffer holds buffer_words doubles,
// more than largest, the words of the largest block that can occur (256
// without d shells, 1296 with them).  A batch is flushed when a class is
// full or when the queued words plus largest reach buffer_words, and once at
// the end.  shell_pairs (setup_'s shell-pair index table) is passed on and
// not read.  The callers' guarantees (capacity >= 1, buffer_words > largest,
// nclass and largest covering every pair) are asserted.  nshell = 0 leaves
// bounds as passed.
void intbnd_(const ov::twoint::BatchBasis& b, int32_t capacity, int32_t nclass, int32_t* pair_list, int32_t largest,
             int64_t buffer_words, double* buffer, const int32_t* shell_pairs, double* bounds);

// The diagonal blocks of every queued pair into buffer from its start, d
// blocks normalised.
void estint_(const ov::twoint::QuartetList& pairs, const ov::twoint::BatchBasis& b, double* buffer);

// B(i, j) = B(j, i) = sqrt(max |x|) over each queued pair's block.
void calcbnd_(int32_t nshell, const ov::twoint::QuartetList& pairs, const int32_t* shell_pairs, const double* buffer,
              double* bounds);
