#include "abinitio/twoint/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/batch_test_support.h"
#include "abinitio/twoint/trace.h"

namespace {

using ov::intbase::kClassSize;
using ov::twoint::testing::BatchJob;

// Masks of every class, built by setup_ over all 21 classes.
struct Masks {
  std::vector<int32_t> offsets = std::vector<int32_t>(21), masks;
  Masks() {
    masks.assign(static_cast<size_t>(ov::twoint::mask_words(21)), -7);
    double w1[1], w2[1];
    int32_t sp[1];
    setup_(0, 0, w1, w2, sp, 21, offsets.data(), masks.data());
  }
  const int32_t* column(int32_t c, int32_t col) const {
    return masks.data() + (offsets[c - 1] - 1) + static_cast<int64_t>(col - 1) * kClassSize[c];
  }
  int kept(int32_t c, int32_t col) const {
    const int32_t* m = column(c, col);
    return static_cast<int>(std::count(m, m + kClassSize[c], 1));
  }
};

TEST(batch, MaskOffsetsAndValues) {
  const Masks m;
  int32_t start = 1;
  for (int32_t c = 1; c <= 21; ++c) {
    EXPECT_EQ(m.offsets[c - 1], start) << "class " << c;
    start += 6 * kClassSize[c];
  }
  EXPECT_EQ(start - 1, 6 * 4875);
  for (int32_t v : m.masks) EXPECT_TRUE(v == 0 || v == 1);
}

// Label, mask column and the values that column keeps (of the class's words).
struct LabelCase {
  const char* what;
  int32_t c, i, j, k, l;
  int32_t label, column, kept;
};
const LabelCase kLabelCases[] = {
    // Kind 2.
    {"class 6, i = j = k = l", 6, 3, 3, 3, 3, 6, 6, 55},
    {"class 6, i = j and k = l", 6, 2, 2, 3, 3, 4, 4, 100},
    {"class 6, i = k and j = l", 6, 2, 3, 2, 3, 5, 5, 136},
    {"class 6, k = l", 6, 1, 2, 3, 3, 2, 2, 160},
    {"class 6, i = j", 6, 3, 3, 1, 2, 3, 3, 160},
    {"class 6, i = l only", 6, 1, 2, 3, 1, 1, 1, 256},
    {"class 21, all four one shell", 21, 5, 5, 5, 5, 6, 6, 231},
    {"class 17, k = l only", 17, 1, 2, 4, 4, 2, 3, 336},
    {"class 17, i = j only", 17, 1, 1, 3, 4, 3, 2, 360},
    {"class 17, i = j and k = l", 17, 1, 1, 4, 4, 4, 4, 210},
    // Kind 1.
    {"class 3, k = l", 3, 1, 2, 3, 3, 2, 2, 10},
    {"class 13, k = l", 13, 1, 2, 4, 4, 2, 2, 21},
    {"class 20, i = j", 20, 1, 1, 2, 4, 1, 1, 864},
    {"class 1, all different", 1, 1, 2, 3, 4, 0, 0, 0},
    // Kind 3.
    {"class 4, i = k and j = l", 4, 1, 2, 1, 2, 2, 2, 10},
    {"class 15, i = k and j = l", 15, 1, 4, 1, 4, 2, 2, 21},
    {"class 18, i = k only", 18, 2, 4, 2, 5, 1, 1, 576},
    // Kind 4.
    {"class 11, i = j", 11, 2, 2, 1, 4, 2, 2, 60},
    {"class 12, k = l", 12, 2, 3, 2, 4, 1, 1, 384},
};

TEST(batch, LabelsAndTheirColumns) {
  const Masks m;
  for (const LabelCase& t : kLabelCases) {
    SCOPED_TRACE(t.what);
    int32_t label = -5;
    getilbl_(t.i, t.j, t.k, t.l, t.c, label);
    EXPECT_EQ(label, t.label);
    EXPECT_EQ(ov::twoint::mask_column(t.c, label), t.column);
    if (t.column > 0) {
      EXPECT_EQ(m.kept(t.c, t.column), t.kept);
    }
  }
}

// Class 16 (s d|sp d) has no rule in any column and only labels 0 and 1.
TEST(batch, Class16KeepsEverything) {
  const Masks m;
  for (int32_t col = 1; col <= 6; ++col) EXPECT_EQ(m.kept(16, col), 144);
  // Shells s, d, sp, d: only j = l can coincide.
  const int32_t patterns[][4] = {{1, 2, 3, 4}, {1, 2, 3, 2}};
  for (const auto& p : patterns) {
    int32_t label = -1;
    getilbl_(p[0], p[1], p[2], p[3], 16, label);
    EXPECT_TRUE(label == 0 || label == 1) << label;
  }
}

TEST(batch, WeightTablesAndShellPairIndex) {
  std::vector<double> w1(6, -1.0), w2(6, -1.0);
  std::vector<int32_t> sp(9, -1), offsets(6);
  std::vector<int32_t> masks(static_cast<size_t>(ov::twoint::mask_words(6)));
  setup_(3, 3, w1.data(), w2.data(), sp.data(), 6, offsets.data(), masks.data());
  EXPECT_EQ(w1, (std::vector<double>{1, 2, 1, 2, 2, 1}));
  EXPECT_EQ(w2, (std::vector<double>{2, 1, 2, 1, 1, 2}));
  EXPECT_EQ(sp, (std::vector<int32_t>{1, 2, 4, 2, 3, 5, 4, 5, 6}));
  int32_t keep = 9;
  getilbl_(1, 2, 3, 4, 0, keep);  // no kind for class 0, but all different
  EXPECT_EQ(keep, 0);
  keep = 9;
  getilbl_(1, 1, 2, 3, 0, keep);  // no kind: left as passed
  EXPECT_EQ(keep, 9);
}

// ---------------------------------------------------------------------------
// getint_ on water 6-31G* at G1: all 666 unique quartets in list order.

struct Water {
  BatchJob job;
  std::vector<std::array<int32_t, 5>> quartets;  // class, i, j, k, l (list order)
  std::vector<int32_t> counts = std::vector<int32_t>(21, 0);
  std::vector<double> bounds;

  Water()
      : job(ov::oracle::make_basis(ov::oracle::water_g1(), ov::oracle::fixture("6-31gs.gbs"), false),
            ov::oracle::water_g1()) {
    const int32_t n = job.b.nshell;
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= i; ++j)
        for (int32_t k = 1; k <= i; ++k)
          for (int32_t l = 1; l <= (k == i ? j : k); ++l) {
            int32_t A, B, C, D, c, code;
            switch_(i, j, k, l, job.b.shell_info, A, B, C, D, c, code);
            quartets.push_back({c, A, B, C, D});
            ++counts[c - 1];
          }
    std::stable_sort(quartets.begin(), quartets.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
    bounds.assign(static_cast<size_t>(n) * n, 1.0);
  }

  // The quartet list with capacity cap holding quartets [first, first + count).
  struct List {
    std::vector<int32_t> list, counts = std::vector<int32_t>(21, 0);
    ov::twoint::QuartetList q;
  };
  List list(size_t first, size_t count, int32_t cap, int32_t stabiliser = 1) const {
    List L;
    L.list.assign(6 * static_cast<size_t>(cap) * 21, 0);
    L.q = {cap, 21, L.counts.data(), L.list.data()};
    for (size_t m = first; m < first + count; ++m) {
      const auto& t = quartets[m];
      int32_t* s = L.q.slot(t[0], ++L.counts[t[0] - 1]);
      for (int x = 0; x < 4; ++x) s[x] = t[x + 1];
      s[4] = stabiliser;
      getilbl_(s[0], s[1], s[2], s[3], t[0], s[5]);
    }
    return L;
  }

  std::vector<double> run(const List& L, int32_t options = 0, int32_t nops = 1,
                          ov::twoint::trace::Recorder* rec = nullptr) const {
    const int64_t words = ov::twoint::queued_words(L.counts.data());
    std::vector<double> out(static_cast<size_t>(words), std::nan(""));
    ov::twoint::IntegralWorkspace work;
    work.recorder = rec;
    getint_(options, L.q, job.b, nops, bounds.data(), out.data(), words, work);
    return out;
  }

  // The oracle's block in kernel order with the d normalisation.
  std::vector<double> reference(const std::array<int32_t, 5>& t) const {
    const int32_t c = t[0];
    const ov::oracle::Shell A = job.oracle_shell(t[1]), B = job.oracle_shell(t[2]), C = job.oracle_shell(t[3]),
                            D = job.oracle_shell(t[4]);
    if (c < 7) return ov::oracle::eri_block(A, B, C, D, ov::oracle::Layout::d_fastest);
    std::vector<double> r = ov::oracle::eri_block(A, B, C, D, ov::oracle::Layout::a_fastest);
    const int32_t first = job.ranges[2 * c - 2];
    for (size_t e = 0; e < r.size(); ++e) r[e] *= job.products[first - 1 + e];
    return r;
  }
};

const Water& water() {
  static const Water w;
  return w;
}

TEST(batch, WaterQuartetsInListOrder) {
  const Water& w = water();
  ASSERT_EQ(w.quartets.size(), 666u);
  EXPECT_EQ(w.job.b.nshell, 8);
  const auto L = w.list(0, w.quartets.size(), 700);
  ov::twoint::trace::Recorder rec;
  const std::vector<double> out = w.run(L, 0, 1, &rec);
  int64_t total = 0;
  for (int32_t c = 1; c <= 21; ++c) {
    EXPECT_EQ(rec.general[c], w.counts[c - 1]) << "class " << c;
    total += rec.general[c];
  }
  EXPECT_EQ(total, 666);
  size_t offset = 0;
  int bad = 0;
  for (const auto& t : w.quartets) {
    const std::vector<double> ref = w.reference(t);
    for (size_t e = 0; e < ref.size(); ++e) {
      const double got = out[offset + e];
      // s/sp kernels 5e-9; the d kernels hold single-precision constants.
      const double tol = t[0] < 7 ? 5e-9 : 2e-7 + 3e-7 * std::fabs(ref[e]);
      if (!(std::fabs(got - ref[e]) <= tol) && bad++ < 10)
        ADD_FAILURE() << "class " << t[0] << " (" << t[1] << t[2] << "|" << t[3] << t[4] << ") element " << e << ": "
                      << got << " vs " << ref[e];
    }
    offset += ref.size();
  }
  EXPECT_EQ(offset, out.size());
  EXPECT_EQ(bad, 0);
}

// Capacity 1: one getint_ call per quartet gives the same words.
TEST(batch, CapacityOneIsBitIdentical) {
  const Water& w = water();
  const std::vector<double> whole = w.run(w.list(0, w.quartets.size(), 700));
  std::vector<double> pieces;
  ov::twoint::trace::Recorder rec;
  for (size_t m = 0; m < w.quartets.size(); ++m) {
    const std::vector<double> one = w.run(w.list(m, 1, 1), 0, 1, &rec);
    pieces.insert(pieces.end(), one.begin(), one.end());
  }
  EXPECT_EQ(rec.kernel_calls(), 666);
  ASSERT_EQ(pieces.size(), whole.size());
  for (size_t e = 0; e < whole.size(); ++e) ASSERT_EQ(pieces[e], whole[e]) << e;
}

// Option bit 0 with 4 operations and stabiliser 2 doubles every block; with
// the bit clear the stabiliser is not read.
TEST(batch, SymmetryScale) {
  const Water& w = water();
  const std::vector<double> plain = w.run(w.list(0, w.quartets.size(), 700));
  const std::vector<double> scaled = w.run(w.list(0, w.quartets.size(), 700, 2), 1, 4);
  const std::vector<double> unscaled = w.run(w.list(0, w.quartets.size(), 700, 2), 0, 4);
  EXPECT_EQ(unscaled, plain);
  size_t offset = 0;
  for (const auto& t : w.quartets) {
    const int32_t n = kClassSize[t[0]];
    double m = 0.0;
    for (int32_t e = 0; e < n; ++e) m = std::max(m, std::fabs(plain[offset + e]));
    // Class 18 screens with the scale, so its small products may differ.
    for (int32_t e = 0; e < n; ++e) EXPECT_NEAR(scaled[offset + e], 2.0 * plain[offset + e], 1e-11 * m);
    offset += n;
  }
}

// Integral bounds reach the kernels by quartet: bra and ket both take the
// larger of the quartet's two pair bounds, since a primitive pair of a weak
// pair adds its size times the strong pair's integrals.  With only the pair
// of shells 2 and 4 (O sp and O d) bounded, every quartet with that pair as
// (i, j) or (k, l) gives the block of the all-ones bounds, even where the
// other pair's bound is zero; every other block is zero (but class 21's,
// whose kernel reads no pair factors).  Each pair screened by its own bound,
// (2 4|k l) lost every primitive pair of (k l).
TEST(batch, IntegralBoundsScreenAQuartetByItsStrongerPair) {
  const Water& w = water();
  const auto L = w.list(0, w.quartets.size(), 700);
  const std::vector<double> plain = w.run(L);
  const int32_t n = w.job.b.nshell;
  std::vector<double> bounds(w.bounds.size(), 0.0);
  bounds[(2 - 1) + n * (4 - 1)] = bounds[(4 - 1) + n * (2 - 1)] = 1.0;
  const int64_t words = ov::twoint::queued_words(L.counts.data());
  std::vector<double> out(static_cast<size_t>(words), std::nan(""));
  ov::twoint::IntegralWorkspace work;
  getint_(0, L.q, w.job.b, 1, bounds.data(), out.data(), words, work);
  const auto is24 = [](int32_t a, int32_t b) { return (a == 2 && b == 4) || (a == 4 && b == 2); };
  size_t offset = 0;
  int kept = 0, one_side = 0;
  for (const auto& t : w.quartets) {
    const bool held = is24(t[1], t[2]) || is24(t[3], t[4]);
    kept += held;
    one_side += held && !(is24(t[1], t[2]) && is24(t[3], t[4]));
    for (int32_t e = 0; e < kClassSize[t[0]]; ++e)
      ASSERT_EQ(out[offset + e], held || t[0] == 21 ? plain[offset + e] : 0.0)
          << "class " << t[0] << " (" << t[1] << t[2] << "|" << t[3] << t[4] << ") element " << e;
    offset += kClassSize[t[0]];
  }
  EXPECT_EQ(kept, 36);  // the pair with each of the 36 shell pairs, itself once
  EXPECT_EQ(one_side, 35);
}

// Density bounds reach the kernels by quartet: the integrals of (i j|k l)
// enter G with the densities of all six of its shell pairs (Coulomb (i j)
// and (k l), exchange (i k), (j l), (i l), (j k)), so a quartet is computed
// in full when any of them is nonzero.  With only the pair of shells 2 and
// 4 (O sp and O d) nonzero, every quartet holding that pair anywhere gives
// the block of the all-ones bounds, every other block is zero (but class
// 21's, whose kernel reads no pair factors): (2 3|4 3), for one, has a zero
// density on its bra and its ket and still enters the exchange with D(2 4).
TEST(batch, DensityBoundsKeepEveryQuartetOfTheirPair) {
  const Water& w = water();
  const auto L = w.list(0, w.quartets.size(), 700);
  const std::vector<double> plain = w.run(L);
  const int32_t n = w.job.b.nshell;
  std::vector<double> bounds(w.bounds.size(), 0.0);
  bounds[(2 - 1) + n * (4 - 1)] = bounds[(4 - 1) + n * (2 - 1)] = 1.0;
  const int64_t words = ov::twoint::queued_words(L.counts.data());
  std::vector<double> out(static_cast<size_t>(words), std::nan(""));
  ov::twoint::IntegralWorkspace work;
  getint_(ov::twoint::kDensityBounds, L.q, w.job.b, 1, bounds.data(), out.data(), words, work);
  const auto is24 = [](int32_t a, int32_t b) { return (a == 2 && b == 4) || (a == 4 && b == 2); };
  size_t offset = 0;
  int kept = 0, exchange_only = 0;
  for (const auto& t : w.quartets) {
    const int32_t i = t[1], j = t[2], k = t[3], l = t[4];
    const bool coulomb = is24(i, j) || is24(k, l);
    const bool held = coulomb || is24(i, k) || is24(j, l) || is24(i, l) || is24(j, k);
    kept += held;
    exchange_only += held && !coulomb;
    for (int32_t e = 0; e < kClassSize[t[0]]; ++e)
      ASSERT_EQ(out[offset + e], held || t[0] == 21 ? plain[offset + e] : 0.0)
          << "class " << t[0] << " (" << i << j << "|" << k << l << ") element " << e;
    offset += kClassSize[t[0]];
  }
  EXPECT_EQ(kept - exchange_only, 36);  // as the integral bounds screen: (2 4) as bra or ket
  EXPECT_GT(exchange_only, 0);
}

TEST(batch, EmptyListWritesNothing) {
  const Water& w = water();
  const auto L = w.list(0, 0, 4);
  std::vector<double> out(64, 123.5);
  ov::twoint::IntegralWorkspace work;
  getint_(1, L.q, w.job.b, 4, w.bounds.data(), out.data(), 64, work);
  for (double v : out) EXPECT_EQ(v, 123.5);
}

// Without a recorder nothing is recorded and the batch runs the same.
TEST(batch, RunsWithoutRecorder) {
  const Water& w = water();
  const auto L = w.list(0, 10, 16);
  EXPECT_EQ(w.run(L), w.run(L));
}

}  // namespace

namespace {

// What the callers guarantee is asserted, so nothing is written past the
// list or the buffer.
TEST(batchDeathTest, CallerGuarantees) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Water& w = water();
  auto L = w.list(0, 3, 3);
  std::vector<double> out(4875);
  ov::twoint::IntegralWorkspace work;
  L.counts[0] = 4;  // past the capacity
  EXPECT_DEATH(getint_(0, L.q, w.job.b, 1, w.bounds.data(), out.data(), 4875, work), "exceeds the capacity");
  L.counts[0] = 3;
  EXPECT_DEATH(getint_(0, L.q, w.job.b, 1, w.bounds.data(), out.data(), 2, work), "cannot hold the queued blocks");
  L.q.nclass = 6;
  L.counts[20] = 1;  // class 21 in a six-class list
  EXPECT_DEATH(getint_(0, L.q, w.job.b, 1, w.bounds.data(), out.data(), 4875, work), "past nclass");
#endif
}

}  // namespace
