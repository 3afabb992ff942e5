#include "abinitio/twoint/batch.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "abinitio/basis/basis_index.h"
#include "abinitio/intbase/axis_frame.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/quartet_args.h"
#include "abinitio/twoint/dispatch.h"

namespace ov::twoint {

namespace {

using ov::intbase::kClassCount;
using ov::intbase::kClassSize;

// Column rules as bits.
constexpr int kT12 = 1, kT34 = 2, kX = 4;

// Rules of columns 1-6 of each class.
constexpr int kRules[kClassCount + 1][kMaskColumns] = {
    {},                                              // unused
    {}, {}, {0, kT34}, {0, kX}, {0, kT34},           // 1-5
    {0, kT34, kT12, kT12 | kT34, kX, kT12 | kT34 | kX},  // 6
    {}, {}, {}, {},                                  // 7-10
    {0, kT34}, {0, kT34},                            // 11, 12
    {0, kT12}, {0, kT12},                            // 13, 14
    {0, kX},                                         // 15
    {},                                              // 16
    {0, kT34, kT12, kT12 | kT34},                    // 17
    {0, kX},                                         // 18
    {0, kT12}, {0, kT12},                            // 19, 20
    {0, kT34, kT12, kT12 | kT34, kX, kT12 | kT34 | kX},  // 21
};

// Component counts of kernel shells 1-4: canonical for classes 1-6,
// reversed for the d classes.
std::array<int32_t, 4> kernel_counts(int32_t c) {
  const auto& n = ov::intbase::kClassCounts[c];
  if (c < ov::intbase::kFirstDClass) return n;
  return {n[3], n[2], n[1], n[0]};
}

bool keeps(int rule, int a, int b, int c, int d) {
  if ((rule & kT12) && b > a) return false;
  if ((rule & kT34) && d > c) return false;
  if ((rule & kX) && (a < c || (a == c && b < d))) return false;
  return true;
}

}  // namespace

int64_t queued_words(const int32_t* counts) {
  int64_t w = 0;
  for (int32_t c = 1; c <= kClassCount; ++c) w += static_cast<int64_t>(counts[c - 1]) * kClassSize[c];
  return w;
}

int32_t label_kind(int32_t iclass) {
  switch (iclass) {
    case 6: case 17: case 21: return 2;
    case 4: case 15: case 18: return 3;
    case 11: case 12: return 4;
    default: return iclass >= 1 && iclass <= kClassCount ? 1 : 0;
  }
}

int32_t mask_column(int32_t iclass, int32_t label) {
  if ((iclass == 17 || iclass == 21) && (label == 2 || label == 3)) return 5 - label;
  return label;
}

int64_t mask_words(int32_t nclass) {
  int64_t w = 0;
  for (int32_t c = 1; c <= nclass; ++c) w += int64_t{kMaskColumns} * kClassSize[c];
  return w;
}

}  // namespace ov::twoint

void iset_(int32_t value, int64_t n, int32_t* array) {
  for (int64_t m = 0; m < n; ++m) array[m] = value;
}

void setty_(int32_t iclass, int32_t words, int32_t* masks) {
  using namespace ov::twoint;
  assert(iclass >= 1 && iclass <= ov::intbase::kClassCount && "setty_: class outside 1-21");
  assert(words == ov::intbase::kClassSize[iclass] && "setty_: words differ from the class's block size");
  iset_(1, int64_t{kMaskColumns} * words, masks);
  const auto n = kernel_counts(iclass);
  for (int col = 0; col < kMaskColumns; ++col) {
    const int rule = kRules[iclass][col];
    if (rule == 0) continue;
    int32_t* m = masks + static_cast<int64_t>(col) * words;
    for (int a = 0; a < n[0]; ++a)
      for (int b = 0; b < n[1]; ++b)
        for (int c = 0; c < n[2]; ++c)
          for (int d = 0; d < n[3]; ++d)
            if (!keeps(rule, a, b, c, d)) m[d + n[3] * (c + n[2] * (b + n[1] * a))] = 0;
  }
}

void setup_(int32_t ncart, int32_t nshell, double* weights1, double* weights2, int32_t* shell_pairs, int32_t nclass,
            int32_t* class_offsets, int32_t* masks) {
  assert(nclass >= 0 && nclass <= ov::intbase::kClassCount && "setup_: nclass outside 0-21");
  int32_t start = 1;
  for (int32_t c = 1; c <= nclass; ++c) {
    class_offsets[c - 1] = start;
    setty_(c, ov::intbase::kClassSize[c], masks + (start - 1));
    start += ov::twoint::kMaskColumns * ov::intbase::kClassSize[c];
  }
  int64_t p = 0;
  for (int32_t i = 1; i <= ncart; ++i)
    for (int32_t j = 1; j <= i; ++j, ++p) {
      weights1[p] = i == j ? 1.0 : 2.0;
      weights2[p] = i == j ? 2.0 : 1.0;
    }
  if (nshell > 0) getg1a_(nshell, shell_pairs);
}

void getilbl_(int32_t i, int32_t j, int32_t k, int32_t l, int32_t iclass, int32_t& label) {
  if (i != j && i != k && i != l && j != k && j != l && k != l) {
    label = 0;
    return;
  }
  switch (ov::twoint::label_kind(iclass)) {
    case 1:
      label = k == l ? 2 : 1;
      break;
    case 2:
      if (i == j && j == k && k == l)
        label = 6;
      else if (i == j && k == l)
        label = 4;
      else if (i == k && j == l)
        label = 5;
      else if (k == l)
        label = 2;
      else if (i == j)
        label = 3;
      else
        label = 1;
      break;
    case 3:
      label = (i == k && j == l) ? 2 : 1;
      break;
    case 4:
      label = i == j ? 2 : 1;
      break;
    default:
      break;
  }
}

namespace {

// One quartet of class c, shells in list order (the canonical (A B|C D)),
// into block through the class dispatch with the direct screening values:
// the pair factors and the direct thresholds.  The kernels drop every
// primitive pair whose size times its factor falls below the pair
// threshold.  Integral bounds give bra and ket the larger of the bounds of
// (A B) and (C D): a primitive pair of (C D) adds about its size times the
// bound of (A B), so screening it by the bound of its own weak pair (say
// 1e-5 beside a strong one) dropped terms up to 1e-6.  Density bounds give
// both the largest of the quartet's six pairs: the integrals enter G with
// the densities of all six pairs, so the bra's and ket's own densities
// would drop a quartet that only exchange needs (an atom has no density
// between its s and its p shells).
void quartet(int32_t c, const int32_t* s, double scale, const ov::twoint::BatchBasis& b, const double* bounds,
             bool density, double* block, ov::twoint::IntegralWorkspace& work) {
  const int32_t i = s[0], j = s[1], k = s[2], l = s[3];
  const auto bound = [&](int32_t x, int32_t y) { return bounds[(x - 1) + static_cast<int64_t>(b.nshell) * (y - 1)]; };
  const ov::twoint::ShellTables t{b.shell_info, b.coords, b.EXX, b.coef, b.prim_offsets, b.nt, b.pair_factors};
  ov::kernels::AxisFrame f;
  if (c < ov::intbase::kFirstDClass)
    frmps_(t.centre(i), t.centre(j), t.centre(k), t.centre(l), f.rab, f.rab2, f.rcd, f.rcd2, f.cosg, f.sing, f.G, f.xc,
           f.yc, f.zc);
  // Mode 0: the general kernels, recorded as such.
  ov::twoint::ClassQuartet q = ov::twoint::incore_quartet(t, c, i, j, k, l, 0, &f, scale);
  if (density) {
    q.args.f_ab = q.args.f_cd =
        std::max({bound(i, j), bound(k, l), bound(i, k), bound(j, l), bound(i, l), bound(j, k)});
  } else {
    q.args.f_ab = q.args.f_cd = std::max(bound(i, j), bound(k, l));
  }
  q.args.tau = ov::twoint::kDirectPairThreshold;
  q.args.tau2 = ov::twoint::kDirectQuartetThreshold;
  spd2e_(q, block, work);
  if (c < ov::intbase::kFirstDClass) return;
  const int32_t first = b.ranges[2 * c - 2], last = b.ranges[2 * c - 1];
  vnormdd_(last - first + 1, b.products + (first - 1), block);
}

}  // namespace

void getint_(int32_t options, const ov::twoint::QuartetList& q, const ov::twoint::BatchBasis& b, int32_t nops,
             const double* bounds, double* out, int64_t out_words, ov::twoint::IntegralWorkspace& work) {
  using ov::intbase::kClassCount;
  for (int32_t c = 1; c <= kClassCount; ++c) {
    assert(q.counts[c - 1] >= 0 && q.counts[c - 1] <= q.capacity && "getint_: a class count exceeds the capacity");
    assert((q.counts[c - 1] == 0 || c <= q.nclass) && "getint_: quartets queued in a class past nclass");
  }
  assert(ov::twoint::queued_words(q.counts) <= out_words && "getint_: the buffer cannot hold the queued blocks");
  (void)out_words;

  ov::twoint::for_each_queued(q, [&](int32_t c, const int32_t* s, int64_t offset) {
    assert((!(options & 1) || s[4] >= 1) && "getint_: a stabiliser count below 1");
    const double scale = (options & 1) ? static_cast<double>(nops) / static_cast<double>(s[4]) : 1.0;
    quartet(c, s, scale, b, bounds, (options & ov::twoint::kDensityBounds) != 0, out + offset, work);
  });
}
