// Iso-surfaces of a regular grid by marching cubes.
//
// The grid is walked one slab of cubes (two planes) at a time.  Each cube's
// case number comes from its eight corner marks; the case tables, generated
// from the face rule in init_case_tables, give its meshes: triangle strips of
// 3 to 6 points, one point per crossed cube edge, never shared between
// meshes.  Corner c (1-8) has bit 2^(c-1) in the case number; corners 1-4
// lie on the face at j, 5-8 on the face at j+1 (see kCubeCorner).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/common/records.h"

namespace ov::graphics {

inline constexpr int kMaxMeshesPerCase = 4;
inline constexpr int kMaxPointsPerMesh = 6;

// The five tables of one driver, indexed by case number 0-255.  Edges are
// numbered 1-12 as the file layouts and tests name them.
struct case_tables {
  std::array<int32_t, 256> case_map{};          // case whose meshes are used, or 0 for none
  std::array<int32_t, 256> mesh_count_table{};  // meshes of a case, 0-4
  std::array<std::array<int32_t, kMaxMeshesPerCase>, 256> mesh_size_table{};  // points, 3-6
  std::array<std::array<std::array<int32_t, kMaxPointsPerMesh>, kMaxMeshesPerCase>, 256>
      mesh_edge_table{};  // cube edge 1-12 of each point
};

// Corner offsets (di, dj, dk) of corners 1-8 (index c - 1).
inline constexpr int kCubeCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                          {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
// First and second corner (1-8) of edges 1-12 (index e - 1); the first
// corner has the lower coordinate along the edge.
inline constexpr int kEdgeCorners[12][2] = {{1, 2}, {2, 3}, {4, 3}, {1, 4}, {5, 6}, {6, 7},
                                            {8, 7}, {5, 8}, {1, 5}, {2, 6}, {4, 8}, {3, 7}};

// Clears marks[0..count) and sets 1 where value >= iso (factor exactly 1)
// or factor * value >= iso.  NaN is never marked.
void mark_corners(int64_t count, float iso, const float* values, int32_t* marks, float factor);

// Fills the tables from the rule: a case with at most four marked corners,
// or five or six with exactly one ambiguous face, is its own representative;
// every other case uses its complement; 0 and 255 give nothing.
void init_case_tables(case_tables& tables);

// The closed cycles of crossed edges of an own case, each cycle in chain
// order (exposed for the table tests).
std::vector<std::vector<int32_t>> case_cycles(int case_number);

// The growing output of one surface: points in mesh order, mesh sizes.
struct mesh_buffer {
  std::vector<float> x, y, z;
  std::vector<int32_t> meshes;
  int64_t point_count = 0;
  int64_t mesh_count = 0;
  int64_t* point_capacity = nullptr;  // the driver's capacities, raised on growth
  int64_t* mesh_capacity = nullptr;
};

// One slab between the lower plane (z_low) and the upper plane (z_high):
// case step into marks_lower, then the meshes of every cube appended to
// `out`.  The buffer grows before any cube whose output would not fit.
// false when memory fails.
bool triangulate_slab(const float* X, const float* Y, float z_low, float z_high, const float* lower,
                      const float* upper, int32_t* marks_lower, const int32_t* marks_upper,
                      const case_tables& tables, float iso, int32_t nx, int32_t ny, mesh_buffer& out);

// The surface at request.value over request.result: 0 with *surface a new
// object of the list, 2 memory, 8 no mesh (also without a usable grid).
int extract_surface(const graphics_request& request, graphical_object** surface);
// Both lobes at +value and -value: 0 with each a new object or nullptr (a
// lobe without meshes), 2 memory.
int extract_two_sign_surfaces(const graphics_request& request, graphical_object** positive,
                              graphical_object** negative);

// The capacities each driver keeps for the run (points, meshes).
struct mesh_capacities {
  int64_t points;
  int64_t meshes;
};
mesh_capacities surface_capacities();
mesh_capacities two_sign_capacities();

namespace testing {
void reset_mesh_capacities();
}  // namespace testing

}  // namespace ov::graphics
