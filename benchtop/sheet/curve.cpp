/*
 * Gives a plot curve its colour, draws its points through the GL table, and saves and loads its
 * card. The constructor sets the palette colour from a counter shared by the whole process, and
 * GetColor later decides whether that colour, the entity's own or the highlight is used. The
 * marker calls map column values to plot positions with each axis's scale and offset. PutToCard
 * and GetFromCard must keep the same field order, because the card is read strictly in sequence.
 */
#include "benchtop/sheet/curve.h"

#include <cstdlib>

#include "outside/davizo/prefs.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace gc = ov::platform::glcalls;

namespace {

// The curve palette (red, green, blue), index 0 to 5.
constexpr unsigned char kPalette[6][3] = {{0xFF, 0x88, 0x88}, {0x88, 0xFF, 0x88}, {0x88, 0x88, 0xFF},
                                          {0xFF, 0xFF, 0x88}, {0xFF, 0x88, 0xFF}, {0x88, 0xFF, 0xFF}};

// Curves made in this process: each new one takes the next palette colour.
int g_curvesMade = 0;

std::string count_note(const char* what, int count) { return std::string("CCurve::") + what + " n=" + std::to_string(count); }

}  // namespace

CCurve::CCurve(const std::string& name, CEntity* parent, const std::string& formula, int) : CEntity(name, kEntityKind) {
  if (parent) parent->ChildAttach(this);
  axis.formula = formula;
  SetIndex(g_curvesMade++);
}

void CCurve::SetIndex(int i) {
  // Widened to long long before taking the absolute value, since the most negative int has no
  // positive counterpart in an int. For example, -7 becomes 7 and then palette index 1.
  const int k = static_cast<int>(std::llabs(static_cast<long long>(i)) % 6);
  // The word holds alpha, blue, green, red from the high byte down. Index 3 (FF, FF, 88) gives
  // 0xFF88FFFF.
  const uint32_t word = 0xFF000000u | uint32_t{kPalette[k][2]} << 16 | uint32_t{kPalette[k][1]} << 8 | kPalette[k][0];
  color.m_color = color.m_default = word;
  color.m_name = "Curve" + std::to_string(k);
}

// Selection wins over everything. An own colour word of 0 counts as not set, so the palette colour
// shows through.
void CCurve::GetColor(unsigned char rgb[3]) const {
  const uint32_t word = IsSelected()           ? ov::davizo::colorPrefs[ov::davizo::CColorPrefs::kHighlight].m_color
                        : GetColorWord() != 0 ? GetColorWord()
                                              : color.m_color;
  ov::davizo::ColorBytes(word, rgb);
}

// ---- drawing

void CCurve::Draw(int count, const double*, const double*, const CPlotAxis&) const { gc::note(count_note("Draw", count)); }

void CCurve::DrawErrorBars(int count, const double*, const double*, const double*, const CPlotAxis&) const {
  gc::note(count_note("DrawErrorBars", count));
}

// Horizontal positions use the axis passed in, vertical ones the curve's own: with scale 2 and
// offset 1, a value of 3 is drawn at 7. Both arrays must hold at least `count` values.
void CCurve::DrawMarkers(int count, const double* x, const double* y, const double*, const CPlotAxis& xAxis) const {
  gc::note(count_note("DrawMarkers", count));
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_POINTS);
  for (int i = 0; i < count; ++i) gl.Vertex3d(x[i] * xAxis.scale + xAxis.offset, y[i] * axis.scale + axis.offset, 0);
  gl.End();
}

void CCurve::DrawPointLabels(int count, const double*, const double*, const std::vector<std::string>&,
                             const CPlotAxis&) const {
  gc::note(count_note("DrawPointLabels", count));
}

void CCurve::DrawLegendMarker() const { gc::note("CCurve::DrawLegendMarker"); }

void CCurve::DrawFitEquation(double offset) const { gc::note("CCurve::DrawFitEquation " + gc::format_real(offset)); }

void CCurve::Draw3D(int count, const double*, const double*, const double*, const CPlotAxis&, const CPlotAxis&) const {
  gc::note(count_note("Draw3D", count));
}

void CCurve::DrawErrorBars3D(int count, const double*, const double*, const double*, const double*, const CPlotAxis&,
                             const CPlotAxis&) const {
  gc::note(count_note("DrawErrorBars3D", count));
}

// Here the curve's own axis maps z, not y as in DrawMarkers; y has its own axis argument.
void CCurve::DrawMarkers3D(int count, const double* x, const double* y, const double* z, const double*,
                           const CPlotAxis& xAxis, const CPlotAxis& yAxis) const {
  gc::note(count_note("DrawMarkers3D", count));
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_POINTS);
  for (int i = 0; i < count; ++i)
    gl.Vertex3d(x[i] * xAxis.scale + xAxis.offset, y[i] * yAxis.scale + yAxis.offset, z[i] * axis.scale + axis.offset);
  gl.End();
}

void CCurve::DrawPointLabels3D(int count, const double*, const double*, const double*, const std::vector<std::string>&,
                               const CPlotAxis&, const CPlotAxis&) const {
  gc::note(count_note("DrawPointLabels3D", count));
}

void CCurve::DrawLegendMarker3D() const { gc::note("CCurve::DrawLegendMarker3D"); }

// ---- the card

bool CCurve::PutToCard(ov::davizo::CStream& stream) const {
  ov::davizo::CCard card;
  card.Start(kCardTag);
  card.PutString(GetName());
  card.PutString(axis.formula);
  card.PutString(errorFormula);
  card.PutDouble(axis.userMin);
  card.PutDouble(axis.userMax);
  // These are stored as 16-bit shorts, so values outside -32768 to 32767 don't survive a save and
  // load.
  for (int v : {fitType, lineWidth, markerKind, showLabels, showCurrent}) card.PutShort(static_cast<int16_t>(v));
  card.PutInteger(static_cast<int32_t>(GetColorWord()));
  axis.PutToCard(card);
  color.PutToCard(card);
  return card.Write(stream);
}

bool CCurve::GetFromCard(ov::davizo::CCard& card) {
  std::string name;
  // The card's getters return true when they fail. The name goes through a local, so a card that
  // breaks off here leaves the curve's name alone; a later failure keeps whatever was already
  // read.
  if (card.GetString(name)) return false;
  SetName(name);
  if (card.GetString(axis.formula) || card.GetString(errorFormula) || card.GetDouble(axis.userMin) ||
      card.GetDouble(axis.userMax))
    return false;
  // Same order as in PutToCard. Each short is read into a local first, so a failed read leaves
  // that field at its old value.
  for (int* field : {&fitType, &lineWidth, &markerKind, &showLabels, &showCurrent}) {
    int16_t v = 0;
    if (card.GetShort(v)) return false;
    *field = v;
  }
  int32_t word = 0;
  if (card.GetInteger(word)) return true;  // an older card: the rest keeps its defaults
  SetColorWord(static_cast<uint32_t>(word));
  // The axis block comes after the range above and wins over it.
  axis.GetFromCard(card);
  // Neither this result nor the axis block's is looked at, so a card that ends inside them still
  // counts as read.
  color.GetFromCard(card);
  return true;
}

}  // namespace ov::benchtop
