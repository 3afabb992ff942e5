// The unconstrained optimiser on analytic model surfaces (Morse bonds and
// harmonic bends, testing/model_potential.h): the stationary points are
// known in closed form (every bond at re, every bend at theta0), so the
// searches are checked against them; cycle limits, statuses, the frozen
// gradient, GDIIS's absence and the capacity check are checked directly.
#include "abinitio/optimise/ovcopt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "abinitio/frame/exit_test_support.h"
#include "abinitio/frame/options.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "abinitio/optimise/testing/model_potential.h"
#include "abinitio/optimise/testing/model_run.h"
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

// Driver calls of the current run, and the point the drivers saw last.
int64_t driver_calls = 0;
int32_t fail_at_call = 0;  // the call whose SCF "fails" (0 none)

void counted_driver(DriverArgs& d) {
  ++driver_calls;
  ov::opt::testing::modelpot_(d);
  if (driver_calls == fail_at_call) d.status = -29;
}

// The gradient of an energy-only point, as scfgrad_ gives it.
void model_gradient(DriverArgs& d, int32_t) {
  const int32_t kind = d.job_kind;
  const double e = d.energy;
  d.job_kind = 2;
  ov::opt::testing::modelpot_(d);
  d.job_kind = kind;
  d.energy = e;
}

// One optimisation on a model surface, with the job's default options.
struct ModelRun : ov::opt::testing::ModelOptimiserRun {
  std::vector<int32_t> list;
  std::string labels;

  ModelRun(ModelPotential m, std::vector<int32_t> z, std::vector<double> x)
      : ModelOptimiserRun(std::move(m), std::move(z), std::move(x)) {
    const size_t N = Z.size();
    // Each atom shows its own label (proptl_ reads the list up to an entry of 1 or more).
    for (size_t i = 0; i < N; ++i) list.push_back(static_cast<int32_t>(i + 1));
    labels.assign(8 * N, ' ');
  }
  OptimiserArgs& prepare() {
    const int32_t N = static_cast<int32_t>(Z.size()), n = 3 * N;
    prepare_args(ovcopt_words(N, n, 4 * n), counted_driver);
    a.label_list = list.data();
    a.labels = labels.data();
    a.gradient = model_gradient;
    return a;
  }
  void run() {
    prepare();
    ov::opt::testing::install_model(&model);
    driver_calls = 0;
    ovcopt_(a);
    ov::opt::testing::install_model(nullptr);
  }
  void tight() {
    opt.iopt[kOptTolGrad] = 1;
    opt.ropt[kRoptTolGrad] = 1.0e-5;
    opt.iopt[kOptNoSuff] = 1;
  }
  // A displacement criterion no step can meet: the run goes to its limit.
  void never_converge() {
    opt.iopt[kOptTolBond] = 1;
    opt.ropt[kRoptTolBond] = 0.0;
    opt.iopt[kOptNoSuff] = 1;
  }
};

// Water-like: O-H Morse at 1.81 bohr, bend at 104.5 degrees, started at
// 1.803 bohr and 112.6 degrees.
ModelRun water() {
  return ModelRun(ov::opt::testing::water_model(), {8, 1, 1}, {0.0, 0.0, 0.0, 1.5, 1.0, 0.0, -1.5, 1.0, 0.0});
}

// HCN-like with a bend of negative curvature: a first-order saddle at
// 120 degrees, bonds at 2.19 and 2.01 bohr; started at 110 degrees.
ModelRun saddle() {
  ModelPotential m = ov::opt::testing::hcn_model();
  m.bends = {HarmonicBend{3, 1, 2, -0.05, 120.0 * kDeg}};
  const double t = 110.0 * kDeg;
  ModelRun r(m, {6, 7, 1}, {0.0, 0.0, 0.0, 2.25, 0.0, 0.0, 1.95 * std::cos(t), 1.95 * std::sin(t), 0.0});
  r.opt.iopt[kOptTsopt] = 1;
  return r;
}

class Ovcopt : public ::testing::Test {
 protected:
  void SetUp() override {
    ov::opt::testing::reset_optimiser();
    fail_at_call = 0;
  }
  ov::testing::CapturedOutput out;
};

TEST_F(Ovcopt, MinimumOfTheWaterModel) {
  ModelRun r = water();
  r.tight();
  r.run();
  EXPECT_EQ(r.a.status, 0);
  EXPECT_NEAR(distance(r.xyz, 0, 1), 1.81, 1e-4);
  EXPECT_NEAR(distance(r.xyz, 0, 2), 1.81, 1e-4);
  EXPECT_NEAR(angle_deg(r.xyz, 1, 0, 2), 104.5, 0.01);
  EXPECT_LT(r.a.rmsg, 1e-5);
  EXPECT_LT(driver_calls, 15);
  // Print level 1: the two header lines, then one row per evaluation.
  const std::vector<std::string> lines = out.lines();
  const auto head = std::find(lines.begin(), lines.end(), "Cycle Energy            Grad.     Dist.    Eigen   ");
  ASSERT_NE(head, lines.end()) << out.text();
  EXPECT_EQ(*(head - 1), "                        Max.      Max.     Neg.    ");
  EXPECT_EQ(lines.end() - head - 1, driver_calls);
  // From the second energy on the drivers reuse the orbitals.
  EXPECT_EQ(r.opt.iopt[kOptSkipGuess], 1);
}

TEST_F(Ovcopt, SaddleOfTheBentModel) {
  ModelRun r = saddle();
  r.tight();
  r.opt.iopt[kOptPrint] = 2;
  r.run();
  EXPECT_EQ(r.a.status, 0);
  EXPECT_NEAR(distance(r.xyz, 0, 1), 2.19, 1e-4);
  EXPECT_NEAR(distance(r.xyz, 0, 2), 2.01, 1e-4);
  EXPECT_NEAR(angle_deg(r.xyz, 2, 0, 1), 120.0, 0.01);
  EXPECT_NE(out.text().find("  Lowest  3 Hessian eigenvectors"), std::string::npos);
  EXPECT_NE(out.text().find("     Negative Eigenvaules            1          1                yes"), std::string::npos);
  EXPECT_NE(out.text().find("Eigenvector following transition state search"), std::string::npos);
}

// Cycle limits: n + 20 for a minimum and 3n for a transition state (n = 9),
// OPTCYCLE in place of them, and a negative word tripling them.
TEST_F(Ovcopt, CycleLimits) {
  struct Case {
    bool ts;
    int32_t word;
    int64_t calls;
  };
  for (const Case& c : {Case{false, 0, 29}, Case{true, 0, 27}, Case{false, 5, 5}, Case{false, -1, 87},
                        Case{true, -1, 81}}) {
    SCOPED_TRACE(testing::Message() << "ts " << c.ts << " word " << c.word);
    ModelRun r = c.ts ? saddle() : water();
    r.never_converge();
    r.opt.iopt[kOptOptCycles] = c.word;
    out.clear();
    r.run();
    EXPECT_EQ(r.a.status, -2);
    EXPECT_EQ(driver_calls, c.calls);
    const std::string want = "  Optimization has exceeded " + ov::fmt::I(c.calls, 4) + " steps - stop";
    EXPECT_NE(out.text().find("\n" + want + "\n\n"), std::string::npos);
  }
}

// Tolerances 0 on the model saddle: the search goes on to its cycle limit
// while the gradient vanishes along the modes out of the plane (exactly 0)
// and along the others (to rounding), so formd_ meets exactly zero
// components every cycle.  Every geometry the drivers see stays finite and
// the search stays on the saddle.
TEST_F(Ovcopt, SaddleWithZeroTolerancesKeepsFiniteSteps) {
  ModelRun r = saddle();
  r.never_converge();
  r.opt.iopt[kOptTolGrad] = 1;
  r.opt.ropt[kRoptTolGrad] = 0.0;
  r.prepare();
  static bool finite;
  static int64_t zero_components;
  finite = true;
  zero_components = 0;
  r.a.driver = [](DriverArgs& d) {
    counted_driver(d);
    for (int32_t i = 0; i < 3 * d.natoms; ++i) {
      finite = finite && std::isfinite(d.coord[i]) && std::isfinite(d.gradient[i]);
      zero_components += d.gradient[i] == 0.0 ? 1 : 0;
    }
  };
  ov::opt::testing::install_model(&r.model);
  driver_calls = 0;
  ovcopt_(r.a);
  ov::opt::testing::install_model(nullptr);
  EXPECT_EQ(r.a.status, -2);
  EXPECT_EQ(driver_calls, 27);
  EXPECT_TRUE(finite);
  EXPECT_GE(zero_components, 3 * driver_calls);  // the z components at least
  EXPECT_NEAR(angle_deg(r.xyz, 2, 0, 1), 120.0, 1e-4);
  EXPECT_NEAR(distance(r.xyz, 0, 1), 2.19, 1e-6);
}

TEST_F(Ovcopt, GdiisOnlyForMinimaOfMoreThanOneAtom) {
  struct Case {
    const char* name;
    bool switched_on;
  };
  for (const Case& c : {Case{"water", true}, Case{"atom", false}, Case{"saddle", false}}) {
    SCOPED_TRACE(c.name);
    ModelRun r = std::string(c.name) == "water"  ? water()
                 : std::string(c.name) == "atom" ? ModelRun(ModelPotential{}, {10}, {0.1, 0.2, 0.3})
                                                 : saddle();
    r.tight();
    // GDIIS=ALL.
    r.opt.iopt[kOptGdiis] = 1;
    r.opt.ropt[kRoptGdiis] = 100000.0;
    r.opt.iopt[kOptPrint] = 2;
    out.clear();
    r.run();
    EXPECT_EQ(r.a.status, 0);
    EXPECT_EQ(out.text().find("  Switching on GDIIS") != std::string::npos, c.switched_on);
    EXPECT_EQ(out.text().find("  Minimizing using GDIIS.") != std::string::npos, c.switched_on);
  }
}

class OvcoptArchive : public Ovcopt {
 protected:
  // The numbered copies go to the working directory, as the engine's do.
  ov::opt::testing::ArchiveFolder folder{"ovcopt_", true};
  const fs::path& dir = folder.dir;
};

// Status: 99 for a converged run with the symmetry check off and archives
// on, 0 without archives, and an SCF failure stays -29 (never -99).
TEST_F(OvcoptArchive, StatusRule) {
  struct Case {
    int32_t archive;
    int32_t fail_at;
    int32_t status;
  };
  for (const Case& c : {Case{1, 0, 99}, Case{0, 0, 0}, Case{1, 2, -29}, Case{0, 2, -29}}) {
    SCOPED_TRACE(testing::Message() << "archive " << c.archive << " fail at " << c.fail_at);
    ModelRun r = water();
    r.tight();
    r.opt.iopt[kOptArchive] = c.archive;
    r.prepare();
    r.a.usesym = 0;
    fail_at_call = c.fail_at;
    ov::opt::testing::install_model(&r.model);
    driver_calls = 0;
    out.clear();
    ovcopt_(r.a);
    EXPECT_EQ(r.a.status, c.status);
    EXPECT_EQ(fs::exists(dir / "job.ovarchive"), c.archive == 1);
    if (c.status == -29) {
      EXPECT_NE(out.text().find("\n  SCF did not converge - abort optimization\n\n"), std::string::npos);
      // The first orbitals stay the caller's choice after a failure.
      EXPECT_EQ(r.opt.iopt[kOptSkipGuess], 0);
    }
    fs::remove(dir / "job.ovarchive");
  }
}

// OPTLOG: a copy of every checkpoint, numbered by its cycle.
TEST_F(OvcoptArchive, CheckpointCopies) {
  ModelRun r = water();
  r.tight();
  r.opt.iopt[kOptArchive] = 2;
  r.run();
  ASSERT_EQ(r.a.status, 0);
  for (int64_t c = 1; c <= driver_calls; ++c) {
    char name[32];
    std::snprintf(name, sizeof name, "min_archive.%04d", static_cast<int>(c));
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
}

// A checkpoint leaves the search alone: with OPTLOG (a checkpoint and its
// copy every cycle) and with NOARC (none) the drivers see the same
// geometries, bit for bit.  The writer used to zero the Hessian's elements
// below 1e-8 in the optimiser's own matrix (its lower triangle), which the
// next Hessian update reads.
TEST_F(OvcoptArchive, CheckpointsDoNotChangeTheSteps) {
  static std::vector<std::vector<double>> seen;
  std::vector<std::vector<double>> runs[2];
  for (int32_t archive : {2, 0}) {
    SCOPED_TRACE(archive);
    // Water and a far neon atom held by a bond of 2e-9 hartree: the
    // Hessian's neon elements lie below the writer's 1e-8 cut.
    ModelPotential m = ov::opt::testing::water_model();
    m.bonds.push_back(ov::opt::testing::MorseBond{1, 4, 2.0e-9, 1.0, 5.5});
    ModelRun r(m, {8, 1, 1, 10}, {0.0, 0.0, 0.0, 1.5, 1.0, 0.0, -1.5, 1.0, 0.0, 0.3, -6.0, 0.4});
    r.tight();
    r.opt.iopt[kOptArchive] = archive;
    r.prepare();
    seen.clear();
    r.a.driver = [](DriverArgs& d) {
      counted_driver(d);
      seen.emplace_back(d.coord, d.coord + 3 * d.natoms);
    };
    ov::opt::testing::install_model(&r.model);
    driver_calls = 0;
    ovcopt_(r.a);
    ov::opt::testing::install_model(nullptr);
    EXPECT_EQ(fs::exists(dir / "min_archive.0001"), archive == 2);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    runs[archive == 2 ? 0 : 1] = seen;
  }
  ASSERT_GT(runs[0].size(), 2u);
  EXPECT_EQ(runs[0], runs[1]);
}

// PARTIAL: the gradient of a frozen atom is zero before the RMS gradient is
// formed (the model itself gives atom 1 a gradient).
TEST_F(Ovcopt, FrozenGradientBeforeTheRms) {
  ModelRun r = water();
  r.opt.iopt[kOptPartial] = 1;
  r.opt.iopt[kOptOptCycles] = 1;
  r.frozen = {0, 1, 1};
  std::vector<double> g(9);
  r.model.gradient(3, r.xyz.data(), g.data());
  double all = 0.0, free = 0.0;
  for (int i = 0; i < 9; ++i) {
    all += g[i] * g[i];
    if (i >= 3) free += g[i] * g[i];
  }
  ASSERT_GT(all - free, 1e-4);
  r.prepare();
  r.a.usesym = 0;
  ov::opt::testing::install_model(&r.model);
  ovcopt_(r.a);
  EXPECT_EQ(r.a.status, -2);
  EXPECT_NEAR(r.a.rmsg, std::sqrt(free / 9.0), 1e-12);
}

TEST(DoGradMod, ZeroesOnlyFrozenAtoms) {
  std::vector<double> g{1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int32_t frozen[3] = {1, 0, 2};
  do_grad_mod_(3, g.data(), frozen);
  EXPECT_EQ(g, (std::vector<double>{1, 2, 3, 0, 0, 0, 7, 8, 9}));
}

// The work array: one word short of the optimiser's own blocks ends the job
// before anything is written; the exact size runs (the model needs no
// driver work).
TEST_F(Ovcopt, WorkArrayCapacity) {
  for (int64_t less : {1, 0}) {
    SCOPED_TRACE(less);
    ModelRun r = water();
    r.opt.iopt[kOptOptCycles] = 1;
    r.work.assign(static_cast<size_t>(ovcopt_words(3, 9, 0) - less), 0.0);
    r.prepare();
    ov::opt::testing::install_model(&r.model);
    if (less == 1) {
      std::string text;
      EXPECT_EQ(ov::frame::testing::exit_code_of([&] { ovcopt_(r.a); }, &text), 9);
      const std::string want = "  Insufficient memory for optimization in OVCOPT\n    Requested " +
                               ov::fmt::I(ovcopt_words(3, 9, 0), 10) + " words, only " +
                               ov::fmt::I(ovcopt_words(3, 9, 0) - 1, 10) + " available\n";
      EXPECT_NE(text.find(want), std::string::npos) << text;
    } else {
      ovcopt_(r.a);
      EXPECT_EQ(r.a.status, -2);
    }
  }
  // GDIIS stores are counted: water keeps (9 - 6)/2 + 1 = 2 points.
  EXPECT_EQ(ovcopt_words(3, 9, 2) - ovcopt_words(3, 9, 0), 3 * (9 * 2 + 1) + 9 + 1);
}

TEST_F(Ovcopt, Refusals) {
  struct Case {
    const char* name;
    int32_t word, value;
    const char* text;
  };
  for (const Case& c : {Case{"mode", kOptMode, 10, "\n  You want to follow mode  10 but there are only   9 variables\n\n"},
                        Case{"numerical", kOptNumerical, 1, " NUMERICAL GRADIENTS NOT SUPPORTED ....STOP\n"}}) {
    SCOPED_TRACE(c.name);
    ModelRun r = water();
    r.opt.iopt[kOptTsopt] = 1;
    r.opt.iopt[c.word] = c.value;
    r.prepare();
    ov::opt::testing::install_model(&r.model);
    std::string text;
    EXPECT_EQ(ov::frame::testing::exit_code_of([&] { ovcopt_(r.a); }, &text), 1);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// An MP2 stand-in over the model surface: E(MP2) is the model, E(HF) lies
// 0.25 hartree above it and the gradient is the model's; the call numbered
// bump_call adds bump_hf to E(HF) and bump_mp2 to E(MP2).
int64_t bump_call = 0;
double bump_hf = 0.0, bump_mp2 = 0.0;

void mp2_model_driver(DriverArgs& d) {
  counted_driver(d);
  const bool hit = driver_calls == bump_call;
  d.energy2 = d.energy + (hit ? bump_mp2 : 0.0);
  d.energy += 0.25 + (hit ? bump_hf : 0.0);
}

// The MP2 energy is the one optimised, listed and returned beside E(HF).
TEST_F(Ovcopt, MP2EnergyIsTheOneOptimised) {
  bump_call = 0;
  ModelRun r = water();
  r.tight();
  r.opt.iopt[kOptMp2] = 3;
  r.prepare();
  r.a.driver = mp2_model_driver;
  ov::opt::testing::install_model(&r.model);
  driver_calls = 0;
  ovcopt_(r.a);
  ov::opt::testing::install_model(nullptr);
  EXPECT_EQ(r.a.status, 0);
  EXPECT_NEAR(angle_deg(r.xyz, 1, 0, 2), 104.5, 0.01);
  const double emodel = r.model.energy(r.xyz.data());
  EXPECT_NEAR(r.a.energies[1], emodel, 1e-12);
  EXPECT_NEAR(r.a.energies[0], emodel + 0.25, 1e-12);
  // The last row of the cycle listing shows E(MP2).
  const std::vector<std::string> lines = out.lines();
  ASSERT_FALSE(lines.empty());
  const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
    return l.size() > 6 && l.compare(0, 3, "   ") == 0 && std::isdigit(static_cast<unsigned char>(l[5]));
  });
  ASSERT_NE(last, lines.rend()) << out.text();
  EXPECT_EQ(last->substr(6, 15), ov::fmt::F(r.a.energies[1], 15, 7)) << *last;
}

// Line search and step reduction take energies alone and scfgrad_'s
// Hartree-Fock gradient, so an MP2 run with analytic gradients cannot use
// them: asked for by keyword, the run ends before its first SCF (code 1);
// switched on by an E(MP2) rise, it ends there (code 68).  A rise of E(HF)
// alone does not count in an MP2 run, and a Hartree-Fock run searches on.
TEST_F(Ovcopt, LineSearchWithAnalyticMP2Gradients) {
  struct Case {
    const char* name;
    int32_t mp2, step;
    double hf, mp2e;  // bumps of the second energy evaluation
    int32_t code;     // -1: the run returns
    int64_t calls;    // driver calls made before the end
  };
  const char* kText = "\n  Line Search/Step Reduction not available with Analytical MP2 Gradients\n\n";
  for (const Case& c : {Case{"STEP=REDUCE", 3, 1, 0.0, 0.0, 1, 0}, Case{"STEP=LINE", 3, 2, 0.0, 0.0, 1, 0},
                        Case{"E(MP2) rises", 3, 0, 0.0, 0.1, 68, 2}, Case{"E(HF) rises", 3, 0, 0.1, 0.0, -1, 0},
                        Case{"Hartree-Fock", 0, 0, 0.1, 0.0, -1, 0}}) {
    SCOPED_TRACE(c.name);
    ov::opt::testing::reset_optimiser();
    bump_call = 2;
    bump_hf = c.hf;
    bump_mp2 = c.mp2e;
    ModelRun r = water();
    r.tight();
    r.opt.iopt[kOptMp2] = c.mp2;
    r.opt.iopt[kOptStep] = c.step;
    r.prepare();
    r.a.driver = mp2_model_driver;
    ov::opt::testing::install_model(&r.model);
    driver_calls = 0;
    std::string text;
    if (c.code >= 0) {
      EXPECT_EQ(ov::frame::testing::exit_code_of([&] { ovcopt_(r.a); }, &text), c.code);
      EXPECT_NE(text.find(kText), std::string::npos) << text;
      EXPECT_EQ(driver_calls, c.calls);
    } else {
      // The trap of an earlier case has put the output back on stdout.
      ov::testing::CapturedOutput listing;
      ovcopt_(r.a);
      EXPECT_EQ(r.a.status, 0);
      EXPECT_EQ(listing.text().find(kText), std::string::npos);
      // The Hartree-Fock run searched along the uphill step.
      EXPECT_EQ(listing.text().find(" LineSearch") != std::string::npos, c.mp2 == 0) << listing.text();
    }
    ov::opt::testing::install_model(nullptr);
  }
  bump_call = 0;
}

}  // namespace
