#include "benchtop/sheet/plots/curve.h"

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

// The OpenGL context's material of a lit fit plane.  The context of this
// build has no materials yet: the call is a note to the GL recorder.
void set_material(const unsigned char rgb[3]) {
  gc::note("COpenGLContext::SetMaterial " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
           std::to_string(rgb[2]));
}

}  // namespace

CCurve::CCurve(const std::string& name, CEntity* parent, const std::string& formula, int) : CEntity(name, kEntityKind) {
  if (parent) parent->ChildAttach(this);
  axis.formula = formula;
  SetIndex(g_curvesMade++);
}

void CCurve::SetIndex(int i) {
  const int k = static_cast<int>(std::llabs(static_cast<long long>(i)) % 6);
  const uint32_t word = 0xFF000000u | uint32_t{kPalette[k][2]} << 16 | uint32_t{kPalette[k][1]} << 8 | kPalette[k][0];
  color.m_color = color.m_default = word;
  color.m_name = "Curve" + std::to_string(k);
}

void CCurve::GetColor(unsigned char rgb[3]) const {
  const uint32_t word = IsSelected()           ? ov::davizo::colorPrefs[ov::davizo::CColorPrefs::kHighlight].m_color
                        : GetColorWord() != 0 ? GetColorWord()
                                              : color.m_color;
  ov::davizo::ColorBytes(word, rgb);
}


// ---- fits

std::string CCurve::ColumnName(const CPlotAxis& a) { return a.formula.empty() ? "Molecule" : a.formula; }

std::string CCurve::DependentName() const { return ColumnName(axis); }

void CCurve::draw_fit_line(const FitResult& fit) {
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
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  unsigned char rgb[3];
  GetColor(rgb);
  gl.Color3ubv(rgb);
  set_material(rgb);
  gl.Begin(GL_TRIANGLE_STRIP);
  gl.Normal3d(fit.normal[0], fit.normal[1], fit.normal[2]);
  for (const auto& v : fit.vertices) gl.Vertex3d(v[0], v[1], v[2]);
  gl.End();
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  gl.Disable(GL_LIGHTING);
}

// ---- drawing

void CCurve::Draw(int count, const double* x, const double* y, const double* errors, const CPlotAxis& xAxis) {
  gc::note(count_note("Draw", count));
  equation.clear();
  if (count < 2 || fitType < 4 || fitType > 8) return;
  const gc::GlTable& gl = gc::gl();
  gl.PushMatrix();
  gl.Translated(xAxis.offset, axis.offset, 0);
  gl.Scaled(xAxis.scale, axis.scale, 1);
  switch (fitType) {
    case 4:
      FitLinear(count, x, y, errors);
      break;
    case 5:
      FitQuadratic(count, x, y, errors);
      break;
    case 6:
      FitCubic(count, x, y, errors);
      break;
    case 7:
      FitFourier(count, x, y, errors);
      break;
    default:
      FitJones(count, x, y, errors, xAxis);
      break;
  }
  gl.PopMatrix();
}

void CCurve::DrawErrorBars(int count, const double*, const double*, const double*, const CPlotAxis&) const {
  gc::note(count_note("DrawErrorBars", count));
}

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

void CCurve::Draw3D(int count, const double* x, const double* y, const double* z, const double* errors,
                    const CPlotAxis& xAxis, const CPlotAxis& yAxis) {
  gc::note(count_note("Draw3D", count));
  if (count < 2) return;
  equation.clear();
  if (fitType != 4) return;
  const gc::GlTable& gl = gc::gl();
  gl.PushMatrix();
  gl.Translated(xAxis.offset, yAxis.offset, axis.offset);
  gl.Scaled(xAxis.scale, yAxis.scale, axis.scale);
  FitPlane(count, x, y, z, errors, xAxis, yAxis);
  gl.PopMatrix();
}

void CCurve::DrawErrorBars3D(int count, const double*, const double*, const double*, const double*, const CPlotAxis&,
                             const CPlotAxis&) const {
  gc::note(count_note("DrawErrorBars3D", count));
}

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
  for (int v : {fitType, lineWidth, markerKind, showLabels, showCurrent}) card.PutShort(static_cast<int16_t>(v));
  card.PutInteger(static_cast<int32_t>(GetColorWord()));
  axis.PutToCard(card);
  color.PutToCard(card);
  return card.Write(stream);
}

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
  color.GetFromCard(card);
  return true;
}

}  // namespace ov::benchtop
