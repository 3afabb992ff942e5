// The convergence test and the energy check: the listings byte for byte on
// a two-atom fixture, the criteria and their comparisons, the relaxed rule,
// the partial move, and the step reductions of echeck_.
#include "abinitio/optimise/convergence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abinitio/frame/exit_test_support.h"
#include "utils/test_support.h"

namespace {

constexpr double kBohr = 0.529177249;

// O-H 1.8 bohr along z: in contact (contact radius 2.5 + 1.8 bohr).
struct TwoAtoms {
  std::vector<int32_t> Z{8, 1};
  std::vector<double> xyz{0.0, 0.0, 0.0, 0.0, 0.0, 1.8};
  std::vector<double> g{0.0001, -0.0002, 0.00025, -0.0001, 0.0002, -0.00025};
  std::vector<double> step{0.001, -0.002, 0.0005, 0.0, 0.003, -0.001};
  std::vector<double> xnew = std::vector<double>(6, -7.0);
  std::vector<int32_t> frozen{1, 1};
  int32_t iopt[kNumOptionWords] = {};
  ChkcvngArgs args() {
    ChkcvngArgs a;
    a.natoms = static_cast<int32_t>(Z.size());
    a.Z = Z.data();
    a.n = 3 * a.natoms;
    a.dE = -0.0001;
    a.rmsg = 0.0002;
    a.print = 2;
    a.xyz = xyz.data();
    a.g = g.data();
    a.step = step.data();
    a.xnew = xnew.data();
    a.iopt = iopt;
    a.frozen = frozen.data();
    return a;
  }
};

// Expected rows written out by hand from the record layouts (the figures in
// Angstrom: 1.8 bohr is 0.95252, 0.001 bohr 0.00053).
const std::vector<std::string> kTable = {
    "",
    "     Atom Coordinate    Old value   Gradient (a.u.)     Step     New value ",
    "     ---------------   -----------  ---------------   --------  -----------",
    "",
    "        O   1   X          0.00000       0.00010       0.00053      0.00053",
    "                Y          0.00000      -0.00020      -0.00106     -0.00106",
    "                Z          0.00000       0.00025       0.00026      0.00026",
    "        H   2   X          0.00000      -0.00010       0.00000      0.00000",
    "                Y          0.00000       0.00020       0.00159      0.00159",
    "                Z          0.95252      -0.00025      -0.00053      0.95199",
    "",
    "",
    "                                RMS      Maximum   Tolerance   Cnvged?",
    "                             ---------  ---------  ---------   -------",
    "",
    "     Gradient                  0.00020    0.00025    0.00030     yes",
    "     Coordinate changes        0.00084    0.00159    0.00030     yes",
    "     Negative Eigenvaules            1          1                yes",
    "     Energy Changes                      -0.00010    0.00050     yes",
    "",
    "",
    " *************************************************",
    " **  CONVERGENCE CRITERIA APPARENTLY SATISFIED  **",
    " *************************************************",
    "",
    "",
};

TEST(Chkcvng, ListingsOfATransitionStateCycleByteForByte) {
  reset_chkcvng_();
  TwoAtoms f;
  ChkcvngArgs a = f.args();
  a.kind = 1;
  a.nneg = 1;
  ov::testing::CapturedOutput out;
  chkcvng_(a);
  EXPECT_EQ(out.lines(), kTable);
  EXPECT_EQ(a.converged, -1);
  // Summed steps (0.001, 0.001, -0.0005) bohr: 2.25e-6 bohr^2.
  EXPECT_NEAR(a.measure, 2.25e-6, 1e-18);
  EXPECT_NEAR(a.maxd, 0.003 * kBohr, 1e-15);
  EXPECT_NEAR(a.rmsd, std::sqrt((1e-6 + 4e-6 + 0.25e-6 + 9e-6 + 1e-6) / 6.0) * kBohr, 1e-15);
  // Converged: the geometry stays, the new coordinates are still written.
  EXPECT_EQ(f.xyz, (std::vector<double>{0.0, 0.0, 0.0, 0.0, 0.0, 1.8}));
  for (int u = 0; u < 6; ++u) EXPECT_DOUBLE_EQ(f.xnew[u], f.xyz[u] + f.step[u]);
}

TEST(Chkcvng, WrongHessianIndexIsNoAndTheGeometryMoves) {
  reset_chkcvng_();
  TwoAtoms f;
  ChkcvngArgs a = f.args();
  a.kind = 1;
  a.nneg = 0;
  ov::testing::CapturedOutput out;
  chkcvng_(a);
  const auto lines = out.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "     Negative Eigenvaules            0          1                 no"),
            lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), " **  CONVERGENCE CRITERIA APPARENTLY SATISFIED  **"), lines.end());
  EXPECT_EQ(a.converged, 0);
  EXPECT_EQ(f.xyz, f.xnew);
}

TEST(Chkcvng, QuietBelowPrintLevelTwo) {
  reset_chkcvng_();
  TwoAtoms f;
  ChkcvngArgs a = f.args();
  a.print = 1;
  ov::testing::CapturedOutput out;
  chkcvng_(a);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(a.converged, -1);
}

// The displacement measure on one cycle: (atoms, coordinates, step, measure).
struct MeasureCase {
  const char* name;
  std::vector<int32_t> Z;
  std::vector<double> xyz, step;
  double measure;
};

TEST(Chkcvng, DisplacementMeasure) {
  const std::vector<MeasureCase> cases = {
      // no pair: the largest |step| component in Angstrom
      {"single atom", {6}, {0.0, 0.0, 0.0}, {0.0001, -0.0004, 0.0002}, 0.0004 * kBohr},
      // the pair's summed steps vanish: it counts 0, and with nothing positive
      // the largest component (Angstrom) takes its place
      {"opposite O-H move", {8, 1}, {0, 0, 0, 0, 0, 1.8}, {0.0, 0.0, 0.05, 0.0, 0.0, -0.05}, 0.05 * kBohr},
      // parallel moves add: (0, 0, 0.1) bohr -> 0.01 bohr^2
      {"parallel O-H move", {8, 1}, {0, 0, 0, 0, 0, 1.8}, {0.0, 0.0, 0.05, 0.0, 0.0, 0.05}, 0.01},
      // 4.4 bohr apart: out of contact (4.3 bohr), the largest component counts
      {"O-H out of contact", {8, 1}, {0, 0, 0, 0, 0, 4.4}, {0.0, 0.0, 0.05, 0.0, 0.0, 0.05}, 0.05 * kBohr},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset_chkcvng_();
    TwoAtoms f;
    f.Z = c.Z;
    f.xyz = c.xyz;
    f.step = c.step;
    f.g.assign(c.xyz.size(), 0.0);
    f.xnew.assign(c.xyz.size(), 0.0);
    f.frozen.assign(c.Z.size(), 1);
    ChkcvngArgs a = f.args();
    a.print = 0;
    chkcvng_(a);
    EXPECT_NEAR(a.measure, c.measure, 1e-15);
  }
}

// One cycle's criteria with an answer each: (max gradient, |dE|, tole, converged).
TEST(Chkcvng, ComparisonsAtTheTolerances) {
  struct Case {
    const char* name;
    double gmax, dE, tole;
    int32_t converged;
  };
  const std::vector<Case> cases = {
      {"gradient exactly at its tolerance passes", 3.0e-4, 0.0, 5.0e-4, -1},
      {"gradient above fails", 3.0001e-4, 0.0, 5.0e-4, 0},
      {"energy change exactly at its tolerance fails", 1.0e-4, 5.0e-4, 5.0e-4, 0},
      {"zero energy tolerance never passes", 1.0e-4, 0.0, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_chkcvng_();
    TwoAtoms f;
    f.g = {c.gmax, 0.0, 0.0, 0.0, 0.0, 0.0};
    f.step.assign(6, 0.0);
    f.step[2] = 1.0e-5;  // measure 1e-10 bohr^2
    ChkcvngArgs a = f.args();
    a.print = 0;
    a.dE = c.dE;
    a.tole = c.tole;
    int32_t nosuff[100] = {};
    nosuff[79] = 1;  // the relaxed rule would rescue some of these on a third cycle
    a.iopt = nosuff;
    chkcvng_(a);
    EXPECT_EQ(a.converged, c.converged);
  }
}

TEST(Chkcvng, RelaxedRuleThreeCyclesInARow) {
  // Gradient and energy met, displacement not (parallel O-H move, 0.01 bohr^2).
  auto cycle = [](int32_t nosuff, double gmax) {
    TwoAtoms f;
    f.g = {gmax, 0.0, 0.0, 0.0, 0.0, 0.0};
    f.step = {0.0, 0.0, 0.05, 0.0, 0.0, 0.05};
    f.iopt[kOptNoSuff] = nosuff;
    ChkcvngArgs a = f.args();
    a.print = 0;
    chkcvng_(a);
    return a.converged;
  };
  reset_chkcvng_();
  EXPECT_EQ(cycle(0, 1e-4), 0);
  EXPECT_EQ(cycle(0, 1e-4), 0);
  EXPECT_EQ(cycle(0, 1e-4), -1);
  EXPECT_EQ(relaxed_rule.cycles, 3);

  reset_chkcvng_();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(cycle(1, 1e-4), 0);

  // A cycle meeting only the energy criterion clears the count.
  reset_chkcvng_();
  EXPECT_EQ(cycle(0, 1e-4), 0);
  EXPECT_EQ(cycle(0, 1e-4), 0);
  EXPECT_EQ(cycle(0, 1e-3), 0);
  EXPECT_EQ(relaxed_rule.cycles, 0);
  EXPECT_EQ(cycle(0, 1e-4), 0);
  EXPECT_EQ(cycle(0, 1e-4), 0);
  EXPECT_EQ(cycle(0, 1e-4), -1);
}

TEST(Chkcvng, MinimumSearchWithANegativeEigenvalueIsNotRelaxed) {
  reset_chkcvng_();
  for (int k = 0; k < 4; ++k) {
    TwoAtoms f;
    f.g.assign(6, 1e-4);
    f.step = {0.0, 0.0, 0.05, 0.0, 0.0, 0.05};
    ChkcvngArgs a = f.args();
    a.print = 0;
    a.nneg = 1;
    chkcvng_(a);
    EXPECT_EQ(a.converged, 0);
  }
}

TEST(Chkcvng, PartialMoveOnlyForAtomsFlaggedOne) {
  reset_chkcvng_();
  TwoAtoms f;
  f.Z = {8, 1, 1};
  f.xyz = {0, 0, 0, 0, 0, 1.8, 0, 1.8, 0};
  f.g.assign(9, 0.01);
  f.step.assign(9, 0.02);
  f.xnew.assign(9, 0.0);
  f.frozen = {0, 1, 2};
  f.iopt[kOptPartial] = 1;
  ChkcvngArgs a = f.args();
  a.print = 0;
  chkcvng_(a);
  ASSERT_EQ(a.converged, 0);
  EXPECT_EQ(f.xyz, (std::vector<double>{0, 0, 0, 0.02, 0.02, 1.82, 0, 1.8, 0}));
}

TEST(Chkcvng, ElementSymbolsOutsideTheTableAreMarked) {
  reset_chkcvng_();
  TwoAtoms f;
  f.Z = {86, 87};
  f.xyz = {0, 0, 0, 0, 0, 20.0};
  ChkcvngArgs a = f.args();
  ov::testing::CapturedOutput out;
  chkcvng_(a);
  const auto lines = out.lines();
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[4].substr(0, 16), "        Rn  1   ");
  EXPECT_EQ(lines[7].substr(0, 16), "        ??  2   ");
}

TEST(Echeck, WrongSignReducesTheStep) {
  reset_echeck_();
  const std::vector<double> xold{1.0, -2.0, 0.5}, step{0.3, 0.6, -0.9};
  std::vector<double> xnew(3, 0.0);
  int32_t state = 0;
  ov::testing::CapturedOutput out;
  echeck_(3, -0.001, 0.002, xold.data(), step.data(), xnew.data(), state);
  EXPECT_EQ(out.lines(), std::vector<std::string>{"  Estimated Energy change has wrong sign.  Step scaled by  0.333333"});
  EXPECT_EQ(state, 1);
  for (int u = 0; u < 3; ++u) EXPECT_NEAR(xnew[u], xold[u] + step[u] / 3.0, 1e-15);

  out.clear();
  echeck_(3, -0.001, 0.002, xold.data(), step.data(), xnew.data(), state);
  EXPECT_EQ(out.lines(), std::vector<std::string>{"  Estimated Energy change has wrong sign.  Step scaled by  0.166667"});
  EXPECT_EQ(state, 2);
  for (int u = 0; u < 3; ++u) EXPECT_NEAR(xnew[u], xold[u] + step[u] / 6.0, 1e-15);
}

TEST(Echeck, Accepts) {
  struct Case {
    const char* name;
    double dE, predicted;
  };
  const std::vector<Case> cases = {
      {"predicted 0", -0.001, 0.0},
      {"predicted at the magnitude limit", 0.001, -5.0e-6},
      {"same sign", -0.001, -0.002},
      {"no change", 0.0, 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_echeck_();
    const std::vector<double> xold{1.0, 2.0, 3.0}, step{0.1, 0.1, 0.1};
    std::vector<double> xnew(3, -7.0);
    int32_t state = 2;
    ov::testing::CapturedOutput out;
    echeck_(3, c.dE, c.predicted, xold.data(), step.data(), xnew.data(), state);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(xnew, std::vector<double>(3, -7.0));
  }
}

// A NaN or infinite gradient, step or energy change ends the job with code 1
// and a line naming it, never as converged: std::fmax skips NaN, so a NaN
// component beside small ones used to meet every tolerance.  Nothing moves.
TEST(Chkcvng, NonFiniteValuesEndTheJob) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int slot;  // 0 gradient, 1 step, 2 energy change
    int index;
    double value;
  };
  for (const Case& c : {Case{"Gradient", 0, 4, kNaN}, Case{"Gradient", 0, 0, -kInf}, Case{"Step", 1, 2, kNaN},
                        Case{"Step", 1, 5, kInf}, Case{"Energy", 2, 0, kNaN}}) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.index));
    reset_chkcvng_();
    TwoAtoms f;
    f.step.assign(6, 0.0);  // every criterion met but for the bad value
    ChkcvngArgs a = f.args();
    if (c.slot == 0) f.g[c.index] = c.value;
    if (c.slot == 1) f.step[c.index] = c.value;
    if (c.slot == 2) a.dE = c.value;
    std::string text;
    EXPECT_EQ(ov::frame::testing::exit_code_of([&] { chkcvng_(a); }, &text), 1);
    EXPECT_NE(text.find("\n  ***ERROR*** " + std::string(c.what) + " is not a finite number - abort optimization\n\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("CONVERGENCE CRITERIA APPARENTLY SATISFIED"), std::string::npos);
    EXPECT_EQ(f.xyz, TwoAtoms().xyz);
  }
}

}  // namespace
