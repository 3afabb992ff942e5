/*
 * Chooses a curve's colours, runs its least-squares fits and moves it to and from its card. Each
 * fit method passes the points and the column names to the free function of the same name, keeps
 * the returned equation and sends the returned vertices to the GL table. Those vertices are in
 * column units, so the matrix that Draw or Draw3D pushes has to be in place first. PutToCard and
 * GetFromCard share one item order, so a change to one needs the same change in the other.
 */
#include "benchtop/sheet/plots/curve.h"

#include <cstdlib>

#include "outside/davizo/glcontext.h"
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

}  // namespace

// The unnamed last argument is ignored. The counter is passed on before it rises, so the first
// curve gets index 0 and the seventh gets 6, which SetIndex folds back to 0.
CCurve::CCurve(const std::string& name, CEntity* parent, const std::string& formula, int) : CEntity(name, kEntityKind) {
  if (parent) parent->ChildAttach(this);
  axis.formula = formula;
  SetIndex(g_curvesMade++);
}

void CCurve::SetIndex(int i) {
  // Widening to long long first keeps the absolute value defined for the smallest int. For i = -7
  // this gives 7 mod 6 = 1.
  const int k = static_cast<int>(std::llabs(static_cast<long long>(i)) % 6);
  // Red goes into the lowest byte and blue into bits 16 to 23, under a full top byte: index 0 (FF,
  // 88, 88) becomes 0xFF8888FF.
  const uint32_t word = 0xFF000000u | uint32_t{kPalette[k][2]} << 16 | uint32_t{kPalette[k][1]} << 8 | kPalette[k][0];
  color.m_color = color.m_default = word;
  color.m_name = "Curve" + std::to_string(k);
}

void CCurve::GetColor(unsigned char rgb[3]) const {
  // A colour word of 0 means that the curve has none of its own, so an own black needs a non-zero
  // top byte, as in 0xFF000000.
  const uint32_t word = IsSelected()           ? ov::davizo::colorPrefs[ov::davizo::CColorPrefs::kHighlight].m_color
                        : GetColorWord() != 0 ? GetColorWord()
                                              : color.m_color;
  ov::davizo::ColorBytes(word, rgb);
}


// ---- fits

std::string CCurve::ColumnName(const CPlotAxis& a) { return a.formula.empty() ? "Molecule" : a.formula; }

std::string CCurve::DependentName() const { return ColumnName(axis); }

void CCurve::draw_fit_line(const FitResult& fit) {
  // Stored before the test for vertices, so a fit without a line still replaces the old equation.
  equation = fit.equation;
  if (fit.vertices.empty()) return;
  const gc::GlTable& gl = gc::gl();
  gl.Begin(GL_LINE_STRIP);
  for (const auto& v : fit.vertices) gl.Vertex3d(v[0], v[1], v[2]);
  gl.End();
}

void CCurve::FitLinear(int count, const double* x, const double* y, const double* errors) {
  draw_fit_line(ov::benchtop::FitLinear(count, x, y, errors, DependentName()));
}

void CCurve::FitQuadratic(int count, const double* x, const double* y, const double* errors) {
  draw_fit_line(ov::benchtop::FitQuadratic(count, x, y, errors, DependentName()));
}

void CCurve::FitCubic(int count, const double* x, const double* y, const double* errors) {
  draw_fit_line(ov::benchtop::FitCubic(count, x, y, errors, DependentName()));
}

void CCurve::FitFourier(int count, const double* x, const double* y, const double* errors) {
  draw_fit_line(ov::benchtop::FitFourier(count, x, y, errors, DependentName()));
}

void CCurve::FitJones(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis) {
  draw_fit_line(ov::benchtop::FitJones(count, x, y, errors, DependentName(), ColumnName(xAxis)));
}

void CCurve::FitPlane(int count, const double* x, const double* y, const double* z, const double* errors,
                      const CPlotAxis& xAxis, const CPlotAxis& yAxis) {
  const FitResult fit =
      ov::benchtop::FitPlane(count, x, y, z, errors, DependentName(), ColumnName(xAxis), ColumnName(yAxis));
  equation = fit.equation;
  if (fit.vertices.empty()) return;
  const gc::GlTable& gl = gc::gl();
  gl.Enable(GL_LIGHTING);
  // The plane can be seen from either side, so its back has to be lit as well.
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  unsigned char rgb[3];
  GetColor(rgb);
  ov::davizo::pGLC->SetMaterial(rgb, nullptr);  // the current colour too
  gl.Begin(GL_TRIANGLE_STRIP);
  // The normal is current state in GL: set once, it holds for every vertex of this flat strip.
  gl.Normal3d(fit.normal[0], fit.normal[1], fit.normal[2]);
  for (const auto& v : fit.vertices) gl.Vertex3d(v[0], v[1], v[2]);
  gl.End();
  // The light model is not part of the matrix that Draw3D pops; left on, it would also change how
  // later solids are lit.
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  gl.Disable(GL_LIGHTING);
}

// ---- the card

bool CCurve::PutToCard(ov::davizo::CStream& stream) const {
  ov::davizo::CCard card;
  card.Start(kCardTag);
  card.PutString(GetName());
  card.PutString(axis.formula);
  card.PutString(errorFormula);
  card.PutDouble(axis.userMin);
  card.PutDouble(axis.userMax);
  for (int v : {fitType, lineWidth, markerKind, showLabels, showCurrent}) card.PutShort(static_cast<int16_t>(v));
  card.PutInteger(static_cast<int32_t>(GetColorWord()));
  axis.PutToCard(card);
  color.PutToCard(card);
  return card.Write(stream);
}

// A false return leaves the curve partly overwritten, with the items read before the missing one
// already in place.
bool CCurve::GetFromCard(ov::davizo::CCard& card) {
  std::string name;
  if (card.GetString(name)) return false;
  SetName(name);
  if (card.GetString(axis.formula) || card.GetString(errorFormula) || card.GetDouble(axis.userMin) ||
      card.GetDouble(axis.userMax))
    return false;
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
  // The results of both block reads are ignored, so a card that ends inside them is still
  // accepted.
  color.GetFromCard(card);
  return true;
}

}  // namespace ov::benchtop
