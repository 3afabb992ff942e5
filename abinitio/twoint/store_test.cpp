/*
 * Checks the packed layout and the block stores against hand-made figures and against each other.
 * A small fixture builds the tables of a basis from a list of shell types and marks, stows blocks
 * into zeroed supermatrices, and reads elements back by function number. The first tests cover the
 * position arithmetic, the next ones single blocks with known results, and the last two walk the
 * canonical quartets of a mixed basis with random blocks, comparing the special with the general
 * store and single with double precision.
 */
#include "abinitio/twoint/store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/store_test_support.h"
#include "abinitio/twoint/supermatrix.h"

using namespace ov::twoint;
using ov::twoint::testing::DNorm;
using ov::twoint::testing::PairTables;

namespace {

// shell_info of shells given as {type, pure mark}; primitive and atom words
// are not read by the store.
std::vector<int32_t> shells(std::initializer_list<std::pair<int32_t, int32_t>> list) {
  std::vector<int32_t> info;
  for (const auto& [type, mark] : list) info.insert(info.end(), {type, 1, 1, 1, mark});
  return info;
}

// The functions before the last shell plus those of the last shell itself. An s shell followed by
// a pure d shell with mark 1 has first = {1, 2}, giving 2 - 1 + 6 - 1 = 6.
int32_t function_count(const std::vector<int32_t>& info) {
  const auto first = ov::twoint::testing::first_functions(info);
  const size_t last = first.size() - 1;
  const int32_t type = info[5 * last], mark = info[5 * last + 4];
  return first[last] - 1 + (type == 0 ? 1 : type == 1 ? 4 : 6) - (type == 0 ? 0 : mark);
}

// A basis, its tables and an empty supermatrix of each precision.
struct Store {
  // info, first and t must stay in this order: members are initialised as declared, and each of
  // the later ones is computed from info.
  std::vector<int32_t> info, first;
  PairTables t;
  DNorm dn;
  std::vector<double> sm;
  std::vector<float> smf;
  explicit Store(std::vector<int32_t> shell_info)
      : info(std::move(shell_info)),
        first(ov::twoint::testing::first_functions(info)),
        t(function_count(info)),
        sm(static_cast<size_t>(supermatrix_elements(t.npair)), 0.0),
        smf(static_cast<size_t>(supermatrix_elements(t.npair)), 0.0f) {}
  std::array<double, ov::intbase::kLargestBlock> scratch{};
  // The result points into this object's vectors and scratch, so it must not outlive the Store.
  ov::twoint::StoreTables tables(int32_t pure_d) {
    return {pure_d,    info.data(), first.data(), dn.products.data(), dn.ranges.data(), t.nbf, t.ia.data(),
            t.off.data(), t.npair,  scratch.data()};
  }
  // The block comes by value because stows_ scales d blocks in place; the caller's copy stays raw
  // and can be stowed again.
  void stow(std::vector<double> block, int32_t pure_d, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D) {
    stows_(block.data(), {iclass, A, B, C, D}, tables(pure_d), sm.data());
  }
  void stowsp(std::vector<double> block, int32_t pure_d, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D) {
    stowsp_(block.data(), {iclass, A, B, C, D}, tables(pure_d), smf.data());
  }
  double at(int32_t i, int32_t j, int32_t k, int32_t l) const {
    return sm[position(pair_index(i, j), pair_index(k, l), t.off.data()) - 1];
  }
  // The supermatrix starts at zero, so with nonzero block values this counts the distinct
  // positions written and exposes stray writes that at() would miss.
  int nonzero() const {
    int n = 0;
    for (double v : sm) n += v != 0.0;
    return n;
  }
};

}  // namespace

TEST(storeLayout, PositionsAreSixtyFourBit) {
  // nbf 950: off(npair) = npair(npair - 1)/2, count npair(npair + 1)/2.
  constexpr int64_t npair = pair_count(950);
  static_assert(npair == 451725);
  // The last offset is far above 2147483647, the largest 32-bit integer, so offsets and positions
  // need 64 bits.
  EXPECT_EQ(pair_offset(npair, npair), 102027511950);
  EXPECT_EQ(supermatrix_elements(npair), 102027963675);
  EXPECT_EQ(pair_offset(1, npair), 0);
  // Row 1 fills positions 1 to npair. Row 2 starts at column 2, so its offset is npair - 1, which
  // puts (2, 2) at npair + 1.
  EXPECT_EQ(pair_offset(2, npair), npair - 1);
}

TEST(storeLayout, EveryPairOfPairsHasItsOwnPosition) {
  const PairTables t(4);
  // Four functions give 10 pairs and 55 elements. Since every position lies in range and every
  // counter ends at 1, the map has neither gaps nor collisions.
  std::vector<int> seen(static_cast<size_t>(supermatrix_elements(t.npair)), 0);
  for (int64_t P = 1; P <= t.npair; ++P)
    for (int64_t Q = P; Q <= t.npair; ++Q) {
      const int64_t pos = position(P, Q, t.off.data());
      ASSERT_GE(pos, 1);
      ASSERT_LE(pos, supermatrix_elements(t.npair));
      ++seen[pos - 1];
      EXPECT_EQ(position(Q, P, t.off.data()), pos);
    }
  for (int n : seen) EXPECT_EQ(n, 1);
  // Rows of the upper triangle follow each other: (P, P) then (P, P+1) ...
  EXPECT_EQ(position(1, 1, t.off.data()), 1);
  EXPECT_EQ(position(2, 2, t.off.data()), t.npair + 1);
}

TEST(storeStow, DBlocksOfClassSeven) {
  // (s s|s d) with the block (1, ..., 6) on xx, yy, zz, xy, xz, yz: the store
  // gives xy, xz, yz their sqrt 3; a pure shell takes z2 = zz - (xx + yy)/2
  // and x2-y2 = (xx - yy) sqrt 3/2 and drops 0.4472135955999159 (xx + yy + zz)
  // = 2.683281573599495.  Figures by hand.
  const std::vector<double> cart = {1, 2, 3, 6.92820323027552, 8.6602540378444, 10.39230484541328};
  const std::vector<double> pure = {1.5, -0.86602540378444, 6.92820323027552, 8.6602540378444, 10.39230484541328};
  struct Case {
    const char* name;
    std::vector<int32_t> info;
    int32_t pure_d, D;
    const std::vector<double>& want;
  };
  // The last two cases share one basis with pure_d set. Shell 3 is cartesian there, so its block
  // passes through the transform and must still come out with all six values.
  const Case cases[] = {
      {"cartesian", shells({{0, 0}, {2, 0}}), 0, 2, cart},
      {"pure", shells({{0, 0}, {2, 1}}), 1, 2, pure},
      {"mixed, pure shell", shells({{0, 0}, {2, 1}, {2, 0}}), 1, 2, pure},
      {"mixed, cartesian shell", shells({{0, 0}, {2, 1}, {2, 0}}), 1, 3, cart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s(c.info);
    s.stow({1, 2, 3, 4, 5, 6}, c.pure_d, 7, 1, 1, 1, c.D);
    // In the mixed basis the s shell has function 1 and the pure shell functions 2 to 6, so the
    // cartesian shell starts at 7.
    const int32_t fD = s.first[c.D - 1];
    for (size_t m = 0; m < c.want.size(); ++m) EXPECT_NEAR(s.at(1, 1, 1, fD + m), c.want[m], 1e-14);
    EXPECT_EQ(s.nonzero(), static_cast<int>(c.want.size()));
  }
}

TEST(storeStow, PShellStoresItsThreeFunctions) {
  // (s s|s p) of a p shell (sp with the pure mark): x, y, z on its three
  // functions, the s component nowhere.
  Store s(shells({{0, 0}, {1, 1}}));
  // D's mark keeps this class 2 block from the special store, so the skip in the general loop is
  // what is tested.
  s.stow({10, 20, 30, 40}, 0, 2, 1, 1, 1, 2);
  EXPECT_EQ(s.at(1, 1, 1, 2), 20);
  EXPECT_EQ(s.at(1, 1, 1, 3), 30);
  EXPECT_EQ(s.at(1, 1, 1, 4), 40);
  EXPECT_EQ(s.nonzero(), 3);
}

TEST(storeStow, SpecialStoresWriteWhatTheGeneralStoreWrites) {
  // Shells in an order that puts the ket functions before and after the bra.
  const auto info = shells({{0, 0}, {1, 0}, {0, 0}, {2, 0}, {1, 0}, {0, 0}, {2, 0}, {1, 0}});
  const int32_t nshell = static_cast<int32_t>(info.size() / 5);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Indexed directly by class, 1 to 21; entry 0 stays unused.
  int checked[22] = {};
  for (const auto& q : ov::twoint::testing::canonical_quartets(nshell)) {
    int32_t A, B, C, D, iclass, code;
    switch_(q.i, q.j, q.k, q.l, info.data(), A, B, C, D, iclass, code);
    if (iclass != 1 && iclass != 2 && iclass != 3 && iclass != 7) continue;
    ++checked[iclass];
    std::vector<double> block(ov::intbase::kClassSize[iclass]);
    // Random values lack the symmetry of real integrals. In class 3 with C equal to D, components
    // (k, l) and (l, k) share a position and the later write remains, so the comparison also needs
    // both stores to run in the same order.
    for (double& v : block) v = u(rng);
    Store special(info), general(info);
    special.stow(block, 0, iclass, A, B, C, D);
    // stores_ does not scale, so the test does it, at 2 * (7 - 1) = 12 in the ranges. It must come
    // after special.stow, which scales its own copy; otherwise that block would be scaled twice.
    if (iclass == 7) vnormd_(general.dn.ranges.data() + 12, general.dn.products.data(), block.data());
    const auto& n = ov::intbase::kClassCounts[iclass];
    // Class 7 lists its shells from D to A, slowest index first, and the extents below must be
    // turned round in the same way.
    const int32_t s[4] = {iclass == 7 ? D : A, iclass == 7 ? C : B, iclass == 7 ? B : C, iclass == 7 ? A : D};
    const int32_t e[4] = {iclass == 7 ? n[3] : n[0], iclass == 7 ? n[2] : n[1], iclass == 7 ? n[1] : n[2],
                          iclass == 7 ? n[0] : n[3]};
    const ov::twoint::StoreExtents x{{e[0], e[1], e[2], e[3]},
                                     {0, 0, 0, 0},
                                     {general.first[s[0] - 1], general.first[s[1] - 1], general.first[s[2] - 1],
                                      general.first[s[3] - 1]}};
    stores_(block.data(), x, general.t.nbf, general.t.ia.data(), general.t.off.data(), general.t.npair,
            general.sm.data());
    // Exact equality is right here: both routes do the same multiplications and then only copy.
    ASSERT_EQ(special.sm, general.sm) << "class " << iclass << " (" << A << B << "|" << C << D << ")";
  }
  // Guards against a loop that passes because a class hardly occurred.
  for (int c : {1, 2, 3, 7}) EXPECT_GT(checked[c], 3) << c;
}

TEST(storeStow, SinglePrecisionStoreIsTheRoundedDoubleStore) {
  const std::vector<std::pair<int32_t, int32_t>> kinds[] = {
      {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 0}, {2, 0}},  // cartesian d, a p shell
      {{0, 0}, {1, 0}, {2, 1}, {1, 1}, {0, 0}, {2, 1}},  // pure d
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  // run also serves as pure_d: 0 for the cartesian list, 1 for the list with pure d shells.
  for (int run = 0; run < 2; ++run) {
    std::vector<int32_t> info;
    for (const auto& [type, mark] : kinds[run]) info.insert(info.end(), {type, 1, 1, 1, mark});
    Store s(info);
    bool classes[22] = {};
    for (const auto& q : ov::twoint::testing::canonical_quartets(static_cast<int32_t>(info.size() / 5))) {
      int32_t A, B, C, D, iclass, code;
      switch_(q.i, q.j, q.k, q.l, info.data(), A, B, C, D, iclass, code);
      classes[iclass] = true;
      std::vector<double> block(ov::intbase::kClassSize[iclass]);
      for (double& v : block) v = u(rng);
      s.stow(block, run, iclass, A, B, C, D);
      s.stowsp(block, run, iclass, A, B, C, D);
    }
    // The shell lists must produce all 21 classes, or part of the store would go untested.
    for (int c = 1; c <= 21; ++c) EXPECT_TRUE(classes[c]) << c;
    // Both stores receive the same double values in the same quartet order, so the float must
    // equal the cast exactly, with no tolerance.
    for (size_t i = 0; i < s.sm.size(); ++i) ASSERT_EQ(s.smf[i], static_cast<float>(s.sm[i])) << i;
  }
}
