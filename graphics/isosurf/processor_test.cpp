#include "graphics/isosurf/processor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/common/test_sink.h"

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

}  // namespace
}  // namespace ov::graphics
