// A plot (entity kind 0x8000) that the 3-D window draws beside the
// molecules: an XY plot (one X axis, each curve brings its vertical axis) or
// an XYZ plot (X and Y axes, each curve brings its Z axis), with its curves
// as children, a 4 x 4 transform into the window, a filter column and a
// frame colour.  The document owns it and its curves.
//
// The transform is 16 doubles in the order glMultMatrixd takes them:
// elements 12, 13, 14 are the plot's origin in the window.  In the row-vector
// terms of the document's vecmat.h the same 16 doubles are the same map (row
// 3 the translation), so its routines compose plot transforms directly.
//
// DrawFrame draws the plot's own axes, grid, labels and titles through the
// GL seam; DrawSphereAt the lit sphere of the active molecule's point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/plot_axis.h"
#include "outside/davizo/card.h"
#include "outside/davizo/color.h"
#include "outside/davizo/entity.h"
#include "outside/davizo/stream.h"

namespace ov::benchtop {

class CPlot : public ov::davizo::CEntity {
 public:
  static constexpr uint64_t kEntityKind = ov::davizo::kKindPlot;
  static constexpr int kXY = 0;
  static constexpr int kXYZ = 1;
  static constexpr uint32_t kCardXY = 0xBD000130;
  static constexpr uint32_t kCardXYZ = 0xBD000131;

  // `type` is the plot kind: kXY or kXYZ.
  CPlot(const std::string& name, int type);
  int GetPlotKind() const { return dimension; }

  double transform[16] = {5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1};
  int dimension = kXY;
  int optionWord = 0;  // stored and read back; nothing else reads it
  int showGrid = 1;
  std::string filter;  // a molecule whose value is 0 is left out; NaN counts as 1
  CPlotAxis xAxis;
  CPlotAxis yAxis;  // XYZ plots only
  ov::davizo::CRGBColor color;

  // Half sizes of the plot box: half the X axis; half the Y axis (XYZ) or
  // of the first curve's axis (XY), 1 without one; 0.01 (XY) or half the
  // first curve's axis (XYZ), 1 without one.
  double GetHalfWidth() const { return xAxis.length / 2; }
  double GetHalfHeight() const;
  double GetHalfDepth() const;
  // The frame colour: the highlight slot of the colour preferences while
  // it is selected, else its own colour word when it has one, else its
  // first colour word.
  void GetColor(unsigned char rgb[3]) const;

  // Grow or shrink about the plot's origin; turn about it (XYZ plots only);
  // shift it in the window's x and y.
  void Scale(double s);
  void Rotate(const double rotation[16]);
  void Translate(double dx, double dy);
  // (2 x the plot's scale + the distance of its origin) over the view scale
  // of the OpenGL context: how far it reaches from the window's centre.
  double GetRadius() const;
  // The palette index of a new curve: the least used by its curves, the
  // lower of equals.
  int GetFreeCurveIndex() const;

  // The frame: the X axis along the bottom with its ticks, grid, labels
  // and title, then the first curve's axis line (XY) or the Y axis and the
  // first curve's Z axis line (XYZ), in the plot's colour, smoothed.  The
  // label orientations of the X and Y axes follow the transform, so the
  // labels stay readable as the plot turns.  `names` are the molecules'
  // names, the labels of a row axis.
  void DrawFrame(const std::vector<std::string>& names);
  // The active molecule's mark at plot point (x, y, z): lit, the context's
  // sphere list, then its sphere of radius 0.05.
  void DrawSphereAt(double x, double y, double z) const;

  // The card 0xBD000130 (XY) or 0xBD000131 (XYZ) at the stream's position;
  // its curves as references to their serial numbers.  False when the
  // stream refused it; a plot of another kind writes nothing.
  bool PutToCard(ov::davizo::CStream& stream) const;
  // Read a card whose tag the caller has read; a reference of kind '1'
  // names curve k of `curves` (the curves read before from the same
  // stream), which is attached.  False when the card ends before its child
  // list; an older XY card that ends after it keeps the defaults of the
  // rest.
  bool GetFromCardXY(ov::davizo::CCard& card, const std::vector<CCurve*>& curves);
  bool GetFromCardXYZ(ov::davizo::CCard& card, const std::vector<CCurve*>& curves);

 private:
  // The curve that is the first child, or null.
  const CCurve* first_curve() const;
  bool read_children(ov::davizo::CCard& card, const std::vector<CCurve*>& curves);
};

}  // namespace ov::benchtop
