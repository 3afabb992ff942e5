// The density driver on molecules read from the engine's archives, against
// psi4's basis functions at the six points of points.txt (figures in
// graphics/grid/testdata/psi4_points.txt, made by psi4_points.py).  The
// formaldehyde archives are the engine's runs of formaldehyde.ovinput and
// formaldehyde_pured.ovinput (E(HF) -113.86516985 and -113.86451856; psi4
// -113.86516980 and -113.86451851), with INCORE: the in-core model writes the
// same archive as the default one and runs that size of basis today.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "graphics/common/test_sink.h"
#include "graphics/grid/drivers.h"
#include "graphics/grid/gaussian.h"
#include "graphics/isosurf/test_grid_runs.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::psi4_values;
using testing::six_points;
using testing::load_fixture;

// The driver's values at the six points for one density entry (null: the
// term names none, so "total").
std::vector<float> density_values(molecule_record& m, const char* entry = nullptr, bool fdensity = false) {
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  request.operands[0]->molecule = &m;
  if (entry) {
    request.operands[0]->density = find_density_entry(entry, &m);
    EXPECT_NE(request.operands[0]->density, nullptr) << entry;
  }
  graphical_object points = six_points();
  EXPECT_EQ(points.point_count, 6);
  EXPECT_EQ(density_on_grid(request, 0, points, fdensity), kDone);
  return points.values;
}

class GridDensity : public ::testing::Test {
 protected:
  void SetUp() override { init_exp_table(); }
  void TearDown() override { ov::graphics::testing::set_exact_exponentials(false); }
};

// Largest |ours - psi4| / scale over the points; the scale is psi4's value,
// or the density at the point for the spin.
double largest_relative(const std::vector<float>& ours, const std::vector<double>& ref,
                        const std::vector<double>& scale) {
  EXPECT_EQ(ours.size(), ref.size());
  double worst = 0;
  for (size_t p = 0; p < ours.size() && p < ref.size(); ++p)
    worst = std::fmax(worst, std::fabs(ours[p] - ref[p]) / std::fabs(scale[p]));
  return worst;
}

TEST_F(GridDensity, TabledValuesAgainstPsi4) {
  struct Case {
    const char* fixture;
    const char* entry;  // null: "total"
    const char* key;
    const char* scale;
  };
  const Case cases[] = {
      {"water", nullptr, "water density", "water density"},
      {"formaldehyde", nullptr, "formaldehyde density", "formaldehyde density"},
      {"formaldehyde_pured", nullptr, "formaldehyde_pured density", "formaldehyde_pured density"},
      {"methyl", nullptr, "methyl density", "methyl density"},
      {"methyl", "spin", "methyl spin", "methyl density"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<molecule_record> m = load_fixture(c.fixture);
    ASSERT_NE(m, nullptr) << c.fixture;
    const std::vector<float> v = density_values(*m, c.entry);
    EXPECT_LT(largest_relative(v, psi4_values(c.key), psi4_values(c.scale)), 2e-4) << c.key;
  }
  // The water and spin figures written out, so a changed reference file
  // cannot carry the test along with it.
  const std::unique_ptr<molecule_record> water = load_fixture("water");
  const std::vector<float> w = density_values(*water);
  const double water_figures[] = {0.96551516, 0.27865263, 0.018655594, 1.1073481e-3, 6.4640670e-4, 0.086913282};
  for (int p = 0; p < 6; ++p) EXPECT_NEAR(w[p] / water_figures[p], 1.0, 2e-4) << p;
  const std::unique_ptr<molecule_record> methyl = load_fixture("methyl");
  const std::vector<float> s = density_values(*methyl, "spin");
  EXPECT_NEAR(s[0], 0.15072382, 2e-4 * 0.30159548);
  EXPECT_NEAR(s[5], -0.014126665, 2e-4 * 0.20512831);
}

TEST_F(GridDensity, ExactExponentialsAgainstPsi4) {
  ov::graphics::testing::set_exact_exponentials(true);
  struct Case {
    const char* fixture;
    const char* entry;
    const char* key;
    const char* scale;
    double tolerance;
  };
  // Beyond single precision the two programs' orbitals differ at 1e-6.
  const Case cases[] = {
      {"water", nullptr, "water density", "water density", 1e-6},
      {"formaldehyde", nullptr, "formaldehyde density", "formaldehyde density", 2e-6},
      {"formaldehyde_pured", nullptr, "formaldehyde_pured density", "formaldehyde_pured density", 2e-6},
      {"methyl", nullptr, "methyl density", "methyl density", 2e-6},
      {"methyl", "spin", "methyl spin", "methyl density", 2e-6},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<molecule_record> m = load_fixture(c.fixture);
    ASSERT_NE(m, nullptr) << c.fixture;
    const std::vector<float> v = density_values(*m, c.entry);
    EXPECT_LT(largest_relative(v, psi4_values(c.key), psi4_values(c.scale)), c.tolerance) << c.key;
  }
}

// Pure d functions are fixed combinations of the Cartesian ones: with the
// pure density P carried over as M^T P M, Cartesian d functions give the
// same density.
TEST_F(GridDensity, PureDEqualsCartesianWithTransformedDensity) {
  const std::unique_ptr<molecule_record> pure = load_fixture("formaldehyde_pured");
  ASSERT_NE(pure, nullptr);
  const std::vector<float> direct = density_values(*pure);

  // M: rows are pure functions, columns Cartesian ones, in archive order.
  const int np = pure->basis_count, nc = 34;
  std::vector<std::vector<double>> M(static_cast<size_t>(np), std::vector<double>(nc, 0.0));
  const double h = 0.8660254;
  const double pure_d[5][6] = {
      {-0.5, -0.5, 1, 0, 0, 0}, {h, -h, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}};
  int row_at = 0, column = 0;
  for (int s = 0; s < pure->shell_count; ++s) {
    int32_t* shell = &pure->shells[static_cast<size_t>(5 * s)];
    if (shell[0] == 2 && shell[4]) {
      for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 6; ++k) M[static_cast<size_t>(row_at + r)][static_cast<size_t>(column + k)] = pure_d[r][k];
      row_at += 5;
      column += 6;
      shell[4] = 0;  // the Cartesian copy
    } else {
      const int n = ov::basis::functions_per_shell(shell[0], shell[4]);
      for (int k = 0; k < n; ++k) M[static_cast<size_t>(row_at + k)][static_cast<size_t>(column + k)] = 1.0;
      row_at += n;
      column += n;
    }
  }
  ASSERT_EQ(row_at, np);
  ASSERT_EQ(column, nc);
  const int columns = nc;
  const std::vector<float>& P = find_density_entry("total", pure.get())->matrix;
  auto p_at = [&](int i, int j) { return double{P[static_cast<size_t>(i > j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i)]}; };
  std::vector<float> cartesian;
  for (int k = 0; k < columns; ++k)
    for (int l = 0; l <= k; ++l) {
      double sum = 0;
      for (int i = 0; i < np; ++i)
        for (int j = 0; j < np; ++j) sum += M[static_cast<size_t>(i)][static_cast<size_t>(k)] * p_at(i, j) *
                                            M[static_cast<size_t>(j)][static_cast<size_t>(l)];
      cartesian.push_back(static_cast<float>(sum));
    }
  pure->basis_count = columns;
  density_entry carried;
  carried.name = "carried";
  carried.matrix = cartesian;
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  request.operands[0]->molecule = pure.get();
  request.operands[0]->density = &carried;
  graphical_object points = six_points();
  ASSERT_EQ(density_on_grid(request, 0, points, false), kDone);
  for (int p = 0; p < 6; ++p) EXPECT_NEAR(points.values[p] / direct[p], 1.0, 1e-6) << p;
}

// A one-centre archive text: `atoms` lines "Z x y z", the shells, their
// primitives (exponent, then four coefficients), and nbf orbitals.
std::string archive_text(const std::string& theory, const std::string& basis, const std::string& atoms, int natoms,
                         int nbf, const std::string& shells, int nshell, const std::string& primitives, int nprim,
                         const std::vector<std::vector<double>>& orbitals) {
  char line[160];
  std::snprintf(line, sizeof line, "%4d%4d%4d%4d   0   1%4d   0 %s %s\n", natoms, nbf, nshell, nprim, nbf,
                theory.c_str(), basis.c_str());
  std::string s = std::string("T1\nT2\n") + line + "GEOMETRY\n" + atoms + "BASIS\n" + shells + primitives;
  s += "ENERGY\n  -1.0D+00  0.0\nWAVEFUNC\n";
  auto block = [&](const std::vector<double>& v) {
    for (size_t i = 0; i < v.size(); ++i) {
      std::snprintf(line, sizeof line, " %.10f", v[i]);
      s += line;
      if (i % 4 == 3 || i + 1 == v.size()) s += "\n";
    }
  };
  std::vector<double> energies;
  for (int i = 0; i < nbf; ++i) energies.push_back(-1.0 + 0.3 * i);
  block(energies);
  for (const auto& o : orbitals) block(o);
  return s;
}

std::unique_ptr<molecule_record> read_text(const std::string& archive, const std::string& input) {
  ov::graphics::testing::TestJob job;
  job.write(".ovarchive", archive);
  job.write(".ovinput", input);
  ov::graphics::testing::OutputSink sink;
  std::unique_ptr<molecule_record> m;
  EXPECT_EQ(read_archive(job.base(), m), 0) << ov::graphics::testing::OutputSink::text();
  return m;
}

// HCl: Cl (one L shell) at the origin, H (one s shell) 2.4 bohr along z;
// four doubly occupied orbitals.
std::unique_ptr<molecule_record> hcl(const char* basis) {
  const std::string primitives =
      "   3.0D+00\n   0.5D+00   0.9D+00   0.0D+00   0.0D+00\n"
      "   0.6D+00\n   0.4D+00   0.5D+00   0.0D+00   0.0D+00\n"
      "   0.8D+00\n   0.6D+00   0.0D+00   0.0D+00   0.0D+00\n";
  const std::vector<std::vector<double>> orbitals = {
      {0.8, 0, 0, 0.3, 0.5}, {0.1, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {-0.3, 0, 0, 0.9, 0.2}, {0.4, 0, 0, -0.2, 0.9}};
  return read_text(archive_text("RHF", basis, "17  0.0  0.0  0.0\n 1  0.0  0.0  2.4\n", 2, 5,
                                "   1   2   1   1   0\n   0   1   3   2   0\n", 2, primitives, 3, orbitals),
                   "RHF\nHCl\n0 1\nCl 0 0 0\nH 0 0 1.27\nENDCART\n");
}

TEST_F(GridDensity, CoreFillOnAnEffectiveCorePotentialAtom) {
  const std::unique_ptr<molecule_record> ecp = hcl("LANL2DZ");
  // The same molecule read as if no charge were replaced: no core fill.
  const std::unique_ptr<molecule_record> all = hcl("LANL2DZ");
  ASSERT_TRUE(ecp && all);
  EXPECT_EQ(ecp->core_charges[0], 7);
  EXPECT_EQ(ecp->max_core_atomic_number, 17);
  all->max_core_atomic_number = 0;
  auto at = [](molecule_record& m, float x, float y, float z) {
    graphics_request request;
    request.operands.push_back(std::make_unique<request_operand>());
    request.operands[0]->molecule = &m;
    graphical_object o;
    o.geometry_kind = kGeometryPoints;
    o.value_layout = kValuesPerPoint;
    o.point_count = o.point_capacity = 1;
    o.x = {x}, o.y = {y}, o.z = {z}, o.values = {0.0f};
    EXPECT_EQ(density_on_grid(request, 0, o, false), kDone);
    return o.values[0];
  };
  // R2 0.09 below Cl's 0.35 reads 1; 0.49 keeps the density.
  EXPECT_EQ(at(*ecp, 0.3f, 0.0f, 0.0f), 1.0f);
  EXPECT_NE(at(*all, 0.3f, 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(at(*ecp, 0.0f, 0.7f, 0.0f), at(*all, 0.0f, 0.7f, 0.0f));
  EXPECT_GT(at(*all, 0.0f, 0.7f, 0.0f), 0.0f);
  // Hydrogen never marks a point, not even its own nucleus.
  EXPECT_EQ(at(*ecp, 0.0f, 0.0f, 2.4f), at(*all, 0.0f, 0.0f, 2.4f));
}

TEST_F(GridDensity, FdensityIsDiagonalOnlyForASemiEmpiricalWaveFunction) {
  // AM1 oxygen: core charge 6, three doubly occupied orbitals, one mixing
  // pz and py so the density has an off-diagonal element.
  const std::string primitives = "   0.9D+00\n   0.6D+00   0.7D+00   0.0D+00   0.0D+00\n";
  const std::vector<std::vector<double>> orbitals = {
      {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.6, 0.8}, {0, 0, -0.8, 0.6}};
  const std::unique_ptr<molecule_record> am1 =
      read_text(archive_text("AM1", "AM1", " 8  0.0  0.0  0.0\n", 1, 4, "   1   1   1   1   0\n", 1, primitives, 1,
                             orbitals),
                "AM1\nO\n0 1\nO 0 0 0\nENDCART\n");
  ASSERT_NE(am1, nullptr);
  ASSERT_EQ(am1->semiempirical_kind, 1);
  EXPECT_EQ(am1->max_core_atomic_number, 8);  // no core fill
  const std::vector<float> full = density_values(*am1);
  const std::vector<float> diagonal = density_values(*am1, nullptr, true);
  // phi_y phi_z at each point, from the driver's own rows: 2 D32 of it is
  // the whole difference.
  graphical_object pts = six_points();
  BatchGeometry g;
  std::vector<float> rows(4 * kBatchPoints);
  batch_basis_values(g, 1, am1->coordinates.data(), pts.x.data(), pts.y.data(), pts.z.data(), 0, 6, 4,
                     am1->shells.data(), am1->exponents.data(), am1->contractions.data(), am1->atom_shells.data(),
                     rows.data(), nullptr);
  const std::vector<float>& d = find_density_entry("total", am1.get())->matrix;
  ASSERT_NEAR(d[8], 2 * 0.48, 1e-6);  // D43
  for (int p = 0; p < 6; ++p) {
    const double cross = 2.0 * d[8] * rows[2 * kBatchPoints + p] * rows[3 * kBatchPoints + p];
    EXPECT_NEAR(full[p] - diagonal[p], cross, 1e-6 * std::fabs(full[p]) + 1e-9) << p;
  }
  // On an ab initio archive "fdensity" is the full density.
  const std::unique_ptr<molecule_record> water = load_fixture("water");
  EXPECT_EQ(density_values(*water, nullptr, true), density_values(*water));
}

}  // namespace
}  // namespace ov::graphics
