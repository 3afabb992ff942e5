#include "graphics/grid/boys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/common/test_sink.h"
#include "platform/process/process.h"

namespace ov::graphics {
namespace {

struct BoysRef {
  float T;
  double F[5];
};

// testdata/boys_ref.txt: mpmath quadratures (make_boys_ref.py, run once).
std::vector<BoysRef> reference() {
  std::ifstream in(TESTDATA "/boys_ref.txt");
  std::vector<BoysRef> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    BoysRef r{};
    s >> r.T >> r.F[0] >> r.F[1] >> r.F[2] >> r.F[3] >> r.F[4];
    rows.push_back(r);
  }
  return rows;
}

class Boys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RYSINIT();
    polpot_boys_tables();
  }
  // boys_on_points on a row of T with class 6 (five orders).
  static std::vector<float> quadratic(const std::vector<float>& T, int pair_class = 6) {
    const int n = static_cast<int>(T.size());
    std::vector<float> F(5 * T.size(), -1.0f), p(T.size()), x(T.size());
    std::vector<int32_t> low(T.size()), high(T.size()), k(T.size());
    boys_on_points(T.data(), F.data(), &pair_class, &n, low.data(), high.data(), p.data(), x.data(), k.data());
    return F;
  }
  static std::vector<float> cubic(const std::vector<float>& T) {
    const int n = static_cast<int>(T.size());
    std::vector<float> F(5 * T.size(), -1.0f);
    RYSPOL(T.data(), F.data(), &n);
    return F;
  }
};

// Against the quadratures at 700 values in [0, 20): 2e-6 relative for the
// quadratic form and 1e-6 for the cubic (measured worst: 1.23e-6 and 3.8e-7).
TEST_F(Boys, BothFormsFollowTheQuadratures) {
  const std::vector<BoysRef> ref = reference();
  ASSERT_EQ(ref.size(), 700u);
  std::vector<float> T;
  for (const BoysRef& r : ref) T.push_back(r.T);
  double worst_q = 0, worst_c = 0;
  for (size_t first = 0; first < T.size(); first += 100) {
    const std::vector<float> row(T.begin() + static_cast<long>(first), T.begin() + static_cast<long>(first + 100));
    const std::vector<float> q = quadratic(row), c = cubic(row);
    for (size_t i = 0; i < row.size(); ++i)
      for (int m = 0; m < 5; ++m) {
        const double f = ref[first + i].F[m];
        worst_q = std::max(worst_q, std::fabs(q[m * row.size() + i] - f) / f);
        worst_c = std::max(worst_c, std::fabs(c[5 * i + m] - f) / f);
      }
  }
  EXPECT_LT(worst_q, 2e-6);
  EXPECT_LT(worst_c, 1e-6);
}

TEST_F(Boys, EdgesOfTheTable) {
  // T = 0: 1 / (2m + 1) in both forms.
  const std::vector<float> q0 = quadratic({0.0f}), c0 = cubic({0.0f});
  for (int m = 0; m < 5; ++m) {
    EXPECT_NEAR(q0[m], 1.0 / (2 * m + 1), 2e-7) << m;
    EXPECT_NEAR(c0[m], 1.0 / (2 * m + 1), 2e-7) << m;
  }
  // A grid point returns the table value unchanged.
  const std::vector<float> g = quadratic({0.25f});
  for (int m = 0; m < 5; ++m) EXPECT_EQ(g[m], boys_quadratic.A[m][10]) << m;
  // Just below 20 reads point 799; 20 itself takes the asymptotic form.
  const float below = std::nextafter(20.0f, 0.0f);
  const std::vector<float> row = quadratic({below, 20.0f, 0.5f, 25.0f});
  const float u = 0.7853982f / 20.0f;
  EXPECT_FLOAT_EQ(row[1], std::sqrt(u));
  EXPECT_FLOAT_EQ(row[4 + 1], std::sqrt(u) * 0.63661975f * u);
  EXPECT_NEAR(row[0], row[1], 1e-6);  // the forms meet at 20
  // Mixed row: each column its own form (F0(0.5) and F0(25) closed forms).
  EXPECT_NEAR(row[2], 0.5 * std::sqrt(M_PI / 0.5) * std::erf(std::sqrt(0.5)), 1e-6);
  EXPECT_NEAR(row[3], std::sqrt(M_PI / 100.0), 1e-6);
  // Asymptotic error of F4 at 20 (7.8e-6) as the formula gives.
  const std::vector<float> c = cubic({20.0f});
  EXPECT_FLOAT_EQ(c[1], c[0] * 0.5f / 20.0f);
}

TEST_F(Boys, OrdersFollowThePairClass) {
  for (const auto& [pair_class, orders] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 4},
                                                                             {6, 5}}) {
    const std::vector<float> F = quadratic({1.0f, 30.0f}, pair_class);
    for (int m = 0; m < 5; ++m)
      for (int i = 0; i < 2; ++i) {
        if (m < orders)
          EXPECT_GT(F[2 * m + i], 0.0f) << pair_class << " " << m;
        else
          EXPECT_EQ(F[2 * m + i], -1.0f) << pair_class << " " << m;
      }
  }
}

TEST_F(Boys, MoreThanTwoHundredValuesEndTheRun) {
  testing::OutputSink sink;
  struct Ended {
    uint32_t status;
  };
  ov::platform::set_exit_hook([](int32_t, uint32_t s) { throw Ended{s}; });
  std::vector<float> T(201, 1.0f), F(5 * 201);
  const int n = 201;
  uint32_t status = 0;
  try {
    RYSPOL(T.data(), F.data(), &n);
  } catch (const Ended& e) {
    status = e.status;
  }
  ov::platform::set_exit_hook(nullptr);
  EXPECT_EQ(status, 0xA500000Cu);
  EXPECT_EQ(exit_reason(), "***ERROR*** NN exceeds the array sizes in RYSPOL");
  testing::reset_graphics_state();
}

}  // namespace
}  // namespace ov::graphics
