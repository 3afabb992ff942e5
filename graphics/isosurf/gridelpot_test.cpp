// The wave-function potential driver on molecules read from the engine's
// archives, against psi4 at the six points of points.txt (the "elpot" lines
// of graphics/grid/testdata/psi4_points.txt: nuclei plus tr(P V) from
// psi4.core.ExternalPotential, made by psi4_points.py).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "graphics/common/test_sink.h"
#include "graphics/grid/drivers.h"
#include "graphics/grid/elpot.h"
#include "graphics/isosurf/test_grid_runs.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::psi4_values;
using testing::six_points;
using testing::load_fixture;

// The driver's potential (kcal/mol) at the six points.
std::vector<float> elpot_values(molecule_record& m, density_entry* density = nullptr) {
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  request.operands[0]->molecule = &m;
  request.operands[0]->subkind = kSubkindWaveFunctionPotential;
  request.operands[0]->density = density;
  graphical_object points = six_points();
  EXPECT_EQ(elpot_on_grid(request, 0, points), kDone);
  return points.values;
}

class GridElpot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RYSINIT(); }
};

// Within 2e-4 a.u. of psi4 (Boys tables, single-precision sums, the 1e-6
// pair screen); measured worst 8.9e-6 a.u. (formaldehyde), water 1.9e-6.
TEST_F(GridElpot, AgainstPsi4) {
  for (const char* name : {"water", "formaldehyde", "formaldehyde_pured", "methyl"}) {
    const std::unique_ptr<molecule_record> m = load_fixture(name);
    ASSERT_NE(m, nullptr) << name;
    const std::vector<float> v = elpot_values(*m);
    const std::vector<double>& ref = psi4_values(std::string(name) + " elpot");
    double worst = 0;
    for (size_t p = 0; p < 6; ++p) worst = std::fmax(worst, std::fabs(v[p] / 627.51 - ref[p]));
    EXPECT_LT(worst, 2e-4) << name;
  }
  // The water figures written out, so a changed reference file cannot carry
  // the test along with it.
  const std::unique_ptr<molecule_record> water = load_fixture("water");
  const std::vector<float> w = elpot_values(*water);
  const double figures[] = {6.9015470, 1.8467531, 0.11323126, -0.039798716, 0.048704800, 0.48793894};
  for (int p = 0; p < 6; ++p) EXPECT_NEAR(w[p] / 627.51, figures[p], 2e-4) << p;
}

// Pure d: the same potential as Cartesian d functions with M^T P M.
TEST_F(GridElpot, PureDEqualsCartesianWithTransformedDensity) {
  const std::unique_ptr<molecule_record> pure = load_fixture("formaldehyde_pured");
  ASSERT_NE(pure, nullptr);
  const std::vector<float> direct = elpot_values(*pure);
  const int np = pure->basis_count;
  std::vector<std::vector<double>> M;
  const double h = 0.8660254;
  const double pure_d[5][6] = {
      {-0.5, -0.5, 1, 0, 0, 0}, {h, -h, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}};
  int row_at = 0, column = 0;
  std::vector<std::array<int, 3>> entries;  // row, column, pure-d row or -1
  for (int s = 0; s < pure->shell_count; ++s) {
    int32_t* shell = &pure->shells[static_cast<size_t>(5 * s)];
    if (shell[0] == 2 && shell[4]) {
      for (int r = 0; r < 5; ++r) entries.push_back({row_at + r, column, r});
      row_at += 5;
      column += 6;
      shell[4] = 0;
    } else {
      const int n = ov::basis::functions_per_shell(shell[0], shell[4]);
      for (int k = 0; k < n; ++k) entries.push_back({row_at + k, column + k, -1});
      row_at += n;
      column += n;
    }
  }
  ASSERT_EQ(row_at, np);
  const int nc = column;
  M.assign(static_cast<size_t>(np), std::vector<double>(static_cast<size_t>(nc), 0.0));
  for (const auto& e : entries) {
    if (e[2] < 0)
      M[static_cast<size_t>(e[0])][static_cast<size_t>(e[1])] = 1.0;
    else
      for (int k = 0; k < 6; ++k) M[static_cast<size_t>(e[0])][static_cast<size_t>(e[1] + k)] = pure_d[e[2]][k];
  }
  const std::vector<float>& P = find_density_entry("total", pure.get())->matrix;
  auto p_at = [&](int i, int j) { return double{P[static_cast<size_t>(i > j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i)]}; };
  density_entry carried;
  carried.name = "carried";
  for (int k = 0; k < nc; ++k)
    for (int l = 0; l <= k; ++l) {
      double sum = 0;
      for (int i = 0; i < np; ++i)
        for (int j = 0; j < np; ++j)
          sum += M[static_cast<size_t>(i)][static_cast<size_t>(k)] * p_at(i, j) * M[static_cast<size_t>(j)][static_cast<size_t>(l)];
      carried.matrix.push_back(static_cast<float>(sum));
    }
  pure->basis_count = nc;
  const std::vector<float> cartesian = elpot_values(*pure, &carried);
  // At point 4 nuclear and electronic terms of about 4.2 a.u. cancel to
  // 0.05, so the bound is absolute.
  for (int p = 0; p < 6; ++p) EXPECT_NEAR(cartesian[p] / 627.51, direct[p] / 627.51, 5e-6) << p;
}

// A point on a nucleus has no finite potential: the missing value there,
// finite values elsewhere, in the potential and in its gradient.
TEST_F(GridElpot, PointOnANucleusIsMissing) {
  const std::unique_ptr<molecule_record> methyl = load_fixture("methyl");
  ASSERT_NE(methyl, nullptr);
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  request.operands[0]->molecule = methyl.get();
  request.operands[0]->subkind = kSubkindWaveFunctionPotential;
  request.resolution_x = request.resolution_y = request.resolution_z = 0.2f;
  for (bool gradient : {false, true}) {
    graphical_object points = six_points();
    points.x[0] = methyl->coordinates[0];
    points.y[0] = methyl->coordinates[1];
    points.z[0] = methyl->coordinates[2];
    if (gradient) {
      ASSERT_EQ(elpot_gradient_on_grid(request, 0, points, nullptr, kSubkindWaveFunctionPotential), kDone);
      EXPECT_TRUE(std::isnan(points.gx[0]));
    } else {
      ASSERT_EQ(elpot_on_grid(request, 0, points), kDone);
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(points.values[0]), 0x7FF00000u) << gradient;
    for (int p = 1; p < 6; ++p) EXPECT_TRUE(std::isfinite(points.values[p])) << gradient << " " << p;
  }
}

// The gradient by differences against the analytic field of the nuclei
// and the electrons, seen through its direction: the unit vector points
// down the potential, and the length matches a central difference.
TEST_F(GridElpot, GradientByDifferences) {
  const std::unique_ptr<molecule_record> water = load_fixture("water");
  ASSERT_NE(water, nullptr);
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  request.operands[0]->molecule = water.get();
  request.resolution_x = request.resolution_y = request.resolution_z = 0.1f;
  graphical_object points = six_points();
  ASSERT_EQ(elpot_gradient_on_grid(request, 0, points, nullptr, kSubkindWaveFunctionPotential), kDone);
  const std::vector<float> at = elpot_values(*water);
  for (int p = 0; p < 6; ++p) {
    // Central differences of 0.01 bohr along the reported direction.
    const float h = 0.01f;
    float g[3];
    for (int c = 0; c < 3; ++c) {
      graphical_object up = six_points(), down = six_points();
      std::vector<float>* axis_up[3] = {&up.x, &up.y, &up.z};
      std::vector<float>* axis_down[3] = {&down.x, &down.y, &down.z};
      (*axis_up[c])[p] += h;
      (*axis_down[c])[p] -= h;
      graphics_request r2;
      r2.operands.push_back(std::make_unique<request_operand>());
      r2.operands[0]->molecule = water.get();
      r2.operands[0]->subkind = kSubkindWaveFunctionPotential;
      ASSERT_EQ(elpot_on_grid(r2, 0, up), kDone);
      ASSERT_EQ(elpot_on_grid(r2, 0, down), kDone);
      g[c] = (up.values[p] - down.values[p]) / (2 * h);
    }
    const float length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    EXPECT_NEAR(std::fabs(points.values[p]), length, 0.02 * length + 0.05) << p;
    EXPECT_EQ(points.values[p] > 0, at[p] <= 0) << p;
    const float dot = -(g[0] * points.gx[p] + g[1] * points.gy[p] + g[2] * points.gz[p]) / length;
    EXPECT_GT(dot, 0.99) << p;
  }
}

}  // namespace
}  // namespace ov::graphics
