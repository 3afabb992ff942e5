// The memory model's size figures.
#include "abinitio/setup/memest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <algorithm>
#include <cmath>
#include <limits>

#include "abinitio/drivers/mp2_gradient.h"
#include "abinitio/mp2/drvmp2.h"
#include "abinitio/optimise/conopt.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/penopt.h"
#include "abinitio/optimise/readcon.h"
#include "abinitio/optimise/testing/constrained_run.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "abinitio/optimise/testing/model_potential.h"

namespace {

TEST(maxbfn, LargestBasisWhoseStoreFits) {
  // need(n) = P(P + 1)/2 + 2P with P = n(n + 1)/2: need(10) = 1540 + 110.
  const struct {
    int64_t words;
    int32_t n;
  } cases[] = {{0, 9}, {1649, 9}, {1650, 10}, {2342, 10}, {2343, 11}, {1000000000, 200}, {int64_t{1} << 40, 200}};
  for (const auto& c : cases) {
    EXPECT_EQ(maxbfn_(c.words), c.n) << c.words;
    EXPECT_EQ(maxbfnc(c.words), c.n) << c.words;
  }
}

TEST(readmaxmemory, NoValueIsNoMemory) {
  EXPECT_EQ(readmaxmemory_(0), 0);
  EXPECT_EQ(readmaxmemory_(-5), 0);
  EXPECT_EQ(readmaxmemory_(int64_t{1} << 40), int64_t{1} << 40);
}

// Water in STO-3G: shells O 1s (3 primitives), O 2sp (3), H 1s (3) twice;
// nbf 7, P = 28, N2 = 49, S = 12 primitives, T = 15 (the sp shell counted
// twice), four operations.  Worked by hand from the estimate's terms with
// the direct memory model and SMALLMEM set, as the dispatch asks:
//   A = 234/2 + 12^2 + 4*12 = 309        B = 632/2 + 54*4 + 49 = 581
//   D1 = 2*28 + 49 = 105                 E = 18/2 + 250000 = 250009
//   F = 7*15^2 + 123316 + 9057 + 16965 = 150913
//   closed G = 6*49 + 30*28 = 1134       H = G + F = 152047
//   mode 1 = A + B + D1 + E + H + 5000 + 1 = 408052
//   Y = 3 + 54 + 110/2 + 4*28 = 224      mode 2 = A + B + D1 + E + H + 1000 + 1 = 404052
//   nv = 3, Z = 1 + 76 + 4 + 27 + 45 + 117 + 460 = 730, mode 3 = 404782
//   mode 4 = 6 + 9*7 + 56 + 686 + A + 2000 + 1 = 3121
// Open shell: G = 50*28 + 294 = 1694 (+560).  ABEL: D = 9751*4 = 39004,
// counted in F.  EXTRAMEM adds its words.
TEST(memest, WaterMinimalBasisByHand) {
  const int32_t ian[3] = {8, 1, 1};
  const int32_t shells[20] = {0, 3, 1, 1, 0, 1, 3, 4, 1, 0, 0, 3, 7, 2, 0, 0, 3, 10, 3, 0};
  int32_t iopt[kNumOptionWords] = {};
  iopt[kOptSmallMem] = 1;
  auto est = [&](int32_t mult, int32_t mode) {
    return memest_(3, 3, ian, 7, 4, shells, 12, 1, 4, 0, mult, iopt, kKeyDirect, mode);
  };
  EXPECT_EQ(est(1, 1), 408052);
  EXPECT_EQ(est(1, 2), 404052);
  EXPECT_EQ(est(1, 3), 404782);
  EXPECT_EQ(est(1, 4), 3121);
  EXPECT_EQ(est(3, 1), 408052 + 560);
  iopt[kOptUhf] = 1;  // UHF singlet: open shell too
  EXPECT_EQ(est(1, 1), 408052 + 560);
  iopt[kOptUhf] = 0;
  iopt[kOptAbel] = 1;
  EXPECT_EQ(est(1, 1), 408052 + 39004);
  iopt[kOptAbel] = 0;
  iopt[kOptExtraMem] = 12345;
  EXPECT_EQ(est(1, 1), 408052 + 12345);
  // Without symmetry the symmetry tables are not counted (B = 0).
  iopt[kOptExtraMem] = 0;
  EXPECT_EQ(memest_(3, 3, ian, 7, 4, shells, 12, 0, 1, 0, 1, iopt, kKeyDirect, 1), 408052 - 581);
}

// The MP2 term K where it outweighs the SCF terms: water's electrons (5
// doubly occupied, 1 frozen) over 120 one-primitive s shells, no symmetry:
// P = 7260, and H = 6 x 120^2 + 30 P = 304200 in core (G + F = 564089
// direct).  In core, energy: V = 4 x 116 = 464, K1 = 464 x 465/2 + 124 P +
// 360 = 1008480 (above the driver's 1008127); density: K2 = 360 + 7383 P =
// 53600940, below the driver's layout extent P^2 + 120 P + 2P + 120^2 +
// 248 = 53607968, which K takes.  Direct, energy: the direct term 2C^2 +
// C(C+1)/2 + 5C = 36660 gives way to the in-core driver's 1008127.
TEST(memest, Mp2TermAndTheDriversPlan) {
  const int32_t ian[3] = {8, 1, 1};
  std::vector<int32_t> shells;
  for (int32_t k = 0; k < 120; ++k) shells.insert(shells.end(), {0, 1, k + 1, k % 3 + 1, 0});
  int32_t iopt[kNumOptionWords] = {};
  auto est = [&](int32_t mp2, int32_t model) {
    iopt[kOptMp2] = mp2;
    return memest_(3, 3, ian, 120, 120, shells.data(), 120, 0, 1, 0, 1, iopt, model, 1);
  };
  EXPECT_EQ(est(1, kKeyIncore) - est(0, kKeyIncore), 1008480 - 304200);
  EXPECT_EQ(est(2, kKeyIncore) - est(1, kKeyIncore), 53607968 - 1008480);
  EXPECT_EQ(est(2, kKeyDirect) - est(1, kKeyDirect), 53607968 - 1008127);
  // Without MP2 the direct H lacks the D term (9751) that MP2 brings.
  EXPECT_EQ(est(1, kKeyDirect) - est(0, kKeyDirect), 1008127 - (564089 - 9751));
}

// An open shell (the cation doublet: 5 alpha, 4 beta, 1 frozen) over the
// same basis: H = 50 P + 6 x 120^2 = 449400 in core; the MP2 term of the
// energy, (-4)(117)(-3)(116) + 123 P + 360 = 1056204, gives way to the
// unrestricted driver's plan: NA = 4 x 115 = 460, NB = 3 x 116 = 348, the
// alpha-beta block B = 160080 at e5 = 900246, extent 1060327.
TEST(memest, OpenShellMp2TakesTheUnrestrictedPlan) {
  const int32_t ian[3] = {8, 1, 1};
  std::vector<int32_t> shells;
  for (int32_t k = 0; k < 120; ++k) shells.insert(shells.end(), {0, 1, k + 1, k % 3 + 1, 0});
  int32_t iopt[kNumOptionWords] = {};
  auto est = [&](int32_t mp2) {
    iopt[kOptMp2] = mp2;
    return memest_(3, 3, ian, 120, 120, shells.data(), 120, 0, 1, 1, 2, iopt, kKeyIncore, 1);
  };
  EXPECT_EQ(ov::mp2::requirement(1, 1, 5, 4, 120, true), 1060327);
  EXPECT_EQ(est(1) - est(0), 1060327 - 449400);
}

// Gradients over the same basis (mode 2).  Numerical MP2 derivatives keep
// the gradient term K in core, worked by hand: v = 115, g = 15, h = 575, L
// = 21780 + 32671 + 43200 + 575^2 = 428276, M = 7260 x 590 = 4283400, the
// largest candidate L + M + n + 3 N2 + P(n + 1) = 5633456, K = 5633556.
// An analytic gradient (closed shell) runs the MP2 gradient stage on every
// model: K gives way to what the stage carves, whose integral block alone
// holds P(P + 1)/2 = 26357430 words (H: 304200 in core, G + F = 554338
// direct without MP2's D term).
TEST(memest, AnalyticMp2GradientCoversTheStage) {
  const int32_t ian[3] = {8, 1, 1};
  std::vector<int32_t> shells;
  for (int32_t k = 0; k < 120; ++k) shells.insert(shells.end(), {0, 1, k + 1, k % 3 + 1, 0});
  int32_t iopt[kNumOptionWords] = {};
  auto est = [&](int32_t mp2, int32_t numerical, int32_t model) {
    iopt[kOptMp2] = mp2;
    iopt[kOptNumerical] = numerical;
    return memest_(3, 3, ian, 120, 120, shells.data(), 120, 0, 1, 0, 1, iopt, model, 2);
  };
  const int64_t stage = ov::drivers::mp2_gradient_words(3, 120, shells.data(), 120, 5, true);
  EXPECT_GT(stage, 26357430);
  EXPECT_EQ(est(3, 1, kKeyIncore) - est(0, 0, kKeyIncore), 5633556 - 304200);
  EXPECT_EQ(est(3, 0, kKeyIncore) - est(0, 0, kKeyIncore), stage - 304200);
  EXPECT_EQ(est(3, 0, kKeyDirect) - est(0, 0, kKeyDirect), stage - 554338);
}

// Constrained optimisations take their own blocks out of the mode-3 work
// before the drivers get the rest, so the estimate must hold both: a search
// given exactly the estimate's words leaves every driver call at least the
// gradient run's estimate (mode 2), and runs without code 9.  Both methods,
// on a bent chain of 3 and of 8 atoms (Morse bonds, harmonic bends) with as
// many distance constraints as the reader accepts (N + 6) for the larger
// one, each held at its start value.  The estimate used to add only the
// unconstrained optimiser's blocks: the Lagrange run of the 8-atom chain
// takes 2 nt^2 + 2 n^2 + ... words (nt = 38), and both runs left the drivers
// short of mode 2 at either size.
int64_t g_least_share = 0;
int64_t g_calls = 0;
void share_driver(DriverArgs& d) {
  ++g_calls;
  g_least_share = std::min(g_least_share, d.work_size);
  ov::opt::testing::modelpot_(d);
}

TEST(memest, ConstrainedOptimisationsLeaveTheDriversTheirShare) {
  using ov::opt::testing::ConstrainedRun;
  using ov::opt::testing::ModelPotential;
  constexpr double kDeg = 3.141592653589793 / 180.0;
  for (const int32_t method : {1, 2}) {
    for (const int32_t N : {3, 8}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " atoms " << N);
      // A zigzag chain in the xy plane: bonds of 2.0 bohr, angles of 110 degrees.
      ModelPotential m;
      std::vector<double> x;
      std::vector<int32_t> Z(static_cast<size_t>(N), 6);
      for (int32_t a = 0; a < N; ++a) {
        const double t = 0.5 * (180.0 - 110.0) * kDeg;
        x.insert(x.end(), {2.0 * std::cos(t) * a, a % 2 ? 2.0 * std::sin(t) : 0.0, 0.0});
        if (a > 0) m.bonds.push_back({a, a + 1, 0.2, 1.2, 2.05});
        if (a > 1) m.bends.push_back({a - 1, a, a + 1, 0.1, 112.0 * kDeg});
      }
      std::vector<int32_t> shells;
      for (int32_t a = 0; a < N; ++a) shells.insert(shells.end(), {0, 3, 3 * a + 1, a + 1, 0});
      int64_t estimate = 0, gradient = 0;
      ConstrainedRun r(method == 1 ? conopt_ : penopt_, share_driver, &g_calls,
                       [&](int32_t, int32_t) { return estimate; }, m, Z, x);
      // Bonded pairs, then pairs two and three apart, up to the count.
      const int32_t want = N == 3 ? 1 : max_constraints(N);
      for (int32_t gap = 1; gap < N && r.m() < want; ++gap)
        for (int32_t a = 1; a + gap <= N && r.m() < want; ++a)
          r.add(kConDistance, a, a + gap, 0, 0, ov::opt::testing::distance(x, a - 1, a - 1 + gap));
      ASSERT_EQ(r.m(), want);
      r.opt.iopt[kOptConstrain] = method;
      r.opt.iopt[kOptOptCycles] = 3;
      auto est = [&](int32_t mode) {
        return memest_(N, N, Z.data(), N, N, shells.data(), 3 * N, 0, 1, 0, 1, r.opt.iopt, kKeyDirect, mode);
      };
      estimate = est(3);
      gradient = est(2);
      reset_efstep_();
      reset_conopt_();
      g_least_share = std::numeric_limits<int64_t>::max();
      std::string text;
      r.prepare();
      r.a.usesym = 0;
      ov::opt::testing::install_model(&r.model);
      g_calls = 0;
      ov::testing::ExitTrap trap;
      ov::testing::CapturedOutput out;
      int32_t code = -1;
      try {
        r.optimiser(r.a, r.c);
      } catch (const ov::testing::ProcessEnd& e) {
        code = e.code;
      }
      ov::opt::testing::install_model(nullptr);
      EXPECT_EQ(code, -1) << out.text().substr(out.text().size() > 2000 ? out.text().size() - 2000 : 0);
      EXPECT_GT(g_calls, 0);
      EXPECT_GE(g_least_share, gradient);
    }
  }
}

}  // namespace
