// Point-by-point comparisons of two volumes on one grid: the local
// correlation over each node's 3 x 3 x 3 neighbourhood and the local
// similarity a b / max(a^2, b^2).  Both overwrite the first volume's values
// and leave the second alone.
#pragma once

#include <cstdint>

#include "graphics/common/records.h"

namespace ov::graphics {

// 0 done; 2 the work array cannot be made; 3 a volume is missing, is not a
// grid of one value per point, lacks its values, or the two differ in point
// count, node counts or any box limit (the first volume is then unchanged).
// A constant neighbourhood gives -1.
int local_correlation(graphical_object* first, const graphical_object* second);
// Same checks and codes.  A node where both values are 0 gives 0.
int local_similarity(graphical_object* first, const graphical_object* second);

// Fills every interior node of `result` (x fastest, then y, then z), then the
// six face layers through correlation_face.
void correlation_interior(int32_t nx, int32_t ny, int32_t nz, const float* a, const float* b, float* result);
// Fills one face layer: axis 1 x, 2 y, 3 z; layer 1 (the first) or the count
// along that axis (the last), over the neighbourhood clipped to the grid.
void correlation_face(int32_t nx, int32_t ny, int32_t nz, const float* a, const float* b, float* result,
                      int axis, int32_t layer);
void similarity_values(int64_t count, const float* a, const float* b, float* result);

}  // namespace ov::graphics
