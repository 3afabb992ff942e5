/*
 * Checks marching cubes at three levels: the generated case tables, the marking of corners, and
 * whole surfaces extracted from sampled functions. The table tests turn strips back into edge
 * cycles and compare them with case_cycles or with fixed lists. The surface tests sample a
 * function with make_grid, run a driver on the grid and judge the resulting object by its meshes,
 * its closedness, its Euler number or its area. Capacities and the object list outlive a driver
 * call, so the Marching fixture resets both before each of its tests.
 */
#include "graphics/isosurf/mcubes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "graphics/common/arrays.h"
#include "graphics/common/objects.h"
#include "graphics/isosurf/test_mesh.h"

namespace ov::graphics {
namespace {

int bits(int c) { return __builtin_popcount(static_cast<unsigned>(c)); }

// A strip p1, p2, pn, p3, p(n-1), ... back to its cycle p1..pn.
std::vector<int32_t> strip_cycle(const int32_t* s, int n) {
  // Odd strip positions run forward round the cycle and even ones backward, so the odd ones are
  // read upwards and the even ones downwards. With n = 5 the strip p1 p2 p5 p3 p4 gives p1, then
  // p2 p3, then p4 p5.
  std::vector<int32_t> out{s[0]};
  for (int i = 1; i < n; i += 2) out.push_back(s[i]);
  for (int i = (n - 1) % 2 == 0 ? n - 1 : n - 2; i >= 2; i -= 2) out.push_back(s[i]);
  return out;
}

// Equal as cycles: same edges in the same cyclic order, either direction.
bool same_cycle(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  if (a.size() != b.size()) return false;
  for (int dir = 0; dir < 2; ++dir) {
    for (size_t r = 0; r < a.size(); ++r) {
      // A full round of rotations brings `a` back to its starting order, so the second pass starts
      // from the exact reverse. Two empty cycles compare as different because the loop body never
      // runs.
      std::rotate(a.begin(), a.begin() + 1, a.end());
      if (a == b) return true;
    }
    std::reverse(a.begin(), a.end());
  }
  return false;
}

// Reads the row of c itself and does not go through case_map, so a replaced case has to be mapped
// by the caller first.
std::vector<std::vector<int32_t>> mesh_cycles(const case_tables& t, int c) {
  std::vector<std::vector<int32_t>> out;
  for (int m = 0; m < t.mesh_count_table[c]; ++m)
    out.push_back(strip_cycle(t.mesh_edge_table[c][m].data(), t.mesh_size_table[c][m]));
  return out;
}

TEST(CaseTables, RepresentativesAndCycleCounts) {
  case_tables t;
  init_case_tables(t);
  int own = 0;
  std::map<int, int> replaced_by_bits, cycles_by_length;
  for (int c = 0; c < 256; ++c) {
    // Case 0 maps to itself and so counts among the 199 own cases, although it has no cycles. Case
    // 255 maps to 0 and counts as replaced.
    if (t.case_map[c] == c) {
      ++own;
      if (c == 0) continue;
      for (const auto& q : case_cycles(c)) ++cycles_by_length[static_cast<int>(q.size())];
    } else {
      ++replaced_by_bits[bits(c)];
      if (c != 255) {
        // The case number has eight bits, so 255 - c flips each corner mark.
        EXPECT_EQ(t.case_map[c], 255 - c) << c;
      }
    }
  }
  EXPECT_EQ(own, 199);
  // The replaced cases add up to 32 + 16 + 8 + 1 = 57, which with the 199 own ones makes 256.
  EXPECT_EQ(replaced_by_bits, (std::map<int, int>{{5, 32}, {6, 16}, {7, 8}, {8, 1}}));
  EXPECT_EQ(cycles_by_length, (std::map<int, int>{{3, 120}, {4, 54}, {5, 48}, {6, 44}, {7, 24}}));
  EXPECT_EQ(t.case_map[0], 0);
  EXPECT_EQ(t.case_map[255], 0);
  EXPECT_EQ(t.mesh_count_table[0], 0);
  EXPECT_EQ(t.case_map[254], 1);
  // Each of these marks five corners and leaves three that are pairwise diagonal on a face, so
  // three faces are ambiguous and not exactly one. Case 91, for example, marks 1, 2, 4, 5 and 7
  // and leaves 3, 6 and 8.
  for (int c : {91, 94, 122, 167, 173, 181, 218, 229}) EXPECT_EQ(t.case_map[c], 255 - c) << c;
}

TEST(CaseTables, EveryCaseWithinLimitsAndCoveringItsCycles) {
  case_tables t;
  init_case_tables(t);
  for (int c = 1; c < 256; ++c) {
    const int r = t.case_map[c];
    // From 1 upwards only case 255 maps to 0, and it has no meshes to check.
    if (r == 0) continue;
    ASSERT_EQ(r, t.case_map[r]) << c;
    const int meshes = t.mesh_count_table[r];
    ASSERT_GE(meshes, 1) << c;
    ASSERT_LE(meshes, kMaxMeshesPerCase) << c;
    // Each crossed edge of the cycles is used, and the triangles add up to
    // those of the cycles (a chord adds two points and no triangle).
    int cycle_triangles = 0, cycle_points = 0, chords = 0;
    std::vector<int> crossed(13, 0), used(13, 0);
    for (const auto& q : case_cycles(r)) {
      // A cycle of n edges takes n - 2 triangles however it is cut into strips.
      cycle_triangles += static_cast<int>(q.size()) - 2;
      cycle_points += static_cast<int>(q.size());
      // A cycle of seven edges exceeds kMaxPointsPerMesh and is split by a chord whose two ends
      // appear in both meshes. Its 5 triangles then use 7 + 2 = 9 points, for example as strips of
      // 4 and 5.
      chords += q.size() > 6;
      for (int e : q) ++crossed[e];
    }
    int triangles = 0, points = 0;
    for (int m = 0; m < meshes; ++m) {
      const int n = t.mesh_size_table[r][m];
      ASSERT_GE(n, 3) << c;
      ASSERT_LE(n, kMaxPointsPerMesh) << c;
      triangles += n - 2;
      points += n;
      for (int p = 0; p < n; ++p) used[t.mesh_edge_table[r][m][p]] = 1;
    }
    EXPECT_EQ(triangles, cycle_triangles) << c;
    EXPECT_EQ(points, cycle_points + 2 * chords) << c;
    for (int e = 1; e <= 12; ++e) EXPECT_EQ(used[e], crossed[e] ? 1 : 0) << c << " edge " << e;
    // The complement cuts the same edges (a replaced case).
    for (int e = 1; e <= 12; ++e) {
      const int a = kEdgeCorners[e - 1][0] - 1, b = kEdgeCorners[e - 1][1] - 1;
      const bool cut = ((c >> a) & 1) != ((c >> b) & 1);
      // Taking the complement flips both ends of an edge, so the marks of c predict the edges used
      // by r. Comparing with exactly 1 also proves that no edge lies on two cycles.
      EXPECT_EQ(cut, crossed[e] == 1) << c << " edge " << e;
    }
  }
}

TEST(CaseTables, NamedCasesAsCycles) {
  case_tables t;
  init_case_tables(t);
  const std::vector<std::tuple<int, std::vector<std::vector<int32_t>>>> cases = {
      {1, {{1, 4, 9}}},
      {3, {{10, 2, 4, 9}}},
      {5, {{1, 4, 9}, {2, 3, 12}}},
      {7, {{4, 3, 12, 10, 9}}},
      {250, {{1, 2, 12, 3, 4, 9}}},
  };
  // Case 250 is the complement of case 5 and crosses the same six edges, but joins them into one
  // cycle where case 5 has two triangles. It has to keep its own row, because the meshes of case 5
  // would connect the ambiguous face differently.
  for (const auto& [c, expected] : cases) {
    const auto got = mesh_cycles(t, c);
    ASSERT_EQ(got.size(), expected.size()) << c;
    for (const auto& e : expected) {
      const bool found = std::any_of(got.begin(), got.end(), [&](const auto& g) { return same_cycle(g, e); });
      EXPECT_TRUE(found) << "case " << c;
    }
  }
  EXPECT_EQ(mesh_cycles(t, t.case_map[254]), mesh_cycles(t, 1));
}

// A grid over [lo, hi]^3 with step h of f(x, y, z).
template <class F>
graphical_object* make_grid(double lo, int n, double h, F f) {
  graphical_object* g = new_graphical_object();
  g->geometry_kind = kGeometryGrid;
  g->value_layout = kValuesPerPoint;
  g->nx = g->ny = g->nz = n;
  g->xmin = g->ymin = g->zmin = static_cast<float>(lo);
  g->dx = g->dy = g->dz = static_cast<float>(h);
  g->point_count = n * n * n;
  g->values.resize(static_cast<size_t>(g->point_count));
  // The x index runs fastest, then y, then z; each z plane is one contiguous block of n * n
  // values.
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        g->values[static_cast<size_t>((k * n + j) * n + i)] =
            static_cast<float>(f(lo + i * h, lo + j * h, lo + k * h));
  return g;
}

class Marching : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_object_list();
    // Capacities raised by one test would otherwise carry over into the next, and
    // LargeSurfaceGrowsAndKeepsTheCapacity relies on the starting figures.
    testing::reset_mesh_capacities();
  }
  void TearDown() override { clear_object_list(); }
};

TEST_F(Marching, SphereIsClosedWithTheAreaOfItsRadius) {
  graphics_request r;
  r.value = 4.0f;
  // The function is the squared radius, so the value 4 gives a sphere of radius 2 well inside the
  // grid, which reaches from -3 to 3. The marked corners are the ones outside the sphere.
  r.result = make_grid(-3.0, 61, 0.1, [](double x, double y, double z) { return x * x + y * y + z * z; });
  graphical_object* s = nullptr;
  ASSERT_EQ(extract_surface(r, &s), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->geometry_kind, kGeometryPoints);
  EXPECT_EQ(s->mesh_entry_count, static_cast<int32_t>(s->meshes.size()));
  EXPECT_EQ(s->gx.size(), s->x.size());
  EXPECT_EQ(s->values.size(), s->x.size());
  const mesh_summary m = summarise_meshes(*s);
  EXPECT_TRUE(m.closed);
  // An Euler number of 2 means a single sphere-like surface without handles.
  EXPECT_EQ(m.euler, 2);
  const double exact = 4 * std::numbers::pi * 4.0;
  EXPECT_NEAR(m.area, exact, 0.01 * exact);
}

TEST_F(Marching, TwoLobesAreClosedMirrorImages) {
  graphics_request r;
  r.value = 0.1f;
  // The function is odd in z, so the lobe at -0.1 mirrors the one at 0.1. Its peak is about 0.43,
  // at z of about 0.71, and it has fallen far below 0.1 at the grid border, so both lobes exist
  // and close.
  r.result = make_grid(-3.0, 61, 0.1,
                       [](double x, double y, double z) { return z * std::exp(-(x * x + y * y + z * z)); });
  graphical_object *p = nullptr, *n = nullptr;
  ASSERT_EQ(extract_two_sign_surfaces(r, &p, &n), 0);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(n, nullptr);
  const mesh_summary a = summarise_meshes(*p), b = summarise_meshes(*n);
  EXPECT_TRUE(a.closed);
  EXPECT_TRUE(b.closed);
  EXPECT_EQ(a.euler, 2);
  EXPECT_EQ(b.euler, 2);
  EXPECT_NEAR(a.area, b.area, 1e-3 * a.area);
  EXPECT_GT(*std::min_element(p->z.begin(), p->z.end()), 0.0f);
  EXPECT_LT(*std::max_element(n->z.begin(), n->z.end()), 0.0f);
}

TEST_F(Marching, GridsWithoutSurface) {
  const auto sphere = [](double x, double y, double z) { return x * x + y * y + z * z; };
  struct Case {
    double lo;
    int n;
    float value;
  };
  // The first grid has a single plane and so no cube. The others hold values from 0 to 3: at 100
  // no corner is marked, while at -1 and at 0 all are, the origin included because marking uses
  // >=.
  for (const Case c : {Case{-1, 1, 0.5f}, Case{-1, 5, 100.0f}, Case{-1, 5, -1.0f}, Case{-1, 5, 0.0f}}) {
    graphics_request r;
    r.value = c.value;
    r.result = make_grid(c.lo, c.n, 0.5, sphere);
    // A non-null start value shows that the driver itself writes nullptr when it finds no mesh.
    graphical_object* s = reinterpret_cast<graphical_object*>(1);
    EXPECT_EQ(extract_surface(r, &s), 8) << c.n << " " << c.value;
    EXPECT_EQ(s, nullptr);
    graphical_object *p = nullptr, *q = nullptr;
    // At least 200 in size, the value is out of reach for either sign. The two-sign driver reports
    // this as 0 with two null lobes, where the single driver returns 8.
    r.value = std::fabs(c.value) + 200;
    EXPECT_EQ(extract_two_sign_surfaces(r, &p, &q), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(q, nullptr);
  }
  graphics_request none;
  graphical_object* s = nullptr;
  EXPECT_EQ(extract_surface(none, &s), 8);
}

TEST_F(Marching, CornerAtIsoValueIsMarkedAndHoldsThePoint) {
  // A 2x2x2 grid: corner 1 exactly at the iso value, the rest below.
  graphics_request r;
  r.value = 1.0f;
  r.result = make_grid(0.0, 2, 1.0, [](double x, double y, double z) { return x + y + z == 0 ? 1.0 : 0.0; });
  graphical_object* s = nullptr;
  // With > in place of >= no corner would be marked and the result would be 8.
  ASSERT_EQ(extract_surface(r, &s), 0);
  ASSERT_EQ(s->meshes, std::vector<int32_t>{3});
  // Edges 1, 4 and 9 all start at corner 1: every point lies on it.
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(s->x[p], 0.0f);
    EXPECT_EQ(s->y[p], 0.0f);
    EXPECT_EQ(s->z[p], 0.0f);
  }
}

TEST_F(Marching, ReplacedCaseGivesTheMeshesOfItsComplement) {
  auto corner1 = [](float inside, float outside) {
    return [=](double x, double y, double z) { return x + y + z == 0 ? inside : outside; };
  };
  graphics_request one, all_but_one;
  one.value = all_but_one.value = 0.5f;
  one.result = make_grid(0.0, 2, 1.0, corner1(1.0f, 0.0f));           // case 1
  all_but_one.result = make_grid(0.0, 2, 1.0, corner1(0.0f, 1.0f));   // case 254
  graphical_object *a = nullptr, *b = nullptr;
  // The iso value lies halfway between 0 and 1, so both grids put each point at the middle of its
  // edge and exact comparison works.
  ASSERT_EQ(extract_surface(one, &a), 0);
  ASSERT_EQ(extract_surface(all_but_one, &b), 0);
  EXPECT_EQ(a->meshes, b->meshes);
  EXPECT_EQ(a->x, b->x);
  EXPECT_EQ(a->y, b->y);
  EXPECT_EQ(a->z, b->z);
}

TEST_F(Marching, AllocationFailureReturnsTwoAndLeavesNothing) {
  graphics_request r;
  r.value = 4.0f;
  r.result = make_grid(-3.0, 13, 0.5, [](double x, double y, double z) { return x * x + y * y + z * z; });
  // Every allocation of the drivers in turn: working arrays, buffers, the result.
  for (int allowed = 0; allowed < 12; ++allowed) {
    const int32_t before = object_count();
    graphical_object* s = nullptr;
    testing::fail_allocation_after(allowed);
    const int code = extract_surface(r, &s);
    // Failure injection is switched off before anything else runs, so it cannot reach the checks
    // or the delete below.
    testing::fail_allocation_after(-1);
    if (code == 0) {
      EXPECT_GT(allowed, 3);
      delete_graphical_object(s);
      continue;
    }
    EXPECT_EQ(code, 2) << allowed;
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(object_count(), before) << allowed;
  }
}

TEST(MarkCorners, NanIsNeverMarkedAndTheFactorFlips) {
  const float v[] = {1.0f, 2.0f, NAN, -3.0f, 2.0f};
  // The start value 7 shows that unmarked entries are really cleared to 0.
  int32_t m[5] = {7, 7, 7, 7, 7};
  mark_corners(5, 2.0f, v, m, 1.0f);
  EXPECT_EQ(std::vector<int32_t>(m, m + 5), (std::vector<int32_t>{0, 1, 0, 0, 1}));
  // With factor -1 the test is -v >= 2, so only -3 is marked.
  mark_corners(5, 2.0f, v, m, -1.0f);
  EXPECT_EQ(std::vector<int32_t>(m, m + 5), (std::vector<int32_t>{0, 0, 0, 1, 0}));
}

TEST_F(Marching, LargeSurfaceGrowsAndKeepsTheCapacity) {
  // Many small spheres: well over 50000 points and 20000 meshes.
  graphics_request r;
  r.value = 0.0f;
  r.result = make_grid(0.0, 90, 1.0, [](double x, double y, double z) {
    return std::cos(2.1 * x) * std::cos(2.1 * y) * std::cos(2.1 * z);
  });
  graphical_object* s = nullptr;
  ASSERT_EQ(extract_surface(r, &s), 0);
  EXPECT_GT(s->point_count, 50000);
  const mesh_capacities grown = surface_capacities();
  EXPECT_GE(grown.points, s->point_count);
  EXPECT_GT(grown.points, 50000);
  // Point capacity starts at 50000 and grows in steps of 20000, mesh capacity at 20000 in steps of
  // 6000. Two steps of points would give 90000.
  EXPECT_EQ((grown.points - 50000) % 20000, 0);
  EXPECT_EQ((grown.meshes - 20000) % 6000, 0);
  // Each driver keeps its own capacities, so growth in extract_surface leaves the two-sign figures
  // alone.
  EXPECT_EQ(two_sign_capacities().points, 50000);
  // A small surface afterwards keeps the raised capacity.
  graphics_request small;
  small.value = 4.0f;
  small.result = make_grid(-3.0, 13, 0.5, [](double x, double y, double z) { return x * x + y * y + z * z; });
  graphical_object* t = nullptr;
  ASSERT_EQ(extract_surface(small, &t), 0);
  EXPECT_EQ(surface_capacities().points, grown.points);
}

}  // namespace
}  // namespace ov::graphics
