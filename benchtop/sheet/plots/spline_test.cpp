// The natural spline at unit knots against scipy's CubicSpline
// (testdata/scipy_spline.py and its figures scipy_spline.txt).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/spline.h"

namespace bt = ov::benchtop;

namespace {

struct Figures {
  std::vector<double> second;                   // by knot
  std::vector<std::pair<double, double>> value;  // (t, value)
};

Figures scipy_figures() {
  std::ifstream in(PLOTS_TESTDATA "/scipy_spline.txt");
  EXPECT_TRUE(in);
  Figures f;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string kind;
    double a = 0, b = 0;
    words >> kind >> a >> b;
    if (kind == "second") f.second.push_back(b);
    if (kind == "value") f.value.emplace_back(a, b);
  }
  return f;
}

}  // namespace

TEST(Spline, SecondDerivativesAndValuesAreScipys) {
  const double y[] = {0, 1, 0, 2, 1};
  double s[5] = {9, 9, 9, 9, 9};
  ASSERT_EQ(bt::SplineSecondDerivatives(5, y, s), 0);
  const Figures f = scipy_figures();
  ASSERT_EQ(f.second.size(), 5u);
  ASSERT_EQ(f.value.size(), 3u);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(s[k], f.second[k], 1e-12) << k;
  // The figures, as scipy gives them.
  EXPECT_NEAR(s[1], -4.82142857, 1e-8);
  EXPECT_NEAR(s[2], 7.28571429, 1e-8);
  EXPECT_NEAR(s[3], -6.32142857, 1e-8);
  for (const auto& [t, v] : f.value) EXPECT_NEAR(bt::SplineInterpolate(y, s, t), v, 1e-12) << t;
  // The knots themselves are met.
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(bt::SplineInterpolate(y, s, k), y[k]);
}

// Two points: the spline is the straight segment; a line's spline is the
// line.
TEST(Spline, StraightDataGiveAStraightSpline) {
  const double two[] = {1, 3};
  double s2[2];
  ASSERT_EQ(bt::SplineSecondDerivatives(2, two, s2), 0);
  EXPECT_EQ(s2[0], 0);
  EXPECT_EQ(s2[1], 0);
  EXPECT_DOUBLE_EQ(bt::SplineInterpolate(two, s2, 0.25), 1.5);
  const double line[] = {2, 2.5, 3, 3.5, 4, 4.5};
  double s[6];
  ASSERT_EQ(bt::SplineSecondDerivatives(6, line, s), 0);
  for (double v : s) EXPECT_NEAR(v, 0, 1e-15);
  EXPECT_NEAR(bt::SplineInterpolate(line, s, 3.7), 2 + 0.5 * 3.7, 1e-15);
}
