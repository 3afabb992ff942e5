#include "libraries/spacevol/arcs.h"

#include <algorithm>
#include <cmath>

namespace ov::spacevol {
namespace {

// The live planes in cell order, packed for the vertex test.
struct LivePlane {
  Vec3 n;
  double e;
  int32_t index;
};

// Whether x lies on the kept side of every live plane other than p and q;
// sets `degenerate` when it lies on one of them.
bool kept_by_others(const std::vector<LivePlane>& live_planes, Vec3 x, int32_t p, int32_t q, bool& degenerate) {
  for (const LivePlane& pl : live_planes) {
    if (pl.index == p || pl.index == q) continue;
    const double v = dot(x, pl.n) - pl.e;
    if (v > kTol) return false;
    if (v >= -kTol) degenerate = true;
  }
  return true;
}

}  // namespace

double arc_angle(Vec3 a, Vec3 b, Vec3 n) {
  const double t = std::atan2(-dot(cross(a, b), n), dot(a, b));
  return t < 0 ? t + kTwoPi : t;
}

bool trace_arcs(AtomCell& cell, ArcSet& as) {
  as.vertices.clear();
  as.arcs.clear();
  as.loop_arcs.clear();
  as.loop_begin.clear();
  const auto m = static_cast<int32_t>(cell.planes.size());
  std::vector<int32_t> crossed(static_cast<size_t>(m), 0);

  // Vertices: crossing points kept by every other plane.
  thread_local std::vector<LivePlane> live_planes;
  live_planes.clear();
  for (int32_t r = 0; r < m; ++r)
    if (live(cell.planes[static_cast<size_t>(r)]))
      live_planes.push_back({cell.planes[static_cast<size_t>(r)].n, cell.planes[static_cast<size_t>(r)].e, r});
  bool degenerate = false;
  for (const Crossing& c : cell.crossings) {
    if (!live(cell.planes[static_cast<size_t>(c.p)]) || !live(cell.planes[static_cast<size_t>(c.q)])) continue;
    ++crossed[static_cast<size_t>(c.p)];
    ++crossed[static_cast<size_t>(c.q)];
    if (kept_by_others(live_planes, c.minus, c.p, c.q, degenerate)) as.vertices.push_back({c.minus, c.p, c.q});
    if (kept_by_others(live_planes, c.plus, c.p, c.q, degenerate)) as.vertices.push_back({c.plus, c.q, c.p});
    if (degenerate) return false;  // nothing further can save the measurement
  }

  // Each vertex lies on two circles; list them per plane.
  as.by_plane_begin.assign(static_cast<size_t>(m) + 1, 0);
  for (const Vertex& v : as.vertices) {
    ++as.by_plane_begin[static_cast<size_t>(v.start_plane) + 1];
    ++as.by_plane_begin[static_cast<size_t>(v.end_plane) + 1];
  }
  for (int32_t p = 0; p < m; ++p) as.by_plane_begin[static_cast<size_t>(p) + 1] += as.by_plane_begin[static_cast<size_t>(p)];
  as.by_plane.assign(2 * as.vertices.size(), 0);
  {
    std::vector<int32_t> fill(as.by_plane_begin.begin(), as.by_plane_begin.end() - 1);
    for (size_t k = 0; k < as.vertices.size(); ++k) {
      as.by_plane[static_cast<size_t>(fill[static_cast<size_t>(as.vertices[k].start_plane)]++)] = static_cast<int32_t>(k);
      as.by_plane[static_cast<size_t>(fill[static_cast<size_t>(as.vertices[k].end_plane)]++)] = static_cast<int32_t>(k);
    }
  }
  as.angle.assign(as.vertices.size(), 0.0);
  as.start_arc.assign(as.vertices.size(), -1);
  std::vector<int32_t> end_count(as.vertices.size(), 0);

  for (int32_t p = 0; p < m; ++p) {
    CellPlane& pl = cell.planes[static_cast<size_t>(p)];
    if (!live(pl)) continue;
    const int32_t b = as.by_plane_begin[static_cast<size_t>(p)];
    const int32_t e = as.by_plane_begin[static_cast<size_t>(p) + 1];
    if (b == e) {
      // No exposed vertex: a circle that nothing crosses is exposed whole;
      // one that is crossed but keeps no vertex is cut away entirely.
      pl.state = crossed[static_cast<size_t>(p)] == 0 ? kFullCircle : kKilled;
      continue;
    }
    if ((e - b) % 2 != 0) return false;
    // Order the circle's vertices by the walking angle.
    const Vec3 centre = pl.e * pl.n;
    Vec3 u, w;
    plane_frame(pl.n, u, w);
    for (int32_t k = b; k < e; ++k) {
      const int32_t v = as.by_plane[static_cast<size_t>(k)];
      const Vec3 rel = as.vertices[static_cast<size_t>(v)].x - centre;
      as.angle[static_cast<size_t>(v)] = std::atan2(dot(rel, w), dot(rel, u));
    }
    std::sort(as.by_plane.begin() + b, as.by_plane.begin() + e,
              [&](int32_t x, int32_t y) { return as.angle[static_cast<size_t>(x)] < as.angle[static_cast<size_t>(y)]; });
    const double rho = std::sqrt(pl.rho_sq);
    const int32_t count = e - b;
    // Starts and ends must alternate; an arc runs from each start to the
    // next vertex, which must be an end.
    int32_t first = b;
    while (first < e && as.vertices[static_cast<size_t>(as.by_plane[static_cast<size_t>(first)])].start_plane != p) ++first;
    if (first == e) return false;
    int32_t arcs_here = 0;
    for (int32_t k = 0; k < count; k += 2) {
      const int32_t s = as.by_plane[static_cast<size_t>(b + (first - b + k) % count)];
      const int32_t t = as.by_plane[static_cast<size_t>(b + (first - b + k + 1) % count)];
      const Vertex& vs = as.vertices[static_cast<size_t>(s)];
      const Vertex& vt = as.vertices[static_cast<size_t>(t)];
      if (vs.start_plane != p || vt.end_plane != p) return false;
      const double theta = arc_angle(vs.x - centre, vt.x - centre, pl.n);
      // Coincident vertices leave an arc of no length or of a whole turn.
      if (theta * rho < kTol || (kTwoPi - theta) * rho < kTol) return false;
      if (as.start_arc[static_cast<size_t>(s)] != -1) return false;
      as.start_arc[static_cast<size_t>(s)] = static_cast<int32_t>(as.arcs.size());
      ++end_count[static_cast<size_t>(t)];
      as.arcs.push_back({p, s, t, theta});
      ++arcs_here;
    }
    // Between an end and the next start the circle is cut away; those two
    // vertices must not coincide either.
    for (int32_t k = 1; k < count; k += 2) {
      const int32_t t = as.by_plane[static_cast<size_t>(b + (first - b + k) % count)];
      const int32_t s = as.by_plane[static_cast<size_t>(b + (first - b + k + 1) % count)];
      const double gap = arc_angle(as.vertices[static_cast<size_t>(t)].x - centre,
                                   as.vertices[static_cast<size_t>(s)].x - centre, pl.n);
      if (gap * rho < kTol || (kTwoPi - gap) * rho < kTol) return false;
    }
    pl.state = arcs_here;
  }
  for (size_t v = 0; v < as.vertices.size(); ++v)
    if (as.start_arc[v] == -1 || end_count[v] != 1) return false;

  // Chain the arcs into loops: each arc continues with the arc that starts
  // at its end vertex.
  as.used.assign(as.arcs.size(), 0);
  as.loop_begin.push_back(0);
  for (size_t a0 = 0; a0 < as.arcs.size(); ++a0) {
    if (as.used[a0]) continue;
    size_t a = a0;
    size_t length = 0;
    do {
      if (as.used[a] || ++length > as.arcs.size()) return false;
      as.used[a] = 1;
      as.loop_arcs.push_back(static_cast<int32_t>(a));
      a = static_cast<size_t>(as.start_arc[static_cast<size_t>(as.arcs[a].v_end)]);
    } while (a != a0);
    as.loop_begin.push_back(static_cast<int32_t>(as.loop_arcs.size()));
  }
  return true;
}

}  // namespace ov::spacevol
