// An axis of a plot or a curve: the column it shows, its length in plot
// units, the range found by the last autoscale and the range the user set,
// the label and tick settings, and the mapping of a column value to plot
// units (value x scale + offset) that the autoscale sets.
//
// The axis lies along its local x axis, centred on the origin, from
// -length/2 to +length/2; ticks and labels hang below it.  Its geometry
// (ticks, label texts and points, the title's point, the text rotations) is
// worked out without OpenGL; the Draw operations send it through the GL
// seam (platform/glcalls).  Text is measured with the OpenGL context's
// metrics (pGLC, outside/davizo/glcontext.h) times textScale.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "outside/davizo/card.h"

namespace ov::benchtop {

// A point of the axis's own frame.
struct AxisPoint {
  double x = 0, y = 0;
};

// A label as the axis draws it: its text and the point DrawText puts it at.
struct AxisLabel {
  std::string text;
  AxisPoint at;
};

class CPlotAxis {
 public:
  static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
  // The text of a row axis's title.
  static constexpr const char* kRowTitle = "Molecules";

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

  // What drawing uses of the stored settings: tickCount within 2..100 and
  // digits within 1..17 (a card may hold anything; the fields keep it).
  int DrawnTickCount() const;
  int DrawnDigits() const;
  // Position of tick i (0 .. DrawnTickCount() - 1) along the axis; the
  // first at 0.025 - length/2, the last at length/2 - 0.025.
  double TickPosition(int i) const;
  // The label texts, one per tick: numbers ("%.<digits>g") over the user's
  // or the found range with a formula; for the row axis only the two ends
  // (the user's end "%.0f", else the first or last of `names`), the rest
  // empty.
  std::vector<std::string> TickLabelTexts(const std::vector<std::string>& names) const;
  // Where a label of width w and height h at tick position p goes for the
  // current labelOrientation; k is 0.7 for numeric and 1.2 for name labels.
  // The first label is kept inside the axis's start.
  AxisPoint LabelPoint(double p, double w, double h, double k, bool first) const;
  // The labels with their points, measured with GetTextWidth/GetTextHeight;
  // ticks without a text are left out.
  std::vector<AxisLabel> TickLabels(const std::vector<std::string>& names) const;
  // The title's text (formula + unit, "Molecules" + unit for the row axis)
  // and its point for mode (0 the frame's, 10 beyond the far end).
  std::string TitleText(const std::string& unit) const;
  AxisPoint TitlePoint(int mode, double w, double h) const;
  // Rotations of DrawText for an orientation code: about z by *az, then
  // about x by *ax, in degrees; codes outside 0..8 turn nothing.
  static void TextRotation(int code, double* az, double* ax);

  // Text metrics: the context's font metrics times textScale.
  double GetTextHeight() const;
  double GetTextWidth(const std::string& text) const;

  // The axis line (a strip from end to end) and its tick marks (0.025 down).
  void DrawLine() const;
  // Dotted lines from every tick across a plot `height` high, then the
  // plot's solid width-3 lines again.
  void DrawGrid(double height) const;
  void DrawTickLabels(const std::vector<std::string>& names) const;
  void DrawTitle(int mode, const std::string& unit) const;
  // One text at a point, scaled by textScale and turned for
  // labelOrientation, drawn with the context's font lists.
  void DrawText(const std::string& text, double x, double y, double z) const;

  // The axis block of plot and curve cards: userMax, userMin, length,
  // textScale (doubles), digits, tickCount (integers), formula.  GetFromCard
  // gives 0 when the whole block was there; the items read before a missing
  // one are kept.
  void PutToCard(ov::davizo::CCard& card) const;
  int GetFromCard(ov::davizo::CCard& card);
};

}  // namespace ov::benchtop
