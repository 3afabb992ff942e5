#include "libraries/spacevol/fractions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ov::spacevol {
namespace {

struct Pt {
  double x, y;
};
inline double cross2(Pt a, Pt b) { return a.x * b.y - a.y * b.x; }
inline double dot2(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }

constexpr int32_t kBox = -1;  // edge label of the bounding square

// Signed area of the disk of radius r about the origin intersected with the
// triangle (origin, a, b); `inside` gets whether the segment a-b passes
// through the disk's interior.
double wedge_area(Pt a, Pt b, double r, bool& inside) {
  const double r2 = r * r;
  auto sector = [&](Pt p, Pt q) { return 0.5 * r2 * std::atan2(cross2(p, q), dot2(p, q)); };
  inside = false;
  const Pt d{b.x - a.x, b.y - a.y};
  const double dd = dot2(d, d);
  if (dd == 0) return 0;
  const double ad = dot2(a, d);
  const double disc = ad * ad - dd * (dot2(a, a) - r2);
  if (disc <= 0) return sector(a, b);
  const double s = std::sqrt(disc);
  const double t1 = std::max((-ad - s) / dd, 0.0);
  const double t2 = std::min((-ad + s) / dd, 1.0);
  if (t1 >= t2) return sector(a, b);
  inside = true;
  const Pt p1{a.x + t1 * d.x, a.y + t1 * d.y};
  const Pt p2{a.x + t2 * d.x, a.y + t2 * d.y};
  return sector(a, p1) + 0.5 * cross2(p1, p2) + sector(p2, b);
}

}  // namespace

double face_area(const AtomCell& cell, int32_t p, int32_t* true_edges) {
  const CellPlane& pl = cell.planes[static_cast<size_t>(p)];
  if (true_edges) *true_edges = 0;
  const double rho = std::sqrt(pl.rho_sq);
  Vec3 u, w;
  plane_frame(pl.n, u, w);
  // The face in the plane's own coordinates about the circle's centre: a
  // square around the disk, clipped by the other planes' half-planes.
  const double s = 1.5 * rho;
  // Scratch kept between calls on one thread (calls may run on several).
  thread_local std::vector<Pt> poly, next_poly;
  thread_local std::vector<int32_t> label, next_label;
  poly.assign({{-s, -s}, {s, -s}, {s, s}, {-s, s}});
  label.assign(4, kBox);
  for (size_t r = 0; r < cell.planes.size() && !poly.empty(); ++r) {
    const CellPlane& o = cell.planes[r];
    if (static_cast<int32_t>(r) == p || !live(o)) continue;
    const Pt a{dot(u, o.n), dot(w, o.n)};
    const double b = o.e - pl.e * dot(pl.n, o.n);
    if (dot2(a, a) < 1e-24) {  // parallel: all or nothing
      if (b < 0) poly.clear();
      continue;
    }
    const size_t k = poly.size();
    // A half-plane that holds every corner leaves the polygon as it is.
    size_t outside = 0;
    while (outside < k && dot2(a, poly[outside]) - b <= 0) ++outside;
    if (outside == k) continue;
    next_poly.clear();
    next_label.clear();
    for (size_t i = 0; i < k; ++i) {
      const Pt S = poly[i];
      const Pt E = poly[(i + 1) % k];
      const double fs = dot2(a, S) - b;
      const double fe = dot2(a, E) - b;
      auto crossing = [&] {
        const double t = fs / (fs - fe);
        return Pt{S.x + t * (E.x - S.x), S.y + t * (E.y - S.y)};
      };
      if (fs <= 0) {
        next_poly.push_back(S);
        next_label.push_back(label[i]);
        if (fe > 0) {
          next_poly.push_back(crossing());
          next_label.push_back(static_cast<int32_t>(r));
        }
      } else if (fe <= 0) {
        next_poly.push_back(crossing());
        next_label.push_back(label[i]);
      }
    }
    if (next_poly.size() < 3) next_poly.clear();
    poly.swap(next_poly);
    label.swap(next_label);
  }
  double area = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    bool inside = false;
    area += wedge_area(poly[i], poly[(i + 1) % poly.size()], rho, inside);
    if (true_edges && inside && label[i] != kBox) ++*true_edges;
  }
  return std::max(area, 0.0);
}

double volume_fraction(const AtomCell& cell, double* area_over_2pi, int32_t* true_edges) {
  const double R = cell.radius;
  double sum = 0;
  for (size_t p = 0; p < cell.planes.size(); ++p) {
    if (!live(cell.planes[p])) continue;
    int32_t edges = 0;
    const double a = face_area(cell, static_cast<int32_t>(p), &edges);
    sum += cell.planes[p].e * a;
    if (area_over_2pi) area_over_2pi[p] = a / kTwoPi;
    if (true_edges) true_edges[p] = edges;
  }
  return sum / (kFourPi * R * R * R);
}

double triangle_solid_angle(Vec3 a, Vec3 b, Vec3 c) {
  return 2.0 * std::atan2(dot(a, cross(b, c)), 1.0 + dot(a, b) + dot(b, c) + dot(c, a));
}

double area_fraction(const AtomCell& cell, const ArcSet& as) {
  const double R = cell.radius;
  double sum = 0;    // in units of the whole sphere
  double upper = 1;  // the exposed part lies in every kept cap ...
  double cut = 0;    // ... and misses at most the cut-away caps together
  for (const CellPlane& pl : cell.planes) {
    if (!live(pl)) continue;
    const double kept = 0.5 * (1 + pl.e / R);
    upper = std::min(upper, kept);
    cut += 1 - kept;
    if (pl.state == kFullCircle) sum += kept;
  }
  // The fan's apex is the one of 26 fixed directions farthest from being
  // opposite any point of the loop, where a triangle would be ill-defined.
  static const std::vector<Vec3> apexes = [] {
    std::vector<Vec3> v;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        for (int k = -1; k <= 1; ++k)
          if (i || j || k) v.push_back(unit(Vec3{double(i), double(j), double(k)}));
    return v;
  }();
  const double inv_r = 1.0 / R;
  for (size_t l = 0; l < as.loops(); ++l) {
    const auto b = static_cast<size_t>(as.loop_begin[l]);
    const auto e = static_cast<size_t>(as.loop_begin[l + 1]);
    Vec3 apex = apexes[0];
    double best = -1;
    for (const Vec3& c : apexes) {
      double worst = 2;
      for (size_t k = b; k < e; ++k) {
        const Arc& arc = as.arcs[static_cast<size_t>(as.loop_arcs[k])];
        worst = std::min(worst, 1 + inv_r * dot(c, as.vertices[static_cast<size_t>(arc.v_start)].x));
        worst = std::min(worst, 1 + dot(c, cell.planes[static_cast<size_t>(arc.plane)].n));
      }
      if (worst > best) {
        best = worst;
        apex = c;
      }
    }
    double loop = 0;
    for (size_t k = b; k < e; ++k) {
      const Arc& arc = as.arcs[static_cast<size_t>(as.loop_arcs[k])];
      const CellPlane& pl = cell.planes[static_cast<size_t>(arc.plane)];
      const Vec3 vs = inv_r * as.vertices[static_cast<size_t>(arc.v_start)].x;
      const Vec3 ve = inv_r * as.vertices[static_cast<size_t>(arc.v_end)].x;
      // The arc walks clockwise about its pole n, so the sector it sweeps
      // (theta (1 - e/R) of the unit sphere) lies on its right.
      loop += triangle_solid_angle(apex, vs, pl.n) + triangle_solid_angle(apex, pl.n, ve) -
              arc.theta * (1 - pl.e * inv_r);
    }
    sum += loop / kFourPi;
  }
  double f = sum - std::floor(sum);
  // The reduction cannot tell 0 from 1: a nearly buried sphere whose sum
  // rounds just below an integer would come out whole.  The bounds decide.
  if (f > upper + 1e-6) f = std::max(f - 1, 0.0);
  if (f < 1 - cut - 1e-6) f = std::min(f + 1, 1.0);
  return f;
}

}  // namespace ov::spacevol
