// Test helper: the shape of a surface made of triangle strips.  Points are
// welded when bit-identical (the extraction interpolates every cut edge from
// its first corner, so neighbours give identical points); triangles with two
// welded points are left out.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "graphics/common/records.h"

namespace ov::graphics {

struct mesh_summary {
  int64_t vertices = 0, edges = 0, faces = 0;
  int64_t euler = 0;
  bool closed = false;  // every edge in exactly two triangles
  double area = 0;
};

inline mesh_summary summarise_strips(const std::vector<int32_t>& meshes, const float* x, const float* y,
                                     const float* z) {
  mesh_summary m;
  std::map<std::array<uint32_t, 3>, int64_t> ids;
  std::vector<int64_t> id;
  std::vector<std::array<double, 3>> pos;
  int64_t points = 0;
  for (int32_t n : meshes) points += n;
  for (int64_t p = 0; p < points; ++p) {
    std::array<uint32_t, 3> key;
    std::memcpy(&key[0], &x[p], 4);
    std::memcpy(&key[1], &y[p], 4);
    std::memcpy(&key[2], &z[p], 4);
    auto [it, fresh] = ids.emplace(key, static_cast<int64_t>(ids.size()));
    if (fresh) pos.push_back({x[p], y[p], z[p]});
    id.push_back(it->second);
  }
  std::map<std::pair<int64_t, int64_t>, int> edge_use;
  int64_t first = 0;
  for (int32_t n : meshes) {
    for (int t = 0; t + 2 < n; ++t) {
      int64_t a = id[first + t], b = id[first + t + 1], c = id[first + t + 2];
      if (t % 2 == 1) std::swap(a, b);  // every second triangle reversed
      // A grid point exactly at the iso value puts several points on it; the
      // triangles it flattens have no area and no shape.
      if (a == b || b == c || c == a) continue;
      ++m.faces;
      for (auto [u, v] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
        ++edge_use[{std::min(u, v), std::max(u, v)}];
      const auto &A = pos[a], &B = pos[b], &C = pos[c];
      const double u0 = B[0] - A[0], u1 = B[1] - A[1], u2 = B[2] - A[2];
      const double v0 = C[0] - A[0], v1 = C[1] - A[1], v2 = C[2] - A[2];
      const double n0 = u1 * v2 - u2 * v1, n1 = u2 * v0 - u0 * v2, n2 = u0 * v1 - u1 * v0;
      m.area += 0.5 * std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
    }
    first += n;
  }
  m.vertices = static_cast<int64_t>(pos.size());
  m.edges = static_cast<int64_t>(edge_use.size());
  m.closed = !edge_use.empty();
  for (const auto& [e, k] : edge_use)
    if (k != 2) m.closed = false;
  m.euler = m.vertices - m.edges + m.faces;
  return m;
}

inline mesh_summary summarise_meshes(const graphical_object& s) {
  return summarise_strips(s.meshes, s.x.data(), s.y.data(), s.z.data());
}

}  // namespace ov::graphics
