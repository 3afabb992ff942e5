/*
 * Turns column values into an axis range and mapping, and works out where ticks, labels and title
 * go before drawing them. AutoScale stores scale and offset, while tick positions are computed
 * from the current length, so it has to run again after a change of length, user range or values,
 * and after GetFromCard, which restores none of its results. Ticks, grid and labels all take their
 * places from TickPosition and so stay aligned. Measuring and drawing text need the OpenGL context
 * in pGLC.
 */
#include "benchtop/sheet/plots/plot_axis.h"

#include <algorithm>
#include <cmath>

#include "benchtop/sheet/plots/number_text.h"
#include "outside/davizo/glcontext.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace gc = ov::platform::glcalls;

namespace {

constexpr double kEnd = 0.025;        // the free space at each end of the axis, and the tick length
constexpr double kNumericLift = 0.7;  // label drop below the axis, in text heights
constexpr double kNameLift = 1.2;

}  // namespace

void CPlotAxis::AutoScale(const double* values, int count) {
  double lo = 0, hi = 1;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (std::isnan(values[i])) continue;
    // The first value that is not NaN replaces both starting bounds, so the initial 0 and 1 never
    // widen a real range.
    if (!any || values[i] < lo) lo = values[i];
    if (!any || values[i] > hi) hi = values[i];
    any = true;
  }
  if (!any) {
    lo = 0;
    hi = 1;
  }
  if (hi == lo) {
    // Zero has no decade: log10 would give minus infinity, the step would become 0 and the
    // divisions below NaN.
    if (std::fabs(hi) < 1e-100) {
      lo = -1;
      hi = 1;
    } else {
      // A single value of 37 gives the step 10 and the range 30 to 40. A value of 20 is a multiple
      // of its step already, so it is widened by one step each way, to 10 and 30.
      const double m = std::pow(10.0, std::floor(std::log10(std::fabs(hi))));
      const double a = std::floor(lo / m) * m, b = std::ceil(hi / m) * m;
      lo = a == b ? a - m : a;
      hi = a == b ? b + m : b;
    }
  } else {
    // The step is a tenth of the span's decade: values from 12.34 to 87.6 span 75.26, so the step
    // is 1 and the range 12 to 88.
    const double l = std::pow(10.0, std::floor(std::log10(hi - lo)) - 1);
    lo = std::floor(lo / l) * l;
    hi = std::ceil(hi / l) * l;
  }
  autoMin = lo;
  autoMax = hi;
  const double a = std::isnan(userMin) ? lo : userMin;
  const double b = std::isnan(userMax) ? hi : userMax;
  // Equal ends, such as a user minimum and maximum that coincide, would divide by zero; the value
  // is put at the axis's centre instead.
  if (a == b) {
    scale = 1;
    offset = -a;
  } else {
    scale = (length - 2 * kEnd) / (b - a);
    // Maps the middle of the range to 0. For 12 to 88 on a length of 2, the ends land at -0.975
    // and 0.975. If the user's minimum exceeds the maximum, scale turns negative and the axis runs
    // backwards, with a still at the left.
    offset = -(b + a) * scale / 2;
  }
}

// ---- geometry

int CPlotAxis::DrawnTickCount() const { return std::clamp(tickCount, 2, 100); }

// With 17 significant digits a double reads back as the same value, so more would add nothing.
int CPlotAxis::DrawnDigits() const { return std::clamp(digits, 1, 17); }

double CPlotAxis::TickPosition(int i) const {
  // DrawnTickCount is at least 2, so the divisor is never 0. A length of 2 with 4 ticks gives
  // -0.975, -0.325, 0.325 and 0.975.
  return i * (length - 2 * kEnd) / (DrawnTickCount() - 1) - length / 2 + kEnd;
}

std::vector<std::string> CPlotAxis::TickLabelTexts(const std::vector<std::string>& names) const {
  const int n = DrawnTickCount();
  std::vector<std::string> texts(static_cast<size_t>(n));
  if (formula.empty()) {
    texts.front() = !std::isnan(userMin) ? FormatFixed(userMin, 0) : names.empty() ? "" : names.front();
    texts.back() = !std::isnan(userMax) ? FormatFixed(userMax, 0) : names.empty() ? "" : names.back();
    return texts;
  }
  const double a = std::isnan(userMin) ? autoMin : userMin;
  const double b = std::isnan(userMax) ? autoMax : userMax;
  for (int i = 0; i < n; ++i) {
    // The ends are taken as they are, so rounding in the interpolation cannot alter them; 12 to 88
    // with 4 ticks and 4 digits reads 12, 37.33, 62.67, 88.
    const double v = i == 0 ? a : i == n - 1 ? b : a + i * (b - a) / (n - 1);
    texts[static_cast<size_t>(i)] = FormatGeneral(v, DrawnDigits());
  }
  return texts;
}

AxisPoint CPlotAxis::LabelPoint(double p, double w, double h, double k, bool first) const {
  const double half = length / 2;
  AxisPoint at;
  switch (labelOrientation) {
    case 1:
    case 5:  // case A: the text runs down from the tick
    case 2:
    case 6:  // case B: the text runs up, centred on the tick's height
      at.x = p;
      // Codes 1 and 5 turn the text by 90 degrees, so it starts w + h below the tick's end and
      // reads up towards it; codes 2 and 6 turn it by -90 degrees, so it starts near the tick and
      // reads down.
      at.y = labelOrientation == 1 || labelOrientation == 5 ? -kEnd - w - h : -kEnd - h / 2;
      if (first && at.x - h / 2 < -half - kEnd) at.x = h / 2 - half - kEnd;
      break;
    case 4:
    case 7:  // case C: the text turned half round, centred under the tick
      // The turned text runs towards -x, so the point is its right end.
      at.x = p + w / 2;
      at.y = -kEnd - k * h;
      if (first) at.x = std::max(w / 2 - half + kEnd, w - half - kEnd);
      break;
    default:  // case D: upright, centred under the tick
      at.x = p - w / 2;
      at.y = -kEnd - k * h;
      // Lets the first label reach at most 0.025 past the axis's start: with length 2 and w = 0.4,
      // centring would start it at -1.175, and it is moved to -1.025.
      if (first) at.x = std::max(kEnd - half - w / 2, -half - kEnd);
      break;
  }
  return at;
}

std::vector<AxisLabel> CPlotAxis::TickLabels(const std::vector<std::string>& names) const {
  const std::vector<std::string> texts = TickLabelTexts(names);
  const double k = formula.empty() ? kNameLift : kNumericLift;
  const double h = GetTextHeight();
  std::vector<AxisLabel> labels;
  for (size_t i = 0; i < texts.size(); ++i) {
    // The row axis names its two ends only.
    if (formula.empty() && i != 0 && i + 1 != texts.size()) continue;
    const AxisPoint at = LabelPoint(TickPosition(static_cast<int>(i)), GetTextWidth(texts[i]), h, k, i == 0);
    labels.push_back({texts[i], at});
  }
  return labels;
}

std::string CPlotAxis::TitleText(const std::string& unit) const {
  return (formula.empty() ? std::string(kRowTitle) : formula) + unit;
}

AxisPoint CPlotAxis::TitlePoint(int mode, double w, double h) const {
  const double half = length / 2;
  // A mode of 10 shifts the codes 1 to 8 to 11 to 18, which keeps the far-end cases apart from the
  // centred ones in one switch.
  const int j = mode < 1 ? labelOrientation : labelOrientation + mode;
  switch (j) {
    case 1:
    case 2:
    case 5:
    case 6:
      return {-w / 2, -(6 * h + kEnd)};
    case 4:
    case 7:
      return {w / 2, -(2.3 * h + kEnd)};
    case 10:
    case 13:
    case 18:
      return {half + 0.2, 0.2 * h - kEnd};
    case 11:
    case 12:
    case 15:
    case 16:
      return {half + 0.2 - w / 2, 0.2 * h - kEnd};
    case 14:
    case 17:
      // Text turned half round runs back towards the axis, so it starts a full width further out
      // and ends 0.2 past the axis.
      return {half + w + 0.2, 0.2 * h - kEnd};
    default:
      return {-w / 2, -(2.3 * h + kEnd)};
  }
}

void CPlotAxis::TextRotation(int code, double* az, double* ax) {
  // The codes 1 and 5, 2 and 6, 3 and 8, 4 and 7 share their turn about z and differ by the half
  // turn about x, which flips the text for a view from behind.
  static constexpr double kTurns[9][2] = {{0, 0},  {90, 0},   {-90, 0},   {0, 0},  {180, 0},
                                          {90, 180}, {-90, 180}, {180, 180}, {0, 180}};
  const bool known = code >= 0 && code <= 8;
  *az = known ? kTurns[code][0] : 0;
  *ax = known ? kTurns[code][1] : 0;
}

// ---- text metrics

double CPlotAxis::GetTextHeight() const { return ov::davizo::pGLC->HeightGLString() * textScale; }

double CPlotAxis::GetTextWidth(const std::string& text) const {
  return ov::davizo::pGLC->WidthGLString(text) * textScale;
}

// ---- drawing

void CPlotAxis::DrawLine() const {
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_LINE_STRIP);
  gl.Vertex3d(-length / 2, 0, 0);
  gl.Vertex3d(length / 2, 0, 0);
  gl.End();
  gl.Begin(GL_LINES);
  for (int i = 0; i < DrawnTickCount(); ++i) {
    gl.Vertex3d(TickPosition(i), 0, 0);
    gl.Vertex3d(TickPosition(i), -kEnd, 0);
  }
  gl.End();
}

void CPlotAxis::DrawGrid(double height) const {
  const gc::GlTable& gl = gc::gl();
  gl.LineStipple(2, 0xCCCC);
  gl.Enable(GL_LINE_STIPPLE);
  gl.LineWidth(1);
  gl.Begin(GL_LINES);
  for (int i = 0; i < DrawnTickCount(); ++i) {
    gl.Vertex3d(TickPosition(i), height - kEnd, 0);
    gl.Vertex3d(TickPosition(i), kEnd, 0);
  }
  gl.End();
  // Restores the solid pattern and the width DrawFrame set, since the axis lines drawn after a
  // grid rely on both.
  gl.LineStipple(2, 0xFFFF);
  gl.Disable(GL_LINE_STIPPLE);
  gl.LineWidth(3);
}

void CPlotAxis::DrawTickLabels(const std::vector<std::string>& names) const {
  for (const AxisLabel& label : TickLabels(names)) DrawText(label.text, label.at.x, label.at.y, 0);
}

void CPlotAxis::DrawTitle(int mode, const std::string& unit) const {
  const std::string text = TitleText(unit);
  const AxisPoint at = TitlePoint(mode, GetTextWidth(text), GetTextHeight());
  DrawText(text, at.x, at.y, 0);
}

void CPlotAxis::DrawText(const std::string& text, double x, double y, double z) const {
  const gc::GlTable& gl = gc::gl();
  double az = 0, ax = 0;
  TextRotation(labelOrientation, &az, &ax);
  gl.PushMatrix();
  gl.Translated(x, y, z);
  gl.Scaled(textScale, textScale, textScale);
  gl.Rotated(az, 0, 0, 1);
  gl.Rotated(ax, 1, 0, 0);
  // The last call acts on the text first: it is lowered by a quarter of a font unit, then turned,
  // scaled and moved into place. At a textScale of 0.1 the drop is 0.025 axis units.
  gl.Translated(0, -0.25, 0);
  gl.CallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
  gl.PopMatrix();
}

// ---- the card block

void CPlotAxis::PutToCard(ov::davizo::CCard& card) const {
  // An end the user has not set is stored as NaN, which reads back as unset.
  card.PutDouble(userMax);
  card.PutDouble(userMin);
  card.PutDouble(length);
  card.PutDouble(textScale);
  card.PutInteger(digits);
  card.PutInteger(tickCount);
  card.PutString(formula);
}

int CPlotAxis::GetFromCard(ov::davizo::CCard& card) {
  // The locals let digits and tickCount change only after a successful read.
  int32_t d = digits, t = tickCount;
  if (card.GetDouble(userMax) || card.GetDouble(userMin) || card.GetDouble(length) || card.GetDouble(textScale))
    return 1;
  if (card.GetInteger(d)) return 1;
  digits = d;
  if (card.GetInteger(t)) return 1;
  tickCount = t;
  return card.GetString(formula);
}

}  // namespace ov::benchtop
