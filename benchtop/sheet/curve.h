// A curve of a plot (entity kind 0x800): one point per molecule, its value
// axis (the vertical axis of an XY plot, the Z axis of an XYZ plot) with the
// column it shows, an error column, its colour, how its points are joined
// and marked, and whether the active molecule's point gets a sphere
// (showCurrent, the "Sphere" option).  A curve is a child of its plot; the
// document owns it.
//
// This is the stand-in that the document draws with until the plots issue
// builds the real drawing: DrawMarkers draws one GL point per point, the
// other drawing operations write a note to the GL recorder
// ("CCurve::Draw n=3") and draw nothing.  Fields, defaults, colours and the
// card are whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "benchtop/sheet/plot_axis.h"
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

  // XY drawing over `count` points (values in column units; the X axis and
  // the curve's axis map them).
  void Draw(int count, const double* x, const double* y, const CPlotAxis& xAxis) const;
  void DrawErrorBars(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis) const;
  void DrawMarkers(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis) const;
  void DrawPointLabels(int count, const double* x, const double* y, const std::vector<std::string>& labels,
                       const CPlotAxis& xAxis) const;
  void DrawLegendMarker() const;
  void DrawFitEquation(double offset) const;
  // XYZ drawing: Z values on the curve's axis.
  void Draw3D(int count, const double* x, const double* y, const double* z, const CPlotAxis& xAxis,
              const CPlotAxis& yAxis) const;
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
};

}  // namespace ov::benchtop
