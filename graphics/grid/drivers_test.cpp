#include "graphics/grid/drivers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ov::graphics {
namespace {

// The drivers whose kernels are not built yet: each must refuse with 7 and
// leave the object untouched.  A driver that is built leaves this list.
TEST(Drivers, NotYetBuiltDriversRefuseAndWriteNothing) {
  graphics_request request;
  request.operands.push_back(std::make_unique<request_operand>());
  using driver = std::function<int(graphical_object&)>;
  const std::vector<std::pair<const char*, driver>> pending{
      {"density_on_grid", [&](graphical_object& g) { return density_on_grid(request, 0, g, false); }},
      {"density_gradient_on_grid", [&](graphical_object& g) { return density_gradient_on_grid(request, 0, g, nullptr); }},
      {"elpot_on_grid", [&](graphical_object& g) { return elpot_on_grid(request, 0, g); }},
      {"elpot_gradient_on_grid", [&](graphical_object& g) { return elpot_gradient_on_grid(request, 0, g, nullptr, 3); }},
      {"mo_on_grid", [&](graphical_object& g) { return mo_on_grid(request, 0, g); }},
      {"mo_gradient_on_grid", [&](graphical_object& g) { return mo_gradient_on_grid(request, 0, g, nullptr, 1, 1); }},
      {"local_ip_on_grid", [&](graphical_object& g) { return local_ip_on_grid(request, 0, g); }},
      {"vdw_surface_grid", [&](graphical_object& g) { return vdw_surface_grid(request, 0, g); }},
      {"sas_surface_grid", [&](graphical_object& g) { return sas_surface_grid(request, 0, g); }},
  };
  for (const auto& [name, call] : pending) {
    graphical_object g;
    g.geometry_kind = kGeometryGrid;
    g.value_layout = kValuesPerPoint;
    g.nx = g.ny = g.nz = 2;
    g.dx = g.dy = g.dz = 1;
    EXPECT_EQ(call(g), kFailNotAvailable) << name;
    EXPECT_EQ(g.point_count, 0) << name;
    EXPECT_TRUE(g.values.empty() && g.x.empty() && g.gx.empty()) << name;
  }
}

}  // namespace
}  // namespace ov::graphics
