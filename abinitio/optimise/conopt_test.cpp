// The Lagrange-multiplier optimiser on analytic model surfaces (Morse bonds,
// harmonic bends: testing/model_potential.h).  With the bend of the water
// model held away from its minimum, the bonds relax to re and the
// multiplier is the bend's force, k (t - te), in closed form; cycle limits,
// the oscillation watch, the status rule, the abort on persistent
// oscillation, frozen atoms, the memory check and modd_ are checked
// directly.
#include "abinitio/optimise/conopt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "abinitio/frame/exit_test_support.h"
#include "abinitio/frame/options.h"
#include "abinitio/optimise/conef.h"
#include "abinitio/optimise/conorder.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/readcon.h"
#include "abinitio/optimise/testing/constrained_run.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "abinitio/optimise/testing/model_potential.h"
#include "utils/format.h"
#include "utils/test_support.h"

namespace {

namespace fs = std::filesystem;
using ov::opt::testing::ModelPotential;
using ov::opt::testing::distance;

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

int64_t driver_calls = 0;
int32_t fail_at_call = 0;  // the call whose SCF "fails" (0 none)
// Oscillation: each call puts the hydrogens at the model's O-H length with
// the angle alternately above and below the target, and the energy
// alternately raised and lowered.
bool seesaw = false;
bool seesaw_distance = false;  // O-H of atom 2 alternates instead of the angle
double seesaw_target = 0.0;
// The SCF of the first energy after the interpolation warning fails.
const std::string* listing = nullptr;
bool fail_after_interpolation = false;

void counted_driver(DriverArgs& d) {
  ++driver_calls;
  if (seesaw) {
    // The coordinates are the optimiser's own array, handed over read-only.
    double* x = const_cast<double*>(d.coord);
    const double swing = driver_calls % 2 ? 0.02 : -0.02;
    const double half = 0.5 * (seesaw_distance ? 109.5 * kDeg : seesaw_target + swing);
    const double r2 = seesaw_distance ? seesaw_target + swing : 1.81, r3 = 1.81;
    const double ox = x[0], oy = x[1], oz = x[2];
    x[3] = ox + r2 * std::sin(half);
    x[4] = oy + r2 * std::cos(half);
    x[5] = oz;
    x[6] = ox - r3 * std::sin(half);
    x[7] = oy + r3 * std::cos(half);
    x[8] = oz;
  }
  ov::opt::testing::modelpot_(d);
  if (fail_after_interpolation && listing && listing->find("Using Linear Interpolation") != std::string::npos) {
    fail_after_interpolation = false;
    d.status = -29;
  }
  if (seesaw) d.energy += driver_calls % 2 ? 0.01 : -0.01;
  if (driver_calls == fail_at_call) d.status = -29;
}

// The angle i-j-k in radians.
double angle(const std::vector<double>& x, int i, int j, int k) {
  return ov::opt::testing::angle_deg(x, i, j, k) * kDeg;
}

struct LagrangeRun : ov::opt::testing::ConstrainedRun {
  LagrangeRun(ModelPotential m, std::vector<int32_t> z, std::vector<double> x)
      : ConstrainedRun(
            conopt_, counted_driver, &driver_calls, [](int32_t N, int32_t mc) { return conopt_words(N, mc) + 64; },
            std::move(m), std::move(z), std::move(x)) {}
  void tight() { gradient_tolerance(1.0e-7); }
};

// Water-like model (bend 0.16 hartree/rad^2 about 104.5 degrees, O-H at
// 1.81 bohr), the angle held at 109.5 degrees.
LagrangeRun water() {
  LagrangeRun r(ov::opt::testing::water_model(), {8, 1, 1}, {0.0, 0.0, 0.0, 1.5, 1.0, 0.0, -1.5, 1.0, 0.0});
  r.add(kConAngle, 2, 1, 3, 0, 109.5 * kDeg);
  return r;
}

// The geometry a search must reach: the angle i-0-k (radians) and the
// bonds 0-1 and 0-2 (bohr), each within its own tolerance.
struct Reached {
  int i, k;
  double angle, angle_tol, r1, r1_tol, r2, r2_tol;
};
void expect_reached(const std::vector<double>& x, const Reached& w) {
  EXPECT_NEAR(angle(x, w.i, 0, w.k), w.angle, w.angle_tol);
  EXPECT_NEAR(distance(x, 0, 1), w.r1, w.r1_tol);
  EXPECT_NEAR(distance(x, 0, 2), w.r2, w.r2_tol);
}

class Conopt : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_efstep_();
    reset_constep_();
    reset_conopt_();
    fail_at_call = 0;
    seesaw = false;
    seesaw_distance = false;
    fail_after_interpolation = false;
    listing = &out.text();
  }
  // A tight search listed at print level 2, which must converge.
  void run_listed(LagrangeRun& r) {
    r.tight();
    r.opt.iopt[kOptPrint] = 2;
    r.run();
    EXPECT_EQ(r.a.status, 0) << out.text();
  }
  ov::testing::CapturedOutput out;
};

// On the constraint the bend pulls towards 104.5 degrees with the force
// k (t - te); the multiplier balances it: lambda = dE/dt.
TEST_F(Conopt, ConstrainedOptimumAndMultiplierOfTheWaterModel) {
  LagrangeRun r = water();
  run_listed(r);
  expect_reached(r.xyz, {1, 2, 109.5 * kDeg, 1e-7, 1.81, 1e-6, 1.81, 1e-6});
  const double lambda = 0.16 * (109.5 - 104.5) * kDeg;
  EXPECT_NEAR(r.work[static_cast<size_t>(2 * 10 + 3 + 2 * 9 + 9)], lambda, 1e-6)
      << "the multiplier in the variable vector";
  const std::string& t = out.text();
  EXPECT_NE(t.find("  Using Lagrange multiplier algorithm\n"), std::string::npos);
  EXPECT_NE(t.find("    Lagrange multipliers and Gradients\n"), std::string::npos);
  EXPECT_NE(t.find("** Final Values for requested Constraints **\n  Angle            2  1  3    is  109.500 degrees"),
            std::string::npos);
  EXPECT_EQ(r.opt.iopt[kOptSkipGuess], 1);
  EXPECT_EQ(r.opt.iopt[kOptConvSet], 1) << "the caller's record is used directly";
  EXPECT_EQ(r.opt.ropt[kRoptConv], 1e-8);
}

// A transition-state search with one constraint maximises along the
// constraint mode and the lowest other mode: an HCN-like bend of negative
// curvature (a saddle at 120 degrees) with C-N held at 2.25 bohr, off its
// Morse minimum, reaches the saddle with C-H at its own minimum.
TEST_F(Conopt, TransitionStateWithOneConstraint) {
  ModelPotential m = ov::opt::testing::hcn_model();
  m.bends = {ov::opt::testing::HarmonicBend{3, 1, 2, -0.05, 120.0 * kDeg}};
  const double t = 112.0 * kDeg;
  LagrangeRun r(m, {6, 7, 1}, {0.0, 0.0, 0.0, 2.25, 0.0, 0.0, 1.95 * std::cos(t), 1.95 * std::sin(t), 0.0});
  r.add(kConDistance, 1, 2, 0, 0, 2.25);
  r.opt.iopt[kOptTsopt] = 1;
  run_listed(r);
  expect_reached(r.xyz, {2, 1, 120.0 * kDeg, 1e-6, 2.25, 1e-7, 2.01, 1e-6});
  EXPECT_NE(out.text().find("  Searching for Lambda that maximizes along the lowest non-constraint mode\n"),
            std::string::npos);
}

// nt + 20 = 3N + m + 20 and 3 nt, tripled by a negative word 15; OPTCYCLE
// replaces them; the limit itself is run, one more never.
TEST_F(Conopt, CycleLimits) {
  struct Case {
    bool ts;
    int32_t word;
    int64_t calls;
  };
  for (const Case& c : {Case{false, 0, 3 * 3 + 1 + 20}, Case{true, 0, 30}, Case{false, 4, 4},
                        Case{false, -1, 3 * (3 * 3 + 1 + 20)}, Case{true, -1, 90}}) {
    SCOPED_TRACE(testing::Message() << "ts " << c.ts << " word " << c.word);
    LagrangeRun r = water();
    r.never_converge();
    r.opt.iopt[kOptTsopt] = c.ts ? 1 : 0;
    r.opt.iopt[kOptOptCycles] = c.word;
    out.clear();
    r.run();
    EXPECT_EQ(r.a.status, -2);
    // One row per cycle run; an interpolation adds energies, not cycles.
    size_t rows = 0;
    for (size_t at = out.text().find("\nCycle no: "); at != std::string::npos;
         at = out.text().find("\nCycle no: ", at + 1))
      ++rows;
    EXPECT_EQ(static_cast<int64_t>(rows), c.calls);
    EXPECT_GE(driver_calls, c.calls);
    EXPECT_EQ(conopt_max_cycles(10, r.opt.iopt), c.calls);
    const std::string want = "  Optimization has exceeded " + ov::fmt::I(c.calls, 4) + " steps - stop";
    EXPECT_NE(out.text().find("\n" + want + "\n\n"), std::string::npos);
    EXPECT_NE(out.text().find("** Final Values for requested Constraints **"), std::string::npos)
        << "the final report follows the limit";
  }
}

// The watch runs only once a decomposition has given the expected count of
// negative eigenvalues: never in cycle 1, from cycle 2 on once a cycle.
TEST_F(Conopt, NoOscillationCheckInTheFirstCycle) {
  for (int32_t cycles : {1, 2, 3}) {
    SCOPED_TRACE(cycles);
    LagrangeRun r = water();
    r.never_converge();
    r.opt.iopt[kOptOptCycles] = cycles;
    reset_conopt_();
    r.run();
    EXPECT_EQ(conopt_work.osc.calls, cycles - 1);
  }
}

// A seesaw of the angle and the energy from call to call: the watch
// interpolates, and after six oscillations the run is given up as a
// failure (status -2) rather than reported converged.
TEST_F(Conopt, PersistentOscillationIsAFailure) {
  LagrangeRun r = water();
  r.opt.iopt[kOptOptCycles] = 60;
  seesaw = true;
  seesaw_target = 109.5 * kDeg;
  r.run();
  EXPECT_EQ(conopt_work.osc.oscillations, 6) << out.text();
  EXPECT_EQ(r.a.status, -2);
  const std::string& t = out.text();
  EXPECT_NE(t.find("\n\n  Persistent oscillation\n  Aborting optimization with the current structure\n\n"),
            std::string::npos);
  EXPECT_EQ(t.find("Optimization has exceeded"), std::string::npos);
  EXPECT_NE(t.find("** Final Values for requested Constraints **"), std::string::npos);
}

// An SCF that fails at the interpolated geometry ends the run with -29,
// and the final report shows that geometry in Angstrom: a distance held
// at 0.95 Angstrom reads about 0.95, not its value in bohr.
TEST_F(Conopt, ScfFailureAfterAnInterpolation) {
  LagrangeRun r(ov::opt::testing::water_model(), {8, 1, 1}, {0.0, 0.0, 0.0, 1.5, 1.0, 0.0, -1.5, 1.0, 0.0});
  const double target = 0.95 / 0.529177249;
  r.add(kConDistance, 1, 2, 0, 0, target);
  r.opt.iopt[kOptOptCycles] = 60;
  r.opt.iopt[kOptPrint] = 2;
  seesaw = seesaw_distance = true;
  seesaw_target = target;
  fail_after_interpolation = true;
  r.prepare();
  r.a.usesym = 0;
  r.go();
  EXPECT_EQ(r.a.status, -29);
  EXPECT_EQ(conopt_work.osc.oscillations, 1);
  const std::string& t = out.text();
  const size_t at = t.find("** Final Values for requested Constraints **\n  Distance         1  2       is ");
  ASSERT_NE(at, std::string::npos) << t;
  const double shown = std::stod(t.substr(at + 79, 11));
  EXPECT_NEAR(shown, 0.95, 0.02);
}

// Frozen atoms 1 and 2: the caller's n x n Hessian is the one frozen (no
// write beyond it under AddressSanitizer), and the frozen atoms never move:
// the cycles turn and shift the molecule, so their distance is what must
// stay, while the free hydrogen reaches the constrained optimum.
TEST_F(Conopt, FrozenAtomsNeverMove) {
  LagrangeRun r = water();
  r.opt.iopt[kOptTolGrad] = 1;
  r.opt.ropt[kRoptTolGrad] = 1.0e-5;
  r.opt.iopt[kOptPartial] = 1;
  r.frozen = {0, 0, 1};
  r.opt.iopt[kOptOptCycles] = 200;
  const double start = distance(r.xyz, 0, 1);
  r.prepare();
  r.a.usesym = 0;
  // The caller's Hessian sits at the front of a larger block: nothing past
  // its n x n elements may change.
  std::vector<double> block(81 + 100, 7.0);
  std::copy(r.H.begin(), r.H.end(), block.begin());
  r.a.hess = block.data();
  r.go();
  EXPECT_EQ(r.a.status, 0) << out.text();
  EXPECT_GE(driver_calls, 3);
  EXPECT_NEAR(distance(r.xyz, 0, 1), start, 1e-10);
  EXPECT_NEAR(distance(r.xyz, 0, 2), 1.81, 1e-4);
  EXPECT_NEAR(angle(r.xyz, 1, 0, 2), 109.5 * kDeg, 1e-4);
  for (size_t k = 81; k < block.size(); ++k) ASSERT_EQ(block[k], 7.0) << "word " << k;
  // freezehess_ gave atom 2 its fixed block.
  EXPECT_NEAR(block[3 * 9 + 3], 1.2, 1e-6);
}

// The words needed: exactly that many run (the drivers get 0 words), one
// fewer end the job with code 9 before any energy.
TEST_F(Conopt, MemoryCheck) {
  const int64_t need = conopt_words(3, 1);
  const int64_t nt = 10, n = 9, m = 1, N = 3;
  EXPECT_EQ(need, 1 + 2 * nt + 3 * m + 2 * n + 4 * nt + 2 * nt * nt + 2 * nt + 2 * n * n + m * nt + 24 * N + 432 + N);
  const std::string want = "\n  Insufficient memory for Constrained optimization in CONOPT\n     Requested " +
                           ov::fmt::I(need, 10) + " words, only " + ov::fmt::I(need - 1, 10) + " available\n\n";
  ov::opt::testing::expect_work_edge(water, need, want);
}

// m + MODE beyond n ends the job before any energy.
TEST_F(Conopt, FollowedModeBeyondTheCoordinates) {
  LagrangeRun r = water();
  r.opt.iopt[kOptTsopt] = 1;
  r.opt.iopt[kOptMode] = 9;
  std::string text;
  EXPECT_EQ(r.ended_with(&text), 1);
  EXPECT_EQ(driver_calls, 0);
  EXPECT_NE(text.find("\n  You want to follow mode  10 but there are only   9 variables\n\n"), std::string::npos)
      << text;
}

TEST(Modd, StepRunsFromTheOldPointToTheEvaluatedOne) {
  const std::vector<double> old{1.0, 2.0, 3.0, 0.5};
  const std::vector<double> now{1.5, 1.0, 3.25, 9.0};
  std::vector<double> step{0.1, -0.2, 0.0, 0.7};
  modd_(3, old.data(), now.data(), step.data());
  EXPECT_DOUBLE_EQ(step[0], 1.5 + 0.1 - 1.0);
  EXPECT_DOUBLE_EQ(step[1], 1.0 - 0.2 - 2.0);
  EXPECT_DOUBLE_EQ(step[2], 0.25);
  EXPECT_EQ(step[3], 0.7) << "the multiplier part is left alone";
}

class ConoptArchive : public Conopt {
 protected:
  ov::opt::testing::ArchiveFolder folder{"conopt_"};
  const fs::path& dir = folder.dir;
};

// 99 / -99 with the symmetry check off and archives on; -29 stays.
TEST_F(ConoptArchive, StatusRule) {
  struct Case {
    int32_t archive, fail_at;
    bool converge, oscillate;
    int32_t status;
  };
  for (const Case& c : {Case{1, 0, true, false, 99}, Case{1, 0, false, false, -99}, Case{0, 0, true, false, 0},
                        Case{1, 2, true, false, -29}, Case{0, 2, true, false, -29}, Case{1, 0, true, true, -99}}) {
    SCOPED_TRACE(testing::Message() << "archive " << c.archive << " fail at " << c.fail_at << " oscillate "
                                    << c.oscillate);
    LagrangeRun r = water();
    r.tight();
    if (!c.converge) {
      r.never_converge();
      r.opt.iopt[kOptOptCycles] = 3;
    }
    if (c.oscillate) r.opt.iopt[kOptOptCycles] = 60;
    seesaw = c.oscillate;
    seesaw_target = 109.5 * kDeg;
    r.opt.iopt[kOptArchive] = c.archive;
    r.prepare();
    r.a.usesym = 0;
    fail_at_call = c.fail_at;
    reset_conopt_();
    out.clear();
    r.go();
    EXPECT_EQ(r.a.status, c.status) << out.text();
    EXPECT_EQ(fs::exists(dir / "job.ovarchive"), c.archive == 1);
    fs::remove(dir / "job.ovarchive");
  }
}

}  // namespace
