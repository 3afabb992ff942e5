/*
 * Checks the basis limits from both ends: the arithmetic that sets them, and the stops when a
 * basis does not fit. The estimate works from the atomic numbers before building, the final words
 * from the counts afterwards. For the stops, Tight puts its limits into the global maxorbs, which
 * getbas_ obeys, and lays guard values behind arrays of just that size, so that a write past a
 * limit shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/basis_test_support.h"
#include "abinitio/basis/getbas.h"

using ov::basis::testing::Ended;
using ov::basis::testing::run_to_end;

TEST(BasisLimits, EstimateBeforeBuilding) {
  // Per atom by Z (shells, primitives, functions): Z <= 2: 5, 16, 7;
  // Z <= 10: 6, 24, 29; Z <= 86: 32, 56, 72; above: 40, 64, 82; plus
  // 1, 25, 10 and 10 shells per atom.
  struct Case {
    std::vector<int32_t> z;
    bool memoverride;
    int64_t w1, w2, w3;
  };
  // Water: 6 + 5 + 5 shells, 10 more for each of the three atoms and 1 give 47; 24 + 16 + 16 + 25
  // = 81 primitives; 29 + 7 + 7 + 10 = 53 functions. Z 86 and 87 lie on either side of the last
  // step.
  const Case cases[] = {
      {{8, 1, 1}, false, 47, 81, 53},
      {{8, 1, 1}, true, 64, 243, 106},
      {{86}, false, 43, 81, 82},
      {{87}, false, 51, 89, 92},
  };
  for (const Case& c : cases) {
    const MaxOrbs m = ov::basis::estimate_basis_limits(static_cast<int32_t>(c.z.size()), c.z.data(), c.memoverride);
    EXPECT_EQ(m.at(1), c.w1);
    EXPECT_EQ(m.at(2), c.w2);
    EXPECT_EQ(m.at(3), c.w3);
  }
  BasisArrays b;
  b.allocate(ov::basis::estimate_basis_limits(3, std::vector<int32_t>{8, 1, 1}.data(), false));
  // The arrays get headroom over the estimate: 47 + 50 shells, 81 + 500 primitives.
  EXPECT_EQ(b.shell_capacity(), 97);
  EXPECT_EQ(b.primitive_capacity(), 581);
  EXPECT_EQ(b.CXX.size(), 4u * 581u);
}

TEST(BasisLimits, AfterBuilding) {
  // Word 1 is shells plus atoms, 7 + 3 = 10; words 4 and 5 are its square and cube, word 6 its
  // half, rounded up (1291 gives 646).
  MaxOrbs m = ov::basis::final_basis_limits(3, 7, 12, 53);
  EXPECT_EQ(m.at(1), 10);
  EXPECT_EQ(m.at(2), 35);
  EXPECT_EQ(m.at(3), 66);
  EXPECT_EQ(m.at(4), 100);
  EXPECT_EQ(m.at(5), 1000);
  EXPECT_EQ(m.at(6), 5);
  // word1^3 passes 2^31 at word1 = 1291.
  m = ov::basis::final_basis_limits(1, 1290, 1, 1);
  EXPECT_EQ(m.at(5), 2151685171LL);
  EXPECT_EQ(m.at(6), 646);
}

namespace {
constexpr int32_t kGuardInt = -7;
constexpr double kGuard = -7.5;

// H2O STO-3G (4 shells, 12 primitives) into arrays sized exactly to the
// limits, with guard words behind them.
struct Tight {
  std::vector<int32_t> info;
  std::vector<double> exx, cxx;
  int64_t shells, prims;
  Tight(int64_t shell_limit, int64_t prim_limit) : shells(shell_limit), prims(prim_limit) {
    info.assign(static_cast<size_t>(5 * shell_limit + 10), kGuardInt);
    exx.assign(static_cast<size_t>(prim_limit + 4), kGuard);
    cxx.assign(static_cast<size_t>(4 * prim_limit + 16), kGuard);
    maxorbs = MaxOrbs{};
    maxorbs.at(1) = shell_limit;
    maxorbs.at(2) = prim_limit;
  }
  Ended run() {
    return run_to_end([&] {
      const int32_t z[3] = {8, 1, 1}, flags[2] = {0, 0};
      int32_t nshell = 0, nprim = 0, nbf = 0;
      getbas_("STO-3G", flags, 3, z, nshell, info.data(), nprim, exx.data(), cxx.data(), nbf);
    });
  }
  bool guards_intact() const {
    return std::all_of(info.begin() + 5 * shells, info.end(), [](int32_t v) { return v == kGuardInt; }) &&
           std::all_of(exx.begin() + prims, exx.end(), [](double v) { return v == kGuard; }) &&
           std::all_of(cxx.begin() + 4 * prims, cxx.end(), [](double v) { return v == kGuard; });
  }
};
}  // namespace

TEST(BasisLimits, ShellLimitOneShort) {
  // 100 primitives are ample, so only the shell limit can trip, at the fourth shell.
  Tight t(3, 100);
  const Ended e = t.run();
  EXPECT_EQ(e.code, 86);
  ASSERT_GE(e.lines.size(), 4u);
  EXPECT_EQ(e.lines[0], "");
  EXPECT_EQ(e.lines[1], "  Maximum number of shells exceeded.  Want     3 but found     3");
  EXPECT_EQ(e.lines[2], "");
  EXPECT_EQ(e.lines[3], "  Reason for exit: Number of shells exceeds maximium allowed");
  EXPECT_TRUE(t.guards_intact());
}

TEST(BasisLimits, PrimitiveLimitOneShort) {
  // Three shells use 9 primitives; the fourth brings 12 against 11.
  Tight t(4, 11);
  const Ended e = t.run();
  EXPECT_EQ(e.code, 87);
  ASSERT_GE(e.lines.size(), 4u);
  EXPECT_EQ(e.lines[1], "  Maximum number of gaussians exceeded -   12");
  EXPECT_EQ(e.lines[3], "  Reason for exit: Number of gaussians exceeds maximium allowed");
  EXPECT_TRUE(t.guards_intact());
}

TEST(BasisLimits, ExactlyAtTheLimits) {
  Tight t(4, 12);
  const Ended e = t.run();
  // run_to_end gives -1 when the job was not stopped.
  EXPECT_EQ(e.code, -1);
  EXPECT_TRUE(e.lines.empty());
  EXPECT_TRUE(t.guards_intact());
}
