// The penalty gradient against central differences of the penalty
// 1/2 sigma (q - q0)^2 it is the gradient of, for each kind together, with
// the targets met, a dihedral across 180 degrees and frozen atoms.
#include "abinitio/optimise/penalty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "abinitio/frame/input_test_support.h"
#include "abinitio/optimise/readcon.h"

using ovtest::Ended;
using ovtest::run_capturing;

namespace {

const double kPi = std::acos(-1.0);

// Four atoms (bohr) off any symmetry element, with one constraint of each
// kind: distance 1-2, angle 1-2-3, dihedral 1-2-3-4.
struct Penalty {
  std::vector<double> x = {0.1, -0.2, 0.3, 1.9, 0.2, -0.1, 2.6, 1.9, 0.4, 4.2, 2.3, 1.7};
  std::vector<int32_t> kind = {kConDistance, kConAngle, kConDihedral};
  std::vector<int32_t> i1 = {1, 1, 1}, i2 = {2, 2, 2}, i3 = {0, 3, 3}, i4 = {0, 0, 4};
  std::vector<double> target = {1.7, 1.8, -2.5};
  std::vector<double> sigma = {0.7, 1.3, 0.4};
  std::vector<int32_t> frozen = {1, 1, 1, 1};
  int32_t partial = 0;
  std::vector<double> deviation, B;

  int32_t m() const { return static_cast<int32_t>(kind.size()); }
  // gradient += the penalty gradient at coordinates y.
  void add(const std::vector<double>& y, std::vector<double>& gradient) {
    const int32_t n = static_cast<int32_t>(y.size()), mm = m();
    deviation.assign(static_cast<size_t>(mm), 99.0);
    B.assign(static_cast<size_t>(n) * mm, 99.0);
    pengrad_(n, mm, kind.data(), target.data(), sigma.data(), i1.data(), i2.data(), i3.data(), i4.data(),
             deviation.data(), y.data(), gradient.data(), B.data(), partial, frozen.data());
  }
  // 1/2 sum sigma (q - q0)^2 at y, from the deviations.
  double energy(const std::vector<double>& y) {
    std::vector<double> g(y.size(), 0.0);
    add(y, g);
    double e = 0.0;
    for (int32_t c = 0; c < m(); ++c) e += 0.5 * sigma[c] * deviation[c] * deviation[c];
    return e;
  }
};

}  // namespace

TEST(Pengrad, IsTheGradientOfTheQuadraticPenalty) {
  Penalty p;
  const size_t n = p.x.size();
  // Each kind alone, then the three together.
  for (int only = 0; only <= 3; ++only) {
    Penalty q = p;
    if (only < 3) {
      q.kind = {p.kind[only]};
      q.i1 = {p.i1[only]};
      q.i2 = {p.i2[only]};
      q.i3 = {p.i3[only]};
      q.i4 = {p.i4[only]};
      q.target = {p.target[only]};
      q.sigma = {p.sigma[only]};
    }
    std::vector<double> g(n, 0.25);
    q.add(q.x, g);
    const double h = 1e-5;
    for (size_t i = 0; i < n; ++i) {
      std::vector<double> up(q.x), down(q.x);
      up[i] += h;
      down[i] -= h;
      const double fd = (q.energy(up) - q.energy(down)) / (2 * h);
      EXPECT_NEAR(g[i] - 0.25, fd, 1e-8) << "kinds " << only << " coordinate " << i;
    }
  }
}

TEST(Pengrad, ConstraintsAtTheirTargetsAddNothing) {
  Penalty p;
  std::vector<double> g(p.x.size(), 0.0);
  p.add(p.x, g);
  // The current values as targets.
  for (int32_t c = 0; c < p.m(); ++c) p.target[c] -= p.deviation[c];
  std::vector<double> g2 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<double> before = g2;
  p.add(p.x, g2);
  for (int32_t c = 0; c < p.m(); ++c) EXPECT_NEAR(p.deviation[c], 0.0, 1e-14);
  for (size_t i = 0; i < g2.size(); ++i) EXPECT_NEAR(g2[i], before[i], 1e-14) << i;
  // The columns are written all the same: -dq/dx of the distance.
  EXPECT_NE(p.B[0], 0.0);
}

// A 170 degree target at -170 degrees: the deviation is -20 degrees, and the
// penalty pulls through 180.
TEST(Pengrad, DihedralDeviationCrosses180) {
  Penalty p;
  p.kind = {kConDihedral};
  p.i1 = {1};
  p.i2 = {2};
  p.i3 = {3};
  p.i4 = {4};
  p.sigma = {1.0};
  p.target = {0.0};
  // 1-2 along -x from 2, the axis 2-3 on z, 3-4 turned by phi about it.
  for (double sign : {1.0, -1.0}) {
    const double phi = sign * 170.0 * kPi / 180.0;
    p.x = {-1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.5, -std::cos(phi), sign * std::sin(phi), 1.5};
    std::vector<double> g(12, 0.0);
    p.add(p.x, g);
    if (std::fabs(p.deviation[0] - 170.0 * kPi / 180.0) < 1e-9) break;  // this geometry is at -170
  }
  ASSERT_NEAR(p.deviation[0], 170.0 * kPi / 180.0, 1e-9) << "a geometry at -170 degrees";
  p.target = {170.0 * kPi / 180.0};
  std::vector<double> g(12, 0.0);
  p.add(p.x, g);
  EXPECT_NEAR(p.deviation[0], -20.0 * kPi / 180.0, 1e-12);
}

TEST(Pengrad, FrozenAtomsGetNoTerm) {
  Penalty p;
  std::vector<double> all(p.x.size(), 0.0);
  p.add(p.x, all);
  Penalty f;
  f.partial = 1;
  f.frozen = {1, 0, 1, 1};
  std::vector<double> g(f.x.size(), 0.5);
  f.add(f.x, g);
  for (size_t i = 0; i < g.size(); ++i) {
    if (i / 3 == 1)
      EXPECT_EQ(g[i], 0.5) << i;
    else
      EXPECT_DOUBLE_EQ(g[i], 0.5 + all[i]) << i;
  }
  // The columns keep the frozen atom's derivatives.
  EXPECT_NE(f.B[3], 0.0);
}

TEST(Pengrad, AConstraintOnFrozenAtomsEndsTheRun) {
  Penalty p;
  p.partial = 1;
  p.frozen = {0, 0, 1, 1};  // the distance 1-2 has both ends fixed
  std::vector<double> g(p.x.size(), 0.0);
  const Ended e = run_capturing([&] { p.add(p.x, g); });
  EXPECT_TRUE(e.ended);
  EXPECT_EQ(e.code, 1);
  EXPECT_TRUE(e.has("  Constraint involving stationary atoms - terminating")) << e.text;
}
