// The polarization potential and the surface functions through the drivers
// and the request processor, on molecules read from the engine's archives:
// psi4's polarization energies at the six points of points.txt (the
// "polpot" lines of graphics/grid/testdata/psi4_points.txt, made by
// psi4_points.py), the pure d integrals of the PURED archive, and the
// failure reports.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/objects.h"
#include "graphics/common/test_sink.h"
#include "graphics/grid/drivers.h"
#include "graphics/grid/elpot.h"
#include "graphics/grid/polpot.h"
#include "graphics/isosurf/processor.h"
#include "graphics/isosurf/test_grid_runs.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

using testing::load_fixture;
using testing::psi4_values;
using testing::six_points;

// The potential driver's values (kcal/mol) of a sub-kind at the six points.
std::vector<float> potential_values(molecule_record& m, int32_t subkind, int* result = nullptr) {
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  request.operands[0]->molecule = &m;
  request.operands[0]->subkind = subkind;
  graphical_object points = six_points();
  const int r = elpot_on_grid(request, 0, points);
  if (result)
    *result = r;
  else
    EXPECT_EQ(r, kDone);
  return points.values;
}

class GridPolpot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RYSINIT();
    polpot_boys_tables();
  }
  void TearDown() override { ov::graphics::testing::fail_allocation_after(-1); }
  testing::OutputSink sink;
};

// Within 1e-5 relative of psi4 (single-precision integrals, V and Boys
// tables); measured worst 1.8e-6 (formaldehyde_pured point 4).
TEST_F(GridPolpot, AgainstPsi4) {
  for (const char* name : {"water", "formaldehyde", "formaldehyde_pured"}) {
    const std::unique_ptr<molecule_record> m = load_fixture(name);
    ASSERT_NE(m, nullptr) << name;
    const std::vector<float> v = potential_values(*m, kSubkindPolarization);
    const std::vector<double>& ref = psi4_values(std::string(name) + " polpot");
    for (size_t p = 0; p < 6; ++p) {
      EXPECT_NEAR(v[p] / 627.51, ref[p], 1e-5 * std::fabs(ref[p])) << name << " point " << p + 1;
      EXPECT_LT(v[p], 0.0f) << name << " point " << p + 1;
    }
  }
  // The water figures written out, so a changed reference file cannot carry
  // the test along with it.
  const std::unique_ptr<molecule_record> water = load_fixture("water");
  const std::vector<float> w = potential_values(*water, kSubkindPolarization);
  const double figures[] = {-0.44660662, -0.11724779, -0.015143042, -5.8101734e-3, -3.5824965e-3, -0.10007572};
  for (int p = 0; p < 6; ++p) EXPECT_NEAR(w[p] / 627.51, figures[p], 1e-5 * std::fabs(figures[p])) << p;
}

// Kind 6 is the electrostatic potential plus the polarization potential.
TEST_F(GridPolpot, BothKindsAreTheSum) {
  const std::unique_ptr<molecule_record> m = load_fixture("formaldehyde");
  const std::vector<float> e = potential_values(*m, kSubkindWaveFunctionPotential),
                           p = potential_values(*m, kSubkindPolarization),
                           both = potential_values(*m, kSubkindPotentialAndPolarization);
  for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(both[k] / 627.51, (e[k] + p[k]) / 627.51, 1e-6) << k;
}

// The PURED archive's V: its pure d functions get the Cartesian integrals
// of the same shells transformed, z2 = zz - (xx + yy)/2,
// x2-y2 = 0.8660254 (xx - yy), xy, xz, yz the Cartesian sqrt3-functions.
TEST_F(GridPolpot, PureArchiveIntegralsAreTheTransformedCartesianOnes) {
  const std::unique_ptr<molecule_record> m = load_fixture("formaldehyde_pured");
  const int32_t ns = m->shell_count;
  std::vector<int32_t> cart_shells = m->shells, first(static_cast<size_t>(ns)), cart_first(static_cast<size_t>(ns));
  int32_t nbf = 0, nc = 0, pure_d = 0;
  for (int32_t s = 0; s < ns; ++s) {
    const int kind = m->shells[static_cast<size_t>(5 * s)], pure = m->shells[static_cast<size_t>(5 * s + 4)];
    if (kind == 2 && pure) ++pure_d;
    ASSERT_FALSE(kind == 1 && pure);
    first[static_cast<size_t>(s)] = nbf + 1;
    cart_first[static_cast<size_t>(s)] = nc + 1;
    nbf += kind == 0 ? 1 : kind == 1 ? 4 : pure ? 5 : 6;
    nc += kind == 0 ? 1 : kind == 1 ? 4 : 6;
    cart_shells[static_cast<size_t>(5 * s + 4)] = 0;
  }
  ASSERT_EQ(nbf, m->basis_count);
  ASSERT_EQ(pure_d, 2);
  const float C[3] = {0.4f, -0.7f, 1.3f};
  std::vector<float> V(static_cast<size_t>(nbf) * nbf), Vc(static_cast<size_t>(nc) * nc);
  polarization_integral_matrix(m->coordinates.data(), ns, m->shells.data(), m->exponents.data(),
                               m->contractions.data(), first.data(), nbf, -1, C, V.data());
  polarization_integral_matrix(m->coordinates.data(), ns, cart_shells.data(), m->exponents.data(),
                               m->contractions.data(), cart_first.data(), nc, -1, C, Vc.data());
  // T: each function of the pure basis over the Cartesian functions.
  std::vector<std::vector<double>> T(static_cast<size_t>(nbf), std::vector<double>(static_cast<size_t>(nc), 0.0));
  const double d_rows[5][6] = {{-0.5, -0.5, 1, 0, 0, 0}, {0.8660254, -0.8660254, 0, 0, 0, 0},
                               {0, 0, 0, 1, 0, 0},       {0, 0, 0, 0, 1, 0},
                               {0, 0, 0, 0, 0, 1}};
  for (int32_t s = 0; s < ns; ++s) {
    const int kind = m->shells[static_cast<size_t>(5 * s)], pure = m->shells[static_cast<size_t>(5 * s + 4)];
    const size_t f = static_cast<size_t>(first[static_cast<size_t>(s)] - 1);
    const size_t c = static_cast<size_t>(cart_first[static_cast<size_t>(s)] - 1);
    if (kind == 2 && pure) {
      for (size_t i = 0; i < 5; ++i)
        for (size_t k = 0; k < 6; ++k) T[f + i][c + k] = d_rows[i][k];
    } else {
      for (int i = 0; i < (kind == 0 ? 1 : kind == 1 ? 4 : 6); ++i) T[f + static_cast<size_t>(i)][c + static_cast<size_t>(i)] = 1;
    }
  }
  double worst = 0;
  for (int32_t u = 0; u < nbf; ++u)
    for (int32_t v = 0; v < nbf; ++v) {
      double want = 0;
      for (int32_t k = 0; k < nc; ++k) {
        if (T[static_cast<size_t>(u)][static_cast<size_t>(k)] == 0) continue;
        for (int32_t l = 0; l < nc; ++l)
          want += T[static_cast<size_t>(u)][static_cast<size_t>(k)] * Vc[static_cast<size_t>(k * nc + l)] *
                  T[static_cast<size_t>(v)][static_cast<size_t>(l)];
      }
      worst = std::fmax(worst, std::fabs(V[static_cast<size_t>(u * nbf + v)] - want) / (1 + std::fabs(want)));
    }
  EXPECT_LT(worst, 2e-6);
}

// A molecule holding fewer orbitals than basis functions is refused before
// the sum reads past them; the scratch failing is 2.
TEST_F(GridPolpot, RefusalsAndMemory) {
  std::unique_ptr<molecule_record> m = load_fixture("water");
  m->orbital_count = m->basis_count - 1;
  m->alpha_orbitals.resize(static_cast<size_t>(m->orbital_count * m->basis_count));
  m->alpha_energies.resize(static_cast<size_t>(m->orbital_count));
  for (int32_t kind : {kSubkindPolarization, kSubkindPotentialAndPolarization}) {
    sink.text().clear();
    int r = 0;
    potential_values(*m, kind, &r);
    EXPECT_EQ(r, kFailMissing);
    EXPECT_EQ(sink.text(), "\n Polarization potential needs all basis-function orbitals\n");
  }
  sink.text().clear();
  potential_values(*m, kSubkindWaveFunctionPotential);  // the potential alone needs no orbitals
  EXPECT_EQ(sink.text(), "");
  // The driver's allocations: points, workspace (two), then the scratch.
  m = load_fixture("water");
  int r = 0;
  for (int64_t allowed = 0; allowed < 8; ++allowed) {
    ov::graphics::testing::fail_allocation_after(allowed);
    potential_values(*m, kSubkindPolarization, &r);
    ov::graphics::testing::fail_allocation_after(-1);
    if (r == kDone) break;
    EXPECT_EQ(r, kFailMemory) << allowed;
  }
  EXPECT_EQ(r, kDone);
}

// The processor reports a surface function's failure as its own: the radii
// failing prints the function's message, then the request's, code 7.
TEST_F(GridPolpot, SurfaceFunctionFailureFailsTheRequest) {
  testing::TestJob job;
  std::unique_ptr<molecule_record> m = load_fixture("water");
  bool seen = false;
  for (int64_t allowed = 0; allowed < 40 && !seen; ++allowed) {
    clear_object_list();
    m->sorted_atoms.reset();
    graphics_request r;
    r.flags = kRequestGridBased | kRequestSurface | kRequestEstimateNormals;
    r.resolution_x = r.resolution_y = r.resolution_z = 0.5f;
    r.size = 3.0f;
    r.tag = "t";
    auto o = std::make_unique<request_operand>();
    o->role = kRoleSurface;
    o->kind = kKindSurfaceFunction;
    o->option = 0;
    o->molecule = m.get();
    r.operands.push_back(std::move(o));
    sink.text().clear();
    ov::graphics::testing::fail_allocation_after(allowed);
    const int code = process_request(&r, job.base());
    ov::graphics::testing::fail_allocation_after(-1);
    if (sink.text().find("!!Memory allocating scratch space\n") == std::string::npos) continue;
    seen = true;
    EXPECT_EQ(code, 7);
    EXPECT_EQ(sink.text(), "!!Memory allocating scratch space\n\nVdW surface calculation failure\n");
    release_request_objects(&r);
  }
  EXPECT_TRUE(seen);
  clear_object_list();
}

}  // namespace
}  // namespace ov::graphics
