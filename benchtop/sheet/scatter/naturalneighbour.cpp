#include "naturalneighbour.h"

#include <cmath>

#include "stop.h"

namespace ov::benchtop {
namespace {

struct V2 {
  double x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(double s, V2 a) { return {s * a.x, s * a.y}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
double length(V2 a) { return std::sqrt(dot(a, a)); }

// The circumcentre of the origin, o and e.
V2 circumcentre(V2 o, V2 e) {
  const double s = 0.5 / cross(o, e);
  const double oo = dot(o, o), ee = dot(e, e);
  return {s * (oo * e.y - ee * o.y), s * (ee * o.x - oo * e.x)};
}

V2 circumcentre(V2 a, V2 b, V2 c) { return a + circumcentre(b - a, c - a); }

}  // namespace

int TraceNaturalNeighbours(Diagram& d, double inside_tolerance, double coincidence_tolerance, int start, double px,
                           double py, int& nearest) {
  nearest = 0;
  int line_site;
  double distance;
  if (TestInsideRegion(d, inside_tolerance, px, py, line_site, distance) != 0) return 4;
  if (d.inserted == 0) {
    const int m = d.at(2);
    if (d.lsize < d.next_free + m + 1) return 6;
    d.at(d.next_free) = 0;
    d.at(d.next_free + 1) = m;
    for (int i = 0; i < m; ++i) d.at(d.next_free + 2 + i) = d.at(m + 2 - i);
    return 0;
  }
  int k;
  double d2;
  const int status = WalkToNearestNode(d, start, coincidence_tolerance, px, py, k, d2);
  nearest = k;
  if (status != 0) return status;

  // The walk goes down from the top of the store, each site at least two
  // positions above the free end, so that the record fits below it.
  int top = d.lsize + 1;
  const auto put = [&](int site) {
    if (top - 1 < d.next_free + 2) {
      CompactStore(d);
      ++d.compactions;
      if (top - 1 < d.next_free + 2) return false;
    }
    d.at(--top) = site;
    return true;
  };
  int tied;
  int previous = k, site = FirstCellSite(d, px, py, k, 732, tied);
  for (;;) {
    const int next = NextCellSite(d, px, py, site, previous, 733, 732, tied);
    if (!put(site)) return 6;
    if (next == k) break;
    previous = site;
    site = next;
  }
  if (!put(k)) return 6;
  const int count = d.lsize + 1 - top;
  d.at(d.next_free) = 0;
  d.at(d.next_free + 1) = count;
  for (int i = 0; i < count; ++i) d.at(d.next_free + 2 + i) = d.at(top + i);
  return 0;
}

void SiteOffset(const Diagram& d, double px, double py, int e, double& dx, double& dy) {
  if (e == 0) throw ScatterStop(742);
  if (e > 0) {
    dx = d.node_x(e) - px;
    dy = d.node_y(e) - py;
    return;
  }
  LineMirrorOffset(d.line(-e), px, py, dx, dy);
}

void NeighbourAreas(int count, const int* sites, const double* offsets, double* coordinates, double* derivatives) {
  const auto offset = [&](int i) { return V2{offsets[2 * i], offsets[2 * i + 1]}; };
  const auto add_derivative = [&](int i, V2 w) {
    derivatives[2 * i] += w.x;
    derivatives[2 * i + 1] += w.y;
  };
  for (int i = 0; i < count; ++i) {
    const int before = (i - 1 + count) % count, after = (i + 1) % count;
    const V2 di = offset(i);
    const V2 va = circumcentre(offset(before), di);
    const V2 vb = circumcentre(di, offset(after));
    const bool line_site = sites[i] < 0;
    // A line site's position is P's mirror image and moves with P: each edge
    // of its old cell, on the bisector of it and site k, moves too; the area
    // it gains there (reflected back to P's motion) is site k's loss.
    const auto mirror_edge = [&](V2 p, V2 q, int k) {
      const double l = length(p - q), r = length(offset(k) - di);
      const V2 w = (l / (2 * r)) * (p + q - 2 * di);
      const V2 reflected = w - (2 * dot(di, w) / dot(di, di)) * di;
      add_derivative(i, reflected);
      add_derivative(k, -1.0 * reflected);
    };

    // Walk the old cell of site i inside P's cell from vb back to va, a fan
    // of triangles at va.
    double area = 0;
    int current = after;
    V2 vertex = vb;
    for (;;) {
      const V2 dc = offset(current);
      int winner = -1;
      double tbest = 0;
      for (int c = (current + 1) % count; current != before; c = (c + 1) % count) {
        const V2 e = offset(c);
        const double g = (di.y - dc.y) * (e.x - dc.x) - (di.x - dc.x) * (e.y - dc.y);
        if (g > 0) {
          const double t = ((e.x - di.x) * (e.x - dc.x) + (e.y - di.y) * (e.y - dc.y)) / g;
          if (winner < 0 || t <= tbest) {
            winner = c;
            tbest = t;
          }
        }
        if (c == before) break;
      }
      if (winner < 0) break;
      const V2 next = circumcentre(di, dc, offset(winner));
      area += 0.5 * cross(vertex - va, next - va);
      if (derivatives && line_site) mirror_edge(vertex, next, current);
      vertex = next;
      current = winner;
    }
    if (derivatives && line_site) mirror_edge(vertex, va, current);
    coordinates[i] = area;
    // A node site: P's own edge with it, (l / r) times its midpoint.
    if (derivatives && !line_site) add_derivative(i, (length(va - vb) / (2 * length(di))) * (va + vb));
  }
}

int PointCoordinates(const Diagram& d, const NeighbourScratch& scratch, double px, double py, int& boundary,
                     int& count) {
  const int position = d.next_free;
  count = d.at(position + 1);
  boundary = 0;
  if (count > scratch.capacity) return 10;
  const int* sites = &d.at(position + 2);
  for (int i = 0; i < count; ++i) {
    SiteOffset(d, px, py, sites[i], scratch.offsets[2 * i], scratch.offsets[2 * i + 1]);
    scratch.derivatives[2 * i] = scratch.derivatives[2 * i + 1] = 0;
    if (sites[i] < 0) boundary = 5;
  }
  NeighbourAreas(count, sites, scratch.offsets, scratch.coordinates, scratch.derivatives);
  return 0;
}

int InterpolateAtPoint(Diagram& d, double inside_tolerance, double coincidence_tolerance, int start, double px,
                       double py, const NeighbourScratch& scratch, const double* values, const double* gradients,
                       int& nearest, double& f, double& fx, double& fy) {
  const auto gradient = [&](int k) { return V2{gradients[2 * (k - 1)], gradients[2 * (k - 1) + 1]}; };
  int status = TraceNaturalNeighbours(d, inside_tolerance, coincidence_tolerance, start, px, py, nearest);
  if (status == 5) {
    const V2 g = gradient(nearest);
    f = values[nearest - 1] + dot(g, V2{px - d.node_x(nearest), py - d.node_y(nearest)});
    fx = g.x;
    fy = g.y;
    return 5;
  }
  if (status != 0) return status;
  int boundary, count;
  status = PointCoordinates(d, scratch, px, py, boundary, count);
  if (status != 0) return status;

  // Sums over the node neighbours, each with its gradient by P.
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0, sz = 0, szeta = 0;
  V2 ds0{0, 0}, ds1{0, 0}, ds2{0, 0}, ds3{0, 0}, dsz{0, 0}, dszeta{0, 0};
  V2 x_sum{0, 0}, g_sum{0, 0};      // X and G
  V2 dx_by_x{0, 0}, dx_by_y{0, 0};  // dX/dx, dX/dy
  V2 dg_by_x{0, 0}, dg_by_y{0, 0};  // dG/dx, dG/dy
  const int* sites = &d.at(d.next_free + 2);
  bool any_node = false;
  for (int i = 0; i < count; ++i) {
    const int j = sites[i];
    if (j < 0) continue;
    any_node = true;
    const double lambda = scratch.coordinates[i];
    const V2 dl{scratch.derivatives[2 * i], scratch.derivatives[2 * i + 1]};
    const V2 dj{scratch.offsets[2 * i], scratch.offsets[2 * i + 1]};
    const double r = length(dj);
    const V2 dr = (-1.0 / r) * dj;  // d r / dP
    const double z = values[j - 1];
    const V2 g = gradient(j);
    const double zeta = z - dot(g, dj);
    s0 += lambda;
    s1 += lambda * r;
    s2 += lambda / r;
    s3 += lambda * r * r;
    sz += lambda * z;
    szeta += lambda / r * zeta;
    ds0 = ds0 + dl;
    ds1 = ds1 + r * dl + lambda * dr;
    const V2 dweight = (1.0 / r) * dl - (lambda / (r * r)) * dr;  // d (lambda / r) / dP
    ds2 = ds2 + dweight;
    ds3 = ds3 + (r * r) * dl;
    dsz = dsz + z * dl;
    dszeta = dszeta + zeta * dweight + (lambda / r) * g;
    x_sum = x_sum - lambda * dj;
    g_sum = g_sum + lambda * g;
    dx_by_x = dx_by_x - dl.x * dj;
    dx_by_y = dx_by_y - dl.y * dj;
    dg_by_x = dg_by_x + dl.x * g;
    dg_by_y = dg_by_y + dl.y * g;
  }
  if (!any_node) return 8;  // no node in the structure, so no start node either
  if (boundary == 5) {
    // The correction keeps a linear function reproduced where P's cell
    // touches the boundary, and S3 gains the term that vanishes inside.
    dx_by_x.x += s0;
    dx_by_y.y += s0;
    const double correction = dot(g_sum, x_sum) / s0;
    sz += correction;
    dsz.x += (dot(dg_by_x, x_sum) + dot(g_sum, dx_by_x)) / s0 - correction * ds0.x / s0;
    dsz.y += (dot(dg_by_y, x_sum) + dot(g_sum, dx_by_y)) / s0 - correction * ds0.y / s0;
    ds3 = ds3 + 2.0 * x_sum;
  }
  const double numerator = s3 * szeta + sz * s1;
  const double denominator = s3 * s2 + s0 * s1;
  const V2 dnumerator = szeta * ds3 + s3 * dszeta + s1 * dsz + sz * ds1;
  const V2 ddenominator = s2 * ds3 + s3 * ds2 + s1 * ds0 + s0 * ds1;
  f = numerator / denominator;
  fx = (dnumerator.x - f * ddenominator.x) / denominator;
  fy = (dnumerator.y - f * ddenominator.y) / denominator;
  return 0;
}

}  // namespace ov::benchtop
