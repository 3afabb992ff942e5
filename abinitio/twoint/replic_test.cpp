/*
 * Checks symmetry replication on two atoms that mirror each other in x. The fixture builds the
 * shells, the shell map and the sign tables, and wraps the store routines so that they work on a
 * copy of the block. Replicated stores are then compared with separately computed image blocks,
 * with a run under the identity alone, and with a small block whose signs are known by hand.
 */
#include "abinitio/twoint/replic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/store.h"
#include "abinitio/twoint/store_test_support.h"
#include "abinitio/twoint/supermatrix.h"

using namespace ov::twoint;
using ov::oracle::Shell;
using ov::twoint::testing::DNorm;
using ov::twoint::testing::PairTables;

namespace {

constexpr int32_t kSignsPerOp = ov::intbase::kAllComponents;

// Both atoms get the same exponents and coefficients for a given type, without which the
// reflection would not carry one atom's shells onto the other's.
Shell shell(int32_t type, int32_t pure, std::array<double, 3> centre, int32_t atom) {
  Shell s;
  s.type = type;
  s.pure = pure;
  s.atom = atom;
  s.centre = centre;
  s.exps = {1.7, 0.42};
  s.cs = {type == 1 ? 0.45 : 0.0, type == 1 ? -0.3 : 0.0};
  s.cp = {type == 1 ? 0.6 : 0.0, type == 1 ? 0.25 : 0.0};
  s.cd = {type == 2 ? 0.8 : 0.0, type == 2 ? -0.35 : 0.0};
  if (type == 0) s.cs = {0.7, 0.2};
  return s;
}

// Two atoms mirrored by (x, y, z) -> (-x, y, z), shells of the given types
// on each; operation 2 swaps the atoms' shells.
struct Mirror {
  std::vector<Shell> basis;
  ov::oracle::EngineArrays e;
  std::vector<int32_t> first, map;
  PairTables t;
  DNorm dn;
  std::vector<double> sign1, sign2;

  // Members are initialised in the order of their declaration: basis must come before e and t,
  // since t calls functions(), which counts over basis.
  Mirror(const std::vector<int32_t>& types, int32_t pure, bool swap = true)
      : basis(make(types, pure)),
        e(ov::oracle::engine_arrays(basis, {{"X", {0.8, 0.3, -0.2}}, {"X", {-0.8, 0.3, -0.2}}})),
        first(ov::twoint::testing::first_functions(e.shell_info)),
        map(static_cast<size_t>(kShellMapRows) * basis.size(), 0),
        t(functions()),
        sign1(2 * kSignsPerOp),
        sign2(2 * kSignsPerOp) {
    const int32_t half = static_cast<int32_t>(types.size());
    // The second atom repeats the shells of the first in the same order, so an image lies half the
    // list away. With two shells per atom, 1 and 3 change places, and so do 2 and 4. Without swap,
    // each shell is its own image.
    for (int32_t s = 1; s <= 2 * half; ++s) {
      map[kShellMapRows * (s - 1)] = s;
      map[kShellMapRows * (s - 1) + 1] = swap ? (s <= half ? s + half : s - half) : s;
    }
    // The identity and the reflection; d signs: cartesian xx, yy, zz, xy, xz,
    // yz, pure z2, x2-y2, xy, xz, yz.
    double ops[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, 1, 0, 0, 0, 1};
    double dops[72] = {};
    // Under x -> -x only components with an odd power of x change sign, here xy and xz. The pure
    // set has five components, so its sixth entry is 0.
    const double cart[6] = {1, 1, 1, -1, -1, 1}, pured[6] = {1, 1, -1, -1, 1, 0};
    for (int i = 0; i < 6; ++i) {
      // dops holds two 6x6 matrices one after the other. Diagonal entries lie 7 apart and the
      // second matrix starts at 36, so its last one is 36 + 35 = 71.
      dops[7 * i] = 1;
      dops[36 + 7 * i] = pure ? pured[i] : cart[i];
    }
    genitr_(pure, 2, ops, dops, sign1.data(), sign2.data());
  }
  static std::vector<Shell> make(const std::vector<int32_t>& types, int32_t pure) {
    std::vector<Shell> b;
    for (int atom = 1; atom <= 2; ++atom)
      for (int32_t type : types)
        b.push_back(shell(type, type == 2 ? pure : 0, {atom == 1 ? 0.8 : -0.8, 0.3, -0.2}, atom));
    return b;
  }
  int32_t functions() const {
    int32_t n = 0;
    for (const Shell& s : basis) n += ov::oracle::functions(s);
    return n;
  }
  std::vector<double> empty() const {
    return std::vector<double>(static_cast<size_t>(supermatrix_elements(t.npair)), 0.0);
  }
  int32_t image(int32_t s) const { return map[kShellMapRows * (s - 1) + 1]; }
  // The component order must follow the class, as the store routines read classes with d shells
  // with A's component fastest and the others with D's.
  std::vector<double> oracle(int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D) const {
    return ov::oracle::eri_block(
        basis[A - 1], basis[B - 1], basis[C - 1], basis[D - 1],
        iclass < ov::intbase::kFirstDClass ? ov::oracle::Layout::d_fastest : ov::oracle::Layout::a_fastest);
  }
  // Mutable because the const tables() hands out a writable pointer to it. The tables point into
  // this fixture and are valid only while it lives.
  mutable std::array<double, ov::intbase::kLargestBlock> scratch{};
  ov::twoint::StoreTables tables(int32_t pure) const {
    return {pure,   e.shell_info.data(), first.data(), dn.products.data(), dn.ranges.data(), t.nbf, t.ia.data(),
            t.off.data(), t.npair,       scratch.data()};
  }
  void stow(std::vector<double> block, int32_t pure, int32_t iclass, int32_t A, int32_t B, int32_t C, int32_t D,
            std::vector<double>& sm) const {
    stows_(block.data(), {iclass, A, B, C, D}, tables(pure), sm.data());
  }
  void replicate(std::vector<double> block, int32_t pure, int32_t nops, int32_t iclass, int32_t A, int32_t B, int32_t C,
                 int32_t D, std::vector<double>& sm) const {
    replics_(block.data(), {iclass, A, B, C, D}, tables(pure), {nops, map.data(), sign1.data(), sign2.data()},
             sm.data());
  }
};

double max_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

}  // namespace

TEST(storeReplication, ImagesEqualTheirOwnBlocks) {
  // An sp and a d shell on each atom; for every canonical quartet the
  // replicated block and its image stand where the oracle's blocks of the
  // quartet and of the image quartet are stowed.
  for (int32_t pure : {0, 1}) {
    SCOPED_TRACE(pure ? "pure" : "cartesian");
    const Mirror m({1, 2}, pure);
    for (const auto& q : ov::twoint::testing::canonical_quartets(m.e.nshell)) {
      int32_t A, B, C, D, iclass, code;
      // The block has to be computed for the shells in the order switch_ returns, which need not
      // be the order of q.
      switch_(q.i, q.j, q.k, q.l, m.e.shell_info.data(), A, B, C, D, iclass, code);
      const auto block = m.oracle(iclass, A, B, C, D);
      auto replicated = m.empty(), stowed = m.empty();
      m.replicate(block, pure, 2, iclass, A, B, C, D, replicated);
      m.stow(block, pure, iclass, A, B, C, D, stowed);
      const int32_t A2 = m.image(A), B2 = m.image(B), C2 = m.image(C), D2 = m.image(D);
      // The image block is computed afresh at the mirrored shells, so it does not depend on the
      // sign tables under test. The class carries over because an image has the same shell type.
      // Shells 3, 1, 3, 1 map to 1, 3, 1, 3, the same elements, and both stores are then written
      // there twice.
      m.stow(m.oracle(iclass, A2, B2, C2, D2), pure, iclass, A2, B2, C2, D2, stowed);
      ASSERT_LE(max_difference(replicated, stowed), 1e-12)
          << "class " << iclass << " (" << A << B << "|" << C << D << ")";

      // With one operation, replication must reduce to a plain store of the block.
      auto once = m.empty(), alone = m.empty();
      m.replicate(block, pure, 1, iclass, A, B, C, D, once);
      m.stow(block, pure, iclass, A, B, C, D, alone);
      ASSERT_LE(max_difference(once, alone), 1e-15);
    }
  }
}

TEST(storeReplication, AnOperationFixingEveryShellAddsNothing) {
  // Operation 2 keeps the reflection's signs but maps every shell to itself.
  const Mirror m({1, 2}, 0, false);
  for (const auto& q : ov::twoint::testing::canonical_quartets(m.e.nshell)) {
    int32_t A, B, C, D, iclass, code;
    switch_(q.i, q.j, q.k, q.l, m.e.shell_info.data(), A, B, C, D, iclass, code);
    const auto block = m.oracle(iclass, A, B, C, D);
    auto twice = m.empty(), once = m.empty();
    m.replicate(block, 0, 2, iclass, A, B, C, D, twice);
    m.replicate(block, 0, 1, iclass, A, B, C, D, once);
    // Exact equality is right here: had the second operation been stored, its negative signs would
    // have changed elements of the same quartet.
    ASSERT_EQ(twice, once);
  }
}

TEST(storeReplication, ClassTwoFlipsOnlyPx) {
  // (s s|s sp) on atom 1; its image on atom 2 takes -px.
  const Mirror m({0, 1}, 0);
  auto sm = m.empty();
  // The numbers after the block are pure 0, two operations and class 2, then shells 1, 1, 1, 2,
  // whose images are 3, 3, 3, 4.
  m.replicate({1, 2, 3, 4}, 0, 2, 2, 1, 1, 1, 2, sm);
  const auto at = [&](int32_t i, int32_t j, int32_t k, int32_t l) {
    return sm[position(pair_index(i, j), pair_index(k, l), m.t.off.data()) - 1];
  };
  // Functions: s 1, sp 2..5 on atom 1; s 6, sp 7..10 on atom 2.
  const double want[4] = {1, 2, 3, 4}, image[4] = {1, -2, 3, 4};
  // c runs over s, px, py, pz of the sp shell. At c = 1 the element (1 1|1 3) holds 2 and its
  // image (6 6|6 8) holds -2.
  for (int32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(at(1, 1, 1, 2 + c), want[c]);
    EXPECT_EQ(at(6, 6, 6, 7 + c), image[c]);
  }
}
