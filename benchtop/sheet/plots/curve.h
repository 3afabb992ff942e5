// A curve of a plot (entity kind 0x800): one point per molecule, its value
// axis (the vertical axis of an XY plot, the Z axis of an XYZ plot) with the
// column it shows, an error column, its colour, how its points are joined
// and marked, and whether the active molecule's point gets a sphere
// (showCurrent, the "Sphere" option).  A curve is a child of its plot; the
// document owns it.
//
// Drawing (curvedraw.cpp, curvefit.cpp, smooth.cpp), all through the GL
// seam: Draw and Draw3D join the points by fitType (1 spline, 2 steps, 3
// straight segments, 4 to 8 the least-squares fits, which set `equation`,
// 9 and 10 the smooth surfaces of XYZ curves); markers, error bars, name
// labels, the legend marker and the equation text are calls of their own.
// Text and markers are sized in plot units; the joining lines are drawn in
// data units inside the axes' scaling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/curvefit.h"
#include "benchtop/sheet/plots/plot_axis.h"
#include "outside/davizo/card.h"
#include "outside/davizo/color.h"
#include "outside/davizo/entity.h"
#include "outside/davizo/stream.h"

namespace ov::benchtop {

class CCurve : public ov::davizo::CEntity {
 public:
  static constexpr uint64_t kEntityKind = ov::davizo::kKindCurve;
  static constexpr uint32_t kCardTag = 0xBD000120;

  // The curve joins `parent` (when given) as its child, shows `formula`, and
  // takes the next palette colour of the process (SetIndex with a counter
  // from 0).
  explicit CCurve(const std::string& name, CEntity* parent = nullptr, const std::string& formula = "", int type = 0);

  std::string errorFormula;
  CPlotAxis axis;
  ov::davizo::CRGBColor color;
  int fitType = 1;
  int lineWidth = 2;
  int markerKind = 1;
  int showLabels = 0;
  int showCurrent = 1;
  std::string equation;

  // Palette colour |i| mod 6 in both colour words, and the colour's name
  // "Curve%d" with that index.
  void SetIndex(int i);
  // Its drawing colour: the highlight slot of the colour preferences while
  // it is selected, else its own colour word when it has one, else its
  // first colour word.
  void GetColor(unsigned char rgb[3]) const;

  // The name of the curve's column in its equations ("Molecule" for the
  // row axis), and of the plot's X or Y column.
  std::string DependentName() const;
  static std::string ColumnName(const CPlotAxis& axis);

  // XY drawing over `count` points (values in column units; the X axis and
  // the curve's axis map them).  Empties `equation`; from two points on,
  // draws the curve's fit in data units.  `errors` are the points' errors
  // (never 0, 1 without an error column).
  void Draw(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis);
  void DrawErrorBars(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis) const;
  void DrawMarkers(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis) const;
  void DrawPointLabels(int count, const double* x, const double* y, const std::vector<std::string>& labels,
                       const CPlotAxis& xAxis) const;
  void DrawLegendMarker() const;
  // The lines of `equation`, centred on x = 0 from y down, 1.2 text heights
  // of the curve's axis apart; each drawn line leaves `equation`, and y
  // ends below the last.
  void DrawFitEquation(double& y);
  // `text` at (x, y, z) scaled by `scale`, not turned, with the context's
  // font lists.
  static void DrawText(const std::string& text, double x, double y, double z, double scale);
  // XYZ drawing: Z values on the curve's axis; from two points on, empties
  // `equation` and draws the plane fit of fitType 4.
  void Draw3D(int count, const double* x, const double* y, const double* z, const double* errors,
              const CPlotAxis& xAxis, const CPlotAxis& yAxis);

  // The fits, in data units (Draw and Draw3D have set up the axes'
  // scaling): each sets `equation` and draws its line strip, or the lit
  // plane, through the GL seam; a singular fit draws nothing.
  void FitLinear(int count, const double* x, const double* y, const double* errors);
  void FitQuadratic(int count, const double* x, const double* y, const double* errors);
  void FitCubic(int count, const double* x, const double* y, const double* errors);
  void FitFourier(int count, const double* x, const double* y, const double* errors);
  void FitJones(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis);
  void FitPlane(int count, const double* x, const double* y, const double* z, const double* errors,
                const CPlotAxis& xAxis, const CPlotAxis& yAxis);
  void DrawErrorBars3D(int count, const double* x, const double* y, const double* z, const double* errors,
                       const CPlotAxis& xAxis, const CPlotAxis& yAxis) const;
  void DrawMarkers3D(int count, const double* x, const double* y, const double* z, const double* errors,
                     const CPlotAxis& xAxis, const CPlotAxis& yAxis) const;
  void DrawPointLabels3D(int count, const double* x, const double* y, const double* z,
                         const std::vector<std::string>& labels, const CPlotAxis& xAxis, const CPlotAxis& yAxis) const;
  void DrawLegendMarker3D() const;

  // The joining lines, in data units: the parametric natural spline
  // through the points in their order (20 samples an interval), the steps
  // between neighbours, the straight segments.
  void DrawSpline(int count, const double* x, const double* y) const;
  void DrawSpline3D(int count, const double* x, const double* y, const double* z) const;
  void DrawSkyline(int count, const double* x, const double* y) const;
  void DrawSkyline3D(int count, const double* x, const double* y, const double* z) const;
  void DrawPolyline(int count, const double* x, const double* y) const;
  void DrawPolyline3D(int count, const double* x, const double* y, const double* z) const;
  // The marker of markerKind about the origin, 1 unit across before the
  // caller's scale: flat in z = 0, or a lit solid with flat normals.
  void DrawMarkerShape() const;
  void DrawMarkerShape3D() const;
  // The smooth surface z(x, y) through the points as bicubic patches
  // (smooth.cpp): over the grid of the distinct x and y values (fitType 9,
  // "Natural") or a 4 x 4 grid over their ranges (10, "Natural Grid").
  // Points without spread in x or y draw nothing; points the interpolator
  // refuses or stops on draw nothing and leave a line in errorLog.
  void DrawSmoothGrid(int count, const double* x, const double* y, const double* z) const;
  void DrawSmoothPatch(int count, const double* x, const double* y, const double* z) const;

  // The curve card 0xBD000120 at the stream's position (false when the
  // stream refused it).  GetFromCard reads a card whose tag the caller has
  // read: false when it ends before its five shorts; an older card that
  // ends after them keeps the defaults of the rest.
  bool PutToCard(ov::davizo::CStream& stream) const;
  bool GetFromCard(ov::davizo::CCard& card);

 private:
  // The fitted line: its equation, its line strip.
  void draw_fit_line(const FitResult& fit);
  // The joining line of fitType 1 to 3 (z null for XY); false for others.
  bool join_points(int count, const double* x, const double* y, const double* z) const;
  // XY (z null: flat, y on yAxis = the curve's axis) and XYZ (lit, z on the
  // curve's axis) markers, legend markers and labels.
  void draw_markers(int count, const double* x, const double* y, const double* z, const CPlotAxis& xAxis,
                    const CPlotAxis& yAxis) const;
  void draw_legend_marker(bool lit) const;
  void draw_labels(int count, const double* x, const double* y, const double* z,
                   const std::vector<std::string>& labels, const CPlotAxis& xAxis, const CPlotAxis& yAxis) const;
  // Lighting on, the curve's colour as colour and material.
  void light_in_colour() const;
};

}  // namespace ov::benchtop
