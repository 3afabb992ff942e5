// The eigenvector-following step: the branches of the shift search, mode
// following and the step limit on small hand-made cases, and whole steps on
// the psi4 fixtures against the NumPy reference.
#include "abinitio/optimise/efstep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "abinitio/matrix/eigen.h"
#include "abinitio/optimise/project.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "utils/format.h"
#include "utils/test_support.h"

namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

// A step over modes that are the unit vectors of R^n: eigenvalues b and
// gradient g (so F = g on the active modes).
struct UnitCase {
  int32_t n = 3;
  int32_t nactive = 3;
  int32_t kind = 0;
  int32_t cycle = 1;
  int32_t follow = 0;
  double maxstep = 10.0;
  int32_t print = 2;
  std::vector<double> b, g, fvec;
};

struct UnitRun {
  OptefArgs args;
  std::vector<double> F, step, fvec;
  std::vector<std::string> lines;
};

UnitRun run_unit(const UnitCase& c) {
  reset_efstep_();
  UnitRun r;
  std::vector<double> V(static_cast<size_t>(c.n) * c.n, 0.0);
  for (int32_t i = 0; i < c.n; ++i) V[i + static_cast<size_t>(i) * c.n] = 1.0;
  r.F.assign(c.n, -7.0);
  r.step.assign(c.n, -7.0);
  r.fvec = c.fvec.empty() ? std::vector<double>(c.n, 0.0) : c.fvec;
  OptefArgs& a = r.args;
  a.cycle = c.cycle;
  a.nactive = c.nactive;
  a.n = c.n;
  a.kind = c.kind;
  a.nneg = static_cast<int32_t>(std::count_if(c.b.begin(), c.b.end(), [](double v) { return v <= 0.0; }));
  a.follow = c.follow;
  a.maxstep = c.maxstep;
  a.print = c.print;
  a.V = V.data();
  a.b = c.b.data();
  a.g = c.g.data();
  a.F = r.F.data();
  a.step = r.step.data();
  a.fvec = r.fvec.data();
  ov::testing::CapturedOutput out;
  optef_(a);
  r.lines = out.lines();
  return r;
}

TEST(Checkd, ScalesOnlyALongerStep) {
  ov::testing::CapturedOutput out;
  double step[2] = {0.3, 0.4};  // length 0.5
  double length = 0, scale = 0;
  checkd_(step, 0.5, length, scale, 2, 2);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(length, 0.5);
  EXPECT_EQ(step[0], 0.3);
  checkd_(step, 0.25, length, scale, 2, 2);
  EXPECT_DOUBLE_EQ(scale, 0.5);
  EXPECT_EQ(length, 0.25);
  EXPECT_DOUBLE_EQ(step[1], 0.2);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"  Step taken. Stepsize is  0.500000",
                                                   "  Calculated step too large. Step scaled by  0.500000",
                                                   "  Step taken. Stepsize is  0.250000"}));
}

TEST(Formd, ZeroLowestEigenvalueIsMovedOff) {
  // The first evaluation meets shift = b_1 = 0.
  UnitCase c;
  c.b = {0.0, 1.0, 2.0};
  c.g = {0.1, 0.1, 0.1};
  c.nactive = 3;
  const UnitRun r = run_unit(c);
  EXPECT_EQ(lambda.shift_min, -1e-8);
  EXPECT_TRUE(has_line(r.lines, "  Lambda correction applied"));
  EXPECT_EQ(efstep_work.evaluations, 1);
  // The step along mode 1 is F/(lambda - b) = 0.1 / -1e-8, then scaled.
  EXPECT_LT(r.step[0], 0.0);
}

TEST(Formd, NegativeLowestEigenvalueGivesAShiftBelowIt) {
  UnitCase c;
  c.b = {-0.3, 0.5, 1.0};
  c.g = {0.05, 0.02, -0.04};
  const UnitRun r = run_unit(c);
  EXPECT_LT(lambda.shift_min, -0.3);
  EXPECT_TRUE(has_line(r.lines, "  Hessian does not have the desired local structure"));
  EXPECT_TRUE(has_line(r.lines, "  Taking simple RFO step"));
  // The root of lambda = sum F^2/(lambda - b) below -0.3, to the bisection's
  // tolerance.
  double S = 0.0;
  for (int i = 0; i < 3; ++i) S += c.g[i] * c.g[i] / (lambda.shift_min - c.b[i]);
  EXPECT_NEAR(S, lambda.shift_min, 1e-8);
}

TEST(Formd, AllPositiveConvergesByIteration) {
  UnitCase c;
  c.b = {0.2, 0.5, 1.0};
  c.g = {0.01, -0.02, 0.03};
  const UnitRun r = run_unit(c);
  EXPECT_LT(lambda.shift_min, 0.0);
  EXPECT_EQ(r.lines[1], "  Minimum search. Taking simple RFO step");
  EXPECT_TRUE(has_line(r.lines, "  Lambda value taken is " + ov::fmt::F(lambda.shift_min, 12, 8)));
  EXPECT_FALSE(has_line(r.lines, "  Lambda correction applied"));
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(r.step[i], c.g[i] / (lambda.shift_min - c.b[i]));
}

TEST(Formd, FollowingModeOneTurnsFollowingOff) {
  UnitCase c;
  c.kind = 1;
  c.cycle = 2;
  c.follow = 1;
  c.b = {-0.2, 0.5, 1.0};
  c.g = {0.03, 0.02, 0.01};
  c.fvec = {1.0, 0.0, 0.0};
  const UnitRun r = run_unit(c);
  EXPECT_EQ(r.args.follow, 0);
  EXPECT_EQ(lambda.max_mode, 1);
  EXPECT_TRUE(has_line(r.lines, "  Now lowest mode, mode following turned off"));
  EXPECT_TRUE(has_line(r.lines, "  Searching for Lambda that maximizes along mode   1"));
  // Maximised along mode 1: its shift is the positive root, above b_1.
  EXPECT_DOUBLE_EQ(lambda.shift_max, 0.5 * (-0.2 + std::sqrt(0.04 + 4 * 0.0009)));
  EXPECT_GT(r.step[0] * c.g[0], 0.0);  // uphill along mode 1
  EXPECT_LT(r.step[1] * c.g[1], 0.0);  // downhill along the others
}

TEST(Formd, CycleOneSwitchesFollowingOn) {
  UnitCase c;
  c.kind = 1;
  c.cycle = 1;
  c.follow = 2;
  c.b = {-0.2, 0.5, 1.0};
  c.g = {0.03, 0.02, 0.01};
  const UnitRun r = run_unit(c);
  EXPECT_TRUE(has_line(r.lines, "  Hessian mode following switched on"));
  EXPECT_TRUE(has_line(r.lines, " following mode   2"));
  EXPECT_EQ(r.args.follow, 2);
  EXPECT_EQ(lambda.max_mode, 2);
  EXPECT_EQ(r.fvec, (std::vector<double>{0.0, 1.0, 0.0}));
  // Mode 2 maximised: mode 1 is the lowest minimised one.
  EXPECT_LT(lambda.shift_min, -0.2);
}

TEST(Formd, RequestedModeBeyondTheActiveOnesFollowsTheLowest) {
  UnitCase c;
  c.kind = 1;
  c.follow = 3;
  c.nactive = 2;
  c.b = {-0.2, 0.5, 99.0};  // entry 3 is not a mode of this step
  c.g = {0.03, 0.02, 1e3};
  const UnitRun r = run_unit(c);
  EXPECT_TRUE(has_line(r.lines, " following mode   1"));
  EXPECT_EQ(lambda.max_mode, 1);
  EXPECT_EQ(r.args.follow, 0);
  EXPECT_EQ(r.step[2], 0.0);
}

TEST(Formd, OneActiveModeInATransitionStateSearch) {
  UnitCase c;
  c.kind = 1;
  c.nactive = 1;
  c.b = {-0.2, 0.5, 1.0};
  c.g = {0.03, 0.02, 0.01};
  const UnitRun r = run_unit(c);
  EXPECT_NE(r.step[0], 0.0);
  EXPECT_EQ(r.step[1], 0.0);
  EXPECT_EQ(r.step[2], 0.0);
  EXPECT_FALSE(has_line(r.lines, "  Searching for Lambda that minimizes along all other modes"));
  EXPECT_EQ(efstep_work.evaluations, 0);
}

TEST(Formd, MaximisedModeWithoutGradientAddsNothing) {
  // b_1 > 0 and F_1 = 0: shift_max = b_1, a 0/0 term, left out of the step
  // and of the prediction.
  UnitCase c;
  c.kind = 1;
  c.b = {0.3, 0.5, 1.0};
  c.g = {0.0, 0.02, 0.01};
  const UnitRun r = run_unit(c);
  EXPECT_EQ(lambda.shift_max, 0.3);
  EXPECT_EQ(r.step[0], 0.0);
  EXPECT_TRUE(std::isfinite(r.step[1]));
  EXPECT_TRUE(std::isfinite(r.args.predicted));
  EXPECT_LT(r.args.predicted, 0.0);
}

TEST(Formd, MaximisedModeWithAVanishingGradientAddsNothing) {
  // b_1 > 0 and F_1 tiny but not zero: 4 F_1^2 is lost beside b_1^2, so
  // shift_max rounds to b_1 and F_1 / (shift_max - b_1) would be infinite.
  // Such a component is taken as zero, as an exactly zero one is; the
  // minimised modes step as they do without it.
  struct Case {
    double F1;
    std::vector<double> b;
  };
  const Case cases[] = {{1e-12, {1.08, 0.5, 1.0}}, {-3e-14, {1.08, 0.5, 1.0}}, {1e-9, {0.3, 0.5, 1.0}}};
  for (const Case& k : cases) {
    UnitCase c;
    c.kind = 1;
    c.b = k.b;
    c.g = {k.F1, 0.02, 0.01};
    UnitCase plain = c;
    plain.g[0] = 0.0;
    const UnitRun r = run_unit(c);
    ASSERT_EQ(lambda.shift_max, k.b[0]) << k.F1;  // the shift did land on b_1
    const UnitRun want = run_unit(plain);
    EXPECT_EQ(r.step, want.step) << k.F1;
    EXPECT_EQ(r.step[0], 0.0) << k.F1;
    EXPECT_TRUE(std::isfinite(r.args.predicted)) << k.F1;
    EXPECT_EQ(r.args.predicted, want.args.predicted) << k.F1;
  }
}

TEST(Formd, MaximisedModeWithOnlyAVanishingGradientTakesNoStep) {
  // The lone mode of the step: the step and the prediction are zero, so
  // the optimiser's convergence test sees no coordinate change.
  UnitCase c;
  c.n = 1;
  c.nactive = 1;
  c.kind = 1;
  c.b = {1.08};
  c.g = {-1e-13};
  const UnitRun r = run_unit(c);
  EXPECT_EQ(r.step, std::vector<double>{0.0});
  EXPECT_EQ(r.args.predicted, 0.0);
  EXPECT_TRUE(has_line(r.lines, "  Step taken. Stepsize is  0.000000")) << r.lines.size();
}

TEST(Formd, NoActiveModeGivesNoStep) {
  UnitCase c;
  c.kind = 1;
  c.nactive = 0;
  c.b = {0.0, 0.0, 0.0};
  c.g = {0.1, 0.1, 0.1};
  const UnitRun r = run_unit(c);
  EXPECT_EQ(r.step, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(r.args.predicted, 0.0);
}

TEST(Ovrlap, EqualOverlapsPickTheLowerColumnAndInactiveOnesAreNeverChosen) {
  const double V[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ov::testing::CapturedOutput out;
  int32_t chosen = 0;
  // Equal overlaps with columns 1 and 2.
  double f[3] = {-std::sqrt(0.5), std::sqrt(0.5), 0.0};
  ovrlap_(3, 3, 2, 2, chosen, V, f);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(f[0], 1.0);
  // Column 3 overlaps most but lies beyond the two active modes.
  double g[3] = {0.0, 0.1, 0.99};
  ovrlap_(3, 2, 2, 1, chosen, V, g);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(out.lines()[0], "  Overlap of current mode with previous mode is     0.707107");
  EXPECT_EQ(out.lines()[1], "  Overlap of current mode with previous mode is     0.100000");
}

TEST(Formd, SwitchingModesIsReported) {
  UnitCase c;
  c.kind = 1;
  c.cycle = 2;
  c.follow = 2;
  c.b = {-0.2, 0.5, 1.0};
  c.g = {0.03, 0.02, 0.01};
  c.fvec = {0.0, 0.1, 0.9};  // now most like mode 3
  const UnitRun r = run_unit(c);
  EXPECT_TRUE(has_line(r.lines, "  Switching modes.  Was following mode   2 now following mode   3"));
  EXPECT_EQ(r.args.follow, 3);
  EXPECT_EQ(lambda.max_mode, 3);
}

// ---- whole steps on the psi4 fixtures ----

struct FixtureCase {
  const char* name;
  const char* ref;
  int32_t kind;
  double maxstep;
};

TEST(Optef, PsiFixturesAgainstNumpy) {
  // References: testdata/numpy_step_ref.py on the psi4 1.3.2 RHF/STO-3G
  // fixtures of testdata/psi4_step_fixtures.py, both run once by hand.
  const FixtureCase cases[] = {
      {"water", "water", 0, 0.3}, {"hcn", "hcn", 1, 0.3}, {"hcn", "hcn_maxstep", 1, 0.1}};
  using namespace ov::opt::testing;
  const std::string dir = fixture_dir();
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.ref);
    const std::vector<double> xyz = read_xyz_coords(dir + "/" + c.name + ".xyz");
    const std::vector<double> g = read_values(dir + "/" + c.name + ".grad");
    std::vector<double> H = read_values(dir + "/" + c.name + ".hess");
    auto ref = read_stepref(dir + "/" + c.ref + ".stepref");
    const int32_t n = static_cast<int32_t>(g.size());
    ASSERT_EQ(H.size(), static_cast<size_t>(n) * n);
    std::vector<double> P(H.size()), work(H.size());
    reset_project_();
    project_(n / 3, n, 0, xyz.data(), P.data(), work.data(), H.data());
    std::vector<double> b(n);
    ssqeig_ab_(n, H.data(), b.data());
    // Keep the modes with |b| > 1e-8, columns moved forward.
    std::vector<double> V, bk;
    for (int32_t k = 0; k < n; ++k)
      if (std::fabs(b[k]) > 1e-8) {
        bk.push_back(b[k]);
        V.insert(V.end(), H.begin() + static_cast<long>(k) * n, H.begin() + static_cast<long>(k + 1) * n);
      }
    const int32_t nactive = static_cast<int32_t>(bk.size());
    ASSERT_EQ(bk.size(), ref["eigenvalues"].size());
    for (int32_t i = 0; i < nactive; ++i) EXPECT_NEAR(bk[i], ref["eigenvalues"][i], 1e-10);
    V.resize(static_cast<size_t>(n) * n, 0.0);
    bk.resize(n, 0.0);
    std::vector<double> F(n), step(n), fvec(n);
    reset_efstep_();
    OptefArgs a;
    a.nactive = nactive;
    a.n = n;
    a.kind = c.kind;
    a.nneg = bk[0] <= 0.0 ? 1 : 0;
    a.maxstep = c.maxstep;
    a.print = 0;
    a.V = V.data();
    a.b = bk.data();
    a.g = g.data();
    a.F = F.data();
    a.step = step.data();
    a.fvec = fvec.data();
    optef_(a);
    EXPECT_NEAR(lambda.shift_min, ref["lambda_n"][0], 1e-8);
    if (c.kind == 1) {
      EXPECT_NEAR(lambda.shift_max, ref["lambda_p"][0], 1e-12);
    }
    EXPECT_NEAR(efstep_work.scale, ref["scale"][0], 1e-8);
    EXPECT_NEAR(efstep_work.length, ref["length"][0], 1e-8);
    EXPECT_NEAR(a.predicted, ref["predicted"][0], 1e-9);
    for (int32_t k = 0; k < n; ++k) EXPECT_NEAR(step[k], ref["step"][k], 1e-8) << k;
  }
}

}  // namespace
