// The smooth surface through scattered points (x, y, z) that an XYZ plot
// draws: the points are enclosed in a rectangle 5 % larger on every side,
// the bounded Voronoi structure of them is built (voronoi.h), a gradient is
// estimated at every point (nodegradient.h), and Sibson's C1 natural-
// neighbour interpolant and its gradient are evaluated at the nodes of a
// rectangular grid (naturalneighbour.h).
//
// The object owns no heap memory: every array has a fixed capacity, and it
// is meant to live on the stack for one drawing pass.  Indices of nodes,
// sites and store positions are 1-based in the routines; the arrays here
// are the routines' storage, slot k at index k - 1.
#pragma once

#include "naturalneighbour.h"
#include "voronoi.h"

namespace ov::benchtop {

class CScatterInterpolator {
 public:
  static constexpr int kMaxNodes = 1000;
  static constexpr int kStoreSize = 9000;
  static constexpr int kLines = 4;
  static constexpr int kMaxNeighbours = 50;

  // Both tolerances 0, store capacity 9000, neighbour capacity 50; every
  // other field zero.
  CScatterInterpolator();

  // Fits the surface through n points.  False, with no surface, for n < 1,
  // a range of x or y of zero, a coordinate that is not finite, more than
  // 1000 points (status 7), a store that overflows (status 6), a range that
  // overflows the region's arithmetic (status 1-3), or a stop
  // code (706-770, in the status field).  True otherwise, with the status
  // of the gradient step (0, or 10 for a node of more than 50 neighbours,
  // whose later nodes keep zero gradients); points outside the region or
  // repeating an earlier point take no part.
  bool SetPoints(const double* x, const double* y, const double* z, int n);

  // Grid node (i, j), i = 0..nx-1 along x and j = 0..ny-1 along y, is the
  // triple (x, y, z) at index j*nx + i of `grid`: x and y are read, z is
  // written.  `tangents` holds six doubles per node at the same index: the
  // unit vectors along (0, 1, dz/dy) and (1, 0, dz/dx).  A node outside the
  // region is left unchanged.  A status other than 0, 4 and 5 (6, 10, or a
  // stop code) ends the evaluation with it in the status field and the rest
  // of the grid unchanged.
  void EvaluateGrid(double* grid, double* tangents, int nx, int ny);

  // Test hook: a stop code other than 0 makes every EvaluateGrid stop with
  // it at once, as an internal failure would.
  static inline int forced_stop_for_tests = 0;

  // The structure over this object's arrays.
  Diagram diagram();
  NeighbourScratch scratch();

  // Fields, in the order the system keeps them.
  double gradients[2 * kMaxNodes] = {};  // (dz/dx, dz/dy) per node
  double node_xy[2 * kMaxNodes] = {};    // (x, y) per node
  double node_z[kMaxNodes] = {};         // z per node
  int node_record[kMaxNodes] = {};       // record position, <= 0 free
  int store[kStoreSize] = {};            // the neighbour store
  int line_record[kLines] = {};          // line record positions
  double lines[3 * kLines] = {};         // (a, b, c) per region line
  int line_count = 0;                    // 4
  int store_capacity = kStoreSize;
  int next_free = 0;
  int records_start = 0;
  int start_node = 0;  // 0 before the build
  double inside_tolerance = 0.0;
  double coincidence_tolerance = 0.0;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;  // the points' box, then the region's
  int node_count = 0;
  int free_head = 0;
  int inserted_count = 0;
  int status = 0;
  int compaction_count = 0;
  int neighbour_capacity = kMaxNeighbours;
  double coordinates[kMaxNeighbours] = {};                 // scratch lambda_i
  double offsets[2 * kMaxNeighbours] = {};                 // scratch d_i
  double coordinate_derivatives[2 * kMaxNeighbours] = {};  // scratch d lambda_i / dP
};

}  // namespace ov::benchtop
