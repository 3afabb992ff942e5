// Values of a volume carried onto the vertices of a surface: the stored
// volume's values sampled at each vertex (map_grid_to_surface) and normals
// from the volume's differenced gradient (estimate_normals).  Both weight
// the eight corners of the vertex's cell by dmin / d^2, so the nearest
// corner has weight 1 and a vertex on a node is ruled by that node.
#pragma once

#include <bit>
#include <cstdint>

#include "graphics/common/records.h"

namespace ov::graphics {

// A grid value whose exponent bits are all ones is missing; the marker
// written is this NaN.
inline constexpr uint32_t kMissingBits = 0x7FF00000u;
inline float missing_value() { return std::bit_cast<float>(kMissingBits); }
inline bool is_missing(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0x7F800000u; }

// Result codes of sampling besides kDone and kFailMemory.
inline constexpr int kFailOutsideVolume = 6;  // a vertex outside the volume's box
inline constexpr int kFailNoLabel = 17;       // no object carries the term's label

// The volume labelled by operand `term` of the request, sampled at every
// vertex of `surface` into its values.  17 no such label (or no such term);
// 2 memory; 6 a vertex outside the box or not a number, found before any
// value is written.  Completes the volume's point coordinates.
int map_grid_to_surface(const graphics_request& request, int32_t term, graphical_object& surface);

// Inverse-square average of the eight corners of the cell that holds
// (px, py, pz).  A vertex on a node takes the upper of its two intervals;
// one beyond the last node takes the last cell.  A missing corner makes the
// result not a number.
void sample_cell(float px, float py, float pz, const float* values, float& result, const float* x_axis,
                 const float* y_axis, const float* z_axis, int32_t nx, int32_t ny, int32_t nz);

// Unit normals of the surface's vertices into gx, gy, gz from the request's
// volume (request.result), negated for a negative iso value.  Corners whose
// value or gradient is missing are left out; a vertex with none kept gets
// the marker, one whose averaged gradient is zero gets (0, 0, 0).  0, 2
// memory, 3 no volume or a volume without its values.
int estimate_normals(const graphics_request& request, graphical_object& surface);

}  // namespace ov::graphics
