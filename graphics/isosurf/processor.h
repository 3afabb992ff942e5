// The request table row printed after each request, and the normal flip of
// surfaces.  (process_request itself still lives in requests.h as a
// stand-in.)
#pragma once

#include <vector>

#include "graphics/common/records.h"

namespace ov::graphics {

// The row of the request table for entry `row`; before the run's first row
// the header.  Nothing for a missing, failed or not grid-based request.
void print_request_row(const std::vector<graphics_request*>& table, int row, float seconds);
// Negates the normal of every vertex.
void flip_normals(graphical_object& surface);

namespace testing {
// The next row printed is the run's first and gets the header.
void reset_request_table();
}  // namespace testing

}  // namespace ov::graphics
