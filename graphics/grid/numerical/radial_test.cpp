#include "graphics/grid/numerical/radial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace ov::graphics::grid {
namespace {

// Reference figures from the textbook forms, computed with Python's math
// module: rs = (3/(4 pi rho))^(1/3); Slater exchange ex = -(3/4)(3 rho/pi)^(1/3),
// vx = (4/3) ex; Hedin-Lundqvist correlation (J. Phys. C 4, 2064 (1971)) with
// C = 0.045 Ry, A = 21: ec = -(C/2)((1 + x^3) ln(1 + 1/x) + x/2 - x^2 - 1/3) and
// vc = -(C/2) ln(1 + A/rs) hartree, x = rs/A.
TEST(LdaXc, TextbookValues) {
  struct Case {
    double rho, ex, ec, energy, potential;
  };
  const Case cases[] = {
      // rs = 0.6203504908994001
      {1.0, -0.7385587663820223, -0.07271463359042507, -0.8112733999724474, -1.0646448995586966},
      // rs = 2.8794119114848606
      {0.01, -0.1591176626920583, -0.04133941664703556, -0.20045707933909385, -0.2597540717632348},
  };
  for (const Case& c : cases) {
    double e = 0, v = 0;
    lda_xc(c.rho, e, v);
    EXPECT_NEAR(e, c.energy, 1e-12) << c.rho;
    EXPECT_NEAR(v, c.potential, 1e-12) << c.rho;
    EXPECT_NEAR(e - c.ec, c.ex, 1e-12) << c.rho;
  }
  // The figures of the exchange part at density 1 (rs = 0.620350490899).
  double e = 0, v = 0;
  lda_xc(1.0, e, v);
  EXPECT_NEAR(e - -0.07271463359042507, -0.738558766382, 1e-12);
  EXPECT_NEAR(v - -0.0225 * std::log(1 + 21 / 0.6203504908994001), 4.0 / 3.0 * -0.738558766382, 1e-12);
}

TEST(LdaXc, ZeroOrNegativeDensityGivesZeros) {
  for (double rho : {0.0, -1e-3}) {
    double e = 5, v = 5;
    lda_xc(rho, e, v);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(v, 0);
  }
}

// The potential is the derivative of the energy density: v = d(rho e)/d rho.
TEST(LdaXc, PotentialIsTheDerivativeOfTheEnergyDensity) {
  for (double rho : {1e-5, 1e-3, 0.05, 0.7, 20.0}) {
    const double h = rho * 1e-5;
    double ep = 0, em = 0, e = 0, v = 0;
    lda_xc(rho + h, ep, v);
    lda_xc(rho - h, em, v);
    lda_xc(rho, e, v);
    const double derivative = ((rho + h) * ep - (rho - h) * em) / (2 * h);
    EXPECT_NEAR(v, derivative, 1e-8 * std::fabs(v)) << rho;
  }
}

TEST(RadialIntegral, SimpsonOnTheLogarithmicGrid) {
  const std::vector<double> r = {0.5, 1.0};
  const std::vector<double> zeros = {0.0, 0.0}, f = {2.0, 3.0};
  const double diadl = 1 / std::log(2.0);
  EXPECT_EQ(radial_integral(r.data(), zeros.data(), 2, diadl, 3), 0);
  EXPECT_NEAR(radial_integral(r.data(), f.data(), 2, diadl, 3), 0.5 * 2 / 3 + (0.5 * 2 + 4 * 1.0 * 3) / (3 * diadl),
              1e-15);
  EXPECT_EQ(radial_integral(r.data(), f.data(), 0, diadl, 3), 0);
  // The last point keeps its alternating weight: three points weigh 1, 4, 2.
  const std::vector<double> r3 = {0.5, 1.0, 2.0}, f3 = {1.0, 1.0, 1.0};
  EXPECT_NEAR(radial_integral(r3.data(), f3.data(), 3, diadl, 1), 0.5 + (0.5 + 4 + 4) / (3 * diadl), 1e-15);
  // Integral of 4 r^2 exp(-2r) (the hydrogen 1s density) is 1.
  std::vector<double> grid, u2;
  for (int k = 0; k < 300; ++k) {
    const double x = 1e-4 * std::exp(k / 22.0);
    grid.push_back(x), u2.push_back(4 * x * x * std::exp(-2 * x));
  }
  EXPECT_NEAR(radial_integral(grid.data(), u2.data(), 300, 22.0, 3), 1.0, 1e-10);
}

}  // namespace
}  // namespace ov::graphics::grid
