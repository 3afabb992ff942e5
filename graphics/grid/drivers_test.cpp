#include "graphics/grid/drivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/test_sink.h"

namespace ov::graphics {
namespace {

// One oxygen with one s shell (alpha 1, c 0.7) and a "total" density of 2.
std::unique_ptr<molecule_record> one_s_atom() {
  auto m = std::make_unique<molecule_record>();
  m->atom_count = 1;
  m->basis_count = 1;
  m->shell_count = 1;
  m->primitive_count = 1;
  m->core_charges = {8};
  m->atomic_numbers = {8};
  m->coordinates = {0, 0, 0};
  m->shells = {0, 1, 1, 1, 0};
  m->atom_shells = {1, 0};
  m->exponents = {1.0f};
  m->contractions = {0.7f, 0, 0, 0};
  auto total = std::make_unique<density_entry>();
  total->name = "total";
  total->matrix = {2.0f};
  m->density_entries.push_back(std::move(total));
  return m;
}

struct DensityDriver : ::testing::Test {
  void SetUp() override {
    init_exp_table();
    request.operands.push_back(std::make_unique<request_operand>());
    request.operands[0]->molecule = molecule.get();
    points.geometry_kind = kGeometryPoints;
    points.value_layout = kValuesPerPoint;
    points.point_count = points.point_capacity = 2;
    points.x = {0.5f, 0.0f};
    points.y = {0.0f, 0.0f};
    points.z = {0.0f, 1.0f};
    points.values = {0.0f, 0.0f};
  }
  std::unique_ptr<molecule_record> molecule = one_s_atom();
  graphics_request request;
  graphical_object points;
};

TEST_F(DensityDriver, TotalDensityAtPoints) {
  EXPECT_EQ(density_on_grid(request, 0, points, false), kDone);
  EXPECT_NEAR(points.values[0] / (0.98 * std::exp(-0.5)), 1.0, 1e-6);
  EXPECT_NEAR(points.values[1] / (0.98 * std::exp(-2.0)), 1.0, 1e-6);
}

TEST_F(DensityDriver, GridObjectGetsItsPoints) {
  graphical_object grid;
  grid.geometry_kind = kGeometryGrid;
  grid.value_layout = kValuesPerPoint;
  grid.nx = 2, grid.ny = grid.nz = 1;
  grid.xmin = 0, grid.xmax = 0.5f;
  grid.dx = grid.dy = grid.dz = 0.5f;
  grid.point_count = 2;
  grid.values = {0.0f, 0.0f};
  EXPECT_EQ(density_on_grid(request, 0, grid, false), kDone);
  ASSERT_EQ(grid.x.size(), 2u);
  EXPECT_NEAR(grid.values[0], 0.98, 1e-6);
  EXPECT_NEAR(grid.values[1] / (0.98 * std::exp(-0.5)), 1.0, 1e-6);
}

TEST_F(DensityDriver, RefusalsLeaveTheValuesAlone) {
  testing::OutputSink sink;
  // No basis functions: the message and 3 before anything is allocated.
  molecule->basis_count = 0;
  ov::graphics::testing::reset_allocation_counters();
  EXPECT_EQ(density_on_grid(request, 0, points, false), kFailMissing);
  EXPECT_EQ(allocation_counters().requests, 0);
  EXPECT_EQ(testing::OutputSink::text(), " Invalid archive for this surface\n");
  molecule->basis_count = 1;
  // A term without a molecule is refused the same way.
  request.operands[0]->molecule = nullptr;
  EXPECT_EQ(density_on_grid(request, 0, points, false), kFailMissing);
  request.operands[0]->molecule = molecule.get();
  EXPECT_EQ(density_on_grid(request, 1, points, false), kFailMissing);
  // No "total" entry and no density on the term.
  molecule->density_entries[0]->name = "alpha";
  testing::OutputSink::text().clear();
  EXPECT_EQ(density_on_grid(request, 0, points, false), kFailMissing);
  EXPECT_EQ(testing::OutputSink::text(), "");
  // The term's own entry is used whatever its name.
  request.operands[0]->density = molecule->density_entries[0].get();
  EXPECT_EQ(density_on_grid(request, 0, points, false), kDone);
  EXPECT_GT(points.values[0], 0.0f);
  points.values = {0.0f, 0.0f};
  // An f shell anywhere: its message and 3.
  molecule->shells = {3, 1, 1, 1, 0};
  molecule->basis_count = 10;
  EXPECT_EQ(density_on_grid(request, 0, points, false), kFailMissing);
  EXPECT_EQ(testing::OutputSink::text(), "\n f functions are not supported for grid properties\n");
  EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
}

// Numerical-basis tables that describe another molecule (here none) are
// not used for this one: 3, and nothing written.
TEST_F(DensityDriver, NumericalTablesOfAnotherMoleculeAreRefused) {
  grid::testing::reset_dft_tables();
  settings().numerical_basis = 2;
  const int r = density_on_grid(request, 0, points, false);
  const int potential = elpot_on_grid(request, 0, points);
  settings().numerical_basis = 0;
  EXPECT_EQ(r, kFailMissing);
  EXPECT_EQ(potential, kFailMissing);
  EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(DensityDriver, MemoryFailureReturnsTwo) {
  ov::graphics::testing::fail_allocation_after(0);
  const int r = density_on_grid(request, 0, points, false);
  ov::graphics::testing::fail_allocation_after(-1);
  EXPECT_EQ(r, kFailMemory);
  EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(DensityDriver, CoreFillAndDiagonalFormFollowTheMolecule) {
  // Two functions so the diagonal form differs: s on O at the origin and s
  // on a second centre; D = (0.9, 0.3, 0.7).
  molecule->atom_count = 2;
  molecule->basis_count = 2;
  molecule->shell_count = 2;
  molecule->primitive_count = 2;
  molecule->atomic_numbers = {8, 1};
  molecule->core_charges = {8, 1};
  molecule->coordinates = {0, 0, 0, 0, 0, 1.5f};
  molecule->shells = {0, 1, 1, 1, 0, 0, 1, 2, 2, 0};
  molecule->atom_shells = {1, 0, 2, 0};
  molecule->exponents = {0.8f, 0.5f};
  molecule->contractions = {0.6f, 0, 0, 0, 0.4f, 0, 0, 0};
  molecule->density_entries[0]->matrix = {0.9f, 0.3f, 0.7f};
  auto run = [&](bool fdensity) {
    points.values = {0.0f, 0.0f};
    EXPECT_EQ(density_on_grid(request, 0, points, fdensity), kDone);
    return points.values;
  };
  const std::vector<float> full = run(false);
  EXPECT_EQ(run(true), full);  // ab initio: "fdensity" is the full density
  molecule->semiempirical_kind = 1;
  const std::vector<float> diagonal = run(true);
  EXPECT_NE(diagonal[0], full[0]);
  EXPECT_EQ(run(false), full);
  molecule->semiempirical_kind = -1;
  // The core fill needs a replaced-charge atom heavier than neon; oxygen's
  // core radius then covers a point 0.1 bohr away.
  points.x = {0.1f, 0.2f};
  const std::vector<float> plain = run(false);
  molecule->max_core_atomic_number = 10;
  EXPECT_EQ(run(false), plain);
  molecule->max_core_atomic_number = 11;
  const std::vector<float> filled = run(false);
  EXPECT_EQ(filled[0], 1.0f);
  EXPECT_EQ(filled[1], plain[1]);
}

// The orbital, gradient and local-ionisation drivers on the one-s atom,
// with one doubly occupied orbital C = 1 of energy -0.5.
struct OrbitalDrivers : DensityDriver {
  void SetUp() override {
    DensityDriver::SetUp();
    molecule->orbital_count = 1;
    molecule->alpha_electrons = 1;
    molecule->alpha_orbitals = {1.0f};
    molecule->alpha_energies = {-0.5f};
    molecule->semiempirical_kind = -1;
    request.operands[0]->spin_or_orbital = 1;
    request.operands[0]->subkind = kSubkindAlpha;
  }
  // points with gradient arrays, as make_grid_points leaves a surface.
  void with_gradients() { points.gx = points.gy = points.gz = {0.0f, 0.0f}; }
};

TEST_F(OrbitalDrivers, ValuesGradientsAndLocalIp) {
  EXPECT_EQ(mo_on_grid(request, 0, points), kDone);
  EXPECT_NEAR(points.values[0] / (0.7 * std::exp(-0.25)), 1.0, 1e-5);
  points.values = {0.0f, 0.0f};
  with_gradients();
  EXPECT_EQ(mo_gradient_on_grid(request, 0, points, nullptr, 1, kSubkindAlpha), kDone);
  // |grad| = 2 alpha c E r, pointing to the atom.
  EXPECT_NEAR(points.values[0] / (2 * 0.7 * std::exp(-0.25) * 0.5), 1.0, 1e-4);
  EXPECT_NEAR(points.gx[0], -1.0f, 1e-6);
  EXPECT_NEAR(points.gz[1], -1.0f, 1e-6);
  points.values = {0.0f, 0.0f};
  with_gradients();
  EXPECT_EQ(density_gradient_on_grid(request, 0, points, nullptr), kDone);
  EXPECT_NEAR(points.values[1] / (4 * 2.0 * 0.49 * std::exp(-2.0) * 1.0), 1.0, 1e-4);
  EXPECT_NEAR(points.gz[1], -1.0f, 1e-6);
  points.values = {0.0f, 0.0f};
  EXPECT_EQ(local_ip_on_grid(request, 0, points), kDone);
  EXPECT_NEAR(points.values[0], 0.5f * 27.212f, 1e-4);
  EXPECT_NEAR(points.values[1], 0.5f * 27.212f, 1e-4);
}

TEST_F(OrbitalDrivers, TwoSurfacesEachGetTheirOwnNormals) {
  with_gradients();
  graphical_object second;
  second.geometry_kind = kGeometryPoints;
  second.value_layout = kValuesPerPoint;
  second.point_count = second.point_capacity = 1;
  second.x = {0.0f}, second.y = {-0.8f}, second.z = {0.0f};
  second.values = {0.0f};
  second.gx = second.gy = second.gz = {0.0f};
  EXPECT_EQ(mo_gradient_on_grid(request, 0, points, &second, 1, kSubkindAlpha), kDone);
  EXPECT_NEAR(second.gy[0], 1.0f, 1e-6);
  EXPECT_NEAR(second.values[0] / (2 * 0.7 * std::exp(-0.64) * 0.8), 1.0, 1e-4);
  EXPECT_NEAR(points.gx[0], -1.0f, 1e-6);
}

TEST_F(OrbitalDrivers, Refusals) {
  testing::OutputSink sink;
  // No basis functions: the orbital and local-ionisation drivers check; the
  // two gradient drivers do not and write length 0.
  molecule->basis_count = 0;
  EXPECT_EQ(mo_on_grid(request, 0, points), kFailMissing);
  EXPECT_EQ(local_ip_on_grid(request, 0, points), kFailMissing);
  EXPECT_EQ(testing::OutputSink::text(), " Invalid archive for this surface\n Invalid archive for this surface\n");
  with_gradients();
  points.values = {5.0f, 5.0f};
  EXPECT_EQ(density_gradient_on_grid(request, 0, points, nullptr), kDone);
  EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
  points.values = {5.0f, 5.0f};
  EXPECT_EQ(mo_gradient_on_grid(request, 0, points, nullptr, 1, kSubkindAlpha), kDone);
  EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
  molecule->basis_count = 1;
  testing::OutputSink::text().clear();
  // Orbital numbers outside the stored orbitals and beta orbitals of a closed
  // shell: 3, nothing read or written.
  points.values = {0.0f, 0.0f};
  for (auto [number, spin] : {std::pair{0, kSubkindAlpha}, std::pair{2, kSubkindAlpha}, std::pair{1, kSubkindBeta}}) {
    request.operands[0]->spin_or_orbital = number;
    request.operands[0]->subkind = spin;
    EXPECT_EQ(mo_on_grid(request, 0, points), kFailMissing) << number;
    EXPECT_EQ(mo_gradient_on_grid(request, 0, points, nullptr, number, spin), kFailMissing) << number;
  }
  EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
  // Local ionisation needs sub-kind 1.
  request.operands[0]->spin_or_orbital = 1;
  request.operands[0]->subkind = kSubkindBeta;
  EXPECT_EQ(local_ip_on_grid(request, 0, points), kFailMissing);
  EXPECT_EQ(testing::OutputSink::text(), "");
}

TEST_F(OrbitalDrivers, LocalIpWorkFailurePrintsItsMessage) {
  testing::OutputSink sink;
  // The basis rows are the first allocation; the work blocks follow.
  ov::graphics::testing::fail_allocation_after(1);
  const int r = local_ip_on_grid(request, 0, points);
  ov::graphics::testing::fail_allocation_after(-1);
  EXPECT_EQ(r, kFailMemory);
  EXPECT_EQ(testing::OutputSink::text(), "\n   Not enough memory available for 'Local Ionization Potential'\n\n");
  EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
  // The rows themselves fail without a message.
  testing::OutputSink::text().clear();
  ov::graphics::testing::fail_allocation_after(0);
  EXPECT_EQ(local_ip_on_grid(request, 0, points), kFailMemory);
  ov::graphics::testing::fail_allocation_after(-1);
  EXPECT_EQ(testing::OutputSink::text(), "");
}

// The orbital and gradient drivers refuse a molecule that the numerical
// tables do not describe with 3, while local ionisation always runs on the
// Gaussian kernels.
TEST_F(OrbitalDrivers, NumericalTablesOfAnotherMoleculeAreRefused) {
  with_gradients();
  grid::testing::reset_dft_tables();
  settings().numerical_basis = 2;
  const int mo = mo_on_grid(request, 0, points);
  const int mo_gradient = mo_gradient_on_grid(request, 0, points, nullptr, 1, kSubkindAlpha);
  const int density_gradient = density_gradient_on_grid(request, 0, points, nullptr);
  const std::vector<float> untouched = points.values;
  const int local = local_ip_on_grid(request, 0, points);
  settings().numerical_basis = 0;
  EXPECT_EQ(mo, kFailMissing);
  EXPECT_EQ(mo_gradient, kFailMissing);
  EXPECT_EQ(density_gradient, kFailMissing);
  EXPECT_EQ(untouched, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(local, kDone);
  EXPECT_NEAR(points.values[0], 0.5f * 27.212f, 1e-4);
}

}  // namespace
}  // namespace ov::graphics

namespace ov::graphics {
namespace {

// The potential drivers on the one-s-atom molecule with Mulliken charges.
struct PotentialDriver : DensityDriver {
  void SetUp() override {
    DensityDriver::SetUp();
    RYSINIT();
    molecule->mulliken_charges = {-0.4f};
    request.resolution_x = request.resolution_y = request.resolution_z = 0.5f;
    points.x = {2.0f, 0.0f};
    points.z = {0.0f, 4.0f};
  }
};

TEST_F(PotentialDriver, ChargeSetsBySelector) {
  request_operand& op = *request.operands[0];
  op.subkind = kSubkindAtomicCharges;
  op.option = 2;
  ASSERT_EQ(elpot_on_grid(request, 0, points), kDone);
  EXPECT_NEAR(points.values[0], 627.51 * -0.4 / 2.0, 1e-5 * 125.5);
  EXPECT_NEAR(points.values[1], 627.51 * -0.4 / 4.0, 1e-5 * 62.8);
  // NPA absent, selector outside 2..5: 1, nothing written.
  for (int32_t selector : {3, 6}) {
    op.option = selector;
    points.values = {0.0f, 0.0f};
    EXPECT_EQ(elpot_on_grid(request, 0, points), 1) << selector;
    EXPECT_EQ(elpot_gradient_on_grid(request, 0, points, nullptr, kSubkindAtomicCharges), 1) << selector;
    EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
  }
  // Gradient: a negative charge gives a positive length, pointing away.
  op.option = 2;
  ASSERT_EQ(elpot_gradient_on_grid(request, 0, points, nullptr, kSubkindAtomicCharges), kDone);
  EXPECT_NEAR(points.values[0], 627.51 * 0.4 / 4.0, 1e-4);
  EXPECT_FLOAT_EQ(points.gx[0], 1.0f);
}

TEST_F(PotentialDriver, WaveFunctionPotentialAndItsGradient) {
  request.operands[0]->subkind = kSubkindWaveFunctionPotential;
  ASSERT_EQ(elpot_on_grid(request, 0, points), kDone);
  // s primitive alpha 1, c 0.7, D 2: 8/r - (2 pi / 2) 0.49 2 F0(2 r^2).
  for (int p = 0; p < 2; ++p) {
    const double r = p == 0 ? 2.0 : 4.0, T = 2 * r * r;
    const double f0 = 0.5 * std::sqrt(M_PI / T) * std::erf(std::sqrt(T));
    EXPECT_NEAR(points.values[static_cast<size_t>(p)] / 627.51, 8 / r - M_PI * 0.49 * 2 * f0, 2e-6) << p;
  }
  // A zero step (0.5, 0.5, 0) gives 3 with no message; otherwise the
  // gradient points down the potential, toward the outside, and the value is
  // minus the length (V > 0).
  points.values = {0.0f, 0.0f};
  request.resolution_z = 0;
  {
    testing::OutputSink sink;
    EXPECT_EQ(elpot_gradient_on_grid(request, 0, points, nullptr, kSubkindWaveFunctionPotential), kFailMissing);
    EXPECT_EQ(testing::OutputSink::text(), "");
  }
  EXPECT_EQ(points.values, (std::vector<float>{0.0f, 0.0f}));
  request.resolution_z = 0.5f;
  ASSERT_EQ(elpot_gradient_on_grid(request, 0, points, nullptr, kSubkindWaveFunctionPotential), kDone);
  EXPECT_LT(points.values[0], 0.0f);
  EXPECT_NEAR(points.gx[0], 1.0f, 1e-3);
  EXPECT_NEAR(points.gz[1], 1.0f, 1e-3);
  // A missing density: 3.
  molecule->density_entries.clear();
  EXPECT_EQ(elpot_on_grid(request, 0, points), kFailMissing);
}

// The sign of the gradient value follows the potential: -length where V > 0,
// +length where V < 0 and where V is exactly 0.  Bare nuclear charges +1 at
// x = -1 and -1 at x = +1 with a zero density make V exactly 0 on the plane
// x = 0 (the two distances are the same floats) while the gradient there is
// not zero.
TEST_F(PotentialDriver, ZeroPotentialGivesAPositiveGradientValue) {
  molecule->atom_count = 2;
  molecule->core_charges = {1, -1};
  molecule->atomic_numbers = {1, 1};
  molecule->coordinates = {-1, 0, 0, 1, 0, 0};
  molecule->atom_shells = {1, 0, 0, 0};
  molecule->density_entries[0]->matrix = {0.0f};
  request.operands[0]->subkind = kSubkindWaveFunctionPotential;
  points.point_count = points.point_capacity = 3;
  points.x = {0.0f, -0.5f, 0.5f};
  points.y = {0.5f, 0.5f, 0.5f};
  points.z = {0.0f, 0.0f, 0.0f};
  points.values = {0.0f, 0.0f, 0.0f};
  ASSERT_EQ(elpot_on_grid(request, 0, points), kDone);
  EXPECT_EQ(points.values[0], 0.0f);
  EXPECT_GT(points.values[1], 0.0f);
  EXPECT_LT(points.values[2], 0.0f);
  points.values = {0.0f, 0.0f, 0.0f};
  ASSERT_EQ(elpot_gradient_on_grid(request, 0, points, nullptr, kSubkindWaveFunctionPotential), kDone);
  // |grad V| at (0, 0.5) is 2 / d^3 with d^2 = 1.25, in kcal/mol per bohr;
  // the forward step of 0.05 bohr keeps the difference within 1 %.
  const double length = 627.51 * 2 / std::pow(1.25, 1.5);
  EXPECT_NEAR(points.values[0], length, 0.01 * length);
  EXPECT_LT(points.values[1], 0.0f);
  EXPECT_GT(points.values[2], 0.0f);
  // -grad V points from the positive charge toward the negative one.
  EXPECT_NEAR(points.gx[0], 1.0f, 1e-2);
}

}  // namespace
}  // namespace ov::graphics
