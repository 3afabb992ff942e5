/*
 * Fits a slope to the z values around each node of the structure by solving small weighted normal
 * equations. For one node at a time, the driver has the offsets and areas written to the caller's
 * scratch and fits from them before the next node overwrites them. The fit reads the site list
 * from the node's record again and pairs it with the scratch by position, so the record must not
 * change in between.
 */
#include "nodegradient.h"

#include "stop.h"

namespace ov::benchtop {

int EstimateNodeGradients(const Diagram& d, const double* values, const NeighbourScratch& scratch, double* gradients) {
  // Zero first: a stop at status 10 leaves the later nodes in the
  // interpolant, and they must not carry stale values.
  for (int k = 0; k < 2 * d.n; ++k) gradients[k] = 0;
  for (int k = 1; k <= d.n; ++k) {
    // Nodes left out of the structure have no record and keep the zero gradient.
    if (d.node_pos(k) <= 0) continue;
    int count;
    const int status = NodeCoordinates(d, k, scratch, count);
    if (status == 9) continue;
    if (status != 0) return status;
    double gx, gy;
    if (FitNodeGradient(d, values, k, scratch.coordinates, scratch.offsets, count, gx, gy) != 0) throw ScatterStop(766);
    gradients[2 * (k - 1)] = gx;
    gradients[2 * (k - 1) + 1] = gy;
  }
  return 0;
}

int NodeCoordinates(const Diagram& d, int k, const NeighbourScratch& scratch, int& count) {
  const int position = d.node_pos(k);
  count = d.at(position + 1);
  if (count > scratch.capacity) return 10;
  const int* sites = &d.at(position + 2);
  const double xk = d.node_x(k), yk = d.node_y(k);
  for (int i = 0; i < count; ++i) SiteOffset(d, xk, yk, sites[i], scratch.offsets[2 * i], scratch.offsets[2 * i + 1]);
  NeighbourAreas(count, sites, scratch.offsets, scratch.coordinates, nullptr);
  return 0;
}

int FitNodeGradient(const Diagram& d, const double* values, int k, const double* coordinates, const double* offsets,
                    int count, double& gx, double& gy, int* mode) {
  gx = gy = 0;
  if (!d.has_node(k)) return 9;
  const int position = d.node_pos(k);
  const int sites = d.at(position + 1);
  const double zk = values[k - 1];
  double sx = 0, sy = 0, sr = 0, sz = 0, w_sum = 0;
  double axx = 0, axy = 0, ayy = 0, axz = 0, ayz = 0;
  int nodes = 0, lines = 0, met = 0;
  for (int i = 0; i < sites; ++i) {
    const int s = d.at(position + 2 + i);
    if (s == 0) throw ScatterStop(767);
    ++met;
    if (s < 0) {
      // A region line has no z value, and its negative number must not index values. It still
      // counts in met, and its presence selects the boundary models below.
      ++lines;
      continue;
    }
    const double dx = offsets[2 * i], dy = offsets[2 * i + 1];
    const double dz = values[s - 1] - zk;
    const double w = coordinates[i];
    const double r2 = dx * dx + dy * dy;
    const double u = w / r2;
    sx += w * dx;
    sy += w * dy;
    sr += w * r2;
    sz += w * dz;
    w_sum += w;
    ++nodes;
    axx += u * dx * dx;
    axy += u * dx * dy;
    ayy += u * dy * dy;
    axz += u * dx * dz;
    ayz += u * dy * dz;
  }
  // A different count means the coordinates were not computed from this record.
  if (met != count) throw ScatterStop(770);

  const auto report = [&](int used) {
    if (mode) *mode = used;
    return 0;
  };
  // The linear model dz = gx dx + gy dy.
  const double d_linear = axx * ayy - axy * axy;
  // Cramer's rule. Neighbours at (1, 0) and (0, 1) with weight 1 and dz of 2 and -3 give axx = ayy
  // = 1, axy = 0, axz = 2 and ayz = -3, so the gradient is (2, -3).
  const auto linear = [&](int used) {
    gx = (ayy * axz - axy * ayz) / d_linear;
    gy = (axx * ayz - axy * axz) / d_linear;
    return report(used);
  };
  if (lines == 0) return linear(0);  // an interior node has neighbours on all sides
  if (nodes >= 3) {
    // dz = gx dx + gy dy + c r^2 with c eliminated through the weighted sums.
    const double v = axx - sx * sx / sr, u = axy - sx * sy / sr, y = ayy - sy * sy / sr;
    const double det = v * y - u * u;
    // The sums scale like areas, so this ratio does too: coordinates shrunk to 1/100 make it 10000
    // times smaller against a fixed threshold.
    if (det / w_sum >= kGradientModelThreshold) {
      const double bx = axz - sz * sx / sr, by = ayz - sz * sy / sr;
      gx = (y * bx - u * by) / det;
      gy = (v * by - u * bx) / det;
      return report(1);
    }
  }
  if (nodes >= 2 && d_linear / w_sum >= kGradientModelThreshold) return linear(2);
  if (nodes >= 1) {
    // A single neighbour at (3, 4) with dz = 10 gives (10 * 3 / 25, 10 * 4 / 25) = (1.2, 1.6),
    // whatever its weight.
    gx = axz / w_sum;
    gy = ayz / w_sum;
    return report(3);
  }
  return report(4);
}

}  // namespace ov::benchtop
