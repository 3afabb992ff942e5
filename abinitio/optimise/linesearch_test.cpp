// The line search: the state table on closed-form cases (binary-exact
// numbers, so collinear points and a zero curvature are exact), normorder_
// and fitparab_, and whole searches on the model potential.
#include "abinitio/optimise/linesearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "abinitio/optimise/testing/model_potential.h"
#include "utils/test_support.h"

namespace {

// One search along x of a 3-coordinate space from the origin.
struct Search {
  std::vector<double> step, g0, x0{0.5, -1.0, 2.0}, trial = std::vector<double>(3, -7.0);
  int32_t state = 0;
  double factor = -7.0;
  void call(double energy, double energy0 = 0.0) {
    linesearch_(3, energy, energy0, step.data(), g0.data(), x0.data(), trial.data(), 0, state, factor);
  }
  double length() const { return std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]); }
};

Search along_x(double s, double slope) {
  reset_linesearch_();
  Search r;
  r.step = {s, 0.0, 0.0};
  r.g0 = {slope, 0.25, -0.5};  // the off-axis components do not enter the slope
  return r;
}

const std::string kWarning = "**WARNING** Line Search Failed. Accepting Current step";

TEST(LineSearch, ShortAndZeroStepsAreAcceptedAsTheyAre) {
  for (const std::vector<double>& step : {std::vector<double>{0.009, 0.0, 0.0}, std::vector<double>{0.0, 0.0, 0.0},
                                          std::vector<double>{0.005, -0.005, 0.005}}) {
    reset_linesearch_();
    Search r;
    r.step = step;
    r.g0 = {-1.0, 0.0, 0.0};
    r.state = 7;  // any value other than 1 and 2 starts a search
    ov::testing::CapturedOutput out;
    r.call(1.0);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.step, step);
    EXPECT_EQ(r.trial, std::vector<double>(3, -7.0));
    EXPECT_EQ(out.text(), "");
  }
}

TEST(LineSearch, FirstTrialOfADescentWithAnEnergyRise) {
  // E0 = 0, E1 = 1 at s = 1, slope -1: c = 2, x2 = 0.25 (below s/2).
  Search r = along_x(1.0, -1.0);
  r.call(1.0);
  EXPECT_EQ(r.state, 2);
  EXPECT_EQ(r.factor, 0.25);
  EXPECT_EQ(r.step, (std::vector<double>{1.0, 0.0, 0.0}));  // the unit direction
  EXPECT_EQ(r.trial, (std::vector<double>{0.75, -1.0, 2.0}));
  EXPECT_EQ(line_search.slope, -1.0);

  // Any descent slope and energy rise: the trial lies in (0, s/2).
  for (double s : {0.05, 0.3, 1.7})
    for (double slope : {-1e-4, -0.02, -3.0})
      for (double rise : {1e-6, 0.01, 2.0}) {
        Search q = along_x(-s, slope);  // along -x: the unit vector carries the sign
        q.g0[0] = -slope;
        q.call(rise);
        EXPECT_EQ(q.state, 2);
        EXPECT_GT(q.factor, 0.0);
        EXPECT_LT(q.factor, s / 2.0);
      }
}

TEST(LineSearch, LowerEnergyIsAccepted) {
  Search r = along_x(1.0, -1.0);
  r.call(1.0);
  ov::testing::CapturedOutput out;
  r.call(-0.5);
  EXPECT_EQ(r.state, 0);
  EXPECT_EQ(r.step, (std::vector<double>{0.25, 0.0, 0.0}));
  EXPECT_EQ(r.length(), 0.25);
  EXPECT_EQ(out.text(), "");
}

TEST(LineSearch, TwoFailedFitsAcceptTheLastTrial) {
  Search r = along_x(1.0, -1.0);
  r.call(1.0);
  // (1, 1), (0, 0), (0.25, 0.5): E = -4/3 x^2 + 7/3 x, vertex 7/8.
  r.call(0.5);
  EXPECT_EQ(r.state, 2);
  EXPECT_NEAR(r.factor, 0.875, 1e-15);
  EXPECT_NEAR(parabola.curvature, -4.0 / 3.0, 1e-15);
  EXPECT_NEAR(r.trial[0], 0.5 + 0.875, 1e-15);
  ov::testing::CapturedOutput out;
  r.call(2.0);
  EXPECT_EQ(out.lines(), std::vector<std::string>{kWarning});
  EXPECT_EQ(r.state, 0);
  EXPECT_NEAR(r.step[0], 0.875, 1e-15);
}

TEST(LineSearch, CollinearPointsFailAtTheCurrentPoint) {
  Search r = along_x(1.0, -1.0);
  r.call(1.0);
  // (0.25, 0.25) lies on the line through (0, 0) and (1, 1).
  ov::testing::CapturedOutput out;
  r.call(0.25);
  EXPECT_EQ(out.lines(), std::vector<std::string>{kWarning});
  EXPECT_EQ(r.state, 0);
  EXPECT_EQ(r.step, (std::vector<double>{0.25, 0.0, 0.0}));
  EXPECT_TRUE(std::all_of(r.trial.begin(), r.trial.end(), [](double v) { return std::isfinite(v); }));
}

TEST(LineSearch, ZeroCurvatureExtrapolatesThenBrackets) {
  // s = 0.25, slope -0.125, E1 - E0 = -0.03125: c = 0 exactly.
  Search r = along_x(0.25, -0.125);
  r.call(-0.03125);
  EXPECT_EQ(r.state, 1);
  EXPECT_EQ(r.factor, 0.5);
  EXPECT_EQ(r.trial, (std::vector<double>{1.0, -1.0, 2.0}));

  // Still downhill: move forward by s.  The listing does not depend on the
  // print level (0 here).
  {
    ov::testing::CapturedOutput out;
    r.call(-0.1);
    EXPECT_EQ(out.lines(), (std::vector<std::string>{" In LineSearch:  E  =         -0.100000000",
                                                     "                 E1 =          0.000000000",
                                                     "                 E2 =         -0.031250000"}));
  }
  EXPECT_EQ(r.state, 1);
  EXPECT_EQ(r.factor, 0.75);

  // Bracketed by (0.25, -0.03125), (0.5, -0.1), (0.75, -0.05): the vertex of
  // equally spaced points, x1 + h (E0 - E2) / (2 (E0 - 2 E1 + E2)).
  r.call(-0.05);
  EXPECT_EQ(r.state, 2);
  const double vertex = 0.5 + 0.25 * (-0.03125 + 0.05) / (2.0 * (-0.03125 + 0.2 - 0.05));
  EXPECT_NEAR(r.factor, vertex, 1e-14);
  EXPECT_NEAR(r.trial[0], 0.5 + vertex, 1e-14);
}

TEST(LineSearch, ExtrapolationBracketsWhenTheEnergyRises) {
  // Concave with a small positive curvature: x2 = 2 s far ahead (state 1) ...
  Search r = along_x(0.25, -0.125);
  r.call(-0.03);
  ASSERT_EQ(r.state, 1);
  ASSERT_EQ(r.factor, 0.5);
  // ... bracketed at once when the energy rises past it.
  r.call(0.5);
  EXPECT_EQ(r.state, 2);
  EXPECT_GT(r.factor, 0.0);
  EXPECT_LT(r.factor, 0.5);
}

TEST(Parabola, VertexAndOrder) {
  struct Case {
    double E0, E1, E2, x0, x1, x2, vertex, curvature;
  };
  const std::vector<Case> cases = {
      {1.0, 0.0, 1.0, 0.0, 1.0, 2.0, 1.0, 1.0},
      {2.0, 0.5, 0.5, 0.0, 1.0, 3.0, 2.0, 0.5},  // 0.5 x^2 - 2 x + 2
  };
  for (Case c : cases) {
    reset_fitparab_();
    EXPECT_TRUE(fitparab_(c.E0, c.E1, c.E2, c.x0, c.x1, c.x2));
    EXPECT_DOUBLE_EQ(c.x2, c.vertex);
    EXPECT_DOUBLE_EQ(parabola.curvature, c.curvature);
  }

  // No vertex: collinear, and two positions the same; x2 stays.
  for (std::vector<double> p : {std::vector<double>{0.0, 1.0, 2.0, 0.0, 1.0, 2.0},
                                std::vector<double>{3.0, 1.0, 2.0, 0.5, 0.5, 2.0},
                                std::vector<double>{3.0, 1.0, 2.0, 0.5, 1.0, 1.0}}) {
    const double x2 = p[5];
    EXPECT_FALSE(fitparab_(p[0], p[1], p[2], p[3], p[4], p[5]));
    EXPECT_EQ(p[5], x2);
  }

  double E0 = 1, E1 = 2, E2 = 3, x0 = 10, x1 = 20, x2 = 30;
  normorder_(E0, E1, E2, x0, x1, x2);
  EXPECT_EQ((std::vector<double>{E0, E1, E2, x0, x1, x2}), (std::vector<double>{3, 1, 2, 30, 10, 20}));
  normorder_(E0, E1, E2, x0, x1, x2);
  EXPECT_EQ((std::vector<double>{E0, E1, E2, x0, x1, x2}), (std::vector<double>{3, 1, 2, 30, 10, 20}));
}

// Whole searches on the water model: a downhill direction whose full step
// overshoots and raises the energy.  Every trial is evaluated as the
// optimiser would; the search ends in a bounded number of calls at a
// finite point that is the last trial evaluated, below the start unless
// both parabolas failed.
TEST(LineSearch, SearchesOnTheModelPotential) {
  const ov::opt::testing::ModelPotential model = ov::opt::testing::water_model();
  const std::vector<double> x0{0.0, 0.0, 0.12, 0.0, 1.45, -0.95, 0.0, -1.40, -0.90};
  std::vector<double> g0(9);
  model.gradient(3, x0.data(), g0.data());
  const double E0 = model.energy(x0.data());
  double gnorm = 0.0;
  for (double v : g0) gnorm += v * v;
  gnorm = std::sqrt(gnorm);
  for (double length : {0.6, 1.0, 1.5}) {
    SCOPED_TRACE(length);
    reset_linesearch_();
    std::vector<double> step(9), trial(9), current(9);
    for (int u = 0; u < 9; ++u) step[u] = -length * g0[u] / gnorm;
    for (int u = 0; u < 9; ++u) current[u] = x0[u] + step[u];
    double E = model.energy(current.data());
    ASSERT_GT(E, E0);
    int32_t state = 0;
    double factor = 0.0;
    int calls = 0;
    ov::testing::CapturedOutput out;
    do {
      linesearch_(9, E, E0, step.data(), g0.data(), x0.data(), trial.data(), 0, state, factor);
      ASSERT_TRUE(std::isfinite(factor));
      if (state > 0) {
        current = trial;
        E = model.energy(current.data());
      }
    } while (state > 0 && ++calls < 40);
    ASSERT_EQ(state, 0);
    for (int u = 0; u < 9; ++u) EXPECT_NEAR(x0[u] + step[u], current[u], 1e-12);
    // Accepted without the warning only below the start; the steep Morse
    // walls make the longer overshoots end in the failure path.
    const bool failed = out.text().find("Line Search Failed") != std::string::npos;
    if (!failed) {
      EXPECT_LT(E, E0);
    }
    if (length == 0.6) {
      EXPECT_FALSE(failed);
    }
  }
}

}  // namespace
