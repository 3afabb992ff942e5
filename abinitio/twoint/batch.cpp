#include "abinitio/twoint/batch.h"

#include <array>
#include <cassert>

#include "abinitio/basis/basis_index.h"
#include "abinitio/intbase/axis_frame.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dkernels.h"
#include "abinitio/kernels/spkernels.h"
#include "abinitio/twoint/trace.h"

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

// The kernels' logical values: true -1, tested on bit 0.
constexpr int32_t logical(bool b) { return b ? -1 : 0; }

struct ShellView {
  int32_t n;
  const double* e;
  const double* c;
  const double* R;
  int32_t off;
};

ShellView shell_view(const ov::twoint::BatchBasis& b, int32_t s) {
  const int32_t* rec = b.shell_info + 5 * (s - 1);
  const int64_t first = rec[2] - 1;
  return {rec[1], b.EXX + first, b.coef + 4 * first, b.coords + 3 * (rec[3] - 1), b.prim_offsets[s - 1]};
}

// One quartet of class c, shells in list order, into block.
void quartet(int32_t c, const int32_t* s, double scale, const ov::twoint::BatchBasis& b, const double* bounds,
             double* block) {
  using ov::twoint::kDirectPairThreshold;
  using ov::twoint::kDirectQuartetThreshold;
  const int32_t i = s[0], j = s[1], k = s[2], l = s[3];
  const auto bound = [&](int32_t x, int32_t y) { return bounds[(x - 1) + static_cast<int64_t>(b.nshell) * (y - 1)]; };
  const ShellView I = shell_view(b, i), J = shell_view(b, j), K = shell_view(b, k), L = shell_view(b, l);
  const double* E = b.pair_factors;
  if (c < ov::intbase::kFirstDClass) {
    double rab, rab2, rcd, rcd2, cs, sn, G[9], xc, yc, zc;
    frmps_(I.R, J.R, K.R, L.R, rab, rab2, rcd, rcd2, cs, sn, G, xc, yc, zc);
    const auto sp = [&](auto kernel, auto... flag) {
      kernel(block, I.n, I.e, I.c, J.n, J.e, J.c, K.n, K.e, K.c, L.n, L.e, L.c, rab, rab2, rcd, rcd2, cs, sn, G, xc,
             yc, zc, scale, b.nt, E, I.off, J.off, K.off, L.off, bound(i, j), bound(k, l), kDirectPairThreshold,
             kDirectQuartetThreshold, flag...);
    };
    switch (c) {
      case 1: return sp(sx0000_);
      case 2: return sp(sx0001_, logical(i == j));
      case 3: return sp(sx0011_, logical(i == j));
      case 4: return sp(sx0101_);
      case 5: return sp(sx0111_);
      case 6: return sp(sx1111_);
    }
    return;
  }
  // d classes in kernel order (l, k, j, i): the kernel's bra is (l, k).
  const int32_t fkl = logical(k == l), fij = logical(i == j), fx = logical(i == k && j == l);
  const double bra = bound(k, l), ket = bound(i, j);
  const auto d = [&](auto kernel, auto... tail) {
    kernel(block, L.n, L.e, L.c, K.n, K.e, K.c, J.n, J.e, J.c, I.n, I.e, I.c, L.R, K.R, J.R, I.R, scale, b.nt, E,
           L.off, K.off, J.off, I.off, tail...);
  };
  const double tp = kDirectPairThreshold, tq = kDirectQuartetThreshold;
  switch (c) {
    case 7: d(sx2000_, bra, ket, tp, tq); break;
    case 8: d(sx2100_, bra, ket, tp, tq); break;
    // Classes 9 and 10 screen pairs only.
    case 9: d(sx2010_, bra, ket, tp); break;
    case 10: d(sx2110_, bra, ket, tp); break;
    case 11: d(sx2011_, bra, ket, tp, tq); break;
    case 12: d(sx2111_, bra, ket, tp, tq); break;
    case 13: d(sx2200_, fkl, bra, ket, tp, tq); break;
    case 14: d(sx2210_, fkl, bra, ket, tp, tq); break;
    case 15: d(sx2020_, fx, bra, ket, tp, tq); break;
    case 16: d(sx2120_, bra, ket, tp, tq); break;
    case 17: d(sx2211_, fkl, fij, bra, ket, tp, tq); break;
    case 18: d(sx2121_, fx, bra, ket, tp, tq); break;
    case 19: d(sx2220_, fkl, bra, ket, tp, tq); break;
    case 20: d(sx2221_, fkl, bra, ket, tp, tq); break;
    case 21: d(s2222_, fkl, fij, fx); break;
  }
  const int32_t first = b.ranges[2 * c - 2], last = b.ranges[2 * c - 1];
  vnormdd_(last - first + 1, b.products + (first - 1), block);
}

}  // namespace

void getint_(int32_t options, const ov::twoint::QuartetList& q, const ov::twoint::BatchBasis& b, int32_t nops,
             const double* bounds, double* out, int64_t out_words) {
  using ov::intbase::kClassCount;
  for (int32_t c = 1; c <= kClassCount; ++c) {
    assert(q.counts[c - 1] >= 0 && q.counts[c - 1] <= q.capacity && "getint_: a class count exceeds the capacity");
    assert((q.counts[c - 1] == 0 || c <= q.nclass) && "getint_: quartets queued in a class past nclass");
  }
  assert(ov::twoint::queued_words(q.counts) <= out_words && "getint_: the buffer cannot hold the queued blocks");
  (void)out_words;

  ov::twoint::trace::Recorder* r = ov::twoint::trace::active();
  ov::twoint::for_each_queued(q, [&](int32_t c, const int32_t* s, int64_t offset) {
    assert((!(options & 1) || s[4] >= 1) && "getint_: a stabiliser count below 1");
    const double scale = (options & 1) ? static_cast<double>(nops) / static_cast<double>(s[4]) : 1.0;
    quartet(c, s, scale, b, bounds, out + offset);
    if (r) {
      r->general[c] += 1;
      if (r->keep_quartets) r->quartets.push_back({c, s[0], s[1], s[2], s[3], 0, false});
    }
  });
}
