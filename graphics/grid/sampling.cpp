/*
 * Moves data from a volume's nodes to a surface's vertices. Each entry point validates its
 * objects, rebuilds the node coordinates with axes, finds a vertex's cell with find_cell and
 * weights the cell's eight corners. map_grid_to_surface hands each vertex to sample_cell, where a
 * missing corner spoils the result. estimate_normals first differences the whole volume into three
 * node arrays, then averages these per vertex and skips missing corners. Node arrays run x
 * fastest, then y, then z, and node_index is the one place that encodes this.
 */
#include "graphics/grid/sampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/common/arrays.h"
#include "graphics/common/objects.h"

namespace ov::graphics {

namespace {

// Floor under a squared distance, so a vertex exactly on a node never divides by zero. That corner
// then has weight 1, and a corner 0.5 away has 2e-8 / 0.25 = 8e-8.
constexpr float kSmallestDistance2 = 2e-8f;
// Start of the search for the smallest squared distance. If each corner is farther than this the
// weights drop below 1, but dividing by their sum cancels the common factor.
constexpr float kDistanceStart = 100000.0f;

// Node coordinates min, min + step, ... by repeated addition.
bool build_axis(std::vector<float>& axis, int32_t n, float minimum, float step) {
  if (!size_array(axis, std::max(n, 0))) return false;
  // The sum runs in double and is rounded only when stored. The last node can still differ
  // slightly from the volume's stated maximum, so a vertex on the box face may fall just past it
  // and rely on find_cell's fallback.
  double at = minimum;
  for (int32_t i = 0; i < n; ++i, at += step) axis[static_cast<size_t>(i)] = static_cast<float>(at);
  return true;
}

struct axes {
  std::vector<float> x, y, z;
  bool build(const graphical_object& volume) {
    return build_axis(x, volume.nx, volume.xmin, volume.dx) && build_axis(y, volume.ny, volume.ymin, volume.dy) &&
           build_axis(z, volume.nz, volume.zmin, volume.dz);
  }
};

// The upper node c of the cell holding p: the last (or first) interval
// [axis(c - 1), axis(c)] with p inside; with none, the last cell.  A single
// node along the axis is its own cell.
int32_t find_cell(float p, const float* axis, int32_t n, bool last) {
  // A linear scan that treats both interval ends as inside, so an inner node belongs to two cells.
  // On the axis 0, 1, 2 the point p = 1 gives c = 2 with last set and c = 1 without it.
  int32_t found = -1;
  for (int32_t c = 1; c < n; ++c) {
    if (axis[c - 1] <= p && p <= axis[c]) {
      found = c;
      if (!last) break;
    }
  }
  if (found < 0) found = std::max(n - 1, 0);
  return found;
}

// For c = 0 this returns 0 again, so on a single-node axis the lower and upper corners are the
// same node. The doubled corners cancel when the weights are normalised.
int32_t lower_of(int32_t c) { return std::max(c - 1, 0); }

// With nx = ny = 3 the node (1, 1, 1) is 1 + 3 * (1 + 3 * 1) = 13. The 64-bit products keep large
// grids from overflowing.
int64_t node_index(int32_t nx, int32_t ny, int32_t i, int32_t j, int32_t k) {
  return i + int64_t{nx} * (j + int64_t{ny} * k);
}

// One component of the differenced gradient at node `at` with neighbours
// `stride` apart; has_lower / has_upper say whether the grid has them.
float difference(const float* v, int64_t at, int64_t stride, bool has_lower, bool has_upper, float h) {
  // A missing neighbour is treated like one beyond the grid's edge, so both lead to the same
  // one-sided difference.
  const bool upper_ok = has_upper && !is_missing(v[at + (has_upper ? stride : 0)]);
  const bool lower_ok = has_lower && !is_missing(v[at - (has_lower ? stride : 0)]);
  // An axis with one node has no neighbours and ends here, which makes the gradient missing for
  // the whole volume.
  if (!upper_ok && !lower_ok) return missing_value();
  if (!upper_ok) return (v[at] - v[at - stride]) / h;
  if (!lower_ok) return (v[at + stride] - v[at]) / h;
  // Two steps separate the neighbours, hence the half: values 1 and 5 with h = 0.5 give 4 * 0.5 /
  // 0.5 = 4.
  return (v[at + stride] - v[at - stride]) * 0.5f / h;
}

}  // namespace

void sample_cell(float px, float py, float pz, const float* values, float& result, const float* x_axis,
                 const float* y_axis, const float* z_axis, int32_t nx, int32_t ny, int32_t nz) {
  const int32_t cx = find_cell(px, x_axis, nx, true);
  const int32_t cy = find_cell(py, y_axis, ny, true);
  const int32_t cz = find_cell(pz, z_axis, nz, true);
  float d2[8], v[8];
  int n = 0;
  for (int32_t k : {lower_of(cz), cz})
    for (int32_t j : {lower_of(cy), cy})
      for (int32_t i : {lower_of(cx), cx}) {
        const float ddx = x_axis[i] - px, ddy = y_axis[j] - py, ddz = z_axis[k] - pz;
        d2[n] = std::max(ddx * ddx + ddy * ddy + ddz * ddz, kSmallestDistance2);
        v[n] = values[node_index(nx, ny, i, j, k)];
        ++n;
      }
  float dmin = kDistanceStart;
  for (float d : d2) dmin = std::min(dmin, d);
  float weighted = 0, total = 0;
  for (int c = 0; c < 8; ++c) {
    // Scaling by dmin keeps the weights at most 1 instead of letting 1 / d^2 grow huge near a
    // node.
    const float w = dmin / d2[c];
    weighted += w * v[c];
    total += w;
  }
  result = weighted * (1.0f / total);
}

int map_grid_to_surface(const graphics_request& request, int32_t term, graphical_object& surface) {
  if (term < 0 || term >= request.operand_count() || !request.operands[static_cast<size_t>(term)]) return kFailNoLabel;
  const auto& label = request.operands[static_cast<size_t>(term)]->label;
  auto* volume = label ? static_cast<graphical_object*>(find_by_name(2, *label, nullptr)) : nullptr;
  if (!volume) return kFailNoLabel;
  // This comes before the vertex checks, so the volume's coordinates are completed even when the
  // call then returns 6.
  if (make_grid_points(*volume, false) != kDone) return kFailMemory;
  if (volume->nx < 1 || volume->ny < 1 || volume->nz < 1 ||
      volume->values.size() < static_cast<size_t>(volume->grid_size()))
    return kFailMissing;
  axes ax;
  if (!ax.build(*volume)) return kFailMemory;
  // A negative point count is taken as zero: nothing is written and the call succeeds.
  const size_t count = static_cast<size_t>(std::max(surface.point_count, 0));
  if (surface.x.size() < count || surface.y.size() < count || surface.z.size() < count) return kFailMissing;
  // Every vertex is checked before any value is written.
  for (size_t p = 0; p < count; ++p) {
    const float x = surface.x[p], y = surface.y[p], z = surface.z[p];
    // The comparisons are negated as a whole so that a NaN coordinate, for which each comparison
    // is false, is rejected too.
    if (!(x >= volume->xmin && x <= volume->xmax) || !(y >= volume->ymin && y <= volume->ymax) ||
        !(z >= volume->zmin && z <= volume->zmax))
      return kFailOutsideVolume;
  }
  if (surface.values.size() < count && !size_array(surface.values, static_cast<int64_t>(count))) return kFailMemory;
  for (size_t p = 0; p < count; ++p)
    sample_cell(surface.x[p], surface.y[p], surface.z[p], volume->values.data(), surface.values[p], ax.x.data(),
                ax.y.data(), ax.z.data(), volume->nx, volume->ny, volume->nz);
  return kDone;
}

int estimate_normals(const graphics_request& request, graphical_object& surface) {
  const graphical_object* volume = request.result;
  if (!volume || volume->nx < 1 || volume->ny < 1 || volume->nz < 1) return kFailMissing;
  // A point count of zero or less means not stated and falls back to the grid size. A stated count
  // must equal nx * ny * nz, since the loops below index by node.
  const int64_t nodes = volume->point_count > 0 ? volume->point_count : volume->grid_size();
  if (nodes != volume->grid_size() || volume->values.size() < static_cast<size_t>(nodes)) return kFailMissing;
  const int32_t nx = volume->nx, ny = volume->ny, nz = volume->nz;
  std::vector<float> ngx, ngy, ngz;
  if (!size_array(ngx, nodes) || !size_array(ngy, nodes) || !size_array(ngz, nodes)) return kFailMemory;
  const float* v = volume->values.data();
  // Index distance to the next node along y and along z: 4 and 16 for a 4 x 4 x 4 grid.
  const int64_t row = nx, layer = int64_t{nx} * ny;
  for (int32_t k = 0; k < nz; ++k)
    for (int32_t j = 0; j < ny; ++j)
      for (int32_t i = 0; i < nx; ++i) {
        const int64_t at = node_index(nx, ny, i, j, k);
        // Needed because a centred difference never reads the node's own value and would give a
        // missing node a finite gradient.
        if (is_missing(v[at])) {
          ngx[at] = ngy[at] = ngz[at] = missing_value();
          continue;
        }
        ngx[at] = difference(v, at, 1, i > 0, i < nx - 1, volume->dx);
        ngy[at] = difference(v, at, row, j > 0, j < ny - 1, volume->dy);
        ngz[at] = difference(v, at, layer, k > 0, k < nz - 1, volume->dz);
      }
  axes ax;
  if (!ax.build(*volume)) return kFailMemory;
  const size_t count = static_cast<size_t>(std::max(surface.point_count, 0));
  if (surface.x.size() < count || surface.y.size() < count || surface.z.size() < count) return kFailMissing;
  for (auto* g : {&surface.gx, &surface.gy, &surface.gz})
    if (g->size() < count && !size_array(*g, static_cast<int64_t>(count))) return kFailMemory;
  for (size_t p = 0; p < count; ++p) {
    const float px = surface.x[p], py = surface.y[p], pz = surface.z[p];
    // Here a vertex on an inner node takes the lower of its two cells, unlike in sample_cell.
    const int32_t cx = find_cell(px, ax.x.data(), nx, false);
    const int32_t cy = find_cell(py, ax.y.data(), ny, false);
    const int32_t cz = find_cell(pz, ax.z.data(), nz, false);
    float d2[8], g[8][3];
    int kept = 0;
    float dmin = kDistanceStart;
    for (int32_t i : {lower_of(cx), cx})
      for (int32_t j : {lower_of(cy), cy})
        for (int32_t k : {lower_of(cz), cz}) {
          const int64_t at = node_index(nx, ny, i, j, k);
          // A corner whose value or differenced gradient is missing would
          // put a NaN into the normal.
          if (is_missing(v[at]) || is_missing(ngx[at]) || is_missing(ngy[at]) || is_missing(ngz[at])) continue;
          const float ddx = ax.x[i] - px, ddy = ax.y[j] - py, ddz = ax.z[k] - pz;
          float d = ddx * ddx + ddy * ddy + ddz * ddz;
          // The negated test also sends a NaN distance to the floor.
          if (!(d > kSmallestDistance2)) d = kSmallestDistance2;
          d2[kept] = d;
          g[kept][0] = ngx[at], g[kept][1] = ngy[at], g[kept][2] = ngz[at];
          dmin = std::min(dmin, d);
          ++kept;
        }
    // With no corner kept the weight sum would be zero, so the vertex gets the marker and the call
    // still succeeds.
    if (kept == 0) {
      surface.gx[p] = surface.gy[p] = surface.gz[p] = missing_value();
      continue;
    }
    double s = 0, G[3] = {0, 0, 0};
    for (int c = 0; c < kept; ++c) {
      const double w = dmin / d2[c];
      s += w;
      for (int a = 0; a < 3; ++a) G[a] += w * g[c][a];
    }
    for (double& a : G) a /= s;
    const double length = std::sqrt(G[0] * G[0] + G[1] * G[1] + G[2] * G[2]);
    // A flat region has no direction to normalise. The negated test keeps a NaN length out of the
    // division as well.
    if (!(length > 0)) {
      surface.gx[p] = surface.gy[p] = surface.gz[p] = 0.0f;
      continue;
    }
    // An iso value of zero counts as positive.
    const double sign = request.value < 0 ? -1.0 : 1.0;
    surface.gx[p] = static_cast<float>(sign * G[0] / length);
    surface.gy[p] = static_cast<float>(sign * G[1] / length);
    surface.gz[p] = static_cast<float>(sign * G[2] / length);
  }
  return kDone;
}

}  // namespace ov::graphics
