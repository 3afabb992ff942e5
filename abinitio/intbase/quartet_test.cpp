/*
 * Checks the canonical ordering of shell quartets, the class constants and the quartet labels. The
 * ordering tests build small shell_info records, run switch_ on them and compare the shells, code
 * and class with hand-written cases and then with all 81 type patterns in eight index orders. The
 * constants are compared with tables written out in full. The label tests first fill the shared
 * maxorbs block, since the four-index nprio_ takes its base from there.
 */
#include "abinitio/intbase/quartet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <tuple>
#include <vector>

#include "abinitio/basis/basis.h"

using namespace ov::intbase;

namespace {

// Four shells 1..4 of the given types (other words unused by switch_).
std::vector<int32_t> shells_of_types(std::array<int32_t, 4> types) {
  // Five words per shell, so the type of shell s + 1 sits at index 5 s.
  std::vector<int32_t> info(20, 0);
  for (int s = 0; s < 4; ++s) info[5 * s] = types[s];
  return info;
}

// Gathers the six output references of switch_ so that a test can compare them by name.
struct Canonical {
  int32_t A, B, C, D, cls, code;
};

Canonical run_switch(const std::vector<int32_t>& info, int32_t i, int32_t j, int32_t k, int32_t l) {
  Canonical r{};
  switch_(i, j, k, l, info.data(), r.A, r.B, r.C, r.D, r.cls, r.code);
  return r;
}

// Writes the global maxorbs and does not restore it, so each label test sets its own bound before
// calling nprio_. The half is an integer division: M = 10 gives 5 and M = 300 gives 150.
void set_label_bound(int64_t M) {
  maxorbs.at(1) = M;
  maxorbs.at(4) = M * M;
  maxorbs.at(5) = M * M * M;
  maxorbs.at(6) = (M + 1) / 2;
}

}  // namespace

// Codes add up from the three swaps. For (d s|s s) the bra is swapped (+1) and then changes place
// with the ket (+4), so 1 + 1 + 4 = 6, and A, B, C, D come from positions 3, 4, 2, 1.
TEST(Switch, ExchangesBraAndKetWhenTheDShellIsInTheBra) {
  struct Case {
    std::array<int32_t, 4> types;
    std::array<int32_t, 4> want;  // A, B, C, D as input positions 1..4
    int32_t code, cls;
  };
  const Case cases[] = {
      {{0, 2, 0, 0}, {3, 4, 1, 2}, 5, 7},  // (s d|s s) -> (k l|i j)
      {{2, 0, 0, 0}, {3, 4, 2, 1}, 6, 7},  // (d s|s s) -> (k l|j i)
      {{0, 0, 0, 1}, {1, 2, 3, 4}, 1, 2}, {{0, 0, 1, 0}, {1, 2, 4, 3}, 3, 2},
      {{1, 1, 0, 0}, {3, 4, 1, 2}, 5, 3}, {{2, 2, 2, 2}, {1, 2, 3, 4}, 1, 21},
  };
  for (const Case& c : cases) {
    const auto r = run_switch(shells_of_types(c.types), 1, 2, 3, 4);
    EXPECT_EQ((std::array<int32_t, 4>{r.A, r.B, r.C, r.D}), c.want)
        << c.types[0] << c.types[1] << c.types[2] << c.types[3];
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.cls, c.cls);
  }
}

TEST(Switch, EveryTypePatternInEveryIndexOrderComesOutCanonical) {
  // The eight orders of (ij|kl) related by permutational symmetry.
  const std::array<std::array<int32_t, 4>, 8> orders = {
      {{1, 2, 3, 4}, {2, 1, 3, 4}, {1, 2, 4, 3}, {2, 1, 4, 3}, {3, 4, 1, 2}, {4, 3, 1, 2}, {3, 4, 2, 1}, {4, 3, 2, 1}}};
  // What each code takes from (i j|k l), 0-based positions of A, B, C, D.
  const std::array<std::array<int, 4>, 9> from_code = {{{},
                                                        {0, 1, 2, 3},
                                                        {1, 0, 2, 3},
                                                        {0, 1, 3, 2},
                                                        {1, 0, 3, 2},
                                                        {2, 3, 0, 1},
                                                        {2, 3, 1, 0},
                                                        {3, 2, 0, 1},
                                                        {3, 2, 1, 0}}};
  // Row 0 stays zero, since classes are numbered from 1.
  std::array<int, kClassCount + 1> patterns_per_class{};
  for (int p = 0; p < 81; ++p) {
    // The base-3 digits of p are the four types: p = 18 gives 0, 2, 0, 0, the pattern (s d|s s).
    const std::array<int32_t, 4> types = {p / 27, p / 9 % 3, p / 3 % 3, p % 3};
    const auto info = shells_of_types(types);
    const auto type = [&](int32_t s) { return types[s - 1]; };
    // Zero means that no order of this pattern has been run yet; the first result sets the class
    // that the other seven must repeat.
    int32_t cls0 = 0;
    for (const auto& o : orders) {
      const auto r = run_switch(info, o[0], o[1], o[2], o[3]);
      SCOPED_TRACE(::testing::Message() << "pattern " << p << " order " << o[0] << o[1] << o[2] << o[3]);
      EXPECT_LE(type(r.A), type(r.B));
      EXPECT_LE(type(r.C), type(r.D));
      EXPECT_TRUE(type(r.B) < type(r.D) || (type(r.B) == type(r.D) && type(r.A) <= type(r.C)));
      // Fatal checks, because the code indexes from_code just below.
      ASSERT_GE(r.code, 1);
      ASSERT_LE(r.code, 8);
      const auto& f = from_code[r.code];
      // Compares shell numbers, not types. The numbers 1 to 4 are distinct, so a code that
      // disagrees with the swaps made shows up even when the shells have equal types.
      EXPECT_EQ((std::array<int32_t, 4>{r.A, r.B, r.C, r.D}),
                (std::array<int32_t, 4>{o[f[0]], o[f[1]], o[f[2]], o[f[3]]}));
      // Needed besides the comparison below: row 0 of kClassTypes holds the same four zeros as
      // class 1, so a class of 0 would pass there for ssss.
      ASSERT_GE(r.cls, 1);
      EXPECT_EQ(kClassTypes[r.cls], (std::array<int32_t, 4>{type(r.A), type(r.B), type(r.C), type(r.D)}));
      if (cls0 == 0) cls0 = r.cls;
      EXPECT_EQ(r.cls, cls0);
      // With four equal types none of the strict comparisons in switch_ holds, so each input order
      // must come back untouched.
      if (types[0] == types[1] && types[1] == types[2] && types[2] == types[3]) {
        EXPECT_EQ(r.code, 1);
      }
    }
    ++patterns_per_class[cls0];
  }
  // Each class is reached from the type patterns that sort onto it.
  for (int c = 1; c <= kClassCount; ++c) EXPECT_GE(patterns_per_class[c], 1) << "class " << c;
}

TEST(ClassConstants, CountsSizesAndStartsAreTheEnginesTables) {
  // Component counts of A, B, C, D and the class starts as the store and the
  // sign tables lay them out.
  const int32_t counts[22][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 4}, {1, 1, 4, 4}, {1, 4, 1, 4}, {1, 4, 4, 4},
                                 {4, 4, 4, 4}, {1, 1, 1, 6}, {1, 1, 4, 6}, {1, 4, 1, 6}, {1, 4, 4, 6}, {4, 4, 1, 6},
                                 {4, 4, 4, 6}, {1, 1, 6, 6}, {1, 4, 6, 6}, {1, 6, 1, 6}, {1, 6, 4, 6}, {4, 4, 6, 6},
                                 {4, 6, 4, 6}, {1, 6, 6, 6}, {4, 6, 6, 6}, {6, 6, 6, 6}};
  // Each start is the sum of the sizes before it: class 7 begins at 1 + 4 + 16 + 16 + 64 + 256 =
  // 357. The last start, 3579, plus 1296 gives the total of 4875.
  const int32_t starts[22] = {0,   0,   1,   5,    21,   37,   101,  357,  363,  387,  411,
                              507, 603, 987, 1023, 1167, 1203, 1347, 1923, 2499, 2715, 3579};
  int32_t total = 0;
  for (int c = 1; c <= kClassCount; ++c) {
    for (int s = 0; s < 4; ++s) EXPECT_EQ(kClassCounts[c][s], counts[c][s]) << "class " << c;
    EXPECT_EQ(kClassStart[c], starts[c]) << "class " << c;
    EXPECT_EQ(kClassSize[c], counts[c][0] * counts[c][1] * counts[c][2] * counts[c][3]);
    total += kClassSize[c];
  }
  EXPECT_EQ(total, 4875);
  // Pattern 0, 2, 0, 2 has index 18 + 2 = 20 and is class 15; the 21 canonical patterns leave 81 -
  // 21 = 60 zeros.
  EXPECT_EQ(kClassTable[27 * 0 + 9 * 2 + 3 * 0 + 2], 15);
  EXPECT_EQ(std::count(kClassTable.begin(), kClassTable.end(), 0), 60);
}

TEST(Nprio, AllEightOrdersShareOneLabel) {
  set_label_bound(10);
  // P = 4, Q = 3, R = 2, S = 1: 1000 (4 - 5) + 300 + 20 + 1.
  EXPECT_EQ(nprio_(1, 2, 3, 4), -679);
  EXPECT_EQ(nprio_(4, 3, 2, 1), -679);
  EXPECT_EQ(nprio_(2, 1, 4, 3), -679);
  EXPECT_EQ(nprio_(3, 4, 2, 1), -679);
  // Equal indices are allowed: -4000 + 111 = -3889.
  EXPECT_EQ(nprio_(1, 1, 1, 1), 1000 * (1 - 5) + 100 + 10 + 1);
}

TEST(Nprio, LabelsPastThirtyTwoBitsKeepTheirOrder) {
  // With M = 300 the leading term alone is 27,000,000 x 150 = 4,050,000,000, above the signed
  // 32-bit limit of 2,147,483,647.
  set_label_bound(300);
  // 27e6 (300 - 150) + 9e4 299 + 300 298 + 297 and one less, by hand.
  EXPECT_EQ(nprio_(300, 299, 298, 297), 4076999697LL);
  EXPECT_EQ(nprio_(300, 299, 298, 296), 4076999696LL);
  EXPECT_EQ(nprio_(297, 298, 300, 299), 4076999697LL);

  // Labels compare like (P, Q, R, S) and are equal exactly for the same two
  // unordered pairs.
  std::mt19937 rng(7);
  // Indices must stay within 1 to M for the order to hold: S then varies by at most 299, less than
  // the 300 that one step of R adds.
  std::uniform_int_distribution<int32_t> idx(1, 300);
  // Builds the expected order without label arithmetic: each pair larger index first, then the
  // larger pair first, compared as a tuple.
  const auto key = [](int32_t i, int32_t j, int32_t k, int32_t l) {
    auto p = std::make_pair(std::max(i, j), std::min(i, j));
    auto q = std::make_pair(std::max(k, l), std::min(k, l));
    if (p < q) std::swap(p, q);
    return std::make_tuple(p.first, p.second, q.first, q.second);
  };
  for (int n = 0; n < 5000; ++n) {
    const int32_t a[4] = {idx(rng), idx(rng), idx(rng), idx(rng)};
    const int32_t b[4] = {idx(rng), idx(rng), idx(rng), idx(rng)};
    const auto ka = key(a[0], a[1], a[2], a[3]), kb = key(b[0], b[1], b[2], b[3]);
    const int64_t la = nprio_(a[0], a[1], a[2], a[3]), lb = nprio_(b[0], b[1], b[2], b[3]);
    // Both directions matter: the label must sort like the tuple and must not merge two different
    // quartets.
    EXPECT_EQ(ka < kb, la < lb);
    EXPECT_EQ(ka == kb, la == lb);
  }
}
