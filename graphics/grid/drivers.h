// Every property driver the request processor calls, in one header.
//
// Drivers fill a graphical object from operand `term` of a request: its
// point coordinates where they are missing, its values and, for the
// gradient kinds, its gx, gy, gz.  Results: 0 done, 2 memory, 3 no usable
// wave function or data, 6 and 17 for volume sampling (sampling.h), and
// kFailNotAvailable for a property this build cannot evaluate yet (the
// driver then writes nothing).
#pragma once

#include <cstdint>

#include "graphics/common/records.h"
#include "graphics/grid/boys.h"
#include "graphics/grid/numerical/setup.h"
#include "graphics/grid/phase.h"
#include "graphics/grid/sampling.h"
#include "graphics/grid/surfaces.h"
#include "graphics/grid/volumes.h"

namespace ov::graphics {

inline constexpr int kFailNotAvailable = 7;

// Sets up the numerical basis of a molecule once; `flag` becomes 2 when done
// and a call with 2 does nothing (numerical/setup.h).
using grid::setdft;

int density_on_grid(const graphics_request& request, int32_t term, graphical_object& object, bool fdensity);
int density_gradient_on_grid(const graphics_request& request, int32_t term, graphical_object& object,
                             const density_entry* density);
int elpot_on_grid(const graphics_request& request, int32_t term, graphical_object& object);
int elpot_gradient_on_grid(const graphics_request& request, int32_t term, graphical_object& object,
                           const density_entry* density, int32_t subkind);
int mo_on_grid(const graphics_request& request, int32_t term, graphical_object& object);
int mo_gradient_on_grid(const graphics_request& request, int32_t term, graphical_object& object,
                        graphical_object* second_surface, int32_t orbital, int32_t spin);
int local_ip_on_grid(const graphics_request& request, int32_t term, graphical_object& object);

}  // namespace ov::graphics
