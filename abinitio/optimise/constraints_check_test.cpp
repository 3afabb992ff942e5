// The constrained convergence test (criteria table byte for byte, the
// comparisons, the energy rule, the partial move), the oscillation watch
// with its interpolation weights, and the two constraint reports.
#include "abinitio/optimise/constraints_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abinitio/frame/options.h"
#include "abinitio/optimise/readcon.h"
#include "abinitio/optimise/testing/constraint_cycle.h"
#include "abinitio/frame/exit_test_support.h"
#include "utils/test_support.h"

namespace {

using ov::opt::testing::Cycle;

TEST(Chkcon, CriteriaTableByteForByteAndTheStep) {
  Cycle f;
  ChkconArgs a = f.args();
  ov::testing::CapturedOutput out;
  chkcon_(a);
  // Figures by hand: rms over all seven words; the step in Angstrom.
  const std::vector<std::string> expect = {
      "",
      "",
      "                                RMS      Maximum   Tolerance   Cnvged?",
      "                             ---------  ---------  ---------   -------",
      "",
      "     Gradient                  0.00023    0.00040    0.00030      no",
      "     Coordinate changes        0.00078    0.00159    0.00030      no",
  };
  EXPECT_EQ(out.lines(), expect);
  EXPECT_EQ(a.converged, 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(f.x[i], Cycle().x[i] + f.d[i]) << i;
  EXPECT_NEAR(a.rmsd, 0.0007820884765017036, 1e-15);  // by hand in Python
}

TEST(Chkcon, TolerancesAreMetAtEquality) {
  Cycle f;
  f.g.assign(7, 0.0);
  f.g[6] = 3.0e-4;  // exactly the tolerance
  f.d.assign(7, 0.0);
  ChkconArgs a = f.args();
  a.told = 0.0;  // a zero step meets a zero tolerance
  ov::testing::CapturedOutput out;
  chkcon_(a);
  EXPECT_EQ(a.converged, -1);
  const auto lines = out.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "     Gradient                  0.00011    0.00030    0.00030     yes"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), " **  CONVERGENCE CRITERIA APPARENTLY SATISFIED  **"), lines.end());
  EXPECT_EQ(f.x, Cycle().x);  // converged: no step
}

TEST(Chkcon, EnergyRuleHaltsWithoutAStep) {
  struct Case {
    double energy, previous;
    bool halts;
  };
  const Case cases[] = {
      {-76.0, -76.000004, true},   // |dE| 4e-6
      {-76.0, -75.999996, true},   // either sign
      {-76.0, -76.00001, false},   // 1e-5
      {5.0e-6, 0.0, false},        // exactly the tolerance is not below it
      {-76.0, 0.0, false},         // the first cycle
  };
  for (const Case& c : cases) {
    Cycle f;
    f.g.assign(7, 1e-5);  // gradient met
    ChkconArgs a = f.args();
    a.print = 1;          // the message prints at every level
    a.energy = c.energy;
    a.previous = c.previous;
    ov::testing::CapturedOutput out;
    chkcon_(a);
    const auto lines = out.lines();
    const auto at = std::find(lines.begin(), lines.end(),
                              "     Energy difference below 0.50D-05     ** HALTING OPTIMIZATION **");
    EXPECT_EQ(at != lines.end(), c.halts) << c.previous;
    EXPECT_EQ(a.converged, c.halts ? -1 : 0) << c.previous;
    EXPECT_EQ(f.x == Cycle().x, c.halts) << c.previous;
    if (c.halts) {
      EXPECT_EQ(*(at - 1), "");
      EXPECT_EQ(*(at + 1), "");
      EXPECT_EQ(lines.size(), 3u);  // print level 1: no table, no box
    }
  }
}

TEST(Chkcon, AMultiplierStepCountsInTheDisplacement) {
  Cycle f;
  f.g.assign(7, 0.0);
  f.d.assign(7, 0.0);
  f.d[6] = 0.001;  // 0.000529 "Angstrom" of multiplier
  ChkconArgs a = f.args();
  a.print = 0;
  chkcon_(a);
  EXPECT_EQ(a.converged, 0);
  EXPECT_DOUBLE_EQ(f.x[6], 0.051);
  EXPECT_NEAR(a.rmsd, 0.000529177249 / std::sqrt(7.0), 1e-15);
}

TEST(Chkcon, FrozenAtomsStayWhileTheMultipliersMove) {
  for (int32_t partial : {0, 1}) {
    Cycle f;
    f.frozen = {0, 1};
    f.iopt[kOptPartial] = partial;
    ChkconArgs a = f.args();
    a.print = 0;
    chkcon_(a);
    for (int i = 0; i < 7; ++i) {
      const bool moves = partial == 0 || i >= 3;
      EXPECT_EQ(f.x[i], Cycle().x[i] + (moves ? f.d[i] : 0.0)) << partial << " " << i;
    }
  }
}

// Three atoms, one distance 1-2 and its multiplier: n = 9, m = 1.
struct Watch {
  std::vector<int32_t> kind{kConDistance}, i1{1}, i2{2}, i3{0}, i4{0};
  std::vector<double> x = std::vector<double>(10, 0.0), previous = std::vector<double>(10, -7.0),
                      g = std::vector<double>(10, 0.0), energies = std::vector<double>(3, 0.0),
                      deviations = std::vector<double>(3, 0.0);
  ChkoscilArgs a;
  Watch() {
    a.n = 9;
    a.m = 1;
    a.ICTYP = kind.data();
    a.IC1 = i1.data();
    a.IC2 = i2.data();
    a.IC3 = i3.data();
    a.IC4 = i4.data();
    a.tol = 0.01;
    a.x = x.data();
    a.previous = previous.data();
    a.g = g.data();
    a.energies = energies.data();
    a.deviations = deviations.data();
  }
  // One call at the geometry "base + k" with this energy and deviation.
  void call(double base, double energy, double deviation) {
    for (int i = 0; i < 10; ++i) x[i] = base + i;
    g[9] = deviation;
    a.energy = energy;
    chkoscil_(a);
  }
};

TEST(Chkoscil, InterpolatesWhereTheDeviationCrossesZero) {
  Watch w;
  ov::testing::CapturedOutput out;
  w.call(10.0, 1.0, 0.1);
  w.call(20.0, 0.9, -0.05);
  EXPECT_EQ(w.a.flag, 0);
  EXPECT_TRUE(out.lines().empty());
  w.call(30.0, 1.1, 0.02);
  EXPECT_EQ(w.a.flag & 1, 1);
  EXPECT_EQ(w.a.oscillations, 1);
  EXPECT_EQ(w.a.calls, 3);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"**WARNING**  Energy is Oscillating. Using Linear Interpolation"}));
  // w_prev = 2/7 towards the previous point, w_cur = 5/7: atoms 1 and 2 and
  // the multiplier move, atom 3 does not.
  for (int i = 0; i < 10; ++i) {
    const double cur = 30.0 + i, prev = 20.0 + i;
    const bool moves = i < 6 || i == 9;
    EXPECT_NEAR(w.x[i], moves ? 5.0 / 7.0 * cur + 2.0 / 7.0 * prev : cur, 1e-13) << i;
    EXPECT_EQ(w.previous[i], w.x[i]) << i;
  }
  EXPECT_EQ(w.energies, (std::vector<double>{1.0, 0.9, 1.1}));
  EXPECT_EQ(w.deviations, (std::vector<double>{0.1, -0.05, 0.02}));

  // The call after an interpolation only shifts the histories and clears the flag.
  const std::vector<double> kept = w.previous;
  out.clear();
  w.call(40.0, 0.8, -0.03);
  EXPECT_EQ(w.a.flag, 0);
  EXPECT_EQ(w.a.oscillations, 1);
  EXPECT_EQ(w.previous, kept);
  EXPECT_EQ(w.x[0], 40.0);
  EXPECT_EQ(w.energies, (std::vector<double>{0.9, 1.1, 0.8}));
  EXPECT_EQ(w.deviations, (std::vector<double>{-0.05, 0.02, -0.03}));
  EXPECT_TRUE(out.lines().empty());
}

TEST(Chkoscil, WeightsToTheLastBit) {
  // The weights themselves, on a one-coordinate difference: x = 1, previous = 0.
  Watch w;
  w.call(0.0, 1.0, 0.1);
  w.call(0.0, 0.9, -0.05);
  for (int i = 0; i < 10; ++i) w.x[i] = 1.0;
  w.previous.assign(10, 0.0);
  w.g[9] = 0.02;
  w.a.energy = 1.1;
  chkoscil_(w.a);
  EXPECT_NEAR(w.x[0], 5.0 / 7.0, 1e-15);
  EXPECT_NEAR(w.x[9], 5.0 / 7.0, 1e-15);
}

TEST(Chkoscil, NoInterpolationWithoutAllThreeSigns) {
  struct Case {
    const char* name;
    double e[3], h[3];
  };
  const Case cases[] = {
      {"last deviation below the tolerance", {1.0, 0.9, 1.1}, {0.1, -0.05, 0.005}},
      {"monotonic energies", {1.0, 0.9, 0.8}, {0.1, -0.05, 0.02}},
      {"equal energies", {1.0, 1.0, 1.1}, {0.1, -0.05, 0.02}},
      {"a zero deviation", {1.0, 0.9, 1.1}, {0.1, 0.0, 0.02}},
      {"no alternation", {1.0, 0.9, 1.1}, {0.1, 0.05, -0.02}},
  };
  for (const Case& c : cases) {
    Watch w;
    ov::testing::CapturedOutput out;
    for (int k = 0; k < 3; ++k) w.call(10.0 * (k + 1), c.e[k], c.h[k]);
    EXPECT_EQ(w.a.flag, 0) << c.name;
    EXPECT_EQ(w.a.oscillations, 0) << c.name;
    EXPECT_EQ(w.x[0], 30.0) << c.name;
    EXPECT_EQ(w.previous, w.x) << c.name;
    EXPECT_TRUE(out.lines().empty()) << c.name;
  }
  // With the alternation at calls 2-4 but only two calls seen, nothing happens either.
  Watch w;
  w.call(10.0, 0.9, -0.05);
  w.call(20.0, 1.1, 0.02);
  EXPECT_EQ(w.a.flag, 0);
}

TEST(Chkoscil, AnAtomOfTwoOscillatingConstraintsMovesTwice) {
  Watch w;
  w.kind = {kConDistance, kConAngle};
  w.i1 = {1, 1};
  w.i2 = {2, 2};
  w.i3 = {0, 3};
  w.i4 = {0, 0};
  w.x.assign(11, 0.0);
  w.previous.assign(11, 0.0);
  w.g.assign(11, 0.0);
  w.deviations.assign(6, 0.0);
  w.a.m = 2;
  w.a.ICTYP = w.kind.data();
  w.a.IC1 = w.i1.data();
  w.a.IC2 = w.i2.data();
  w.a.IC3 = w.i3.data();
  w.a.IC4 = w.i4.data();
  w.a.x = w.x.data();
  w.a.previous = w.previous.data();
  w.a.g = w.g.data();
  w.a.deviations = w.deviations.data();
  const double e[3] = {1.0, 0.9, 1.1}, h[3] = {0.1, -0.05, 0.02};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 11; ++i) w.x[i] = k == 2 ? 1.0 : 0.0;
    w.g[9] = w.g[10] = h[k];
    w.a.energy = e[k];
    chkoscil_(w.a);
  }
  const double c = 5.0 / 7.0;
  EXPECT_NEAR(w.x[0], c * c, 1e-15);  // atom 1 belongs to both
  EXPECT_NEAR(w.x[6], c, 1e-15);      // atom 3 only to the angle
  EXPECT_NEAR(w.x[9], c, 1e-15);
  EXPECT_NEAR(w.x[10], c, 1e-15);
  EXPECT_EQ(w.a.oscillations, 1);  // one warning per call
}

TEST(Prntcon, MultipliersAndDeviations) {
  const double lambda[2] = {0.1234567, -12.5}, dev[2] = {-0.0012345, 0.5};
  ov::testing::CapturedOutput out;
  prntcon_(2, lambda, dev);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "",
                             "    Lagrange multipliers and Gradients",
                             "     Constraint      Lambda        Gradient",
                             "    ------------    --------      ----------",
                             "",
                             "         1         0.1234567      -0.0012345",
                             "         2       -12.5000000       0.5000000",
                             "",
                             "",
                         }));
}

TEST(Prntfinal, EachKindInItsOwnRow) {
  // Hydrogen peroxide (Angstrom): O-H 1.0, O-O 1.4, H-O-O 79 degrees, H-O-O-H +90.
  const std::vector<double> xyz = {0.9816271834, 0, 0.1908089954, 0, 0, 0, 0, 0, 1.4, 0, 0.9816271834, 1.2091910046};
  const int32_t kind[4] = {kConDistance, kConAngle, kConDihedral, 9}, i1[4] = {2, 1, 1, 1}, i2[4] = {3, 2, 2, 2},
                i3[4] = {0, 3, 3, 0}, i4[4] = {0, 0, 4, 0};
  std::vector<double> R(16);
  ov::testing::CapturedOutput out;
  prntfinal_(4, 4, kind, i1, i2, i3, i4, xyz.data(), R.data());
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "",
                             "** Final Values for requested Constraints **",
                             "  Distance         2  3       is   1.400000 Angstroms",
                             "  Angle            1  2  3    is   79.000 degrees",
                             "  Dihedral angle   1  2  3  4 is   90.000 degrees",
                         }));
  EXPECT_NEAR(R[0 + 4 * 1], 1.0, 1e-9);
}

// The constrained test alike: a NaN or infinite gradient (coordinates or
// multipliers), step or energy ends the job with code 1, never converged,
// and x is not moved.
TEST(Chkcon, NonFiniteValuesEndTheJob) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    int slot;  // 0 gradient, 1 step, 2 energy
    int index;
    double value;
  };
  for (const Case& c : {Case{"Gradient", 0, 2, kNaN}, Case{"Gradient", 0, 6, kInf}, Case{"Step", 1, 6, kNaN},
                        Case{"Step", 1, 0, -kInf}, Case{"Energy", 2, 0, kNaN}}) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.index));
    Cycle f;
    f.g.assign(7, 0.0);
    f.d.assign(7, 0.0);  // every criterion met but for the bad value
    ChkconArgs a = f.args();
    if (c.slot == 0) f.g[c.index] = c.value;
    if (c.slot == 1) f.d[c.index] = c.value;
    if (c.slot == 2) a.energy = c.value;
    std::string text;
    EXPECT_EQ(ov::frame::testing::exit_code_of([&] { chkcon_(a); }, &text), 1);
    EXPECT_NE(text.find("\n  ***ERROR*** " + std::string(c.what) + " is not a finite number - abort optimization\n\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("CONVERGENCE CRITERIA APPARENTLY SATISFIED"), std::string::npos);
    EXPECT_EQ(f.x, Cycle().x);
  }
}

}  // namespace
