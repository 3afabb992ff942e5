// Drawing of a curve's points: the joining lines by fitType, markers, error
// bars, name labels, the legend marker, the equation text, and the
// active-molecule sphere of the plot.
#include <cmath>
#include <new>
#include <vector>

#include "benchtop/document/vecmat.h"
#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/plot.h"
#include "benchtop/sheet/plots/spline.h"
#include "outside/davizo/glcontext.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace gc = ov::platform::glcalls;
namespace dz = ov::davizo;

namespace {

// Markers are 0.1 plot units across, legend markers 0.08; the shapes fill
// 0.75 of that.
constexpr double kMarkerScale = 0.1;
constexpr double kLegendScale = 0.08;
// With the callers' scale a shape one unit wide comes out 0.1 x 0.75 = 0.075 plot units wide, and
// 0.08 x 0.75 = 0.06 in the legend.
constexpr double kShapeScale = 0.75;
// Error-bar caps reach 0.05 plot units to each side.
constexpr double kCap = 0.05;
// The spline's parameter step: twenty samples an interval, the last just
// short of the last point.
constexpr double kSplineStep = 0.049999;
constexpr int kSplineSamples = 20;

// A flat rectangle as a triangle strip.
void rect_strip(double x0, double x1, double y0, double y1) {
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_TRIANGLE_STRIP);
  // The corners zigzag from left to right, so the two triangles share a diagonal. Going round the
  // outline instead would leave part of the rectangle uncovered.
  gl.Vertex3d(x0, y0, 0);
  gl.Vertex3d(x0, y1, 0);
  gl.Vertex3d(x1, y0, 0);
  gl.Vertex3d(x1, y1, 0);
  gl.End();
}

// A box with outward flat normals, its faces counter-clockwise from outside.
void box(double x0, double x1, double y0, double y1, double z0, double z1) {
  // Each bound pair has to be given in rising order. With one pair swapped, the normals and the
  // winding of the faces would point inward and the lighting would be wrong.
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_QUADS);
  gl.Normal3d(1, 0, 0);
  gl.Vertex3d(x1, y0, z0), gl.Vertex3d(x1, y1, z0), gl.Vertex3d(x1, y1, z1), gl.Vertex3d(x1, y0, z1);
  gl.Normal3d(-1, 0, 0);
  gl.Vertex3d(x0, y0, z0), gl.Vertex3d(x0, y0, z1), gl.Vertex3d(x0, y1, z1), gl.Vertex3d(x0, y1, z0);
  gl.Normal3d(0, 1, 0);
  gl.Vertex3d(x0, y1, z0), gl.Vertex3d(x0, y1, z1), gl.Vertex3d(x1, y1, z1), gl.Vertex3d(x1, y1, z0);
  gl.Normal3d(0, -1, 0);
  gl.Vertex3d(x0, y0, z0), gl.Vertex3d(x1, y0, z0), gl.Vertex3d(x1, y0, z1), gl.Vertex3d(x0, y0, z1);
  gl.Normal3d(0, 0, 1);
  gl.Vertex3d(x0, y0, z1), gl.Vertex3d(x1, y0, z1), gl.Vertex3d(x1, y1, z1), gl.Vertex3d(x0, y1, z1);
  gl.Normal3d(0, 0, -1);
  gl.Vertex3d(x0, y0, z0), gl.Vertex3d(x0, y1, z0), gl.Vertex3d(x1, y1, z0), gl.Vertex3d(x1, y0, z0);
  gl.End();
}

// Triangles with one unit normal each, the faces' vertices counter-
// clockwise seen from outside a solid about the origin.
void faceted(const double (*v)[3], const int (*faces)[3], int count) {
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_TRIANGLES);
  for (int f = 0; f < count; ++f) {
    const double* a = v[faces[f][0]];
    const double* b = v[faces[f][1]];
    const double* c = v[faces[f][2]];
    double ab[3], ac[3], n[3];
    VecSubtract(b, a, ab);
    VecSubtract(c, a, ac);
    // The cross product points outward only while the face lists its corners counter-clockwise.
    // The octahedron's face 0, 2, 4 has the edges (-0.5, 0.5, 0) and (-0.5, 0, 0.5), which give
    // (0.25, 0.25, 0.25), away from the origin.
    VecCross(ab, ac, n);
    VecNormalize(n);
    gl.Normal3d(n[0], n[1], n[2]);
    for (const double* p : {a, b, c}) gl.Vertex3d(p[0], p[1], p[2]);
  }
  gl.End();
}

// The corners lie 0.5 from the origin on the three axes. The first four faces go round the equator
// to the top corner 4; the last four take the equator's edges in reverse to corner 5, which keeps
// them counter-clockwise from outside as well.
void octahedron() {
  static const double v[6][3] = {{0.5, 0, 0}, {-0.5, 0, 0}, {0, 0.5, 0}, {0, -0.5, 0}, {0, 0, 0.5}, {0, 0, -0.5}};
  static const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                  {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  faceted(v, faces, 8);
}

void tetrahedron() {
  static const double v[4][3] = {
      {-0.5, -0.2887, -0.2041}, {0.5, -0.2887, -0.2041}, {0, 0.5774, -0.2041}, {0, 0, 0.6124}};
  static const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
  faceted(v, faces, 4);
}

// One line strip through the natural splines of the coordinate arrays
// (two or three), parametric in the point number; nothing when a second-
// derivative array cannot be had.
void spline_strip(int count, const double* const* coords, int dims) {
  // The arrays and all second derivatives are made before Begin, so the early returns cannot leave
  // a GL primitive open.
  std::vector<std::vector<double>> second;
  try {
    second.assign(static_cast<size_t>(dims), std::vector<double>(static_cast<size_t>(count)));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int d = 0; d < dims; ++d)
    if (SplineSecondDerivatives(count, coords[d], second[d].data()) != 0) return;
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_LINE_STRIP);
  for (int i = 0; i <= kSplineSamples * (count - 1); ++i) {
    // The parameter is the point number, counted from 0. For 3 points the last i is 40 and t = 40
    // x 0.049999 = 1.99996, which stays inside the interval from 1 to 2. The shortfall is 0.00002
    // for each interval passed, so inner points are also missed by a hair.
    const double t = i * kSplineStep;
    // With two coordinate arrays the third entry stays 0 and the strip lies flat in z = 0.
    double p[3] = {0, 0, 0};
    for (int d = 0; d < dims; ++d) p[d] = SplineInterpolate(coords[d], second[d].data(), t);
    gl.Vertex3d(p[0], p[1], p[2]);
  }
  gl.End();
}

// Steps between neighbouring points: from each point across to the
// midpoint of the plane coordinates (x, or x and y), there up or down to the
// next point's value, and on to it.
void steps(int count, const double* const* plane, int dims, const double* value) {
  // A separate strip is drawn for each interval; neighbouring strips meet because one ends at the
  // point where the next begins.
  const gc::GlTable& gl = gc::gl();
  for (int i = 1; i < count; ++i) {
    double from[3] = {0, 0, 0}, mid[3] = {0, 0, 0}, to[3] = {0, 0, 0};
    for (int d = 0; d < dims; ++d) {
      from[d] = plane[d][i - 1];
      to[d] = plane[d][i];
      mid[d] = (from[d] + to[d]) / 2;
    }
    // The value takes the slot after the plane coordinates: index 1 (y) when dims is 1, index 2
    // (z) when it is 2. dims must therefore not exceed 2.
    from[dims] = value[i - 1];
    to[dims] = value[i];
    // Both corners sit at the midpoint, the first with the old value and the second with the new
    // one. From (0, 1) to (4, 3) the strip runs (0, 1), (2, 1), (2, 3), (4, 3).
    double across[3] = {mid[0], mid[1], mid[2]}, over[3] = {mid[0], mid[1], mid[2]};
    across[dims] = from[dims];
    over[dims] = to[dims];
    gl.Begin(GL_LINE_STRIP);
    for (const double* p : {from, across, over, to}) gl.Vertex3d(p[0], p[1], p[2]);
    gl.End();
  }
}

void polyline(int count, const double* x, const double* y, const double* z) {
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_LINE_STRIP);
  for (int i = 0; i < count; ++i) gl.Vertex3d(x[i], y[i], z ? z[i] : 0);
  gl.End();
}

void line_segment(double x0, double y0, double z0, double x1, double y1, double z1) {
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_LINE_STRIP);
  gl.Vertex3d(x0, y0, z0);
  gl.Vertex3d(x1, y1, z1);
  gl.End();
}

// The same mapping that Draw builds as a matrix, done here by hand so that markers, caps and text
// keep their size in plot units and are not stretched by the axis scales. For a range of 2 to 7 on
// an axis of length 2.5, scale is 0.49 and offset -2.205, so 7 maps to 1.225.
double plot_value(const CPlotAxis& a, double v) { return a.scale * v + a.offset; }

}  // namespace

// ---- joining the points

void CCurve::Draw(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis) {
  // Cleared before the count is tested, so a curve cut down to one point does not keep the
  // equation of an earlier fit.
  equation.clear();
  if (count < 2) return;
  const gc::GlTable& gl = gc::gl();
  gl.PushMatrix();
  // GL applies the later call to the vertices first, so they are scaled and then shifted: value x
  // scale + offset. In the other order the offset would be multiplied by the scale too.
  gl.Translated(xAxis.offset, axis.offset, 0);
  gl.Scaled(xAxis.scale, axis.scale, 1);
  // The joining lines have priority; the switch is reached only for other fit types. An unknown
  // type draws nothing but still gets to PopMatrix, which keeps the matrix stack balanced.
  if (!join_points(count, x, y, nullptr)) switch (fitType) {
      case 4:
        FitLinear(count, x, y, errors);
        break;
      case 5:
        FitQuadratic(count, x, y, errors);
        break;
      case 6:
        FitCubic(count, x, y, errors);
        break;
      case 7:
        FitFourier(count, x, y, errors);
        break;
      case 8:
        FitJones(count, x, y, errors, xAxis);
        break;
      default:
        break;
    }
  gl.PopMatrix();
}

void CCurve::Draw3D(int count, const double* x, const double* y, const double* z, const double* errors,
                    const CPlotAxis& xAxis, const CPlotAxis& yAxis) {
  // Unlike in Draw, fewer than two points leave `equation` as it was, because it is emptied
  // further down.
  if (count < 2) return;
  const gc::GlTable& gl = gc::gl();
  gl.PushMatrix();
  gl.Translated(xAxis.offset, yAxis.offset, axis.offset);
  gl.Scaled(xAxis.scale, yAxis.scale, axis.scale);
  equation.clear();
  if (!join_points(count, x, y, z)) {
    // Type 4 is the plane here but the straight line in Draw. Types 5 to 8 have no XYZ form and
    // draw nothing.
    if (fitType == 4) FitPlane(count, x, y, z, errors, xAxis, yAxis);
    if (fitType == 9) DrawSmoothGrid(count, x, y, z);
    if (fitType == 10) DrawSmoothPatch(count, x, y, z);
  }
  gl.PopMatrix();
}

// A null z selects the flat variant. The result tells Draw and Draw3D whether the type was dealt
// with here or is left to their fits and surfaces.
bool CCurve::join_points(int count, const double* x, const double* y, const double* z) const {
  switch (fitType) {
    case 1:
      z ? DrawSpline3D(count, x, y, z) : DrawSpline(count, x, y);
      return true;
    case 2:
      z ? DrawSkyline3D(count, x, y, z) : DrawSkyline(count, x, y);
      return true;
    case 3:
      z ? DrawPolyline3D(count, x, y, z) : DrawPolyline(count, x, y);
      return true;
    default:
      return false;
  }
}

// x and y are each splined over the point number, not y over x, so x need not rise and the line
// may turn back on itself.
void CCurve::DrawSpline(int count, const double* x, const double* y) const {
  const double* coords[] = {x, y};
  spline_strip(count, coords, 2);
}

void CCurve::DrawSpline3D(int count, const double* x, const double* y, const double* z) const {
  const double* coords[] = {x, y, z};
  spline_strip(count, coords, 3);
}

void CCurve::DrawSkyline(int count, const double* x, const double* y) const {
  const double* plane[] = {x};
  steps(count, plane, 1, y);
}

void CCurve::DrawSkyline3D(int count, const double* x, const double* y, const double* z) const {
  // The midpoint is taken in x and y together, so each step rises halfway along the line between
  // the two points in the base plane.
  const double* plane[] = {x, y};
  steps(count, plane, 2, z);
}

void CCurve::DrawPolyline(int count, const double* x, const double* y) const { polyline(count, x, y, nullptr); }

void CCurve::DrawPolyline3D(int count, const double* x, const double* y, const double* z) const {
  polyline(count, x, y, z);
}

// ---- markers

void CCurve::DrawMarkerShape() const {
  // This multiplies the current matrix and is not undone here, so callers have to enclose the call
  // in PushMatrix and PopMatrix.
  gc::gl().Scaled(kShapeScale, kShapeScale, kShapeScale);
  switch (markerKind) {
    case 1:  // Square
      rect_strip(-0.5, 0.5, -0.5, 0.5);
      break;
    case 2:  // Circle
      dz::pGLC->DrawFilledCircle(0.5);
      break;
    case 3: {  // Diamond
      const gc::GlTable& gl = gc::gl();
      // Left, top, bottom, right: the two triangles share the vertical diagonal.
      gl.Begin(GL_TRIANGLE_STRIP);
      gl.Vertex3d(-0.5, 0, 0);
      gl.Vertex3d(0, 0.5, 0);
      gl.Vertex3d(0, -0.5, 0);
      gl.Vertex3d(0.5, 0, 0);
      gl.End();
      break;
    }
    case 4: {  // Triangle
      const gc::GlTable& gl = gc::gl();
      gl.Begin(GL_TRIANGLE_STRIP);
      // Base 1 and height 0.866 make the triangle equilateral. It is centred on half its height,
      // not on its centroid.
      gl.Vertex3d(-0.5, -0.433, 0);
      gl.Vertex3d(0, 0.433, 0);
      gl.Vertex3d(0.5, -0.433, 0);
      gl.End();
      break;
    }
    case 5:  // Cross: the bar, then the pieces above and below it
      // The pieces meet at y = 0.2 and y = -0.2 without overlapping, so no area is drawn twice.
      rect_strip(-0.5, 0.5, -0.2, 0.2);
      rect_strip(-0.2, 0.2, 0.2, 0.5);
      rect_strip(-0.2, 0.2, -0.5, -0.2);
      break;
    case 6:  // Bar
      rect_strip(-0.5, 0.5, -0.2, 0.2);
      break;
    default:
      break;
  }
}

void CCurve::DrawMarkerShape3D() const {
  // As with the flat shapes, the scale stays on the current matrix until the caller pops it.
  gc::gl().Scaled(kShapeScale, kShapeScale, kShapeScale);
  switch (markerKind) {
    case 1:  // Cube
      box(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
      break;
    case 2: {  // Sphere
      const double origin[3] = {0, 0, 0};
      dz::pGLC->DrawSphere(1, origin, 0.5);
      break;
    }
    case 3:  // Diamond
      octahedron();
      break;
    case 4:
      tetrahedron();
      break;
    case 5:  // Cross: three bars along x, y and z
      // The bars overlap in a central cube 0.4 wide; the parts of their faces around it lie inside
      // the other bars and do not show.
      box(-0.5, 0.5, -0.2, 0.2, -0.2, 0.2);
      box(-0.2, 0.2, -0.5, 0.5, -0.2, 0.2);
      box(-0.2, 0.2, -0.2, 0.2, -0.5, 0.5);
      break;
    case 6:  // Bar
      // The solid bar stands along z, the value axis of an XYZ plot, while the flat bar lies along
      // x.
      box(-0.2, 0.2, -0.2, 0.2, -0.5, 0.5);
      break;
    default:
      break;
  }
}

void CCurve::DrawMarkers(int count, const double* x, const double* y, const double*, const CPlotAxis& xAxis) const {
  // The curve's own axis goes in as the Y axis, and the null z selects flat shapes without
  // lighting. The errors are not used for markers.
  draw_markers(count, x, y, nullptr, xAxis, axis);
}

void CCurve::DrawMarkers3D(int count, const double* x, const double* y, const double* z, const double*,
                           const CPlotAxis& xAxis, const CPlotAxis& yAxis) const {
  draw_markers(count, x, y, z, xAxis, yAxis);
}

void CCurve::DrawLegendMarker() const { draw_legend_marker(false); }

void CCurve::DrawLegendMarker3D() const { draw_legend_marker(true); }

// Flat markers in the colour the document set; with z the lit solids in the
// curve's colour and material.
void CCurve::draw_markers(int count, const double* x, const double* y, const double* z, const CPlotAxis& xAxis,
                          const CPlotAxis& yAxis) const {
  // Kind 0 means no marker. Returning before the lighting is switched on leaves the GL state
  // untouched.
  if (markerKind == 0) return;
  const gc::GlTable& gl = gc::gl();
  if (z) light_in_colour();
  for (int i = 0; i < count; ++i) {
    // Each marker needs its own push and pop, because the translation and both scales multiply the
    // current matrix. Without them the second marker would be placed and sized relative to the
    // first, at 0.075 of its size.
    gl.PushMatrix();
    gl.Translated(plot_value(xAxis, x[i]), plot_value(yAxis, y[i]), z ? plot_value(axis, z[i]) : 0);
    gl.Scaled(kMarkerScale, kMarkerScale, kMarkerScale);
    z ? DrawMarkerShape3D() : DrawMarkerShape();
    gl.PopMatrix();
  }
  // Lighting is switched off whatever it was on entry, so a caller that wants it on has to enable
  // it again.
  if (z) gl.Disable(GL_LIGHTING);
}

void CCurve::draw_legend_marker(bool lit) const {
  if (markerKind == 0) return;
  const gc::GlTable& gl = gc::gl();
  if (lit) {
    light_in_colour();
  } else {
    // A flat legend marker sets the curve's colour itself, whereas draw_markers uses the colour
    // that is current when it is called.
    unsigned char rgb[3];
    GetColor(rgb);
    gl.Color3ubv(rgb);
  }
  gl.PushMatrix();
  // The marker sits 1.1 units along x from the current origin, so the caller places the legend
  // line first.
  gl.Translated(1.1, 0, 0);
  gl.Scaled(kLegendScale, kLegendScale, kLegendScale);
  lit ? DrawMarkerShape3D() : DrawMarkerShape();
  gl.PopMatrix();
  if (lit) gl.Disable(GL_LIGHTING);
}

void CCurve::light_in_colour() const {
  // Lighting stays on when this returns; the drawing method that called it has to disable it after
  // its last solid.
  gc::gl().Enable(GL_LIGHTING);
  unsigned char rgb[3];
  GetColor(rgb);
  dz::pGLC->SetMaterial(rgb, nullptr);  // the current colour too
}

// ---- error bars

void CCurve::DrawErrorBars(int count, const double* x, const double* y, const double* errors,
                           const CPlotAxis& xAxis) const {
  // Without an error column the errors are all 1, which serves the fits but is no real error, so
  // no bars are drawn.
  if (errorFormula.empty()) return;
  for (int i = 0; i < count; ++i) {
    // A point whose error is missing loses its bar only; the points after it are still drawn.
    if (std::isnan(errors[i])) continue;
    const double X = plot_value(xAxis, x[i]);
    // The error is added in column units before the mapping, so the bar follows the axis scale.
    // With scale 0.49 and offset -2.205, a value of 4 with error 1 spans -0.735 to 0.245.
    const double ya = plot_value(axis, y[i] + errors[i]), yb = plot_value(axis, y[i] - errors[i]);
    line_segment(X, ya, 0, X, yb, 0);
    // The cap is added after the mapping and so keeps its width on any axis range.
    line_segment(X - kCap, ya, 0, X + kCap, ya, 0);
    line_segment(X - kCap, yb, 0, X + kCap, yb, 0);
  }
}

void CCurve::DrawErrorBars3D(int count, const double* x, const double* y, const double* z, const double* errors,
                             const CPlotAxis& xAxis, const CPlotAxis& yAxis) const {
  if (errorFormula.empty()) return;
  for (int i = 0; i < count; ++i) {
    if (std::isnan(errors[i])) continue;
    const double X = plot_value(xAxis, x[i]), Y = plot_value(yAxis, y[i]);
    const double za = plot_value(axis, z[i] + errors[i]), zb = plot_value(axis, z[i] - errors[i]);
    line_segment(X, Y, za, X, Y, zb);
    // Each end gets two crossed caps, along x and along y, so that one of them shows when the plot
    // is turned.
    for (double Z : {za, zb}) {
      line_segment(X - kCap, Y, Z, X + kCap, Y, Z);
      line_segment(X, Y - kCap, Z, X, Y + kCap, Z);
    }
  }
}

// ---- text

void CCurve::DrawText(const std::string& text, double x, double y, double z, double scale) {
  const gc::GlTable& gl = gc::gl();
  gl.PushMatrix();
  gl.Translated(x, y, z);
  gl.Scaled(scale, scale, scale);
  // Each byte of the text selects a display list, counted from the context's list base, so the
  // font's lists have to exist and the base has to be set before this call. The pop afterwards
  // undoes any movement the lists made to the matrix.
  gl.CallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
  gl.PopMatrix();
}

void CCurve::DrawPointLabels(int count, const double* x, const double* y, const std::vector<std::string>& labels,
                             const CPlotAxis& xAxis) const {
  draw_labels(count, x, y, nullptr, labels, xAxis, axis);
}

void CCurve::DrawPointLabels3D(int count, const double* x, const double* y, const double* z,
                               const std::vector<std::string>& labels, const CPlotAxis& xAxis,
                               const CPlotAxis& yAxis) const {
  draw_labels(count, x, y, z, labels, xAxis, yAxis);
}

void CCurve::draw_labels(int count, const double* x, const double* y, const double* z,
                         const std::vector<std::string>& labels, const CPlotAxis& xAxis,
                         const CPlotAxis& yAxis) const {
  if (showLabels == 0) return;
  // `labels` needs at least `count` entries, as the index is not checked. The shift of 0.1 right
  // and 0.05 up clears the marker, which reaches only 0.0375 from the point.
  for (int i = 0; i < count; ++i)
    DrawText(labels[static_cast<size_t>(i)], plot_value(xAxis, x[i]) + 0.1, plot_value(yAxis, y[i]) + 0.05,
             z ? plot_value(axis, z[i]) : 0, kMarkerScale);
}

void CCurve::DrawFitEquation(double& y) {
  // Without a newline, find gives npos and substr returns all the remaining text, so the last line
  // needs no newline at its end.
  const auto next_line = [this] { return equation.substr(0, equation.find('\n')); };
  // The loop stops at the first empty line. For "y = 2x\nR = 1" the first pass erases 6 + 1
  // characters and the second the remaining 5. As the text is used up, another call draws nothing
  // until a fit sets a new equation.
  for (std::string line = next_line(); !line.empty(); line = next_line()) {
    const double x = -axis.GetTextWidth(line) / 2;
    // Drawing consumes the text: the line and its newline leave the front.
    equation.erase(0, line.size() < equation.size() ? line.size() + 1 : line.size());
    DrawText(line, x, y, 0, axis.GetTextHeight());
    // y is the caller's variable, so further text can follow below. With a text height of 0.1, two
    // lines starting at 0 leave it at -0.24.
    y -= 1.2 * axis.GetTextHeight();
  }
}

// ---- the active molecule

void CPlot::DrawSphereAt(double x, double y, double z) const {
  const gc::GlTable& gl = gc::gl();
  gl.Enable(GL_LIGHTING);
  gl.CallList(dz::pGLC->m_activeSphereList);
  // The point is taken as given, without axis mapping, so the caller has to pass it in the units
  // of the current matrix.
  const double centre[3] = {x, y, z};
  dz::pGLC->DrawSphere(0, centre, 0.05);
  gl.Disable(GL_LIGHTING);
}

}  // namespace ov::benchtop
