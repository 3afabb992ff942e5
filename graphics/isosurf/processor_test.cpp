#include "graphics/isosurf/processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/objects.h"
#include "graphics/common/test_sink.h"
#include "graphics/isosurf/mcubes.h"
#include "graphics/isosurf/test_job.h"

namespace ov::graphics {
namespace {

std::unique_ptr<request_operand> operand(int32_t role, int32_t kind, int32_t spin_or_orbital = 0,
                                         int32_t subkind = 0) {
  auto op = std::make_unique<request_operand>();
  op->role = role, op->kind = kind, op->spin_or_orbital = spin_or_orbital, op->subkind = subkind;
  return op;
}

graphics_request grid_request() {
  graphics_request r;
  r.flags = kRequestGridBased | kRequestSurface;
  r.resolution_x = 0.5f, r.value = 4.0f, r.size = 2.0f;
  return r;
}

TEST(RequestRow, HeaderOnceAndTheFourFormatsLineUp) {
  testing::OutputSink sink;
  testing::reset_request_table();
  graphics_request neither = grid_request();
  neither.operands.push_back(operand(kRoleSurface, kKindLabel));
  graphics_request both = grid_request();
  both.operands.push_back(operand(kRoleSurface, kKindOrbital, 5));
  both.operands.push_back(operand(kRoleProperty, kKindOrbital, 12));
  graphics_request s_only = grid_request();
  s_only.operands.push_back(operand(kRoleSurface, kKindOrbital, 5));
  s_only.operands.push_back(operand(kRoleProperty, kKindPotential, 0, kSubkindWaveFunctionPotential));
  graphics_request p_only = grid_request();
  p_only.operands.push_back(operand(kRoleSurface, kKindDensity, kSpinSetTotal));
  p_only.operands.push_back(operand(kRoleProperty, kKindOrbital, 12));
  std::vector<graphics_request*> table{&neither, &both, &s_only, &p_only};
  for (int i = 0; i < 4; ++i) print_request_row(table, i, 0.5f);
  // Rows as Python's % operator lays out the same formats and labels.
  const std::string expected =
      "\nSurface    Type        Property    S.mo P.mo Resolution  Value   Size   Time\n\n"
      "    1    Grid op.                               0.500    4.000  2.000    0.50\n"
      "    2       MO            MO          5   12    0.500    4.000  2.000    0.50\n"
      "    3       MO           Elpot        5         0.500    4.000  2.000    0.50\n"
      "    4     Density         MO              12    0.500    4.000  2.000    0.50\n";
  EXPECT_EQ(sink.text(), expected);
}

TEST(RequestRow, TimeFormatsAndSkippedRequests) {
  testing::OutputSink sink;
  testing::reset_request_table();
  graphics_request r = grid_request();
  graphics_request failed = grid_request();
  failed.failed = 1;
  graphics_request list;
  list.flags = kRequestList;
  std::vector<graphics_request*> table{&r, &failed, &list, nullptr};
  for (int i = 1; i < 5; ++i) print_request_row(table, i, 1.0f);
  EXPECT_EQ(sink.text(), "");
  print_request_row(table, 0, 1.0f);  // the header comes with the first row only
  EXPECT_EQ(sink.text().find("\nSurface    Type"), 0u);
  struct row {
    float seconds;
    const char* tail;
  };
  for (const row t : {row{0.5f, "    0.50\n"}, row{0.001f, "    1.0e-03\n"}, row{0.000001f, "    0.00\n"},
                      row{0.02f, "    0.02\n"}}) {
    sink.text().clear();
    print_request_row(table, 0, t.seconds);
    const std::string text = sink.text();
    ASSERT_GE(text.size(), std::string(t.tail).size());
    EXPECT_EQ(text.substr(text.size() - std::string(t.tail).size()), t.tail) << t.seconds;
    EXPECT_EQ(text.find("Surface"), std::string::npos);  // the header came once
  }
}

TEST(RequestRow, Labels) {
  testing::OutputSink sink;
  struct row {
    int32_t kind, spin, subkind, option, open;
    const char* type;
    const char* property;
  };
  const row rows[] = {
      {kKindDensity, kSpinSetSpin, 0, 0, 0, "Spin Density", "Spin Density"},
      {kKindDensity | kKindGradient, kSpinSetTotal, 0, 0, 0, "  DensityG  ", "  DensityG  "},
      {kKindSurfaceFunction, 0, 0, 1, 0, "    SASA    ", "            "},
      {kKindPotential, 0, kSubkindPotentialAndPolarization, 0, 0, "Elpot+Polpot", "Elpot+Polpot"},
      {kKindPotential | kKindGradient, 0, kSubkindAtomicCharges, 0, 0, "   ElchgG   ", "   ElchgG   "},
      {kKindLocalIonization | kKindGradient, 0, 0, 0, 0, "   LocalIG  ", "   LocalIG  "},
      {kKindLipophilicity | kKindLipoVariant3, 0, 0, 0, 0, "    Lipo3   ", "    Lipo    "},
      {kKindOrbital | kKindGradient, 1, 0, 0, 0, "     MOG    ", "     MO     "},
      {kKindOrbital | kKindGradient, 1, kSubkindBeta, 0, 1, "  Beta MOG  ", "   Beta MOG "},
      {kKindOrbital, 1, kSubkindAlpha, 0, 1, "  Alpha MO  ", "  Alpha MO  "},
  };
  molecule_record open;
  open.open_shell = 1;
  for (const auto& c : rows) {
    testing::reset_request_table();
    graphics_request r = grid_request();
    for (int32_t role : {kRoleSurface, kRoleProperty}) {
      auto op = operand(role, c.kind, c.spin, c.subkind);
      op->option = c.option;
      if (c.open) op->molecule = &open;
      r.operands.push_back(std::move(op));
    }
    std::vector<graphics_request*> table{&r};
    sink.text().clear();
    print_request_row(table, 0, 1.0f);
    const std::string line = sink.text().substr(sink.text().rfind("\n    1  ") + 1);
    EXPECT_EQ(line.substr(7, 12), c.type) << c.type;
    EXPECT_EQ(line.substr(21, 12), c.property) << c.property;
  }
}

TEST(FlipNormals, NegatesEveryComponent) {
  graphical_object s;
  s.gx = {1, -2}, s.gy = {0.5f, 0}, s.gz = {-3, 4};
  flip_normals(s);
  EXPECT_EQ(s.gx, (std::vector<float>{-1, 2}));
  EXPECT_EQ(s.gy, (std::vector<float>{-0.5f, 0}));
  EXPECT_EQ(s.gz, (std::vector<float>{3, -4}));
}

// --- process_request in-process --------------------------------------------

using field = std::function<double(double, double, double)>;

// Requests over labelled grids of the object list: 13 x 5 x 5 nodes, step
// 0.5 bohr, x over -3..3, y and z over -1..1.
class Processing : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_object_list();
    testing::reset_mesh_capacities();
  }
  void TearDown() override {
    ov::graphics::testing::fail_allocation_after(-1);
    clear_object_list();
  }

  static graphical_object* grid(const char* label, const field& f, float x_shift = 0) {
    graphical_object* g = new_graphical_object();
    g->geometry_kind = kGeometryGrid;
    g->value_layout = kValuesPerPoint;
    g->label = label;
    g->nx = 13, g->ny = g->nz = 5;
    g->dx = g->dy = g->dz = 0.5f;
    g->xmin = -3 + x_shift, g->xmax = 3 + x_shift, g->ymin = g->zmin = -1, g->ymax = g->zmax = 1;
    g->point_count = g->point_capacity = 13 * 5 * 5;
    for (int k = 0; k < 5; ++k)
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 13; ++i)
          g->values.push_back(static_cast<float>(f(g->xmin + 0.5 * i, -1 + 0.5 * j, -1 + 0.5 * k)));
    return g;
  }

  // "volume=<a>.<op>.<b>" or a surface at `value`.
  static graphics_request comparison(const char* a, int32_t op, const char* b, bool surface, float value = 0,
                                     bool dual = false) {
    graphics_request r;
    r.flags = kRequestGridBased | kRequestEstimateNormals | (surface ? kRequestSurface : kRequestVolume) |
              (dual ? kRequestDual : 0);
    r.value = value;
    r.tag = "t";
    for (const char* name : {a, b}) {
      auto o = operand(kRoleSurface, kKindLabel);
      o->label = name;
      r.operands.push_back(std::move(o));
    }
    r.operands[0]->op = op;
    return r;
  }

  // The first surface the last request made.
  static graphical_object* first_surface(int32_t objects_before) {
    for (int32_t i = objects_before; i < object_count(); ++i)
      if (object_at(i)->geometry_kind == kGeometryPoints) return object_at(i);
    return nullptr;
  }

  testing::TestJob job;
  testing::OutputSink sink;
};

// The comparison operators turn the normals of the first surface: without
// DUAL when the value is above 0, with DUAL always.  s = a b / max(a^2, b^2)
// of a = 1 and b = x is x inside |x| < 1 and 1/x outside, so its gradient
// along x is +1 inside and negative outside; the local correlation of x and
// x^2 over three nodes, x0 / sqrt(x0^2 + h^2/12), rises through 0.5 at
// x0 = h/6.  Estimated normals follow the gradient (negated below a
// negative value), so the stored normal times the gradient's sign is +1
// unflipped and -1 flipped, for a negative value the other way round.
TEST_F(Processing, ComparisonOperatorsFlipTheFirstSurface) {
  grid("One", [](double, double, double) { return 1.0; });
  grid("X", [](double x, double, double) { return x; });
  grid("X2", [](double x, double, double) { return x * x; });
  struct row {
    const char *a, *b;
    int32_t op;
    float value;
    bool dual;
    double expected;  // sign of normal . grad
  };
  const row rows[] = {
      {"One", "X", kOpLocalSimilarity, 0.45f, false, -1},  // flipped
      {"One", "X", kOpProduct, 0.45f, false, +1},          // s = x, no comparison, no flip
      {"One", "X", kOpLocalSimilarity, -0.45f, false, -1},  // negative value: estimate negated, no flip
      {"One", "X", kOpLocalSimilarity, -0.45f, true, +1},   // DUAL: flipped whatever the value
      {"X", "X2", kOpLocalCorrelation, 0.5f, false, -1},    // flipped
  };
  for (const row& c : rows) {
    const int32_t before = object_count();
    graphics_request r = comparison(c.a, c.op, c.b, true, c.value, c.dual);
    ASSERT_EQ(process_request(&r, job.base()), 0) << sink.text();
    const graphical_object* s = first_surface(before);
    ASSERT_NE(s, nullptr);
    ASSERT_GT(s->point_count, 0);
    for (int32_t p = 0; p < s->point_count; ++p) {
      const double x = s->x[static_cast<size_t>(p)];
      const double grad = c.op == kOpLocalSimilarity && std::abs(x) > 1 ? -1 : 1;
      EXPECT_NEAR(s->gx[static_cast<size_t>(p)] * grad, c.expected, 1e-3)
          << c.op << " " << c.value << " " << c.dual << " x=" << x;
    }
    EXPECT_TRUE(release_request_objects(&r) == 0);
  }
}

TEST_F(Processing, OperandAfterOneWithoutOperator) {
  graphical_object* a = grid("A", [](double x, double y, double z) { return x * x + y * y + z * z; });
  const int32_t before = object_count();
  graphics_request r = comparison("A", kOpNone, "A", false);
  EXPECT_EQ(process_request(&r, job.base()), kFailMissing);
  EXPECT_EQ(object_count(), before);  // neither the result nor the working copy stays
  EXPECT_EQ(object_at(0), a);
}

// Failures keep none of the objects the call made and leave the named grids
// as they were; a finished, labelled result stays for later requests.
TEST_F(Processing, FailuresReleaseWhatTheCallMade) {
  const field f = [](double x, double y, double z) { return x * x + y * y + z * z; };
  graphical_object* a = grid("A", f);
  grid("Shifted", f, 0.5f);
  const std::vector<float> a_values = a->values;
  const int32_t before = object_count();
  struct row {
    const char* b;
    int32_t op;
    int64_t allocations;  // successful allocations before one fails (-1 none)
    int code;
    const char* message;
  };
  const row rows[] = {
      {"Nothing", kOpSum, -1, 17, "\nUndefined label (Nothing)\n"},
      {"Shifted", kOpLocalCorrelation, -1, 7, "\nUnable to calculate local correlation\n"},
      {"Shifted", kOpLocalSimilarity, -1, 7, "\nUnable to calculate local Petke similarity measure\n"},
      {"Shifted", kOpDifference, -1, 7, "\nUnable to perform graphical object operation\n"},
      {"A", kOpSum, 0, 2, "\nUnable to copy graphical object\n"},
      {"A", kOpSum, 1, 2, "\nUnable to copy graphical object\n"},
  };
  for (const row& c : rows) {
    sink.text().clear();
    graphics_request r = comparison("A", c.op, c.b, false);
    r.label = "Kept";
    ov::graphics::testing::fail_allocation_after(c.allocations);
    EXPECT_EQ(process_request(&r, job.base()), c.code) << c.message;
    ov::graphics::testing::fail_allocation_after(-1);
    EXPECT_EQ(sink.text(), c.message);
    EXPECT_EQ(object_count(), before) << c.message;
    EXPECT_EQ(r.result, nullptr);
    EXPECT_EQ(a->values, a_values);
    EXPECT_EQ(find_object_by_label("Kept"), nullptr);
  }
  // A.-.A, labelled: the zero grid stays in the list under its label.
  graphics_request r = comparison("A", kOpDifference, "A", false);
  r.label = "Kept";
  ASSERT_EQ(process_request(&r, job.base()), 0) << sink.text();
  ASSERT_NE(find_object_by_label("Kept"), nullptr);
  EXPECT_EQ(find_object_by_label("Kept"), r.result);
  EXPECT_EQ(r.result->values, std::vector<float>(a_values.size(), 0.0f));
  EXPECT_EQ(release_request_objects(&r), 0);
  EXPECT_EQ(object_count(), before + 1);
}

// Grid creation failures are 2 whatever create_grid said.
TEST_F(Processing, GridThatCannotBeMadeIsCodeTwo) {
  molecule_record m;
  graphics_request r;
  r.flags = kRequestGridBased | kRequestVolume;
  r.resolution_x = r.resolution_y = r.resolution_z = 0.5f;
  r.xmin = r.ymin = r.zmin = -1;
  r.xmax = r.ymax = r.zmax = 1;
  auto o = operand(kRoleSurface, kKindDensity, kSpinSetTotal);
  o->molecule = &m;
  r.operands.push_back(std::move(o));
  r.xmax = -2;  // an empty range: create_grid's 5
  EXPECT_EQ(process_request(&r, job.base()), kFailMemory);
  EXPECT_EQ(sink.text(), "\nUnable to create grid in graphical object\n");
  r.xmax = 1;
  sink.text().clear();
  ov::graphics::testing::fail_allocation_after(1);  // the object made, then the values of an allowed grid
  EXPECT_EQ(process_request(&r, job.base()), kFailMemory);
  EXPECT_EQ(sink.text(), "\nUnable to create grid in graphical object\n");
  EXPECT_EQ(object_count(), 0);
}

}  // namespace
}  // namespace ov::graphics
