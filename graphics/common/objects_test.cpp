/*
 * Tests the functions that build grids, combine and copy graphical objects, keep the object and
 * molecule lists, and look entries up by name. The lists and the allocation hook are process-wide,
 * so the fixture empties the lists and disarms the hook around each test, and objects made with
 * new_graphical_object belong to the list, not to the test. Memory tests arm the hook with the
 * number of requests that may still succeed, then check the return code and what is left behind.
 * Return codes are compared by value, so renumbering them in the tested functions fails here.
 */
#include "graphics/common/objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "graphics/common/arrays.h"
#include "graphics/common/test_sink.h"

namespace ov::graphics {
namespace {

using testing::OutputSink;

// Cleaning both before and after keeps leftovers, or a test that ended early on an ASSERT, from
// shifting the object counts that are compared with fixed numbers.
class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_object_list();
    clear_molecule_list();
    ov::graphics::testing::fail_allocation_after(-1);
  }
  void TearDown() override {
    clear_object_list();
    clear_molecule_list();
    ov::graphics::testing::fail_allocation_after(-1);
  }

  static graphics_request request_with_step(float step) {
    graphics_request r;
    r.resolution_x = r.resolution_y = r.resolution_z = step;
    return r;
  }
  // create_grid returns 3 for an object without this layout, so grid tests that expect another
  // outcome start from here.
  static graphical_object grid_object() {
    graphical_object o;
    o.value_layout = kValuesPerPoint;
    return o;
  }
};

TEST_F(Objects, GridCountsTruncate) {
  struct Case {
    float lo, hi, step;
    int result;
    int32_t n;
  };
  // The count is the truncated quotient plus one: 10.2 / 0.5 = 20.4 gives 20 + 1 = 21 points, and
  // 2 / 2.5 = 0.8 gives a single point. A zero, negative or NaN step gives 5, and so does a range
  // that is empty, reversed or ends in NaN.
  const Case cases[] = {
      {0.0f, 10.0f, 0.5f, 0, 21},
      {0.0f, 10.2f, 0.5f, 0, 21},
      {-1.0f, 1.0f, 2.5f, 0, 1},
      {0.0f, 10.0f, 0.0f, 5, 0},
      {0.0f, 10.0f, -0.5f, 5, 0},
      {3.0f, 3.0f, 0.5f, 5, 0},
      {4.0f, 3.0f, 0.5f, 5, 0},
      {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 5, 0},
      {0.0f, 10.0f, std::numeric_limits<float>::quiet_NaN(), 5, 0},
  };
  for (const Case& c : cases) {
    graphical_object o = grid_object();
    const graphics_request r = request_with_step(c.step);
    EXPECT_EQ(create_grid(c.lo, c.hi, 0.0f, 1.0f, 0.0f, 1.0f, r, o), c.result) << c.hi << " " << c.step;
    if (c.result != 0) continue;
    EXPECT_EQ(o.nx, c.n);
    EXPECT_EQ(o.geometry_kind, kGeometryGrid);
    // The y and z ranges run from 0 to 1 with the same step, so the first case has 21 x 3 x 3 =
    // 189 points.
    EXPECT_EQ(o.point_count, o.nx * o.ny * o.nz);
    EXPECT_EQ(static_cast<int64_t>(o.values.size()), o.grid_size());
    for (float v : o.values) EXPECT_EQ(v, 0.0f);
    // For hi = 10.2 the last point lies at 10.0, yet the upper bound is not pulled back to it.
    EXPECT_EQ(o.xmax, c.hi) << "the box is stored as given";
  }
}

TEST_F(Objects, TooManyPointsIsRefusedBeforeAnyAllocation) {
  OutputSink sink;
  struct Case {
    float hi, step;
    const char* message;
  };
  // 2000^3 = 8e9 shown as the 32-bit field the message prints; a quotient
  // that does not fit shows as 0x80000000 + 1, and so does its product.
  const Case cases[] = {
      {1999.0f, 1.0f, " Too many grid points required.  -589934592 = 2000 x 2000 x 2000\n"},
      {10.0f, 1e-30f,
       " Too many grid points required.  -2147483647 = -2147483647 x -2147483647 x -2147483647\n"},
  };
  for (const Case& c : cases) {
    // The sink is shared by the cases, so the text of the previous one must go before the exact
    // comparison.
    OutputSink::text().clear();
    graphical_object o = grid_object();
    const graphics_request r = request_with_step(c.step);
    // The counters run on through the process; only the difference across the call tells whether
    // create_grid asked for memory.
    const array_counters before = allocation_counters();
    EXPECT_EQ(create_grid(0.0f, c.hi, 0.0f, c.hi, 0.0f, c.hi, r, o), 2);
    EXPECT_EQ(OutputSink::text(), c.message);
    const array_counters after = allocation_counters();
    EXPECT_EQ(after.requests, before.requests);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(o.nx, 0) << "nothing is stored";
    EXPECT_TRUE(o.values.empty());
  }
}

TEST_F(Objects, GridNeedsValueLayoutAndMemory) {
  // Left without a value layout on purpose: the refusal with 3 must come before the values are
  // sized.
  graphical_object o;
  const graphics_request r = request_with_step(1.0f);
  EXPECT_EQ(create_grid(0, 2, 0, 2, 0, 2, r, o), 3);
  EXPECT_TRUE(o.values.empty());
  graphical_object g = grid_object();
  // With 0 the very next request fails. The result is the same 2 as for too many points, so
  // callers cannot tell the two apart by the code.
  ov::graphics::testing::fail_allocation_after(0);
  EXPECT_EQ(create_grid(0, 2, 0, 2, 0, 2, r, g), 2);
  EXPECT_TRUE(g.values.empty());
}

TEST_F(Objects, GridPointsRunXFastest) {
  graphical_object o = grid_object();
  const graphics_request r = request_with_step(0.5f);
  ASSERT_EQ(create_grid(-1.0f, 0.0f, 2.0f, 2.5f, 5.0f, 5.5f, r, o), 0);
  // Cleared so that the 12 checked below must come from make_grid_points, which derives it from
  // nx, ny and nz.
  o.point_count = 0;
  ASSERT_EQ(make_grid_points(o, true), 0);
  ASSERT_EQ(o.point_count, 3 * 2 * 2);
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) {
        // The last point, i = 2, j = 1, k = 1, lands at (1 * 2 + 1) * 3 + 2 = 11. Steps of 0.5 are
        // exact in binary, which is why the coordinates can be compared with EXPECT_EQ.
        const size_t p = static_cast<size_t>((k * 2 + j) * 3 + i);
        EXPECT_EQ(o.x[p], -1.0f + 0.5f * i);
        EXPECT_EQ(o.y[p], 2.0f + 0.5f * j);
        EXPECT_EQ(o.z[p], 5.0f + 0.5f * k);
      }
  ASSERT_EQ(o.gx.size(), 12u);
  for (float g : o.gz) EXPECT_EQ(g, 0.0f);

  // Coordinates that exist are kept, and no gradient arrays are added.
  graphical_object s;
  s.x = {7.0f};
  s.nx = s.ny = s.nz = 1;
  EXPECT_EQ(make_grid_points(s, true), 0);
  EXPECT_EQ(s.point_count, 1);
  EXPECT_EQ(s.x[0], 7.0f);
  EXPECT_TRUE(s.gx.empty());
}

TEST_F(Objects, GridPointSumsInExtendedPrecision) {
  // Summed in float, 1000 additions of 0.1f drift to 99.99905; the running
  // sum in long double stays at the rounded exact multiple.
  graphical_object o;
  // 1001 points make index 1000 the result of exactly 1000 additions of dx.
  o.nx = 1001;
  o.ny = o.nz = 1;
  o.dx = 0.1f;
  ASSERT_EQ(make_grid_points(o, false), 0);
  // The float nearest 0.1 is slightly too large, about 0.1000000015; a thousand times that is
  // 100.0000015, which rounds to 100 in float.
  EXPECT_EQ(o.x[1000], static_cast<float>(1000.0L * static_cast<long double>(0.1f)));
  float naive = 0.0f;
  for (int i = 0; i < 1000; ++i) naive += 0.1f;
  EXPECT_NE(o.x[1000], naive);
}

TEST_F(Objects, GridPointsReportMemoryFailure) {
  graphical_object o;
  o.nx = o.ny = o.nz = 2;
  // Lets one request through and fails the second, so the failure strikes after part of the work
  // is done.
  ov::graphics::testing::fail_allocation_after(1);
  EXPECT_EQ(make_grid_points(o, false), 2);
}

TEST_F(Objects, MoleculeBoxUsesRadiusTimesFactor) {
  molecule_record h;
  h.atom_count = 1;
  h.atomic_numbers = {1};
  h.coordinates = {0.0f, 0.0f, 0.0f};
  float b[6] = {};
  // The six bounds come in pairs, minimum then maximum for x, y and z, so odd indexes of b hold
  // the maxima. The last argument true starts a new box instead of widening the one passed in.
  molecule_box(h, 2.0, b[0], b[1], b[2], b[3], b[4], b[5], true);
  const double r = 1.2 * 2.0 * 1.8897259885789233;  // 4.535342...
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(b[i], i % 2 ? r : -r, 1e-6);
  EXPECT_NEAR(b[1], 4.535342, 5e-7);

  // Without reset the box only widens: an O atom at x = 10 bohr.
  molecule_record o;
  o.atom_count = 1;
  o.atomic_numbers = {8};
  o.coordinates = {10.0f, 0.0f, 0.0f};
  molecule_box(o, 1.0, b[0], b[1], b[2], b[3], b[4], b[5], false);
  EXPECT_NEAR(b[0], -r, 1e-6);
  // The oxygen reaches to 10 + 2.87 = 12.87. The tolerance is wider than above because
  // neighbouring floats near 12.87 are already about 1e-6 apart.
  EXPECT_NEAR(b[1], 10.0 + 1.52 * 1.8897259885789233, 1e-5);
  EXPECT_NEAR(b[3], r, 1e-6) << "O's y margin (2.87) is inside H's (4.54)";
  // The table is indexed by atomic number, so entry 0 belongs to no element and 87 entries reach
  // up to 86.
  EXPECT_EQ(kBoxRadiusAngstrom.size(), 87u);
  EXPECT_EQ(kBoxRadiusAngstrom[0], 0.0);
  EXPECT_EQ(kBoxRadiusAngstrom[55], 3.45);
  EXPECT_EQ(kBoxRadiusAngstrom[86], 2.3);
}

TEST_F(Objects, CombinePointByPoint) {
  // Builds a one-row grid directly, without create_grid, so that the values are free to choose.
  // The list owns the object, and TearDown deletes it.
  auto grid = [](std::vector<float> v) {
    graphical_object* o = new_graphical_object();
    o->geometry_kind = kGeometryGrid;
    o->value_layout = kValuesPerPoint;
    o->nx = static_cast<int32_t>(v.size());
    o->ny = o->nz = 1;
    o->point_count = o->nx;
    o->xmax = 1.0f;
    o->dx = 0.5f;
    o->values = std::move(v);
    return o;
  };
  struct Case {
    int op;
    std::vector<float> expect;
  };
  // The left operand is {1, 2, 4} and the right one {2, -1, 2}, with 0 as its last value for the
  // quotient. So 4 / 0 is expected to give 0, not infinity.
  const Case cases[] = {{kOpSum, {3, 1, 6}}, {kOpDifference, {-1, 3, 2}}, {kOpProduct, {2, -2, 8}},
                        {kOpQuotient, {0.5f, -2, 0}}};
  for (const Case& c : cases) {
    graphical_object* a = grid({1, 2, 4});
    graphical_object* b = grid({2, -1, c.op == kOpQuotient ? 0.0f : 2.0f});
    ASSERT_EQ(combine_graphical_objects(a, b, c.op), 0);
    // The result replaces the values of the first operand; no third object is made.
    EXPECT_EQ(a->values, c.expect) << c.op;
  }
  graphical_object* a = grid({1, 2, 4});
  graphical_object* b = grid({1, 2, 4});
  // This operation has no point-by-point form here, so it is refused even though the two grids
  // match.
  EXPECT_EQ(combine_graphical_objects(a, b, kOpLocalCorrelation), 3);
  EXPECT_EQ(combine_graphical_objects(a, nullptr, kOpSum), 3);
  b->xmax = std::nextafter(a->xmax, 2.0f);
  EXPECT_EQ(combine_graphical_objects(a, b, kOpSum), 3) << "boxes differ in the last bit";
  // Restored so that the next refusal can only come from the missing values.
  b->xmax = a->xmax;
  b->values.clear();
  EXPECT_EQ(combine_graphical_objects(a, b, kOpSum), 3);
  graphical_object* c = grid({1, 2});
  EXPECT_EQ(combine_graphical_objects(a, c, kOpSum), 3);
  EXPECT_EQ(a->values, (std::vector<float>{1, 2, 4})) << "a failed combination changes nothing";
}

TEST_F(Objects, ListDeleteAndRestart) {
  graphical_object* o = new_graphical_object();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(object_count(), 1);
  EXPECT_EQ(o->point_count, 0);
  EXPECT_FALSE(o->label);
  EXPECT_EQ(delete_graphical_object(o), 0);
  EXPECT_EQ(object_count(), 0);
  EXPECT_EQ(delete_graphical_object(o), 2) << "not in the (empty) list";
  graphical_object* a = new_graphical_object();
  graphical_object* b = new_graphical_object();
  graphical_object* c = new_graphical_object();
  EXPECT_EQ(object_at(0), a);
  // Deleting the middle entry moves c from index 2 to index 1; an index held across a deletion may
  // therefore name another object.
  EXPECT_EQ(delete_graphical_object(b), 0);
  EXPECT_EQ(object_count(), 2);
  EXPECT_EQ(object_at(1), c) << "later entries move down";
  // An object on the stack was never listed, so it must be refused with 2 and left alone.
  graphical_object outside;
  EXPECT_EQ(delete_graphical_object(&outside), 2);
  EXPECT_EQ(delete_graphical_object(nullptr), 2);
}

TEST_F(Objects, MemoryFailureLeavesTheListAsItWas) {
  new_graphical_object();
  ov::graphics::testing::fail_allocation_after(0);
  EXPECT_EQ(new_graphical_object(), nullptr);
  EXPECT_EQ(object_count(), 1);
  EXPECT_NE(new_graphical_object(), nullptr) << "the hook fails one request";
}

TEST_F(Objects, CopyKeepsAllButTheLabel) {
  graphical_object* s = new_graphical_object();
  s->geometry_kind = kGeometryPoints;
  s->value_layout = kValuesPerPoint;
  s->label = "Grid1";
  s->point_capacity = s->point_count = 3;
  s->xmin = -1, s->xmax = 1, s->dy = 0.25f, s->nz = 4;
  s->x = {1, 2, 3}, s->y = {4, 5, 6}, s->z = {7, 8, 9};
  s->gx = {0.1f, 0.2f, 0.3f};
  s->values = {-1, -2, -3};
  s->mesh_entry_count = 1;
  s->meshes = {3};
  graphical_object* c = nullptr;
  ASSERT_EQ(copy_graphical_object(&c, s), 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(object_count(), 2);
  // Without a label the copy counts as temporary, and release_request_objects may delete it.
  EXPECT_FALSE(c->label);
  EXPECT_EQ(c->geometry_kind, kGeometryPoints);
  EXPECT_EQ(c->point_capacity, 3);
  EXPECT_EQ(c->point_count, 3);
  EXPECT_EQ(c->xmin, -1.0f);
  EXPECT_EQ(c->dy, 0.25f);
  EXPECT_EQ(c->nz, 4);
  EXPECT_EQ(c->z, s->z);
  EXPECT_EQ(c->gx, s->gx);
  EXPECT_TRUE(c->gy.empty()) << "arrays the source lacks stay absent";
  EXPECT_EQ(c->values, s->values);
  EXPECT_EQ(c->mesh_entry_count, 1);
  EXPECT_EQ(c->meshes, s->meshes);
  // A null source also clears the output pointer, so the caller does not keep the earlier copy by
  // mistake.
  EXPECT_EQ(copy_graphical_object(&c, nullptr), 2);
  EXPECT_EQ(c, nullptr);

  // A copy that runs out of memory stays in the list, partly filled.
  graphical_object* partial = nullptr;
  ov::graphics::testing::fail_allocation_after(2);
  EXPECT_EQ(copy_graphical_object(&partial, s), 2);
  // The list held s and the first copy, and the call with a null source added nothing, so the
  // partial copy is the third entry.
  EXPECT_EQ(object_count(), 3);
  EXPECT_EQ(object_at(2), partial);
}

TEST_F(Objects, ReleaseDeletesOnlyUnlabelledObjects) {
  graphics_request r;
  r.result = new_graphical_object();
  graphical_object* kept_list = new_graphical_object();
  kept_list->label = "points";
  graphical_object* dropped_list = new_graphical_object();
  for (graphical_object* o : {kept_list, dropped_list}) {
    auto op = std::make_unique<request_operand>();
    op->role = kRoleList;
    op->list_object = o;
    ASSERT_EQ(add_operand(r, std::move(op)), 0);
  }
  // Three objects are listed now: the result and the two operand lists. Only the labelled one may
  // survive the release.
  EXPECT_EQ(r.operand_count(), 2);
  EXPECT_EQ(release_request_objects(&r), 0);
  EXPECT_EQ(object_count(), 1);
  EXPECT_EQ(object_at(0), kept_list);
  EXPECT_EQ(r.result, nullptr);
  // The pointers to deleted objects are cleared, which is what lets the second release below do
  // nothing.
  EXPECT_EQ(r.operands[1]->list_object, nullptr);
  EXPECT_EQ(release_request_objects(&r), 0) << "releasing twice deletes nothing more";
  EXPECT_EQ(release_request_objects(nullptr), 0);

  graphics_request labelled;
  // Here the request carries the label while the result object has none; that alone keeps the
  // result.
  labelled.label = "Grid1";
  labelled.result = new_graphical_object();
  EXPECT_EQ(release_request_objects(&labelled), 0);
  EXPECT_EQ(object_count(), 2) << "a labelled result serves later requests";

  graphical_object stray;
  graphics_request bad;
  // A result outside the list cannot be deleted, and the 2 is passed on to the caller.
  bad.result = &stray;
  EXPECT_EQ(release_request_objects(&bad), 2);
}

TEST_F(Objects, FindByNameIgnoresCase) {
  auto m = std::make_unique<molecule_record>();
  m->name = "/tmp/QV1234";
  for (const char* n : {"total", "ELPOT", "spin"}) {
    m->density_entries.push_back(std::make_unique<density_entry>());
    m->density_entries.back()->name = n;
  }
  // The search for "alpha" runs through to this entry, so a missing name must be passed over.
  m->density_entries.push_back(std::make_unique<density_entry>());  // unnamed
  molecule_record* mol = add_molecule(std::move(m));
  ASSERT_NE(mol, nullptr);
  EXPECT_EQ(molecule_count(), 1);
  // The first argument selects what is searched: 1 the density entries of the given molecule, 2
  // the object labels, 3 the molecule names. Other numbers, such as 4 below, find nothing.
  EXPECT_EQ(find_by_name(1, "TOTAL", mol), mol->density_entries[0].get());
  // "potential" is accepted as a second name for the entry called ELPOT.
  EXPECT_EQ(find_by_name(1, "potential", mol), mol->density_entries[1].get());
  EXPECT_EQ(find_by_name(1, "elpot", mol), mol->density_entries[1].get());
  EXPECT_EQ(find_by_name(1, "total", nullptr), nullptr);
  EXPECT_EQ(find_by_name(1, "alpha", mol), nullptr);
  EXPECT_EQ(mol->density_entry_count(), 4);

  graphical_object* g = new_graphical_object();
  g->label = "MyGrid";
  new_graphical_object();
  EXPECT_EQ(find_by_name(2, "mygrid", nullptr), g);
  // A prefix does not match; the whole label has to.
  EXPECT_EQ(find_by_name(2, "mygri", nullptr), nullptr);
  EXPECT_EQ(find_by_name(3, "/TMP/qv1234", nullptr), mol);
  EXPECT_EQ(find_by_name(3, "other", nullptr), nullptr);
  EXPECT_EQ(find_by_name(4, "MyGrid", nullptr), nullptr);
}

TEST_F(Objects, AddOperandKeepsOrderAndReportsMemory) {
  graphics_request r;
  for (int k : {kKindDensity, kKindOrbital}) {
    auto op = std::make_unique<request_operand>();
    op->kind = k;
    ASSERT_EQ(add_operand(r, std::move(op)), 0);
  }
  EXPECT_EQ(r.operands[0]->kind, kKindDensity);
  EXPECT_EQ(r.operands[1]->kind, kKindOrbital);
  ov::graphics::testing::fail_allocation_after(0);
  EXPECT_EQ(add_operand(r, std::make_unique<request_operand>()), 2);
  EXPECT_EQ(r.operand_count(), 2);
  EXPECT_EQ(add_operand(r, nullptr), 2);
  std::unique_ptr<request_operand> op = std::make_unique<request_operand>();
  // The pointer is taken by reference, so it is null afterwards and cannot be freed twice.
  free_operand(op);
  EXPECT_EQ(op, nullptr);
}

}  // namespace
}  // namespace ov::graphics
