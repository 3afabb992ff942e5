// An axis of a plot or a curve: the column it shows, its length in plot
// units, the range found by the last autoscale and the range the user set,
// the label and tick settings, and the mapping of a column value to plot
// units (value x scale + offset) that the autoscale sets.
//
// This is the stand-in that the document draws with until the plots issue
// builds the real drawing: AutoScale, the text metrics and the card block
// are whole; DrawLine, DrawTickLabels and DrawTitle write a note to the GL
// recorder (platform/glcalls) and draw nothing.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "outside/davizo/card.h"

namespace ov::benchtop {

class CPlotAxis {
 public:
  static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

  std::string formula;  // empty: the row axis (molecule numbers and names)
  double length = 2.0;
  double autoMin = kUnset, autoMax = kUnset;
  double userMin = kUnset, userMax = kUnset;  // NaN leaves that end to the autoscale
  int digits = 4;
  int labelOrientation = 3;  // orientation code 1-8 of the label text
  int tickCount = 4;
  double textScale = 0.1;  // relative to the font of the OpenGL context
  double scale = 0.0, offset = 0.0;

  // The range of the values that are not NaN, rounded outward to a tenth of
  // its decade ([0, 1] without any, [-1, 1] for zeros only, one decade
  // around a single value), the user's ends in place of the found ones, then
  // scale and offset so that the range fills the axis but 0.025 at each end.
  void AutoScale(const double* values, int count);
  // Text height and width of the labels: the context's font metrics times
  // textScale.
  double GetTextHeight() const;
  double GetTextWidth(const std::string& text) const;

  // Notes for now (see above).
  void DrawLine() const;
  void DrawTickLabels(const std::vector<std::string>& names) const;
  void DrawTitle(int mode, const std::string& unit) const;

  // The axis block of plot and curve cards: userMax, userMin, length,
  // textScale (doubles), digits, tickCount (integers), formula.  GetFromCard
  // gives 0 when the whole block was there; the items read before a missing
  // one are kept.
  void PutToCard(ov::davizo::CCard& card) const;
  int GetFromCard(ov::davizo::CCard& card);
};

}  // namespace ov::benchtop
