// The request processor: one created request evaluated on grids, combined,
// turned into surfaces with normals and properties, and written over its
// request file; the request table row printed after each request; the normal
// flip of surfaces.
#pragma once

#include <string>
#include <vector>

#include "graphics/common/records.h"

namespace ov::graphics {

// Result codes of process_request besides those of records.h.
inline constexpr int kFailEvaluation = 7;  // a property or grid operation failed or is not supported
inline constexpr int kFailSurface = 8;     // marching cubes made no surface
inline constexpr int kFailNormals = 9;
inline constexpr int kFailStopped = 14;    // the stop flag was set

// Computes one created request (grid-based or list) and writes its results
// under `base_path` (the job base path).  0, or the code after its message:
// 2 an object or grid could not be made, 3 missing data or a form no
// builder or writer takes, 7, 8, 9, 11 a file not written, 14, 17 a
// label no object carries.  A
// failed request leaves its request file as it was and keeps none of the
// objects it made but the surfaces and a finished, labelled result grid.
int process_request(graphics_request* request, const std::string& base_path);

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
