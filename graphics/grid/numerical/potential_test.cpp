// The numerical-basis potential of the hydrogen atom over the generator's
// archives (tools/dftbasis/dftbasis.py --archive), against the closed forms
// that tools/dftbasis/closed_forms.py prints: 627.51 (1 + 1/r) e^-2r for the
// free atom and, with a Gaussian charge component of exponent 2 added,
// 627.51 erf(sqrt(2) r)/r less (Python's math.erf).
#include "graphics/grid/numerical/potential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/grid/drivers.h"
#include "graphics/grid/numerical/setup.h"
#include "graphics/grid/numerical/support.h"
#include "graphics/grid/numerical/test_support.h"
#include "utils/cmdline.h"

namespace ov::graphics::grid {
namespace {

using testing::archive_variant;
using testing::CaughtRun;
using testing::committed_basis;
using testing::fresh_state;
using testing::molecule_of;
using testing::run_captured;

// The hydrogen atom set up with "DN*", its job archive the variant's.
void hydrogen_job(const std::string& archive) {
  fresh_state(committed_basis(), "DN*");
  testing::reset_potential_state();
  molecule_record m = molecule_of({1}, 2);
  int32_t flag = 1;
  ASSERT_FALSE(run_captured([&] { setdft(m, flag); }).ended);
  ov::cmdline::set_args(std::vector<std::string>{"isosurf", "*PATH*" + archive_variant(archive)});
}

// dft_elpot at points on the z axis (bohr), kind 3 unless told.
std::vector<float> elpot_at(const std::vector<double>& z, int32_t kind = 3) {
  const int32_t atoms = 1, charges = 1, nbf = 2, shells = 0, code = -1, occupied = 1;
  const int64_t words = 0;
  const float xyz[3] = {0, 0, 0}, scale = 1;
  const auto n = static_cast<int32_t>(z.size());
  std::vector<float> px(z.size(), 0.0f), py = px, pz, values(z.size(), 0.0f);
  for (double v : z) pz.push_back(static_cast<float>(v));
  dft_elpot(&atoms, &charges, xyz, &nbf, &shells, nullptr, nullptr, nullptr, nullptr, &words, nullptr, &scale, &n,
            px.data(), py.data(), pz.data(), values.data(), &code, &kind, nullptr, nullptr, &occupied);
  return values;
}

const std::vector<double> kRadii = {0.5, 1.0, 2.0, 3.0};

TEST(NumericalPotential, FreeHydrogenAtom) {
  hydrogen_job("plain");
  const std::vector<float> v = elpot_at(kRadii);
  const double want[4] = {692.544084, 169.848487, 17.239870, 2.073922};
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(v[k], want[k], 1e-3 * want[k]) << kRadii[k];
  // The loaded tables are kept: a second call reads nothing again.
  EXPECT_EQ(elpot_at({1.0})[0], v[1]);
  EXPECT_EQ(testing::potential_section_reads(), 1);
}

// One l = 0 component r^2 (2/pi)^(3/2) e^(-2 r^2): the values fall by
// 627.51 erf(sqrt(2) r)/r.  Far beyond both grids the potential is the
// clamped tails, here the unit charge's -627.51/r.
TEST(NumericalPotential, GaussianChargeComponent) {
  hydrogen_job("gauss");
  const std::vector<float> v = elpot_at({0.5, 1.0, 2.0, 3.0, 100.0});
  const double want[4] = {692.544084 - 856.788966, 169.848487 - 598.958129, 17.239870 - 313.735126,
                          2.073922 - 209.170000};
  const double charge[4] = {856.788966, 598.958129, 313.735126, 209.170000};
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(v[k], want[k], 1e-3 * charge[k]) << kRadii[k];
  EXPECT_NEAR(v[4], -6.2751, 1e-4);
  // The atom expands in four components (l = 0, 1); the section holds one,
  // so the other three are zero.
  const ExpansionArrays& e = expansion_arrays().at(0);
  ASSERT_EQ(e.count, 4);
  const size_t block = 2 * static_cast<size_t>(poisson_grids().at(0).count);
  ASSERT_EQ(e.density.size(), 4 * block);
  double first = 0, rest = 0;
  for (size_t i = 0; i < block; ++i) first += std::fabs(e.density[i]);
  for (size_t i = block; i < 4 * block; ++i) rest += std::fabs(e.density[i]) + std::fabs(e.potential[i]);
  EXPECT_GT(first, 0.1);
  EXPECT_EQ(rest, 0.0);
}

// A section storing five components keeps the first four.
TEST(NumericalPotential, ExtraComponentsAreDropped) {
  hydrogen_job("gauss");
  const std::vector<float> four = elpot_at(kRadii);
  hydrogen_job("extra");
  EXPECT_EQ(elpot_at(kRadii), four);
  EXPECT_EQ(expansion_arrays().at(0).count, 4);
}

// nused 20 and 60 sit on the mapping with alpha 2.7 and 2.2 (the middle
// formula meets the outer values there); the Poisson grid keeps nused of the
// npts = nused + 4 points.
TEST(NumericalPotential, GridMappingAtTwentyAndSixtyPoints) {
  EXPECT_DOUBLE_EQ(potential_grid_alpha(19), 2.7);
  EXPECT_DOUBLE_EQ(potential_grid_alpha(20), 2.7);
  EXPECT_DOUBLE_EQ(potential_grid_alpha(40), 2.45);
  EXPECT_DOUBLE_EQ(potential_grid_alpha(60), 2.2);
  EXPECT_DOUBLE_EQ(potential_grid_alpha(61), 2.2);
  for (int nused : {20, 60}) {
    hydrogen_job("nused" + std::to_string(nused));
    const CaughtRun run = run_captured([] { elpot_at(kRadii); });
    EXPECT_FALSE(run.ended) << nused << run.out;
    EXPECT_EQ(poisson_grids().at(0).count, nused);
    EXPECT_EQ(poisson_grids().at(0).J.at(0), 0.0);
  }
}

TEST(NumericalPotential, SectionFailures) {
  struct Case {
    const char* archive;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"moved", 1, "tpotlio: the archive needs to be regenerated for consistency\n"},
      {"no-section", 2, "tpotlsp: keyword POTENTIAL not found in archive file"},
      {"two-atoms", 2, "in reading POTENTIAL 1"},
      {"cut", 2, "in reading archive"},
  };
  for (const Case& c : cases) {
    hydrogen_job(c.archive);
    const CaughtRun run = run_captured([] { elpot_at(kRadii); });
    EXPECT_TRUE(run.ended) << c.archive;
    EXPECT_EQ(run.code, c.code) << c.archive;
    EXPECT_EQ(run.status, 0xA5000000u | static_cast<uint32_t>(c.code)) << c.archive;
    EXPECT_NE(run.out.find(c.text), std::string::npos) << c.archive << run.out;
  }
}

TEST(NumericalPotential, KindAndArchiveFailures) {
  hydrogen_job("plain");
  CaughtRun run = run_captured([] { elpot_at(kRadii, 5); });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.find("Sorry, only elpot is available to DFT with DN(*) basis.\n"), 0u) << run.out;
  // A base whose archive is gone.
  ov::cmdline::set_args(std::vector<std::string>{"isosurf", "*PATH*" + archive_variant("plain") + "_gone"});
  run = run_captured([] { elpot_at(kRadii); });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.status, 0xA5000002u);
  EXPECT_EQ(run.out.find("  Unable to find DFT archive\n"), 0u) << run.out;
}

// A point on the nucleus has no finite potential: the missing value.
TEST(NumericalPotential, PointOnTheNucleusIsMissing) {
  hydrogen_job("plain");
  const std::vector<float> v = elpot_at({0.0, 1e-11, 1e-3});
  EXPECT_TRUE(std::isnan(v[0]));
  EXPECT_TRUE(std::isnan(v[1]));
  EXPECT_TRUE(std::isfinite(v[2]));
}

// Through the drivers, with the switch still at 1 as the archive reader
// leaves it: the potential driver finishes the set-up itself, its gradient
// differences the numerical potential, and kind 5 ends the run.
TEST(NumericalPotential, DriversOnAPointList) {
  fresh_state(committed_basis(), "DN*");
  testing::reset_potential_state();
  ov::cmdline::set_args(std::vector<std::string>{"isosurf", "*PATH*" + archive_variant("plain")});
  molecule_record m = molecule_of({1}, 2);
  m.orbital_count = 2;
  m.alpha_orbitals = {1, 0, 0, 1};
  auto total = std::make_unique<density_entry>();
  total->name = "total";
  total->matrix = {1, 0, 0};
  m.density_entries.push_back(std::move(total));
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  request.operands[0]->molecule = &m;
  request.operands[0]->subkind = kPotentialElectrostatic;
  request.resolution_x = request.resolution_y = request.resolution_z = 0.02f;
  graphical_object points;
  points.geometry_kind = kGeometryPoints;
  points.value_layout = kValuesPerPoint;
  points.point_count = points.point_capacity = 2;
  points.x = {0.0f, 0.6f};
  points.y = {0.0f, 0.0f};
  points.z = {1.0f, 0.8f};
  points.values = {0.0f, 0.0f};
  const double v1 = 627.51 * 2 * std::exp(-2.0);
  ASSERT_EQ(settings().numerical_basis, 1);
  int r = -1;
  CaughtRun run = run_captured([&] { r = elpot_on_grid(request, 0, points); });
  ASSERT_FALSE(run.ended) << run.out;
  EXPECT_EQ(r, kDone);
  EXPECT_EQ(settings().numerical_basis, 2);
  for (float v : points.values) EXPECT_NEAR(v, v1, 1e-3 * v1);

  // The gradient at r = 1: -627.51 e^-2 (2 + 2 + 1), pointing outwards (down
  // the potential), negated as the potential is positive.
  points.values = {0.0f, 0.0f};
  run = run_captured([&] { r = elpot_gradient_on_grid(request, 0, points, nullptr, kPotentialElectrostatic); });
  ASSERT_FALSE(run.ended) << run.out;
  EXPECT_EQ(r, kDone);
  const double slope = -627.51 * std::exp(-2.0) * 5;
  EXPECT_NEAR(points.values[0], slope, 0.01 * std::fabs(slope));
  EXPECT_NEAR(points.gz[0], 1.0, 1e-3);
  EXPECT_NEAR(points.gx[1], 0.6, 1e-3);
  EXPECT_NEAR(points.gz[1], 0.8, 1e-3);

  request.operands[0]->subkind = kPotentialPolarization;
  run = run_captured([&] { elpot_on_grid(request, 0, points); });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0xA5000001u);
  EXPECT_EQ(run.out.find("Sorry, only elpot is available to DFT with DN(*) basis.\n"), 0u) << run.out;
}

TEST(NumericalPotential, QuadratureAndPowers) {
  double x[3], w[3];
  gauss_legendre(-1, 1, x, w, 3);
  EXPECT_NEAR(x[0], -std::sqrt(0.6), 1e-15);
  EXPECT_NEAR(x[1], 0.0, 1e-15);
  EXPECT_NEAR(x[2], std::sqrt(0.6), 1e-15);
  EXPECT_NEAR(w[0], 5.0 / 9, 1e-15);
  EXPECT_NEAR(w[1], 8.0 / 9, 1e-15);
  EXPECT_NEAR(w[2], 5.0 / 9, 1e-15);
  // Three points integrate degree 5 exactly on any interval.
  gauss_legendre(1, 3, x, w, 3);
  double sum = 0;
  for (int k = 0; k < 3; ++k) sum += w[k] * std::pow(x[k], 5);
  EXPECT_NEAR(sum, (std::pow(3, 6) - 1) / 6, 1e-12);
  EXPECT_EQ(npow(2, 3), 8);
  EXPECT_EQ(npow(2, -2), 0.25);
  EXPECT_EQ(npow(0.7, 0), 1);
  CaughtRun run = run_captured([] { npow(0, 2); });
  EXPECT_TRUE(run.ended);
  EXPECT_NE(run.out.find("x=0 in npow"), std::string::npos);
}

TEST(NumericalPotential, ReadReals) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs("3 4\n 1.5e0 -2.25\n", f);
  std::rewind(f);
  int32_t ints[2];
  double reals[2];
  EXPECT_EQ(read_reals(ints, 0, 7, f), 0);
  EXPECT_EQ(read_reals(ints, 2, 1, f), 2);
  EXPECT_EQ(read_reals(reals, 2, 3, f), 2);
  EXPECT_EQ(ints[0], 3);
  EXPECT_EQ(ints[1], 4);
  EXPECT_EQ(reals[1], -2.25);
  for (int kind : {2, 3}) {
    const CaughtRun run = run_captured([&] { read_reals(reals, 1, kind, f); });
    EXPECT_TRUE(run.ended) << kind;
    EXPECT_NE(run.out.find("in reading archive"), std::string::npos) << kind;
  }
  std::fclose(f);
}

}  // namespace
}  // namespace ov::graphics::grid
