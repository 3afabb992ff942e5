/*
 * Turns scattered points into a smooth surface sampled on a grid. SetPoints stores the points,
 * builds the neighbour structure over their slightly enlarged bounding rectangle and fits the node
 * gradients; EvaluateGrid then interpolates a height and two tangents at the grid vertices. Both
 * work on the member arrays through diagram() and scratch(), so SetPoints has to succeed before a
 * grid can be filled. A ScatterStop thrown on the way is caught in either method and its code kept
 * in status.
 */
#include "scatter.h"

#include <cmath>

#include "benchtop/document/vecmat.h"
#include "nodegradient.h"
#include "stop.h"

namespace ov::benchtop {

CScatterInterpolator::CScatterInterpolator() = default;

Diagram CScatterInterpolator::diagram() {
  return Diagram{.lines = lines,
                 .nl = line_count,
                 .line_record = line_record,
                 .node_xy = node_xy,
                 .n = node_count,
                 .node_record = node_record,
                 .free_head = free_head,
                 .start_node = start_node,
                 .inserted = inserted_count,
                 .store = store,
                 .lsize = store_capacity,
                 .next_free = next_free,
                 .records_start = records_start,
                 .compactions = compaction_count};
}

// The initialisers are positional and three of them are pointers of one type, so their order must
// follow the struct.
NeighbourScratch CScatterInterpolator::scratch() {
  return NeighbourScratch{neighbour_capacity, coordinates, offsets, coordinate_derivatives};
}

bool CScatterInterpolator::SetPoints(const double* x, const double* y, const double* z, int n) {
  line_count = kLines;
  // A refused set leaves no structure to evaluate: walks from node 0 stop
  // with status 8.
  start_node = 0;
  if (n < 1) return false;
  if (n > kMaxNodes) {
    status = 7;
    return false;
  }
  // Checked before the bounds are taken, because comparisons with NaN are false and would let it
  // slip past them.
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(x[k]) || !std::isfinite(y[k])) return false;
  xmin = xmax = x[0];
  ymin = ymax = y[0];
  for (int k = 0; k < n; ++k) {
    node_xy[2 * k] = x[k];
    node_xy[2 * k + 1] = y[k];
    if (x[k] < xmin) xmin = x[k];
    if (x[k] > xmax) xmax = x[k];
    if (y[k] < ymin) ymin = y[k];
    if (y[k] > ymax) ymax = y[k];
  }
  // A single point, or points all on one vertical or horizontal line, span no rectangle.
  if (xmin == xmax || ymin == ymax) return false;
  const double mx = (xmax - xmin) * 0.05, my = (ymax - ymin) * 0.05;
  xmin -= mx;
  xmax += mx;
  ymin -= my;
  ymax += my;
  // Each line is a x + b y + c, at most zero inside. For x from 0 to 10 the margin is 0.5, so the
  // first two are -x - 0.5 and x - 10.5.
  const double region[3 * kLines] = {-1, 0, xmin, 1, 0, -xmax, 0, -1, ymin, 0, 1, -ymax};
  for (int i = 0; i < 3 * kLines; ++i) lines[i] = region[i];
  node_count = n;
  start_node = 0;
  try {
    Diagram d = diagram();
    status = BuildDiagram(d, inside_tolerance, coincidence_tolerance);
    // Outside or repeated points (4, 5) simply stay out.  A full store
    // would leave the later points out of a surface that is then drawn as
    // if it held them; a region that is no rectangle (coordinates whose
    // range overflows) holds no structure at all.
    if (status == 6 || (status >= 1 && status <= 3)) {
      start_node = 0;
      return false;
    }
    for (int k = 0; k < n; ++k) node_z[k] = z[k];
    // Status 10 from here does not refuse the set: the nodes not reached keep zero gradients.
    status = EstimateNodeGradients(d, node_z, scratch(), gradients);
  } catch (const ScatterStop& stop) {
    status = stop.code();
    start_node = 0;
    return false;
  }
  return true;
}

void CScatterInterpolator::EvaluateGrid(double* grid, double* tangents, int nx, int ny) {
  status = 0;
  try {
    if (forced_stop_for_tests != 0) throw ScatterStop(forced_stop_for_tests);
    Diagram d = diagram();
    const NeighbourScratch s = scratch();
    int remembered = 0;  // the first node met in the previous column
    for (int i = 0; i < nx; ++i) {
      // Each column starts its walk from the first node met in the previous one, which is near its
      // own first vertex, or from start_node if that column met none.
      int start = remembered != 0 ? remembered : start_node;
      remembered = 0;
      for (int j = 0; j < ny; ++j) {
        double* node = grid + 3 * (j * nx + i);
        int nearest;
        double f, fx, fy;
        const int found = InterpolateAtPoint(d, inside_tolerance, coincidence_tolerance, start, node[0], node[1], s,
                                             node_z, gradients, nearest, f, fx, fy);
        // A vertex outside the region keeps the z and tangents it came with.
        if (found == 4) continue;
        if (found != 0 && found != 5) {
          status = found;
          return;
        }
        node[2] = f;
        double* t = tangents + 6 * (j * nx + i);
        // The tangent along y comes first, then the one along x. With fy = 0.75 the first is (0,
        // 1, 0.75), of length 1.25, and becomes (0, 0.8, 0.6).
        t[0] = 0, t[1] = 1, t[2] = fy;
        t[3] = 1, t[4] = 0, t[5] = fx;
        VecNormalize(t);
        VecNormalize(t + 3);
        start = nearest;
        if (remembered == 0) remembered = nearest;
      }
    }
  } catch (const ScatterStop& stop) {
    status = stop.code();
  }
}

}  // namespace ov::benchtop
