// The penalty-function optimiser on analytic model surfaces (Morse bonds,
// harmonic bends: testing/model_potential.h).  With a bend k/2 (t - te)^2
// and a penalty sigma/2 (t - t0)^2 on the same angle the optimum is in
// closed form, t* = (k te + sigma t0) / (k + sigma), with the bonds at re;
// cycle limits, refusals, the transition-state step, GDIIS's absence, the
// status rule, the loss of symmetry and the energy rule are checked directly.
#include "abinitio/optimise/penopt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "abinitio/frame/exit_test_support.h"
#include "abinitio/frame/options.h"
#include "abinitio/optimise/convergence.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/gdiis.h"
#include "abinitio/optimise/readcon.h"
#include "abinitio/optimise/testing/constrained_run.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "abinitio/optimise/testing/model_potential.h"
#include "utils/format.h"
#include "utils/test_support.h"

namespace {

namespace fs = std::filesystem;
using ov::opt::testing::HarmonicBend;
using ov::opt::testing::ModelPotential;
using ov::opt::testing::angle_deg;
using ov::opt::testing::distance;

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

int64_t driver_calls = 0;
int32_t fail_at_call = 0;     // the call whose SCF "fails" (0 none)
double energy_offset = 0.0;   // added to the model's energy
bool break_symmetry = false;  // the first call moves atom 2 off the mirror planes

void counted_driver(DriverArgs& d) {
  ++driver_calls;
  ov::opt::testing::modelpot_(d);
  d.energy += energy_offset;
  if (driver_calls == fail_at_call) d.status = -29;
  // The coordinates are the optimiser's own array, handed over read-only.
  if (break_symmetry && driver_calls == 1) const_cast<double*>(d.coord)[5] += 0.02;
}

struct PenaltyRun : ov::opt::testing::ConstrainedRun {
  PenaltyRun(ModelPotential m, std::vector<int32_t> z, std::vector<double> x)
      : ConstrainedRun(
            penopt_, counted_driver, &driver_calls,
            [](int32_t N, int32_t mc) { return penopt_words(N, 3 * N, mc, 12 * N) + 1; }, std::move(m),
            std::move(z), std::move(x)) {}
  void tight() { gradient_tolerance(1.0e-6); }
};

// Water-like model (bend 0.16 hartree/rad^2 about 104.5 degrees, O-H at
// 1.81 bohr), started at 1.803 bohr and 112.6 degrees, with the bend held
// near 109.5 degrees by sigma = 1.0.
PenaltyRun water() {
  PenaltyRun r(ov::opt::testing::water_model(), {8, 1, 1}, {0.0, 0.0, 0.0, 1.5, 1.0, 0.0, -1.5, 1.0, 0.0});
  r.add(kConAngle, 2, 1, 3, 0, 109.5 * kDeg, 1.0);
  return r;
}

// HCN-like with a bend of negative curvature (a saddle at 120 degrees),
// both bonds held at their own minima.
PenaltyRun saddle() {
  ModelPotential m = ov::opt::testing::hcn_model();
  m.bends = {HarmonicBend{3, 1, 2, -0.05, 120.0 * kDeg}};
  const double t = 110.0 * kDeg;
  PenaltyRun r(m, {6, 7, 1}, {0.0, 0.0, 0.0, 2.25, 0.0, 0.0, 1.95 * std::cos(t), 1.95 * std::sin(t), 0.0});
  r.add(kConDistance, 1, 2, 0, 0, 2.19, 0.5);
  r.add(kConDistance, 1, 3, 0, 0, 2.01, 0.5);
  r.opt.iopt[kOptTsopt] = 1;
  return r;
}

class Penopt : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_efstep_();
    reset_gdiis_();
    fail_at_call = 0;
    energy_offset = 0.0;
    break_symmetry = false;
  }
  ov::testing::CapturedOutput out;
};

TEST_F(Penopt, PenaltyOptimumOfTheWaterModel) {
  PenaltyRun r = water();
  r.tight();
  r.opt.iopt[kOptPrint] = 2;
  r.run();
  EXPECT_EQ(r.a.status, 0) << out.text();
  const double k = 0.16, te = 104.5, s = 1.0, t0 = 109.5;
  EXPECT_NEAR(angle_deg(r.xyz, 1, 0, 2), (k * te + s * t0) / (k + s), 1e-3);
  EXPECT_NEAR(distance(r.xyz, 0, 1), 1.81, 1e-5);
  EXPECT_NEAR(distance(r.xyz, 0, 2), 1.81, 1e-5);
  // The energy reported is the model's alone, without the penalty.
  EXPECT_NEAR(r.a.energies[0], r.model.energy(r.xyz.data()), 1e-6);
  const std::string& t = out.text();
  EXPECT_NE(t.find("  Using Quadratic Penalty Function algorithm\n"), std::string::npos);
  EXPECT_NE(t.find("Constrained Cartesian gradient (a.u.)"), std::string::npos);
  EXPECT_NE(t.find("** Final Values for requested Constraints **"), std::string::npos);
  EXPECT_EQ(r.opt.iopt[kOptSkipGuess], 1);
  EXPECT_EQ(r.opt.iopt[kOptConvSet], 1) << "the caller's record is used directly";
  EXPECT_EQ(r.opt.ropt[kRoptConv], 1e-8);
}

// 3N + 20 and 9N, tripled by a negative word 15; OPTCYCLE replaces them.
TEST_F(Penopt, CycleLimits) {
  struct Case {
    bool ts;
    int32_t word;
    int64_t calls;
  };
  for (const Case& c : {Case{false, 0, 29}, Case{true, 0, 27}, Case{false, 4, 4}, Case{false, -1, 87},
                        Case{true, -1, 81}}) {
    SCOPED_TRACE(testing::Message() << "ts " << c.ts << " word " << c.word);
    PenaltyRun r = c.ts ? saddle() : water();
    r.never_converge();
    r.opt.iopt[kOptOptCycles] = c.word;
    out.clear();
    r.run();
    EXPECT_EQ(r.a.status, -2);
    EXPECT_EQ(driver_calls, c.calls);
    EXPECT_EQ(penopt_max_cycles(3, r.opt.iopt), c.calls);
    const std::string want = "  Optimization has exceeded " + ov::fmt::I(c.calls, 4) + " steps - stop";
    EXPECT_NE(out.text().find("\n" + want + "\n\n"), std::string::npos);
  }
}

// Two constraints and MODE=1: the search follows mode 1 of the penalised
// Hessian, a plain first-order search, and never uses GDIIS.
TEST_F(Penopt, TransitionStateFollowsItsOwnMode) {
  PenaltyRun r = saddle();
  r.tight();
  r.opt.iopt[kOptMode] = 1;
  r.opt.iopt[kOptGdiis] = 1;
  r.opt.ropt[kRoptGdiis] = 100000.0;
  r.opt.iopt[kOptPrint] = 2;
  r.run();
  EXPECT_EQ(r.a.status, 0) << out.text();
  const std::string& t = out.text();
  EXPECT_NE(t.find("  TS search.  Taking P-RFO step"), std::string::npos);
  EXPECT_EQ(t.find("  Hessian does not have the desired local structure"), std::string::npos);
  EXPECT_EQ(t.find("GDIIS"), std::string::npos);
  EXPECT_NEAR(angle_deg(r.xyz, 2, 0, 1), 120.0, 0.01);
}

// MODE above n, then a work array one word short, end the job before any
// energy; a work size equal to the first free word passes.
TEST_F(Penopt, RefusalsBeforeAnyEnergy) {
  {
    PenaltyRun r = saddle();
    r.opt.iopt[kOptMode] = 10;
    std::string text;
    EXPECT_EQ(r.ended_with(&text), 1);
    EXPECT_EQ(driver_calls, 0);
    EXPECT_NE(text.find("\n  You want to follow mode  10 but there are only   9 variables\n\n"), std::string::npos)
        << text;
  }
  const int64_t first_free = penopt_words(3, 9, 1, 0) + 1;
  EXPECT_EQ(first_free, 3 * 81 + 8 * 9 + 9 * 1 + 24 * 3 + 432 + 3 + 1);
  const std::string want = "\n  Insufficient core for Tripos forcefield in PENOPT\n    Requested " +
                           ov::fmt::I(first_free, 10) + " words  Only " + ov::fmt::I(first_free - 1, 10) +
                           " available\n\n";
  ov::opt::testing::expect_work_edge(water, first_free, want);
}

// A point group that drops while the symmetry check is on ends the run.
TEST_F(Penopt, LossOfSymmetryAborts) {
  PenaltyRun r = water();
  r.opt.iopt[kOptPrint] = 2;
  break_symmetry = true;
  std::string text;
  EXPECT_EQ(r.ended_with(&text), 1);
  EXPECT_EQ(driver_calls, 1);
  EXPECT_NE(text.find("\n  Loss of symmetry - abort optimization\n\n"), std::string::npos) << text;
}

// The energy rule of the convergence test compares with the previous
// cycle's energy (0.0 on the first): at -75 hartree nothing but a real
// previous energy can be within 5e-6, and the rule still ends the run.
TEST_F(Penopt, EnergyRuleOnlyAgainstARealPreviousEnergy) {
  for (double offset : {0.0, -75.0}) {
    SCOPED_TRACE(offset);
    PenaltyRun r = water();
    energy_offset = offset;
    // Gradient always met, displacement never: only the energy rule ends it.
    r.opt.iopt[kOptTolGrad] = 1;
    r.opt.ropt[kRoptTolGrad] = 10.0;
    r.opt.iopt[kOptTolBond] = 1;
    r.opt.ropt[kRoptTolBond] = 0.0;
    r.opt.iopt[kOptPrint] = 2;
    out.clear();
    r.run();
    EXPECT_EQ(r.a.status, 0);
    EXPECT_GE(driver_calls, 2);
    EXPECT_NE(out.text().find("** HALTING OPTIMIZATION **"), std::string::npos);
  }
}

class PenoptArchive : public Penopt {
 protected:
  ov::opt::testing::ArchiveFolder folder{"penopt_"};
  const fs::path& dir = folder.dir;
};

// 99 / -99 with the symmetry check off and archives on; -29 stays.
TEST_F(PenoptArchive, StatusRule) {
  struct Case {
    int32_t archive, fail_at;
    bool converge;
    int32_t status;
  };
  for (const Case& c : {Case{1, 0, true, 99}, Case{1, 0, false, -99}, Case{0, 0, true, 0}, Case{1, 2, true, -29}}) {
    SCOPED_TRACE(testing::Message() << "archive " << c.archive << " fail at " << c.fail_at);
    PenaltyRun r = water();
    r.tight();
    if (!c.converge) {
      r.never_converge();
      r.opt.iopt[kOptOptCycles] = 3;
    }
    r.opt.iopt[kOptArchive] = c.archive;
    r.prepare();
    r.a.usesym = 0;
    fail_at_call = c.fail_at;
    out.clear();
    r.go();
    EXPECT_EQ(r.a.status, c.status);
    EXPECT_EQ(fs::exists(dir / "job.ovarchive"), c.archive == 1);
    fs::remove(dir / "job.ovarchive");
  }
}

}  // namespace
