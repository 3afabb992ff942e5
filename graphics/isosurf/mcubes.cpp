/*
 * Turns a grid of values into triangle strips on an iso surface by marching cubes. The case tables
 * are built first; march then walks the grid one slab at a time between two z planes, marks the
 * nodes of the upper plane, and lets triangulate_slab turn each cell's eight marks into a case and
 * the case into interpolated points. The points collect in a growing buffer, from which
 * make_surface copies an object of exact size. Two-sign extraction runs two lobes in the same
 * pass, with one buffer each but shared capacities. Those capacities are static and carry over to
 * later extractions.
 */
#include "graphics/isosurf/mcubes.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "graphics/common/arrays.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"

namespace ov::graphics {
namespace {

// Capacities are counted in points and mesh entries. They start at the first pair and grow in
// steps of the second; the last pair is the free room wanted before a slab is begun.
constexpr int64_t kStartPoints = 50000;
constexpr int64_t kStartMeshes = 20000;
constexpr int64_t kGrowPoints = 20000;
constexpr int64_t kGrowMeshes = 6000;
constexpr int64_t kSlabPointRoom = 10000;
constexpr int64_t kSlabMeshRoom = 3000;

// Starting capacities of the next extraction, one set for each kind. An extraction that had to
// grow leaves them raised.
mesh_capacities g_surface{kStartPoints, kStartMeshes};
mesh_capacities g_two_sign{kStartPoints, kStartMeshes};

// The six faces, corners (1-8) in cyclic order around each.
constexpr int kFaces[6][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 4, 8, 5},
                              {2, 3, 7, 6}, {1, 2, 6, 5}, {4, 3, 7, 8}};

// Number (1-12) of the edge that joins two corners in either direction, or 0 when no edge does.
int edge_between(int a, int b) {
  for (int e = 0; e < 12; ++e)
    if ((kEdgeCorners[e][0] == a && kEdgeCorners[e][1] == b) ||
        (kEdgeCorners[e][0] == b && kEdgeCorners[e][1] == a))
      return e + 1;
  return 0;
}

// Corner k (1-8) is bit k - 1 of the case number, so case 5 has corners 1 and 3 marked.
bool marked(int case_number, int corner) { return (case_number >> (corner - 1)) & 1; }

// Counts the faces whose marks alternate around the cycle, where the four crossed edges can be
// paired in two ways. Case 5 has one: corners 1 and 3 lie diagonally on face 1-2-3-4.
int ambiguous_faces(int case_number) {
  int n = 0;
  for (const auto& f : kFaces) {
    bool alternate = true;
    for (int i = 0; i < 4; ++i)
      if (marked(case_number, f[i]) == marked(case_number, f[(i + 1) % 4])) alternate = false;
    if (alternate) ++n;
  }
  return n;
}

// Folds a case onto the one whose table entry it uses. Complementary cases cross the same edges,
// so case 254 (seven corners marked) uses case 1. Cells with no or all corners marked hold no
// surface and give 0.
int representative(int case_number) {
  if (case_number == 0 || case_number == 255) return 0;
  int count = 0;
  for (int c = 1; c <= 8; ++c) count += marked(case_number, c);
  if (count <= 4) return case_number;
  // With one ambiguous face the complement would cut that face around the other pair of corners,
  // so the case keeps its own entry. Case 250, the complement of 5, stays 250.
  if ((count == 5 || count == 6) && ambiguous_faces(case_number) == 1) return case_number;
  return 255 - case_number;
}

// A cycle q1..qn in strip order q1, q2, qn, q3, q(n-1), ...
std::vector<int32_t> strip_order(const std::vector<int32_t>& q) {
  // Six points come out as q1, q2, q6, q3, q5, q4, a strip of four triangles that fills the
  // polygon. The cycle must not be empty.
  std::vector<int32_t> s{q[0]};
  size_t lo = 1, hi = q.size() - 1;
  bool take_low = true;
  while (lo <= hi) {
    s.push_back(take_low ? q[lo++] : q[hi--]);
    take_low = !take_low;
  }
  return s;
}

// Grows the buffer's arrays to hold at least the given counts, keeping what
// they hold; the capacities move in the driver's steps.
bool grow_to(mesh_buffer& out, int64_t points_needed, int64_t meshes_needed) {
  // Works on copies, so the shared capacities change only once both resizes have succeeded. With
  // 50000 points and 50001 needed, the new capacity is 70000.
  int64_t pcap = *out.point_capacity, mcap = *out.mesh_capacity;
  while (pcap < points_needed) pcap += kGrowPoints;
  while (mcap < meshes_needed) mcap += kGrowMeshes;
  try {
    // Compared with the array's own size, not with the old capacity: the other lobe may already
    // have raised the shared capacity while this array is still smaller.
    if (pcap > static_cast<int64_t>(out.x.size())) {
      if (!detail::allocation_allowed(3 * pcap * static_cast<int64_t>(sizeof(float)))) return false;
      out.x.resize(static_cast<size_t>(pcap));
      out.y.resize(static_cast<size_t>(pcap));
      out.z.resize(static_cast<size_t>(pcap));
    }
    if (mcap > static_cast<int64_t>(out.meshes.size())) {
      if (!detail::allocation_allowed(mcap * static_cast<int64_t>(sizeof(int32_t)))) return false;
      out.meshes.resize(static_cast<size_t>(mcap));
    }
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  *out.point_capacity = pcap;
  *out.mesh_capacity = mcap;
  return true;
}

}  // namespace

void mark_corners(int64_t count, float iso, const float* values, int32_t* marks, float factor) {
  if (count <= 0) return;
  for (int64_t i = 0; i < count; ++i) marks[i] = 0;
  for (int64_t i = 0; i < count; ++i) {
    const float v = factor == 1.0f ? values[i] : factor * values[i];
    if (v >= iso) marks[i] = 1;  // false for NaN
  }
}

// Joins the crossed edges of a case into closed polygons, listed as edge numbers 1-12. Each face
// contributes segments between its crossed edges, and the walk then follows them from edge to
// edge. Case 1 gives one triangle around corner 1; case 0 gives nothing.
std::vector<std::vector<int32_t>> case_cycles(int case_number) {
  // neighbours[e] holds the edges joined to crossed edge e by a face segment.
  std::array<std::vector<int>, 13> neighbours;
  auto join = [&](int a, int b) {
    neighbours[a].push_back(b);
    neighbours[b].push_back(a);
  };
  for (const auto& f : kFaces) {
    int edges[4];
    bool crossed[4];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      edges[i] = edge_between(f[i], f[(i + 1) % 4]);
      crossed[i] = marked(case_number, f[i]) != marked(case_number, f[(i + 1) % 4]);
      n += crossed[i];
    }
    // A closed walk around four corners changes its mark an even number of times, so 0, 2 and 4
    // crossings are the only counts.
    if (n == 2) {
      int a = -1, b = -1;
      for (int i = 0; i < 4; ++i)
        if (crossed[i]) (a < 0 ? a : b) = edges[i];
      join(a, b);
    } else if (n == 4) {
      // Separate the marked corners: each is cut off by its own two edges.
      for (int i = 0; i < 4; ++i)
        if (marked(case_number, f[i])) join(edges[(i + 3) % 4], edges[i]);
    }
  }
  std::vector<std::vector<int32_t>> cycles;
  std::array<bool, 13> seen{};
  // A crossed edge lies on two faces and gets one neighbour from each, so the walk always has one
  // way on and comes back to its start. Seen edges are skipped, which yields each polygon once,
  // beginning at its lowest edge.
  for (int start = 1; start <= 12; ++start) {
    if (seen[start] || neighbours[start].empty()) continue;
    std::vector<int32_t> cycle{start};
    seen[start] = true;
    int prev = start, cur = neighbours[start][0];
    while (cur != start) {
      cycle.push_back(cur);
      seen[cur] = true;
      const int next = neighbours[cur][0] == prev ? neighbours[cur][1] : neighbours[cur][0];
      prev = cur;
      cur = next;
    }
    cycles.push_back(cycle);
  }
  return cycles;
}

// Fills the fold map for all 256 cases, but strips only for cases that stand for themselves. The
// rest keep zero counts, so a case number has to go through case_map before the other tables are
// read.
void init_case_tables(case_tables& t) {
  t = case_tables{};
  for (int c = 0; c < 256; ++c) {
    t.case_map[c] = representative(c);
    if (t.case_map[c] != c || c == 0) continue;
    int m = 0;
    auto add_mesh = [&](const std::vector<int32_t>& cycle) {
      const std::vector<int32_t> s = strip_order(cycle);
      t.mesh_size_table[c][m] = static_cast<int32_t>(s.size());
      for (size_t p = 0; p < s.size(); ++p) t.mesh_edge_table[c][m][p] = s[p];
      ++m;
    };
    for (const auto& q : case_cycles(c)) {
      if (q.size() <= 6) {
        add_mesh(q);
      } else {
        // Seven edges: a chord from the first to the sixth point cuts off a
        // triangle; both pieces hold the chord's two points.
        add_mesh({q.begin(), q.begin() + 6});
        add_mesh({q[5], q[6], q[0]});
      }
    }
    t.mesh_count_table[c] = m;
  }
}

// Appends the strips of one layer of cells to the buffer, and returns false when the buffer cannot
// grow. The lower marks serve as work space: on return they hold case numbers, so the caller has
// to refill them before the next slab.
bool triangulate_slab(const float* X, const float* Y, float z_low, float z_high, const float* lower,
                      const float* upper, int32_t* marks_lower, const int32_t* marks_upper,
                      const case_tables& tables, float iso, int32_t nx, int32_t ny, mesh_buffer& out) {
  auto at = [nx](int64_t i, int64_t j) { return j * nx + i; };
  for (int64_t j = 0; j + 1 < ny; ++j)
    for (int64_t i = 0; i + 1 < nx; ++i) {
      int c = 0;
      for (int k = 0; k < 8; ++k) {
        const int64_t p = at(i + kCubeCorner[k][0], j + kCubeCorner[k][1]);
        if ((kCubeCorner[k][2] ? marks_upper[p] : marks_lower[p]) != 0) c |= 1 << k;
      }
      // Overwriting in place depends on the loop order. Node (i, j) is last read as a mark by cell
      // (i, j), since the other cells that touch it lie at lower i or j and came earlier.
      marks_lower[at(i, j)] = tables.case_map[c];
    }
  const double iso_d = iso;
  for (int64_t j = 0; j + 1 < ny; ++j)
    for (int64_t i = 0; i + 1 < nx; ++i) {
      const int c = marks_lower[at(i, j)];
      if (c == 0) continue;
      const int meshes = tables.mesh_count_table[c];
      int64_t points = 0;
      // The whole cell is counted before any of it is written, so one check on the room covers all
      // its strips.
      for (int m = 0; m < meshes; ++m) points += tables.mesh_size_table[c][m];
      if (out.point_count + points > static_cast<int64_t>(out.x.size()) ||
          out.mesh_count + meshes > static_cast<int64_t>(out.meshes.size()))
        if (!grow_to(out, out.point_count + points, out.mesh_count + meshes)) return false;
      for (int m = 0; m < meshes; ++m) {
        const int size = tables.mesh_size_table[c][m];
        // Strips share no points: each one's points follow those of the strip before, so its size
        // alone tells where the next begins.
        out.meshes[static_cast<size_t>(out.mesh_count++)] = size;
        for (int p = 0; p < size; ++p) {
          // The tables number edges and corners from 1, the arrays from 0.
          const int e = tables.mesh_edge_table[c][m][p] - 1;
          const int a = kEdgeCorners[e][0] - 1, b = kEdgeCorners[e][1] - 1;
          const int64_t pa = at(i + kCubeCorner[a][0], j + kCubeCorner[a][1]);
          const int64_t pb = at(i + kCubeCorner[b][0], j + kCubeCorner[b][1]);
          const double fa = kCubeCorner[a][2] ? upper[pa] : lower[pa];
          const double fb = kCubeCorner[b][2] ? upper[pb] : lower[pb];
          const double za = kCubeCorner[a][2] ? z_high : z_low;
          const double zb = kCubeCorner[b][2] ? z_high : z_low;
          // One end of a crossed edge is marked and the other is not, so finite values differ and
          // the divisor is not zero. With fa 0.05, fb 0.01 and iso 0.02, t is 0.03 / 0.04 = 0.75,
          // three quarters of the way from a to b.
          const double t = (fa - iso_d) / (fa - fb);
          const size_t o = static_cast<size_t>(out.point_count++);
          out.x[o] = static_cast<float>(X[pa] + t * (static_cast<double>(X[pb]) - X[pa]));
          out.y[o] = static_cast<float>(Y[pa] + t * (static_cast<double>(Y[pb]) - Y[pa]));
          out.z[o] = static_cast<float>(za + t * (zb - za));
        }
      }
    }
  return true;
}

namespace {

// The exact-size surface of a buffer, a new object of the list.
int make_surface(const mesh_buffer& b, graphical_object** result) {
  // The gradient and value arrays get their size here but are not filled. On failure the new
  // object is deleted and the result pointer is left as it was.
  graphical_object* s = new_graphical_object();
  if (s == nullptr) return kFailMemory;
  s->geometry_kind = kGeometryPoints;
  s->value_layout = kValuesPerPoint;
  s->mesh_entry_count = static_cast<int32_t>(b.mesh_count);
  s->point_count = s->point_capacity = static_cast<int32_t>(b.point_count);
  const int64_t p = b.point_count;
  bool ok = size_array(s->meshes, b.mesh_count) && size_array(s->x, p) && size_array(s->y, p) &&
            size_array(s->z, p) && size_array(s->gx, p) && size_array(s->gy, p) && size_array(s->gz, p) &&
            size_array(s->values, p);
  if (!ok) {
    delete_graphical_object(s);
    return kFailMemory;
  }
  std::copy(b.meshes.begin(), b.meshes.begin() + b.mesh_count, s->meshes.begin());
  std::copy(b.x.begin(), b.x.begin() + p, s->x.begin());
  std::copy(b.y.begin(), b.y.begin() + p, s->y.begin());
  std::copy(b.z.begin(), b.z.begin() + p, s->z.begin());
  *result = s;
  return kDone;
}

// A cell needs two nodes in each direction, and the values must cover the whole grid, since march
// reads them without further checks.
bool usable_grid(const graphical_object* g) {
  return g != nullptr && g->nx >= 2 && g->ny >= 2 && g->nz >= 2 &&
         static_cast<int64_t>(g->values.size()) >= g->grid_size();
}

// One pass over the grid for one or two lobes.  factors[l] marks lobe l
// against +value; isos[l] is its iso value.
int march(const graphical_object& g, float value, int lobes, const float* factors, const float* isos,
          mesh_capacities& caps, mesh_buffer* out) {
  // Node values run fastest in x, then y, then z, so a plane is nx * ny values in a row. The marks
  // of each lobe hold two planes, the lower one first.
  case_tables tables;
  init_case_tables(tables);
  const int64_t plane = int64_t{g.nx} * g.ny;
  std::vector<float> X, Y;
  std::vector<int32_t> marks[2];
  if (!size_array(X, plane) || !size_array(Y, plane)) return kFailMemory;
  for (int l = 0; l < lobes; ++l) {
    out[l].point_capacity = &caps.points;
    out[l].mesh_capacity = &caps.meshes;
    if (!size_array(marks[l], 2 * plane) || !grow_to(out[l], caps.points, caps.meshes)) return kFailMemory;
  }
  double yv = g.ymin;
  for (int64_t j = 0; j < g.ny; ++j, yv += g.dy) {
    double xv = g.xmin;
    for (int64_t i = 0; i < g.nx; ++i, xv += g.dx) {
      X[static_cast<size_t>(j * g.nx + i)] = static_cast<float>(xv);
      Y[static_cast<size_t>(j * g.nx + i)] = static_cast<float>(yv);
    }
  }
  const float* values = g.values.data();
  // Only the first plane is marked here; every later lower plane takes over the marks of the upper
  // plane before it.
  for (int l = 0; l < lobes; ++l) mark_corners(plane, value, values, marks[l].data(), factors[l]);
  double z_low = g.zmin;
  for (int32_t k = 1; k < g.nz; ++k) {
    const double z_high = z_low + g.dz;
    const float* upper = values + plane;
    bool more_points = false, more_meshes = false;
    for (int l = 0; l < lobes; ++l) {
      mark_corners(plane, value, upper, marks[l].data() + plane, factors[l]);
      // A look ahead that avoids most growth in the middle of a slab. It is no limit: a slab that
      // needs more than this room still grows the buffer inside triangulate_slab.
      more_points |= static_cast<int64_t>(out[l].x.size()) - out[l].point_count < kSlabPointRoom;
      more_meshes |= static_cast<int64_t>(out[l].meshes.size()) - out[l].mesh_count < kSlabMeshRoom;
    }
    if (more_points || more_meshes) {
      // The lobes share the capacities, so they grow together.
      if (more_points) caps.points += kGrowPoints;
      if (more_meshes) caps.meshes += kGrowMeshes;
      for (int l = 0; l < lobes; ++l)
        if (!grow_to(out[l], caps.points, caps.meshes)) return kFailMemory;
    }
    for (int l = 0; l < lobes; ++l) {
      if (!triangulate_slab(X.data(), Y.data(), static_cast<float>(z_low), static_cast<float>(z_high), values,
                            upper, marks[l].data(), marks[l].data() + plane, tables, isos[l], g.nx, g.ny,
                            out[l]))
        return kFailMemory;
      // Moves the upper marks down for the next slab, replacing the case numbers that
      // triangulate_slab left there.
      std::copy(marks[l].begin() + plane, marks[l].end(), marks[l].begin());
    }
    // The next slab starts from this very z, so the plane between two slabs has the same height in
    // both.
    z_low = z_high;
    values = upper;
  }
  return kDone;
}

}  // namespace

// Returns 8 with a null surface both when the grid is unusable and when no cell crosses the iso
// value.
int extract_surface(const graphics_request& request, graphical_object** surface) {
  *surface = nullptr;
  if (!usable_grid(request.result)) return 8;
  mesh_buffer out;
  const float factor = 1.0f, iso = request.value;
  if (const int r = march(*request.result, request.value, 1, &factor, &iso, g_surface, &out)) return r;
  if (out.mesh_count == 0) return 8;
  return make_surface(out, surface);
}

// Unlike extract_surface, an unusable grid or an empty lobe is no error here: the result is kDone
// and the pointer concerned stays null, so callers have to test both.
int extract_two_sign_surfaces(const graphics_request& request, graphical_object** positive,
                              graphical_object** negative) {
  *positive = *negative = nullptr;
  if (!usable_grid(request.result)) return kDone;
  mesh_buffer out[2];
  const float factors[2] = {1.0f, -1.0f};
  // Marks are made on factor times the value, but points are interpolated on the raw values, so
  // the negative lobe needs the negated iso.
  const float isos[2] = {request.value, -request.value};
  if (const int r = march(*request.result, request.value, 2, factors, isos, g_two_sign, out)) return r;
  graphical_object* made[2] = {nullptr, nullptr};
  for (int l = 0; l < 2; ++l) {
    if (out[l].mesh_count == 0) continue;
    if (make_surface(out[l], &made[l]) != kDone) {
      // If the second lobe fails, the first is already an object and is deleted, so the caller
      // gets either a full result or two null pointers.
      if (made[0] != nullptr) delete_graphical_object(made[0]);
      return kFailMemory;
    }
  }
  *positive = made[0];
  *negative = made[1];
  return kDone;
}

mesh_capacities surface_capacities() { return g_surface; }
mesh_capacities two_sign_capacities() { return g_two_sign; }

namespace testing {
// Capacities outlive an extraction, so a test that expects the starting values has to restore them
// first.
void reset_mesh_capacities() {
  g_surface = {kStartPoints, kStartMeshes};
  g_two_sign = {kStartPoints, kStartMeshes};
}
}  // namespace testing

}  // namespace ov::graphics
