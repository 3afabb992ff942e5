/*
 * Builds the nshell x nshell table of shell-pair bounds, each the square root of the largest
 * magnitude in the integral block of a pair with itself. intbnd_ queues the pairs by class and,
 * whenever the list or buffer fills, has estint_ compute the queued blocks and calcbnd_ reduce
 * them to bounds. Both walk the list with for_each_queued, so they agree on each block's offset
 * without storing it.
 */
#include "abinitio/twoint/bounds.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/diagkernels.h"

namespace ov::twoint {

int32_t pair_class(int32_t t1, int32_t t2) {
  // By (first type, second type); 0 where the first type is the higher.
  static constexpr int32_t kPairClass[3][3] = {{1, 4, 15}, {0, 6, 18}, {0, 0, 21}};
  assert(t1 >= 0 && t2 <= 2 && t1 <= t2 && "pair_class: types outside s, sp, d or not ordered");
  return kPairClass[t1][t2];
}

}  // namespace ov::twoint

namespace {

int32_t type_of(const ov::twoint::BatchBasis& b, int32_t s) { return b.shell_info[5 * (s - 1)]; }

ov::kernels::DiagShell diag_shell(const ov::twoint::BatchBasis& b, int32_t s) {
  const int32_t* rec = b.shell_info + 5 * (s - 1);
  const int64_t first = rec[2] - 1;
  return {rec[1], b.EXX + first, b.coef + 4 * first, b.prim_offsets[s - 1], b.coords + 3 * (rec[3] - 1)};
}

}  // namespace

void intbnd_(const ov::twoint::BatchBasis& b, int32_t capacity, int32_t nclass, int32_t* pair_list, int32_t largest,
             int64_t buffer_words, double* buffer, const int32_t* shell_pairs, double* bounds) {
  using ov::intbase::kClassSize;
  std::array<int32_t, ov::intbase::kClassCount> counts{};
  const ov::twoint::QuartetList pairs{capacity, nclass, counts.data(), pair_list};
  if (b.nshell <= 0) return;
  assert(capacity >= 1 && "intbnd_: the pair list holds no pair");
  // Strictly larger, so that the first block fits an empty buffer; the flush test in the loop
  // keeps the same room for each later one.
  assert(buffer_words > largest && "intbnd_: the buffer does not exceed the largest block");
  int64_t total = 0;
  // pairs reads its counts from this array, so they are cleared only after both passes; the next
  // batch then starts again at offset 0.
  const auto flush = [&] {
    estint_(pairs, b, buffer);
    calcbnd_(b.nshell, pairs, shell_pairs, buffer, bounds);
    counts.fill(0);
    total = 0;
  };
  for (int32_t i = 1; i <= b.nshell; ++i)
    for (int32_t j = i; j <= b.nshell; ++j) {
      // The lower type goes first, as pair_class requires; equal types keep i <= j.
      int32_t s1 = i, s2 = j;
      if (type_of(b, j) < type_of(b, i)) std::swap(s1, s2);
      const int32_t c = ov::twoint::pair_class(type_of(b, s1), type_of(b, s2));
      assert(c <= nclass && "intbnd_: a pair of a class past nclass (a d shell needs nclass 21)");
      assert(kClassSize[c] <= largest && "intbnd_: a block larger than the largest block");
      int32_t& n = counts[c - 1];
      ++n;
      int32_t* slot = pairs.slot(c, n);
      slot[0] = s1;
      slot[1] = s2;
      total += kClassSize[c];
      // Flushing while one more largest block might not fit keeps the next pair in bounds. With
      // largest 256 and 600 words, one class 6 block gives 256 + 256 = 512 and waits; a second
      // gives 768 and flushes.
      if (total + largest >= buffer_words || n == capacity) flush();
    }
  // Pairs queued since the last flush; total is 0 if the final pair triggered one.
  if (total > 0) flush();
}

void estint_(const ov::twoint::QuartetList& pairs, const ov::twoint::BatchBasis& b, double* buffer) {
  assert(pairs.nclass >= 1 && "estint_: no class dimensions the pair list");
  ov::kernels::Workspace work;  // the call's kernel work storage
  ov::twoint::for_each_queued(pairs, [&](int32_t c, const int32_t* slot, int64_t offset) {
    const int32_t s1 = slot[0], s2 = slot[1];
    double* block = buffer + offset;
    ov::kernels::DiagPair p;
    p.ld = b.nt;
    p.K = b.pair_factors;
    p.work = &work;
    // Declared outside the branch because the frame keeps a pointer to it that must stay valid
    // until the kernel runs.
    double G[9];
    if (c < ov::intbase::kFirstDClass) {
      p.A = diag_shell(b, s1);
      p.B = diag_shell(b, s2);
      double rcd, rcd2;
      ov::kernels::DiagFrame& f = p.frame;
      frmps_(p.A.centre, p.B.centre, p.A.centre, p.B.centre, f.R, f.R2, rcd, rcd2, f.cost, f.sint, G, f.xC, f.yC,
             f.zC);
      f.M = G;
    } else {
      // The d kernels take the shell of higher type first.
      p.A = diag_shell(b, s2);
      p.B = diag_shell(b, s1);
      p.same_shell = s1 == s2 ? -1 : 0;
    }
    switch (c) {
      case 1: e0000_(block, p); break;
      case 4: e0101_(block, p); break;
      case 6: e1111_(block, p); break;
      case 15: e2020_(block, p); break;
      case 18: e2121_(block, p); break;
      case 21: e2222_(block, p); break;
      default: assert(false && "estint_: a pair class outside 1, 4, 6, 15, 18, 21");
    }
    if (c >= ov::intbase::kFirstDClass) {
      // Positions are 1-based and inclusive: class 15 reads ranges[28] and ranges[29].
      const int32_t first = b.ranges[2 * c - 2], last = b.ranges[2 * c - 1];
      vnormdd_(last - first + 1, b.products + (first - 1), block);
    }
  });
}

void calcbnd_(int32_t nshell, const ov::twoint::QuartetList& pairs, const int32_t* /*shell_pairs*/,
              const double* buffer, double* bounds) {
  ov::twoint::for_each_queued(pairs, [&](int32_t c, const int32_t* slot, int64_t offset) {
    const int64_t i = slot[0], j = slot[1];
    double v = 0.0;
    for (int32_t m = 0; m < ov::intbase::kClassSize[c]; ++m) v = std::max(v, std::fabs(buffer[offset + m]));
    // Both triangles are filled, so readers may index in either order: with 8 shells, pair (2, 4)
    // sets elements 25 and 11.
    bounds[(i - 1) + nshell * (j - 1)] = std::sqrt(v);
    bounds[(j - 1) + nshell * (i - 1)] = std::sqrt(v);
  });
}
