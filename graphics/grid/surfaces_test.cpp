#include "graphics/grid/surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/exit.h"
#include "graphics/common/test_sink.h"

namespace ov::graphics {
namespace {

constexpr double kBohr = static_cast<double>(1.8897269f);  // per Angstrom

// A molecule of atoms (atomic number, x, y, z in Angstrom).
struct Atom {
  int z;
  double x, y, w;
};
std::unique_ptr<molecule_record> molecule(const std::vector<Atom>& atoms) {
  auto m = std::make_unique<molecule_record>();
  m->atom_count = static_cast<int32_t>(atoms.size());
  for (const Atom& a : atoms) {
    m->atomic_numbers.push_back(a.z);
    m->core_charges.push_back(a.z);
    for (double c : {a.x, a.y, a.w}) m->coordinates.push_back(static_cast<float>(c * kBohr));
  }
  return m;
}

// A point object at the nodes (Angstrom).
graphical_object nodes(const std::vector<std::array<double, 3>>& points) {
  graphical_object o;
  o.geometry_kind = kGeometryPoints;
  o.value_layout = kValuesPerPoint;
  for (const auto& p : points) {
    o.x.push_back(static_cast<float>(p[0] * kBohr));
    o.y.push_back(static_cast<float>(p[1] * kBohr));
    o.z.push_back(static_cast<float>(p[2] * kBohr));
  }
  o.point_count = o.point_capacity = static_cast<int32_t>(points.size());
  o.values.assign(points.size(), 0.0f);
  return o;
}

enum Function { kVdw, kSas };

// The function's values (Angstrom) at the nodes.
std::vector<float> values_at(molecule_record& m, const std::vector<std::array<double, 3>>& points, Function f,
                             int* result = nullptr) {
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  request.operands[0]->molecule = &m;
  graphical_object o = nodes(points);
  const int r = f == kVdw ? vdw_surface_grid(request, 0, o) : sas_surface_grid(request, 0, o);
  if (result)
    *result = r;
  else
    EXPECT_EQ(r, kDone);
  return o.values;
}

class Surfaces : public ::testing::Test {
 protected:
  void TearDown() override {
    ov::graphics::testing::fail_allocation_after(-1);
    ov::graphics::testing::reset_graphics_state();
  }
  testing::OutputSink sink;
};

TEST_F(Surfaces, RadiusTable) {
  const auto& t = surface_radius_table();
  ASSERT_EQ(t.size(), 104u);
  const double light[] = {0.0, 1.35, 1.3, 1.225, 1.372, 2.042, 1.926, 1.83, 1.75, 1.682, 1.622};
  for (int z = 0; z <= 10; ++z) EXPECT_EQ(t[static_cast<size_t>(z)], light[z]) << z;
  EXPECT_EQ(t[16], 1.8);   // S
  EXPECT_EQ(t[17], 1.75);  // Cl
  EXPECT_EQ(t[86], kBoxRadiusAngstrom[86]);
  EXPECT_EQ(t[87], 0.0);
  EXPECT_EQ(t[103], 0.0);
}

// Lone atoms: d - R outside, minus the depth inside; chlorine has its
// sphere (1.75 A), so a node 1.0 A away is 0.75 A deep.
TEST_F(Surfaces, VdwOfLoneAtoms) {
  const struct {
    int z;
    double distance, want;
  } rows[] = {{1, 2.0, 0.65}, {1, 0.5, -0.85}, {17, 1.0, -0.75}, {6, 3.0, 3.0 - 1.926}, {16, 2.5, 0.7}};
  for (const auto& row : rows) {
    auto m = molecule({{row.z, 0.3, -0.2, 0.1}});
    const std::vector<float> v = values_at(*m, {{0.3, -0.2 + row.distance, 0.1}}, kVdw);
    EXPECT_NEAR(v[0], row.want, 1e-5) << row.z << " at " << row.distance;
  }
}

// Inside two overlapping spheres: minus the larger depth, whichever atom is
// scanned first; outside, the nearer surface.  Atom 0 decides like any other.
TEST_F(Surfaces, VdwOfOverlappingSpheres) {
  for (bool swapped : {false, true}) {
    std::vector<Atom> atoms{{8, 0, 0, 0}, {1, 1.0, 0, 0}};
    if (swapped) std::swap(atoms[0], atoms[1]);
    auto m = molecule(atoms);
    // 0.6 A from O (depth 1.15) and 0.4 A from H (depth 0.95); 1.0 A beyond
    // H on the axis, inside H only (0.35 deep); 2.5 A before O, outside both.
    const std::vector<float> v = values_at(*m, {{0.6, 0, 0}, {2.0, 0, 0}, {-2.5, 0, 0}}, kVdw);
    EXPECT_NEAR(v[0], -1.15, 1e-5) << swapped;
    EXPECT_NEAR(v[1], 1.0 - 1.35, 1e-5) << swapped;
    EXPECT_NEAR(v[2], 2.5 - 1.75, 1e-5) << swapped;
  }
}

// Semi-empirical molecules keep the radii of their atomic numbers: an AM1
// carbon (core charge 4) is 1.926 A.
TEST_F(Surfaces, SemiEmpiricalCarbonKeepsItsRadius) {
  auto m = molecule({{6, 0, 0, 0}, {1, 0, 0, 1.09}});
  m->semiempirical_kind = 1;
  m->core_charges = {4, 1};
  const std::vector<float> v = values_at(*m, {{0, -2.5, 0}}, kVdw);
  EXPECT_NEAR(v[0], 2.5 - 1.926, 1e-5);
}

// Far from every atom's neighbour cells the sentinel remains.
TEST_F(Surfaces, AtomsBeyondTheNeighbourCellsAreNotSeen) {
  // 40 A apart: cells of 10 bohr, so each atom only sees nodes near it.
  auto m = molecule({{6, 0, 0, 0}, {1, 40, 0, 0}});
  const std::vector<float> v = values_at(*m, {{38.0, 0, 0}, {2.5, 0, 0}}, kVdw);
  EXPECT_NEAR(v[0], 2.0 - 1.35, 1e-5);
  EXPECT_NEAR(v[1], 2.5 - 1.926, 1e-5);
  const SortedAtomGrid& g = *m->sorted_atoms;
  EXPECT_EQ(g.nx, static_cast<int32_t>(std::trunc(40 * kBohr * 1.1 / 10 + 3)));
  EXPECT_EQ(g.ny, 3);
  EXPECT_EQ(g.nz, 3);
  EXPECT_EQ(g.nxy, int64_t{g.nx} * 3);
  EXPECT_EQ(g.cell_count, g.nxy * 3);
  EXPECT_NE(g.cell_of_atom[0], g.cell_of_atom[1]);
}

// build_atom_bins: extents, origins and lists (the last added at the head).
TEST_F(Surfaces, AtomBinsListTheLastAddedFirst) {
  const std::vector<float> xyz{0, 0, 0, 1, 2, 3, 0.5f, 0.5f, 0.5f, 30, 0, 0};
  SortedAtomGrid g;
  ASSERT_EQ(build_atom_bins(g, 4, xyz.data(), 10.0), kDone);
  EXPECT_EQ(g.nx, 6);  // trunc(33 / 10 + 3)
  EXPECT_EQ(g.ny, 3);
  EXPECT_EQ(g.nz, 3);
  EXPECT_DOUBLE_EQ(g.extent_x, 33.0);
  EXPECT_DOUBLE_EQ(g.origin_x, 15.0 - 16.5);
  EXPECT_NEAR(g.origin_z, 1.5 - 1.65, 1e-12);
  EXPECT_DOUBLE_EQ(g.size_y, 10.0);
  EXPECT_DOUBLE_EQ(g.inverse_z, 0.1);
  // Atoms 0..2 share cell (1, 1, 1); atom 3 is in x cell trunc(31.5 / 10) + 1.
  const int64_t shared = 1 + 1 * 6 + 1 * 18;
  for (int a = 0; a < 3; ++a) EXPECT_EQ(g.cell_of_atom[static_cast<size_t>(a)], shared) << a;
  EXPECT_EQ(g.cell_of_atom[3], 4 + 6 + 18);
  EXPECT_EQ(g.head[static_cast<size_t>(shared)], 2);
  EXPECT_EQ(g.next[2], 1);
  EXPECT_EQ(g.next[1], 0);
  EXPECT_EQ(g.next[0], -1);
  EXPECT_EQ(g.previous[0], 1);
  EXPECT_EQ(g.previous[1], 2);
  EXPECT_EQ(g.previous[2], -1);
  // Positions clamp into the grid; a non-finite one reads cell 0.
  EXPECT_EQ(SortedAtomGrid::axis_cell(-1e30, 0, 0.1, 3), 0);
  EXPECT_EQ(SortedAtomGrid::axis_cell(1e30, 0, 0.1, 3), 2);
  EXPECT_EQ(SortedAtomGrid::axis_cell(std::nan(""), 0, 0.1, 3), 0);
}

// The first surface term builds the molecule's grid, later ones of either
// kind reuse it; another molecule builds its own.
TEST_F(Surfaces, SortedGridIsKeptWithTheMolecule) {
  auto a = molecule({{8, 0, 0, 0}}), b = molecule({{8, 0, 0, 0}});
  const int64_t before = ov::graphics::testing::atom_bin_builds();
  values_at(*a, {{2, 0, 0}}, kVdw);
  const SortedAtomGrid* grid = a->sorted_atoms.get();
  ASSERT_NE(grid, nullptr);
  values_at(*a, {{2, 0, 0}}, kSas);
  values_at(*a, {{2, 0, 0}}, kVdw);
  EXPECT_EQ(ov::graphics::testing::atom_bin_builds() - before, 1);
  EXPECT_EQ(a->sorted_atoms.get(), grid);
  values_at(*b, {{2, 0, 0}}, kSas);
  EXPECT_EQ(ov::graphics::testing::atom_bin_builds() - before, 2);
  EXPECT_NE(b->sorted_atoms.get(), grid);
}

// A node 1.5 A outside a lone carbon: the one-atom probe meets nothing and
// the value stays the distance.  Also with the default radius 1.0 beyond 2 rp.
TEST_F(Surfaces, SasOfALoneAtomIsTheDistance) {
  auto m = molecule({{6, 0, 0, 0}});
  const std::vector<float> v = values_at(*m, {{0, 0, 1.926 + 1.5}, {0, 0, 1.926 + 2.5}, {0, 0, 1.0}}, kSas);
  EXPECT_NEAR(v[0], 1.5, 1e-5);
  EXPECT_NEAR(v[1], 2.5, 1e-5);
  EXPECT_NEAR(v[2], -0.926, 1e-5);
  EXPECT_EQ(sink.text(), "");
}

// Two carbons 2.0 A apart: a node near the mid-plane, 1.8 A off the axis,
// gets its distance to the probe touching both, centred at (1, h_p, 0) with
// h_p = sqrt((R + rp)^2 - 1): rp - |P - M| on the axis side.  The node sits
// 0.01 A toward the first atom, so with the atoms listed either way atom 0
// or atom 1 is the nearest.  Without solvent (rp = 0) it is d - R.
TEST_F(Surfaces, SasProbeTouchingTwoAtoms) {
  const double R = 1.926, rp = 1.0, h = 1.8;
  const double hp = std::sqrt((R + rp) * (R + rp) - 1.0);
  const double want = rp - std::hypot(0.01, hp - h);
  for (bool swapped : {false, true}) {
    std::vector<Atom> atoms{{6, 0, 0, 0}, {6, 2.0, 0, 0}};
    if (swapped) std::swap(atoms[0], atoms[1]);
    auto m = molecule(atoms);
    EXPECT_NEAR(values_at(*m, {{0.99, h, 0}}, kSas)[0], want, 1e-5) << swapped;
  }
  settings().solvent_radius = 0.0f;
  auto m = molecule({{6, 0, 0, 0}, {6, 2.0, 0, 0}});
  EXPECT_NEAR(values_at(*m, {{0.99, h, 0}}, kSas)[0], std::hypot(0.99, h) - R, 1e-5);
}

// The crevice of two touching carbons: a node 0.5 A off the contact point.
// The one-atom probe clashes with the other atom; the two-atom probe
// (centre 2.2027 A up) leaves the node 1.2027 - 0.5 A below its surface,
// Q < 0, so the node takes that Q (above -5 A).  With a hydrogen sitting on
// that probe every probe clashes: -5.0 A, and the probe's clash with a
// third candidate is a triple, reported once.
TEST_F(Surfaces, SasCreviceNodes) {
  const double R = 1.926, rp = 1.0;
  const double probe_height = std::sqrt((R + rp) * (R + rp) - R * R);
  auto two = molecule({{6, 0, 0, 0}, {6, 2 * R, 0, 0}});
  EXPECT_NEAR(values_at(*two, {{R, 0.5, 0}}, kSas)[0], rp - (probe_height - 0.5), 1e-5);
  EXPECT_EQ(sink.text(), "");
  auto three = molecule({{6, 0, 0, 0}, {6, 2 * R, 0, 0}, {1, R, 3.6, 0}});
  EXPECT_NEAR(values_at(*three, {{R, 0.5, 0}}, kSas)[0], -9.448634 * 0.5291769937761905, 1e-5);
  EXPECT_EQ(sink.text(), "DEBUG: oops\n");
}

// A node on the axis of two carbons 1 A apart (surface to surface): the
// probe (rp 1 A) cannot pass, so the node is inside the smoothed surface by
// rp - h_ring, h_ring the radius of the ring of probes touching both; on
// the axis every probe of the ring is as near, so the value joins those of
// nodes just off it instead of falling back to the sphere distance.
TEST_F(Surfaces, SasNodeOnTheAxisOfTwoAtoms) {
  const double R = 1.926, rp = 1.0, L = 2 * R + 1.0;
  const double c = L / (2 * (R + rp));
  const double ring = (R + rp) * std::sqrt(1 - c * c);
  auto m = molecule({{6, 0, 0, 0}, {6, L, 0, 0}});
  const std::vector<float> v = values_at(*m, {{L / 2, 0, 0}, {L / 2, 1e-4, 0}, {L / 2, 0, -1e-4}}, kSas);
  EXPECT_NEAR(v[0], rp - ring, 1e-5);
  EXPECT_NEAR(v[1], rp - ring, 2e-4);
  EXPECT_NEAR(v[2], rp - ring, 2e-4);
}

// Solvent radius 0: no probe test, the van der Waals values exactly.
TEST_F(Surfaces, SasWithoutSolventIsVdw) {
  settings().solvent_radius = 0.0f;
  auto m = molecule({{8, 0, 0, 0}, {1, 0.757, 0.587, 0}, {1, -0.757, 0.587, 0}});
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < 60; ++i) points.push_back({-3 + 0.1 * i, 0.05 * i - 1, 0.02 * i});
  EXPECT_EQ(values_at(*m, points, kSas), values_at(*m, points, kVdw));
}

// Memory: the radii, then the sorted grid; nothing is attached on failure.
TEST_F(Surfaces, AllocationFailures) {
  for (Function f : {kVdw, kSas}) {
    auto m = molecule({{8, 0, 0, 0}});
    int r = 0;
    sink.text().clear();
    ov::graphics::testing::fail_allocation_after(0);
    values_at(*m, {{2, 0, 0}}, f, &r);
    EXPECT_EQ(r, kFailMemory);
    EXPECT_EQ(sink.text(), "!!Memory allocating scratch space\n");
    sink.text().clear();
    ov::graphics::testing::fail_allocation_after(1);
    values_at(*m, {{2, 0, 0}}, f, &r);
    ov::graphics::testing::fail_allocation_after(-1);
    EXPECT_EQ(r, kFailMemory);
    EXPECT_EQ(sink.text(), " ERROR: Ran out of memory in sorted grid\n");
    EXPECT_EQ(m->sorted_atoms, nullptr);
    EXPECT_NEAR(values_at(*m, {{2, 0, 0}}, f)[0], 0.25, 1e-5);
  }
}

}  // namespace
}  // namespace ov::graphics
