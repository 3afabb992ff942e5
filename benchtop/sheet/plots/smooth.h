// The smooth surfaces of XYZ curves, without OpenGL: the grid of nodes the
// scattered-data interpolator is evaluated at, and each grid cell as a
// bicubic Bezier patch (16 control points and 4 corner normals) that
// CCurve::DrawSmoothGrid and ::DrawSmoothPatch hand to GL's evaluators.
#pragma once

#include <vector>

namespace ov::benchtop {

// The x (or y) lines of fitType 9: the distinct values, ascending (NaN
// left out).
std::vector<double> DistinctSorted(int count, const double* values);
// The x (or y) lines of fitType 10: the range in thirds (4 values).
std::vector<double> RangeInThirds(int count, const double* values);

// One patch: control point C[v][u] (v along x, u along y) at control[v][u],
// and the corner normals N0..N3 at P0 (v = u = 0), P1 (u = 1), P2 (v = 1)
// and P3, not normalised.
struct BezierPatch {
  double control[4][4][3];
  double normals[4][3];
};

// The patch of corners P[0..3] and corner tangents T[0..7]: handles a
// third (0.33) of the chord along the tangents, no twist, N0 = T1 x T0,
// N1 = T2 x T3, N2 = T4 x T5, N3 = T7 x T6.
BezierPatch MakeBezierPatch(const double* const P[4], const double* const T[8]);

// The surface through n points over grid lines gx (x, ascending) and gy:
// the interpolator is built from all points on the stack and evaluated at
// the nodes; one patch per cell, x cells inner.  `drawn` is false when the
// interpolator refused the points or stopped (`status` its status); fewer
// than two lines in x or y give no patch and no refusal.
struct SmoothSurface {
  bool drawn = true;
  int status = 0;
  int nx = 0, ny = 0;
  std::vector<BezierPatch> patches;
};
SmoothSurface SurfacePatches(const std::vector<double>& gx, const std::vector<double>& gy, int n, const double* x,
                             const double* y, const double* z);

// The GL part of one patch: the bilinear normal map and the bicubic vertex
// map, both enabled, evaluated as a 10 x 10 mesh.
void DrawBezierPatch(const BezierPatch& patch);

}  // namespace ov::benchtop
