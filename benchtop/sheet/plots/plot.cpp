/*
 * Sizes, moves, draws and stores a plot whose box comes from its own axes and its first child
 * curve. Scale, Rotate and Translate each build a matrix in window coordinates and leave it to
 * compose to apply it after the present transform. DrawFrame works in the plot's own units and
 * applies no transform; it reads it only to choose label orientations, which must be set before
 * the axes draw their text. PutToCard and the two card readers have to agree on the order of
 * items, since these are read back one after another.
 */
#include "benchtop/sheet/plots/plot.h"

#include <algorithm>
#include <cmath>

#include "benchtop/document/vecmat.h"
#include "outside/davizo/glcontext.h"
#include "outside/davizo/prefs.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace gc = ov::platform::glcalls;

namespace {

// The reference kind of a curve in a plot card.
constexpr char kCurveReference = '1';
// Written for children that are not curves, so that the stored count stays right; read_children
// consumes such a reference and attaches nothing.
constexpr char kOtherReference = '0';

// transform becomes transform x m: m acts on the window coordinates of the
// plot's drawing.
void compose(double transform[16], double m[16]) {
  // The product lands in m, so the caller's matrix is overwritten too.
  MatPreMultiply(m, transform);
  MatCopy(transform, m);
}

}  // namespace

CPlot::CPlot(const std::string& name, int type) : CEntity(name, kEntityKind), dimension(type) {
  // Replaces the axis default of 2.0, which makes the half width 1.25.
  xAxis.length = 2.5;
  color.m_color = color.m_default = 0xFF88FF88;
}

// Looks at the front child alone: if that is no curve the result is null, even when a curve
// follows it.
const CCurve* CPlot::first_curve() const {
  if (GetChildren().empty()) return nullptr;
  const CEntity* first = GetChildren().front();
  return first->GetKind() == ov::davizo::kKindCurve ? dynamic_cast<const CCurve*>(first) : nullptr;
}

double CPlot::GetHalfHeight() const {
  if (dimension != kXY) return yAxis.length / 2;
  const CCurve* c = first_curve();
  return c ? c->axis.length / 2 : 1.0;
}

double CPlot::GetHalfDepth() const {
  if (dimension == kXY) return 0.01;
  const CCurve* c = first_curve();
  return c ? c->axis.length / 2 : 1.0;
}

void CPlot::GetColor(unsigned char rgb[3]) const {
  // A colour word of 0 counts as not set.
  const uint32_t word = IsSelected()           ? ov::davizo::colorPrefs[ov::davizo::CColorPrefs::kHighlight].m_color
                        : GetColorWord() != 0 ? GetColorWord()
                                              : color.m_color;
  ov::davizo::ColorBytes(word, rgb);
}

// ---- the transform

void CPlot::Scale(double s) {
  // t points into transform itself, so its uses must all come before compose rewrites the matrix.
  const double* t = transform + 12;
  double m[16];
  MatIdentity(m);
  // The calls stand in reverse order of their effect, as in OpenGL. With the origin at x = 3 and s
  // = 2, a point at x = 4 moves to 1, grows to 2 and returns to 5, while the origin stays at 3.
  MatTranslate(m, t[0], t[1], t[2]);
  MatScale(m, s, s, s);
  MatTranslate(m, -t[0], -t[1], -t[2]);
  compose(transform, m);
}

void CPlot::Rotate(const double rotation[16]) {
  if (dimension == kXY) return;
  const double* t = transform + 12;
  double m[16];
  MatIdentity(m);
  MatTranslate(m, t[0], t[1], t[2]);
  MatPreMultiply(m, rotation);
  MatTranslate(m, -t[0], -t[1], -t[2]);
  compose(transform, m);
}

void CPlot::Translate(double dx, double dy) {
  double m[16];
  MatIdentity(m);
  // Acts after the transform, so dx and dy are window units whatever the plot's scale.
  MatTranslate(m, dx, dy, 0);
  compose(transform, m);
}

double CPlot::GetRadius() const {
  // Elements 8 to 10 are the image of the plot's z unit vector, and their length serves as the
  // scale. The default transform gives (2 x 5 + 0) over the view scale.
  return (2 * VecLength(transform + 8) + VecLength(transform + 12)) / ov::davizo::pGLC->m_viewScale;
}

int CPlot::GetFreeCurveIndex() const {
  int used[6] = {};
  for (const CEntity* child : GetChildren()) {
    if (child->GetKind() != ov::davizo::kKindCurve) continue;
    const auto* curve = dynamic_cast<const CCurve*>(child);
    // Use is counted by colour name, Curve0 to Curve5; a curve with another colour name counts for
    // none.
    for (int k = 0; curve && k < 6; ++k)
      if (curve->color.m_name == "Curve" + std::to_string(k)) ++used[k];
  }
  // min_element returns the first of equals: counts of 1, 1, 0, 1, 0, 0 give 2.
  return static_cast<int>(std::min_element(used, used + 6) - used);
}

// ---- drawing

void CPlot::DrawFrame(const std::vector<std::string>& names) {
  const gc::GlTable& gl = gc::gl();
  const CCurve* curve = first_curve();
  const double w = GetHalfWidth(), h = GetHalfHeight(), d = GetHalfDepth();
  unsigned char rgb[3];
  GetColor(rgb);
  gl.LineWidth(3);
  gl.Enable(GL_LINE_SMOOTH);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Color3ubv(rgb);
  gl.PushMatrix();
  gl.Translated(0, -h, -d);
  // Which way the plot's axes point in the window: the labels turn to stay
  // readable.
  double rows[3][3];
  for (int r = 0; r < 3; ++r) {
    // Normalizing a copy keeps the scale in transform intact.
    std::copy(transform + 4 * r, transform + 4 * r + 3, rows[r]);
    VecNormalize(rows[r]);
  }
  const bool ax = rows[0][0] >= 0, ay = rows[1][0] >= 0, bz = rows[2][2] >= 0;
  // The default transform gives 3, plain upright text; after half a turn about the window's y axis
  // both ax and bz are false and the code is 7.
  xAxis.labelOrientation = ax ? (bz ? 3 : 8) : (bz ? 4 : 7);
  xAxis.DrawLine();
  if (showGrid) xAxis.DrawGrid(2 * h);
  xAxis.DrawTickLabels(names);
  xAxis.DrawTitle(0, "");
  gl.PopMatrix();
  // The vertical axis up the plot's left side.
  const auto enter_left_side = [&] {
    gl.PushMatrix();
    gl.Translated(-w, 0, -d);
    // The quarter turn makes the axis run upward. The half turn, which acts on the vertices first,
    // puts ticks and labels outside the box on the left and lets the grid reach to the right.
    gl.Rotated(90, 0, 0, 1);
    gl.Rotated(180, 1, 0, 0);
  };
  const auto axis_strip = [&](const CPlotAxis& a) {
    gl.Begin(GL_LINE_STRIP);
    gl.Vertex3d(-a.length / 2, 0, 0);
    gl.Vertex3d(a.length / 2, 0, 0);
    gl.End();
  };
  if (dimension == kXY && curve) {
    enter_left_side();
    if (showGrid) curve->axis.DrawGrid(2 * w);
    axis_strip(curve->axis);
    gl.PopMatrix();
  } else if (dimension == kXYZ) {
    enter_left_side();
    // The half turn in enter_left_side flips the text as well, so the default transform needs 8
    // here where the X axis takes 3.
    yAxis.labelOrientation = ay ? (bz ? 8 : 3) : (bz ? 7 : 4);
    yAxis.DrawLine();
    if (showGrid) yAxis.DrawGrid(2 * w);
    yAxis.DrawTickLabels(names);
    yAxis.DrawTitle(0, "");
    gl.PopMatrix();
    if (curve) {
      gl.PushMatrix();
      gl.Translated(-w, -h, 0);
      // Sends the axis's local x to the plot's z, so the line spans -d to d.
      gl.Rotated(-90, 0, 1, 0);
      axis_strip(curve->axis);
      gl.PopMatrix();
    }
  }
  gl.Disable(GL_LINE_SMOOTH);
  gl.Disable(GL_BLEND);
}

// ---- the cards

bool CPlot::PutToCard(ov::davizo::CStream& stream) const {
  if (dimension != kXY && dimension != kXYZ) return true;
  ov::davizo::CCard card;
  card.Start(dimension == kXY ? kCardXY : kCardXYZ);
  card.PutString(GetName());
  if (dimension == kXY) {
    // An XY card holds the formula and user range twice: here with the minimum first, and in the
    // axis block with the maximum first.
    card.PutString(xAxis.formula);
    card.PutString(filter);
    card.PutDouble(xAxis.userMin);
    card.PutDouble(xAxis.userMax);
  } else {
    card.PutString(filter);
  }
  for (double v : transform) card.PutDouble(v);
  card.PutShort(static_cast<int16_t>(GetChildren().size()));
  for (const CEntity* child : GetChildren())
    card.PutReference(child->GetKind() == ov::davizo::kKindCurve ? kCurveReference : kOtherReference,
                      child->GetSerial());
  card.PutInteger(static_cast<int32_t>(GetColorWord()));
  card.PutInteger(optionWord);
  xAxis.PutToCard(card);
  if (dimension == kXYZ) yAxis.PutToCard(card);
  color.PutToCard(card);
  card.PutInteger(showGrid);
  return card.Write(stream);
}

bool CPlot::read_children(ov::davizo::CCard& card, const std::vector<CCurve*>& curves) {
  int16_t n = 0;
  if (card.GetShort(n)) return false;
  for (int i = 0; i < n; ++i) {
    char kind = 0;
    int32_t index = 0;
    if (card.GetReference(kind, index)) break;  // the child list ends here; the rest is still read
    // The number is the serial PutToCard wrote, used as a position in curves, so the two must
    // correspond; one out of range is passed over.
    if (kind == kCurveReference && index >= 0 && index < static_cast<int32_t>(curves.size()))
      ChildAttach(curves[static_cast<size_t>(index)]);
  }
  return true;
}

bool CPlot::GetFromCardXY(ov::davizo::CCard& card, const std::vector<CCurve*>& curves) {
  dimension = kXY;
  std::string name;
  if (card.GetString(name)) return false;
  SetName(name);
  if (card.GetString(xAxis.formula) || card.GetString(filter) || card.GetDouble(xAxis.userMin) ||
      card.GetDouble(xAxis.userMax))
    return false;
  for (double& v : transform)
    if (card.GetDouble(v)) return false;
  if (!read_children(card, curves)) return false;
  int32_t word = 0, option = 0, grid = 0;
  if (card.GetInteger(word)) return true;  // an older card: the rest keeps its defaults
  SetColorWord(static_cast<uint32_t>(word));
  if (card.GetInteger(option)) return true;
  optionWord = option;
  // The axis block carries the user range again, and wins.
  xAxis.GetFromCard(card);
  color.GetFromCard(card);
  // Assigned only after a successful read, because the local 0 would otherwise switch the grid off
  // for a card that ends here.
  if (card.GetInteger(grid) == 0) showGrid = grid;
  return true;
}

// Unlike the XY reader, this one fails on any missing item after the child list too. Nothing is
// rolled back: values read and curves attached before the failure stay.
bool CPlot::GetFromCardXYZ(ov::davizo::CCard& card, const std::vector<CCurve*>& curves) {
  dimension = kXYZ;
  std::string name;
  if (card.GetString(name)) return false;
  SetName(name);
  if (card.GetString(filter)) return false;
  for (double& v : transform)
    if (card.GetDouble(v)) return false;
  if (!read_children(card, curves)) return false;
  int32_t word = 0, option = 0, grid = 0;
  if (card.GetInteger(word)) return false;
  SetColorWord(static_cast<uint32_t>(word));
  if (card.GetInteger(option)) return false;
  optionWord = option;
  if (xAxis.GetFromCard(card) || yAxis.GetFromCard(card) || color.GetFromCard(card)) return false;
  if (card.GetInteger(grid)) return false;
  showGrid = grid;
  return true;
}

}  // namespace ov::benchtop
