// The property kernels these drivers need are not part of this build yet;
// until each arrives its driver refuses with kFailNotAvailable and leaves
// the object as it was, so a request fails cleanly instead of drawing
// zeros.
#include "graphics/grid/drivers.h"

namespace ov::graphics {

void RYSINIT() {}

int density_on_grid(const graphics_request&, int32_t, graphical_object&, bool) { return kFailNotAvailable; }
int density_gradient_on_grid(const graphics_request&, int32_t, graphical_object&, const density_entry*) {
  return kFailNotAvailable;
}
int elpot_on_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }
int elpot_gradient_on_grid(const graphics_request&, int32_t, graphical_object&, const density_entry*, int32_t) {
  return kFailNotAvailable;
}
int mo_on_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }
int mo_gradient_on_grid(const graphics_request&, int32_t, graphical_object&, graphical_object*, int32_t, int32_t) {
  return kFailNotAvailable;
}
int local_ip_on_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }
int vdw_surface_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }
int sas_surface_grid(const graphics_request&, int32_t, graphical_object&) { return kFailNotAvailable; }

}  // namespace ov::graphics
