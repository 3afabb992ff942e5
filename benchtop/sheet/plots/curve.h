// A curve of a plot (entity kind 0x800): one point per molecule, its value
// axis (the vertical axis of an XY plot, the Z axis of an XYZ plot) with the
// column it shows, an error column, its colour, how its points are joined
// and marked, and whether the active molecule's point gets a sphere
// (showCurrent, the "Sphere" option).  A curve is a child of its plot; the
// document owns it.
//
// The least-squares fits (fitType 4 to 8) are whole: Draw and Draw3D set
// `equation` and draw the fitted line or plane.  The rest of the drawing
// (joining lines, markers, error bars, labels, the legend marker and the
// equation text) is still a stand-in: DrawMarkers draws one GL point per
// point, the others write a note to the GL recorder ("CCurve::Draw n=3").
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
  void DrawFitEquation(double offset) const;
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

  // The curve card 0xBD000120 at the stream's position (false when the
  // stream refused it).  GetFromCard reads a card whose tag the caller has
  // read: false when it ends before its five shorts; an older card that
  // ends after them keeps the defaults of the rest.
  bool PutToCard(ov::davizo::CStream& stream) const;
  bool GetFromCard(ov::davizo::CCard& card);

 private:
  // The fitted line: its equation, its line strip.
  void draw_fit_line(const FitResult& fit);
};

}  // namespace ov::benchtop
