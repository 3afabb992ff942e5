/*
 * Works out the range and scaling of a plot axis, measures its text and stores its settings on a
 * card. The drawing methods only leave a note of the call.
 */
#include "benchtop/sheet/plot_axis.h"

#include <cmath>

#include "outside/davizo/glcontext.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace gc = ov::platform::glcalls;

void CPlotAxis::AutoScale(const double* values, int count) {
  double lo = 0, hi = 1;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (std::isnan(values[i])) continue;
    if (!any || values[i] < lo) lo = values[i];
    if (!any || values[i] > hi) hi = values[i];
    any = true;
  }
  if (!any) {
    lo = 0;
    hi = 1;
  }
  // A single value has no span, so it is widened to its power of ten: 25 gives 20 to 30, and 20,
  // already round, gives 10 to 30. Near zero the logarithm is unusable, hence -1 to 1.
  if (hi == lo) {
    if (std::fabs(hi) < 1e-100) {
      lo = -1;
      hi = 1;
    } else {
      const double m = std::pow(10.0, std::floor(std::log10(std::fabs(hi))));
      const double a = std::floor(lo / m) * m, b = std::ceil(hi / m) * m;
      lo = a == b ? a - m : a;
      hi = a == b ? b + m : b;
    }
  } else {
    // Rounds outward to a tenth of the span's power of ten: 3.2 to 47.5 becomes 3 to 48.
    const double l = std::pow(10.0, std::floor(std::log10(hi - lo)) - 1);
    lo = std::floor(lo / l) * l;
    hi = std::ceil(hi / l) * l;
  }
  autoMin = lo;
  autoMax = hi;
  // NaN marks a limit the user has not set.
  const double a = std::isnan(userMin) ? lo : userMin;
  const double b = std::isnan(userMax) ? hi : userMax;
  if (a == b) {
    scale = 1;
    offset = -a;
  } else {
    scale = (length - 0.05) / (b - a);
    // Puts the middle of the range at 0 under value * scale + offset.
    offset = -(b + a) * scale / 2;
  }
}

double CPlotAxis::GetTextHeight() const { return ov::davizo::pGLC->HeightGLString() * textScale; }

double CPlotAxis::GetTextWidth(const std::string& text) const {
  return ov::davizo::pGLC->WidthGLString(text) * textScale;
}

void CPlotAxis::DrawLine() const { gc::note("CPlotAxis::DrawLine"); }

void CPlotAxis::DrawTickLabels(const std::vector<std::string>& names) const {
  gc::note("CPlotAxis::DrawTickLabels " + std::to_string(names.size()));
}

void CPlotAxis::DrawTitle(int mode, const std::string& unit) const {
  gc::note("CPlotAxis::DrawTitle " + std::to_string(mode) + (unit.empty() ? "" : " " + unit));
}

// GetFromCard must read in this same order, maximum first.
void CPlotAxis::PutToCard(ov::davizo::CCard& card) const {
  card.PutDouble(userMax);
  card.PutDouble(userMin);
  card.PutDouble(length);
  card.PutDouble(textScale);
  card.PutInteger(digits);
  card.PutInteger(tickCount);
  card.PutString(formula);
}

int CPlotAxis::GetFromCard(ov::davizo::CCard& card) {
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
