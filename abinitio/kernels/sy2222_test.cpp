#include "abinitio/kernels/planar.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abinitio/kernels/dkernels_testkit.h"

using namespace dtest;

namespace {

using P3 = std::array<double, 3>;

const double kScale = kTwoPi52Decimal / kTwoPi52Exact;  // the kernel's 2 pi^(5/2) over the exact one

// Random d shells of the given primitive counts at x, z drawn in a box and
// the common y.
Quartet same_y_quartet(double y, const std::array<int, 4>& nprim, Lcg& rng) {
  std::vector<Shell> s;
  for (int i = 0; i < 4; ++i) s.push_back(make_shell(2, {rng.uniform(-1.2, 1.2), y, rng.uniform(-1.2, 1.2)}, nprim[i], rng));
  return Quartet(s, {0, 1, 2, 3});
}

Quartet unit_dddd(const std::array<P3, 4>& at, std::array<double, 4> exps = {1, 1, 1, 1}) {
  std::vector<Shell> s;
  for (int i = 0; i < 4; ++i) s.push_back(unit_shell(2, at[i], {exps[i]}));
  return Quartet(s, {0, 1, 2, 3});
}

// Total y power of (I J|K L) at block position e.
int y_power(int e) {
  static constexpr int kY[6] = {0, 2, 0, 1, 0, 1};  // xx yy zz xy xz yz
  return kY[e % 6] + kY[(e / 6) % 6] + kY[(e / 36) % 6] + kY[e / 216];
}

}  // namespace

TEST(sy2222, OneCentreBlockMatchesClosedForms) {
  // Exponent 1, unit coefficients, weight 1, all centres at the origin: the
  // closed forms c pi^(5/2) times 34.98683665525 / (2 pi^(5/2)).
  const P3 o{0, 0, 0};
  const std::vector<double> b = run(Kernel::sy2222, unit_dddd({o, o, o, o}));
  EXPECT_NEAR(b[0], 0.1164214485868775, 1e-10 * 0.1164214485868775);     // (xx xx|xx xx), c = 11449/1720320
  EXPECT_NEAR(b[50], 0.02915366347266816, 1e-10 * 0.02915366347266816);  // (xx yy|zz zz), c = 2867/1720320
}

TEST(sy2222, BlocksMatchTheOracleAndTheGeneralKernel) {
  struct Case {
    std::string label;
    Quartet quartet;
    double tolerance;  // of the block max, against the oracle
    double weight = 1.0;
  };
  Lcg rng(77);
  const P3 o{0, 0, 0};
  std::vector<Case> cases = {
      // T = 0 and T = 1, points of the Rys tables: only the 13-digit rule
      // weights and samples remain.
      {"one centre, T = 0", unit_dddd({o, o, o, o}), 1e-10},
      {"ket 1 bohr up, T = 1", unit_dddd({o, o, P3{0, 0, 1}, P3{0, 0, 1}}), 1e-10},
      {"four centres at y = 0.37", same_y_quartet(0.37, {1, 2, 2, 1}, rng), 2e-8},
      {"four centres at y = -1.9", same_y_quartet(-1.9, {2, 1, 1, 3}, rng), 2e-8, 0.5},
      {"four centres at y = 2.4", same_y_quartet(2.4, {3, 3, 1, 1}, rng), 2e-8},
      {"7 x 7 bra pairs at y = 0.8", same_y_quartet(0.8, {7, 7, 1, 1}, rng), 2e-8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> got = run(Kernel::sy2222, c.quartet, c.weight);
    const std::vector<double> ref = reference(c.quartet, c.weight * kScale);
    ASSERT_GT(block_max(ref), 0.0);
    EXPECT_LE(deviation(got, ref), c.tolerance);
    EXPECT_LE(deviation(got, run(Kernel::s2222, c.quartet, c.weight)), 1e-10);
  }
}

TEST(sy2222, FlagsGiveTheUnflaggedBlock) {
  Lcg rng(91);
  const double y = -0.45;
  const Shell a = make_shell(2, {0.1, y, -0.2}, 2, rng), b = make_shell(2, {-0.8, y, 0.4}, 1, rng);
  const Shell c = make_shell(2, {0.5, y, 0.9}, 2, rng);
  for (const FlagCase& fc : flag_cases(a, b, c)) {
    SCOPED_TRACE(fc.label);
    const Quartet q(fc.shells, fc.which);
    const std::vector<double> plain = run(Kernel::sy2222, q);
    const std::vector<double> flagged = run(Kernel::sy2222, q, 1.0, fc.flags);
    EXPECT_LE(deviation(flagged, plain), fc.tolerance);
    EXPECT_LE(distinct_deviation(flagged, plain, fc.flags), 1e-13);
    EXPECT_LE(deviation(plain, reference(q, kScale)), 2e-8);
  }
}

TEST(sy2222, OddYElementsAreExactlyZero) {
  Lcg rng(5);
  const Shell a = make_shell(2, {0.3, 1.1, -0.7}, 2, rng), b = make_shell(2, {-0.4, 1.1, 0.2}, 2, rng);
  const Quartet distinct = same_y_quartet(1.1, {2, 1, 2, 2}, rng);
  const std::vector<std::pair<Quartet, Flags>> runs = {
      {distinct, {}}, {Quartet({a, b}, {0, 0, 1, 1}), {-1, -1, 0}}, {Quartet({a}, {0, 0, 0, 0}), {-1, -1, -1}}};
  for (const auto& [q, f] : runs) {
    const std::vector<double> block = run(Kernel::sy2222, q, 1.0, f);
    int odd = 0;
    for (int e = 0; e < 1296; ++e)
      if (y_power(e) % 2 != 0) {
        ++odd;
        EXPECT_EQ(std::bit_cast<uint64_t>(block[e]), std::bit_cast<uint64_t>(0.0)) << e;
      }
    EXPECT_EQ(odd, 640);
  }
}

TEST(sy2222, NeverReadsAYCoordinate) {
  Lcg rng(6);
  const Quartet q = same_y_quartet(0.0, {2, 2, 1, 2}, rng);
  const std::vector<double> at_zero = run(Kernel::sy2222, q);
  std::array<std::array<double, 3>, 4> nan_y;
  std::array<const double*, 4> centres;
  for (int k = 0; k < 4; ++k) {
    nan_y[k] = q.shell(k + 1).centre;
    nan_y[k][1] = std::numeric_limits<double>::quiet_NaN();
    centres[k] = nan_y[k].data();
  }
  const std::vector<double> at_nan = run(Kernel::sy2222, q, 1.0, {}, {}, &centres);
  for (int e = 0; e < 1296; ++e) EXPECT_EQ(std::bit_cast<uint64_t>(at_nan[e]), std::bit_cast<uint64_t>(at_zero[e]));
}

TEST(sy2222, ScreensOnTheExponentLimit) {
  const P3 o{0, 0, 0};
  struct ScreenCase {
    std::string label;
    Quartet quartet;
    std::function<bool(int, int, int, int)> keep;  // primitive quartets the kernel must keep
  };
  const std::vector<ScreenCase> cases = {
      // Exponents 2 and 3 at 5 bohr in the xz plane: mu = 6 x 25 / 5 = 30.0 exactly.
      {"pair with mu = 30.0 contributes", unit_dddd({o, P3{3, 0, 4}, o, o}, {2, 3, 1, 1.5}),
       [](int, int, int, int) { return true; }},
      {"pair with mu = 30.000001 is dropped", unit_dddd({o, P3{3, 0, 4.000000104}, o, o}, {2, 3, 1, 1.5}),
       [](int, int, int, int) { return false; }},
      // mu = 20 and nu = 12.5 pass alone and not together; the ket exponent
      // 0.01 gives nu ~ 0.25 and that quartet stays.
      {"quartet with mu + nu above 30 is dropped",
       Quartet({unit_shell(2, o, {1.0}), unit_shell(2, {6, 0, 2}, {1.0}), unit_shell(2, o, {1.0, 0.01}),
                unit_shell(2, {3, 0, 4}, {1.0})},
               {0, 1, 2, 3}),
       [](int, int, int k, int) { return k == 2; }},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> got = run(Kernel::sy2222, c.quartet);
    const std::vector<double> ref = reference_kept(c.quartet, kScale, c.keep);
    if (ref.empty()) {
      for (double v : got) EXPECT_EQ(v, 0.0);
      continue;
    }
    ASSERT_GT(block_max(ref), 0.0);
    EXPECT_LE(deviation(got, ref), 2e-8);
  }
}

TEST(sy2222, WeightZeroGivesAnAllZeroBlock) {
  Lcg rng(9);
  for (double v : run(Kernel::sy2222, same_y_quartet(0.2, {2, 1, 1, 2}, rng), 0.0)) EXPECT_EQ(v, 0.0);
}
