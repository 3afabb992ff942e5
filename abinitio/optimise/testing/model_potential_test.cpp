// The model potential: gradient against central differences of the energy,
// Hessian against central differences of the gradient and a closed form,
// and the driver-shaped call.
#include "abinitio/optimise/testing/model_potential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ov::opt::testing::ModelPotential;

// Bent water and bent HCN away from their minima, bohr.
const std::vector<double> kWater = {0.0, 0.1, 0.2, 0.0, 1.5, -0.9, 0.1, -1.4, -0.95};
const std::vector<double> kHcn = {0.0, 0.0, 0.0, 2.23, 0.05, 0.0, 0.85, 2.08, 0.1};

TEST(ModelPotential, GradientMatchesCentralDifferences) {
  for (const auto& [model, xyz] : {std::pair{ov::opt::testing::water_model(), kWater},
                                   std::pair{ov::opt::testing::hcn_model(), kHcn}}) {
    const int32_t natoms = static_cast<int32_t>(xyz.size() / 3);
    std::vector<double> g(xyz.size());
    model.gradient(natoms, xyz.data(), g.data());
    const double h = 1e-4;
    for (size_t k = 0; k < xyz.size(); ++k) {
      std::vector<double> p = xyz, m = xyz;
      p[k] += h;
      m[k] -= h;
      // Five-point differences: truncation error ~h^4.
      std::vector<double> p2 = xyz, m2 = xyz;
      p2[k] += 2 * h;
      m2[k] -= 2 * h;
      const double fd =
          (8 * (model.energy(p.data()) - model.energy(m.data())) - (model.energy(p2.data()) - model.energy(m2.data()))) /
          (12 * h);
      EXPECT_NEAR(g[k], fd, 1e-9) << k;
    }
  }
}

TEST(ModelPotential, HessianMatchesDifferencesOfTheGradient) {
  const ModelPotential model = ov::opt::testing::water_model();
  const int32_t n = 9;
  std::vector<double> H(n * n);
  model.hessian(3, kWater.data(), H.data());
  const double h = 1e-5;
  for (int j = 0; j < n; ++j) {
    std::vector<double> p = kWater, m = kWater, gp(n), gm(n);
    p[j] += h;
    m[j] -= h;
    model.gradient(3, p.data(), gp.data());
    model.gradient(3, m.data(), gm.data());
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(H[i + j * n], (gp[i] - gm[i]) / (2 * h), 1e-8) << i << " " << j;
      EXPECT_EQ(H[i + j * n], H[j + i * n]);
    }
  }
  // Translations are flat: each row of H sums to zero over x (y, z) of all atoms.
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(H[i + c * n] + H[i + (3 + c) * n] + H[i + (6 + c) * n], 0.0, 1e-12);
}

TEST(ModelPotential, MorseDiatomicClosedForm) {
  // At r = re along x: E = 0, the bond curvature is 2 De a^2 and
  // H(x1, x1) = -H(x1, x2) = 2 De a^2; directions across the bond are flat.
  ModelPotential m;
  m.bonds = {{1, 2, 0.2, 1.2, 1.81}};
  const std::vector<double> xyz = {0, 0, 0, 1.81, 0, 0};
  std::vector<double> H(36), g(6);
  EXPECT_EQ(m.energy(xyz.data()), 0.0);
  m.gradient(2, xyz.data(), g.data());
  for (double v : g) EXPECT_EQ(v, 0.0);
  m.hessian(2, xyz.data(), H.data());
  EXPECT_NEAR(H[0], 2 * 0.2 * 1.2 * 1.2, 1e-15);
  EXPECT_NEAR(H[0 + 3 * 6], -2 * 0.2 * 1.2 * 1.2, 1e-15);
  EXPECT_NEAR(H[1 + 1 * 6], 0.0, 1e-15);
}

TEST(ModelPotential, CalledAsADriver) {
  const ModelPotential model = ov::opt::testing::water_model();
  ov::opt::testing::install_model(&model);
  int32_t iopt[kNumOptionWords] = {};
  double ropt[kNumOptionWords] = {};
  std::vector<double> g(9, -1.0), want(9);
  DriverArgs a;
  a.natoms = 3;
  a.coord = kWater.data();
  a.iopt = iopt;
  a.ropt = ropt;
  a.gradient = g.data();
  a.status = 7;
  a.job_kind = 1;
  const int64_t before = ov::opt::testing::model_calls;
  ov::opt::testing::modelpot_(a);
  EXPECT_EQ(a.energy, model.energy(kWater.data()));
  EXPECT_EQ(g[0], -1.0);  // energy only: the gradient is not written
  EXPECT_EQ(a.status, 0);
  a.job_kind = 2;
  ov::opt::testing::modelpot_(a);
  model.gradient(3, kWater.data(), want.data());
  EXPECT_EQ(g, want);
  EXPECT_EQ(iopt[kOptConvSet], 0);  // the option records are left as given
  EXPECT_EQ(ropt[kRoptConv], 0.0);
  EXPECT_EQ(ov::opt::testing::model_calls, before + 2);
  ov::opt::testing::install_model(nullptr);
}

}  // namespace
