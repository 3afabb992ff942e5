/*
 * Turns the scattered points of an XYZ curve into a lit OpenGL surface of bicubic patches. A draw
 * method picks grid lines in x and y, by distinct values or by thirds of the range, and
 * SurfacePatches evaluates the interpolator at their crossings and builds one patch per cell.
 * draw_surface then either logs a refusal, does nothing for an empty surface, or sets up lighting
 * and sends the patches to GL. All geometry is finished before the first GL call, so a refused
 * surface leaves the GL state untouched.
 */
#include "benchtop/sheet/plots/smooth.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "benchtop/document/vecmat.h"
#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/scatter/scatter.h"
#include "outside/davizo/glcontext.h"
#include "outside/davizo/stream.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace gc = ov::platform::glcalls;

namespace {

// Handles are this fraction of their chord, pointing back along the chord
// (the corner tangents are signed so that it comes out right).
constexpr double kHandle = -0.33;
// Neighbouring patches share the control points of their common edge, so one subdivision for all
// makes their mesh vertices meet there.
constexpr int kMesh = 10;

// p + s t
void along(const double p[3], double s, const double t[3], double out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[c] + s * t[c];
}

// a + b - c
void twist_free(const double a[3], const double b[3], const double c[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] + b[k] - c[k];
}

}  // namespace

std::vector<double> DistinctSorted(int count, const double* values) {
  // Plain < for the sort, exact equality for the repeats; a NaN (which <
  // cannot order) takes no part, and the interpolator refuses the points.
  std::vector<double> v;
  for (int i = 0; i < count; ++i)
    if (!std::isnan(values[i])) v.push_back(values[i]);
  std::sort(v.begin(), v.end());
  // unique drops only adjacent repeats, so it relies on the sort: 2, 0.5, 2, -1 becomes -1, 0.5,
  // 2.
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::vector<double> RangeInThirds(int count, const double* values) {
  // An empty range has no minimum to read; the empty result makes SurfacePatches return no
  // patches.
  if (count < 1) return {};
  const auto [lo, hi] = std::minmax_element(values, values + count);
  const double step = (*hi - *lo) * 0.3333333333333333;
  std::vector<double> g(4);
  g[0] = *lo;
  g[1] = g[0] + step;
  g[2] = g[1] + step;
  // Taken from the data rather than as g[2] + step, so that rounding cannot move the last line off
  // the maximum. Values from -1 to 3 give -1, 0.333, 1.667, 3.
  g[3] = *hi;
  return g;
}

BezierPatch MakeBezierPatch(const double* const P[4], const double* const T[8]) {
  BezierPatch b;
  auto& C = b.control;
  // Each edge scales both its handles by its own chord. For P0 = (0, 0, 0), P1 = (0, 1, 2) and
  // T[0] = -(0, 1, 2) / sqrt 5, a is -0.33 sqrt 5 and C[0][1] becomes (0, 0.33, 0.66).
  const double a = kHandle * VecDistance(P[0], P[1]);
  const double bb = kHandle * VecDistance(P[0], P[2]);
  const double c = kHandle * VecDistance(P[1], P[3]);
  const double d = kHandle * VecDistance(P[2], P[3]);
  for (int k = 0; k < 3; ++k) {
    C[0][0][k] = P[0][k];
    C[0][3][k] = P[1][k];
    C[3][0][k] = P[2][k];
    C[3][3][k] = P[3][k];
  }
  along(P[0], a, T[0], C[0][1]);
  along(P[1], a, T[2], C[0][2]);
  along(P[2], d, T[4], C[3][1]);
  along(P[3], d, T[6], C[3][2]);
  along(P[0], bb, T[1], C[1][0]);
  along(P[2], bb, T[5], C[2][0]);
  along(P[1], c, T[3], C[1][3]);
  along(P[3], c, T[7], C[2][3]);
  // Each inner point completes the parallelogram of its corner and the two handles there, which
  // makes the mixed derivative zero at that corner.
  twist_free(C[0][1], C[1][0], P[0], C[1][1]);
  twist_free(C[1][3], C[0][2], P[1], C[1][2]);
  twist_free(C[3][1], C[2][0], P[2], C[2][1]);
  twist_free(C[3][2], C[2][3], P[3], C[2][2]);
  // The factor order changes with the tangent signs: for the tangents SurfacePatches passes, all
  // four products come to S x F, so the normals lie on the same side of the surface.
  VecCross(T[1], T[0], b.normals[0]);
  VecCross(T[2], T[3], b.normals[1]);
  VecCross(T[4], T[5], b.normals[2]);
  VecCross(T[7], T[6], b.normals[3]);
  return b;
}

SmoothSurface SurfacePatches(const std::vector<double>& gx, const std::vector<double>& gy, int n, const double* x,
                             const double* y, const double* z) {
  SmoothSurface s;
  const int nx = static_cast<int>(gx.size()), ny = static_cast<int>(gy.size());
  // The size tests come first because front() and back() need a non-empty vector. Equal ends catch
  // the four identical lines RangeInThirds gives for data without spread; drawn stays true, so
  // nothing is logged.
  if (nx < 2 || ny < 2 || gx.front() == gx.back() || gy.front() == gy.back()) return s;
  s.nx = nx, s.ny = ny;
  CScatterInterpolator interpolator;
  if (!interpolator.SetPoints(x, y, z, n)) {
    s.drawn = false;
    s.status = interpolator.status;
    return s;
  }
  std::vector<double> nodes, tangents;
  try {
    nodes.resize(3 * static_cast<size_t>(nx) * ny);
    tangents.resize(6 * static_cast<size_t>(nx) * ny);
  } catch (const std::bad_alloc&) {
    return s;  // no grid to draw
  }
  for (int l = 0; l < ny; ++l)
    for (int k = 0; k < nx; ++k) {
      // Nodes are stored row by row with x running fastest; the z set to 0 here is replaced by
      // EvaluateGrid.
      double* node = &nodes[3 * static_cast<size_t>(l * nx + k)];
      node[0] = gx[k], node[1] = gy[l], node[2] = 0;
    }
  interpolator.EvaluateGrid(nodes.data(), tangents.data(), nx, ny);
  if (interpolator.status != 0) {
    s.drawn = false;
    s.status = interpolator.status;
    return s;
  }
  // Six tangent doubles per node: F, along y, then S, along x. With nx = 3, node (1, 2) is number
  // 7, so its position starts at 21, F at 42 and S at 45.
  const auto node = [&](int k, int l) { return &nodes[3 * static_cast<size_t>(l * nx + k)]; };
  const auto F = [&](int k, int l) { return &tangents[6 * static_cast<size_t>(l * nx + k)]; };
  const auto S = [&](int k, int l) { return &tangents[6 * static_cast<size_t>(l * nx + k) + 3]; };
  const auto minus = [](const double* v, double* out) {
    for (int c = 0; c < 3; ++c) out[c] = -v[c];
    return out;
  };
  for (int l = 0; l + 1 < ny; ++l)
    for (int k = 0; k + 1 < nx; ++k) {
      // T points into these buffers, so they must outlive the MakeBezierPatch call, which keeps no
      // pointer to them.
      double t0[3], t1[3], t3[3], t4[3];
      const double* P[4] = {node(k, l), node(k, l + 1), node(k + 1, l), node(k + 1, l + 1)};
      const double* T[8] = {minus(F(k, l), t0),     minus(S(k, l), t1), F(k, l + 1),     minus(S(k, l + 1), t3),
                            minus(F(k + 1, l), t4), S(k + 1, l),        F(k + 1, l + 1), S(k + 1, l + 1)};
      s.patches.push_back(MakeBezierPatch(P, T));
    }
  return s;
}

void DrawBezierPatch(const BezierPatch& patch) {
  const gc::GlTable& gl = gc::gl();
  // Strides count doubles: u steps 3 to the next point, v steps a whole row, 2 x 3 = 6 for normals
  // and 4 x 3 = 12 for control points.
  gl.Map2d(GL_MAP2_NORMAL, 0, 1, 3, 2, 0, 1, 6, 2, &patch.normals[0][0]);
  gl.Map2d(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, &patch.control[0][0][0]);
  gl.Enable(GL_MAP2_VERTEX_3);
  gl.Enable(GL_MAP2_NORMAL);
  gl.MapGrid2d(kMesh, 0, 1, kMesh, 0, 1);
  gl.EvalMesh2(GL_FILL, 0, kMesh, 0, kMesh);
}

namespace {

void draw_surface(const CCurve& curve, const SmoothSurface& s) {
  if (!s.drawn) {
    ov::davizo::LogError("Smooth surface of " + curve.GetName() +
                         " not drawn: interpolator status " + std::to_string(s.status));
    return;
  }
  if (s.patches.empty()) return;
  const gc::GlTable& gl = gc::gl();
  gl.Enable(GL_LIGHTING);
  // Lights the underside with reversed normals, so the surface is shaded from below as well.
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  unsigned char rgb[3];
  curve.GetColor(rgb);
  ov::davizo::pGLC->SetMaterial(rgb, nullptr);  // the current colour too
  for (const BezierPatch& p : s.patches) DrawBezierPatch(p);
  // Nothing else evaluates maps: they go off with the surface.
  gl.Disable(GL_MAP2_VERTEX_3);
  gl.Disable(GL_MAP2_NORMAL);
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  gl.Disable(GL_LIGHTING);
}

}  // namespace

void CCurve::DrawSmoothGrid(int count, const double* x, const double* y, const double* z) const {
  draw_surface(*this, SurfacePatches(DistinctSorted(count, x), DistinctSorted(count, y), count, x, y, z));
}

void CCurve::DrawSmoothPatch(int count, const double* x, const double* y, const double* z) const {
  draw_surface(*this, SurfacePatches(RangeInThirds(count, x), RangeInThirds(count, y), count, x, y, z));
}

}  // namespace ov::benchtop
