// Projection of translations and rotations: orthonormal vectors, the rank
// of the projector, the projected unit Hessian, and the fixture Hessians
// against NumPy.
#include "abinitio/optimise/project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/matrix/eigen.h"
#include "abinitio/optimise/testing/fixtures.h"

namespace {

// Eigenvalues of the symmetric A (order n), ascending.
std::vector<double> eigenvalues(int32_t n, std::vector<double> A) {
  std::vector<double> e(n);
  ssqeig_ab_(n, A.data(), e.data());
  return e;
}

struct Projected {
  std::vector<double> P, A, vec;
};

// Projects the unit matrix at the geometry, and rebuilds the six vectors
// from the centre and axes the projection used.
Projected project_unit(const std::vector<double>& xyz) {
  const int32_t n = static_cast<int32_t>(xyz.size());
  Projected r;
  r.P.assign(static_cast<size_t>(n) * n, 0.0);
  r.A.assign(static_cast<size_t>(n) * n, 0.0);
  for (int32_t i = 0; i < n; ++i) r.A[i + static_cast<size_t>(i) * n] = 1.0;
  std::vector<double> work(std::max<size_t>(static_cast<size_t>(n) * n, 6 * static_cast<size_t>(n)), 5.0);
  reset_project_();
  project_(n / 3, n, 0, xyz.data(), r.P.data(), work.data(), r.A.data());
  r.vec.assign(6 * static_cast<size_t>(n), 0.0);
  formtr_(n / 3, n, xyz.data(), project_work.centre, project_work.tensor, r.vec.data());
  return r;
}

double dot(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Bent water of the fixtures, bohr.
const std::vector<double> kWater = {0.0, 0.0, 0.226767118629471, 0.0, 1.436191751319982, -0.907068474517883,
                                    0.0, -1.436191751319982, -0.907068474517883};

TEST(Project, BentWaterSixOrthonormalVectors) {
  const Projected r = project_unit(kWater);
  const int32_t n = 9;
  for (int k = 0; k < 6; ++k)
    for (int l = 0; l < 6; ++l)
      EXPECT_NEAR(dot(&r.vec[k * n], &r.vec[l * n], n), k == l ? 1.0 : 0.0, 1e-12) << k << " " << l;
  // Translation entries: 1/sqrt(3) at their own component.
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.vec[3 * a + 1 + 1 * n], 1.0 / std::sqrt(3.0), 1e-15);
  // P has eigenvalues 0 (six) and 1 (three); so has the projected unit
  // Hessian, which is P itself.
  for (const auto* m : {&r.P, &r.A}) {
    const std::vector<double> e = eigenvalues(n, *m);
    for (int k = 0; k < 6; ++k) EXPECT_LT(std::fabs(e[k]), 1e-12) << k;
    for (int k = 6; k < 9; ++k) EXPECT_NEAR(e[k], 1.0, 1e-12) << k;
  }
  for (int i = 0; i < n * n; ++i) EXPECT_NEAR(r.A[i], r.P[i], 1e-14);
}

TEST(Project, LinearMoleculeKeepsOneRotationUnnormalised) {
  // CO2 along z, bohr.
  const std::vector<double> co2 = {0, 0, -2.19, 0, 0, 0, 0, 0, 2.19};
  const Projected r = project_unit(co2);
  const int32_t n = 9;
  int vanishing = 0;
  for (int k = 3; k < 6; ++k) {
    const double nn = dot(&r.vec[k * n], &r.vec[k * n], n);
    if (nn < 1e-8) ++vanishing;
    else EXPECT_NEAR(nn, 1.0, 1e-12);
  }
  EXPECT_EQ(vanishing, 1);
  const std::vector<double> e = eigenvalues(n, r.P);
  for (int k = 0; k < 5; ++k) EXPECT_LT(std::fabs(e[k]), 1e-12);
  for (int k = 5; k < 9; ++k) EXPECT_NEAR(e[k], 1.0, 1e-12);  // rank n - 5
}

TEST(Project, SingleAtomProjectsEverythingAway) {
  const std::vector<double> atom = {0.3, -1.0, 2.0};
  const Projected r = project_unit(atom);  // work of 18 words: the six vectors
  for (double v : r.P) EXPECT_NEAR(v, 0.0, 1e-15);
  for (double v : r.A) EXPECT_NEAR(v, 0.0, 1e-15);
}

TEST(Project, FixtureHessiansAgainstNumpy) {
  // Reference: "projected_eigenvalues" of testdata/*.stepref, NumPy eigvalsh
  // of P H P (testdata/numpy_step_ref.py, run once by hand).
  using namespace ov::opt::testing;
  const std::string dir = fixture_dir();
  for (const char* name : {"water", "hcn"}) {
    SCOPED_TRACE(name);
    const std::vector<double> xyz = read_xyz_coords(dir + "/" + name + ".xyz");
    std::vector<double> H = read_values(dir + "/" + name + ".hess");
    const std::vector<double> want = read_stepref(dir + "/" + name + ".stepref")["projected_eigenvalues"];
    const int32_t n = static_cast<int32_t>(xyz.size());
    ASSERT_EQ(want.size(), static_cast<size_t>(n));
    std::vector<double> P(H.size()), work(H.size());
    reset_project_();
    project_(n / 3, n, 0, xyz.data(), P.data(), work.data(), H.data());
    const std::vector<double> e = eigenvalues(n, H);
    for (int32_t k = 0; k < n; ++k) EXPECT_NEAR(e[k], want[k], 1e-12) << k;
  }
}

}  // namespace
