// The document's part of the 3-D window's frame: its molecules and its
// plots, drawn under the picking names the window reads back.
//
// Names, level by level: the document's hidden 3-D frame (0 while it has
// none), the document, the molecule, the kind's high and low halves, the
// entity.  Molecules push levels 3 to 6 themselves; the plots push the
// active molecule as level 3, (0, 0x800) and the curve for curves, and
// (0, 0x8000) and the plot for the frame.
#include <algorithm>
#include <cmath>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/dummy_frame.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/document/vecmat.h"
#include "platform/glcalls/glcalls.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace gc = ov::platform::glcalls;

namespace {

constexpr double kEyeDistance = 28;  // the scene is drawn this far down -z

// The points of one curve: the molecules that take part, in molecule order.
struct Points {
  std::vector<double> x, y, z, errors;
  std::vector<std::string> names;
  int count() const { return static_cast<int>(x.size()); }
};

}  // namespace

int CArborDoc::DrawScene(bool fullQuality, bool pick) {
  if (!m_pActiveMolecule) return 0;
  const gc::GlTable& gl = gc::gl();
  const CDummyFrame* frame = GetViewFrame();
  gl.PushName(frame ? frame->GetPickHandle() : 0);
  gl.PushName(GetPickHandle());
  int drawn = 0;
  if (GetActiveMoleculeState() == kViewMode) {
    for (auto& m : m_molecules)
      if (m.get() == m_pActiveMolecule || m->GetShow(kShownInViewMode))
        if (m->DrawScene(fullQuality, pick, m_name)) drawn = 1;
  } else {
    drawn = m_pActiveMolecule->DrawScene(fullQuality, pick, m_name);
  }
  gl.PushName(m_pActiveMolecule->GetHandle());
  for (auto it = m_plots.rbegin(); it != m_plots.rend(); ++it) {
    if ((*it)->GetPlotKind() == CPlot::kXY)
      DrawXYPlot(**it);
    else if ((*it)->GetPlotKind() == CPlot::kXYZ)
      DrawXYZPlot(**it);
  }
  gl.PopName();
  gl.PopName();
  gl.PopName();
  const CMainFrame* main = GetMainWnd();
  if (main && main->IsHold()) return 0;
  if (m_bAnimate && !pick) {
    Animate();
    drawn = 1;
  }
  return drawn;
}

namespace {

// The molecules' names, in molecule order: the labels of the row axes.
std::vector<std::string> molecule_names(const std::vector<std::unique_ptr<CMolecule>>& molecules) {
  std::vector<std::string> names;
  for (const auto& m : molecules) names.push_back(m->GetName());
  return names;
}

// An axis's column over the molecules; the values scale the axis.
std::vector<double> scaled_values(CArborDoc& doc, CPlotAxis& axis) {
  std::vector<double> values = doc.GetColumnValues(axis.formula);
  axis.AutoScale(values.data(), static_cast<int>(values.size()));
  return values;
}

// The filter of a plot: a molecule whose value is 0 is left out; NaN keeps it.
std::vector<double> filter_values(CArborDoc& doc, const CPlot& plot) {
  std::vector<double> f = doc.GetColumnValues(plot.filter);
  for (double& v : f)
    if (std::isnan(v)) v = 1.0;
  return f;
}

// The plot's own frame in the window: lighting off, the eye distance, then
// its transform (the caller pops the matrix).
void enter_plot(const CPlot& plot) {
  const gc::GlTable& gl = gc::gl();
  gl.Disable(GL_LIGHTING);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Translated(0, 0, -kEyeDistance);
  gl.MultMatrixd(plot.transform);
}

void draw_frame(CPlot& plot, const std::vector<std::string>& names) {
  const gc::GlTable& gl = gc::gl();
  gl.PushName(dz::KindHigh(dz::kKindPlot));
  gl.PushName(dz::KindLow(dz::kKindPlot));
  gl.PushName(plot.GetHandle());
  plot.DrawFrame(names);
  gl.PopName();
  gl.PopName();
  gl.PopName();
}

// A curve axis's line: width 2, smoothed and blended.
void draw_axis_line(const CPlotAxis& axis) {
  const gc::GlTable& gl = gc::gl();
  gl.LineWidth(2);
  gl.Enable(GL_LINE_SMOOTH);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  axis.DrawLine();
  gl.Disable(GL_LINE_SMOOTH);
  gl.Disable(GL_BLEND);
}

// The curves of a plot (its children of the curve kind), in child order.
std::vector<CCurve*> curves_of(const CPlot& plot) {
  std::vector<CCurve*> curves;
  for (dz::CEntity* child : plot.GetChildren())
    if (child->GetKind() == dz::kKindCurve)
      if (auto* curve = dynamic_cast<CCurve*>(child)) curves.push_back(curve);
  return curves;
}

// A curve's start: its name pushed, its line width and colour current, and
// its column's values, which scale its axis.
std::vector<double> start_curve(CArborDoc& doc, CCurve& curve, unsigned char rgb[3]) {
  const gc::GlTable& gl = gc::gl();
  gl.PushName(curve.GetHandle());
  gl.LineWidth(static_cast<GLfloat>(curve.lineWidth));
  curve.GetColor(rgb);
  gl.Color3ubv(rgb);
  return scaled_values(doc, curve.axis);
}

// Whether a child of the plot follows `curve` (the title of every curve
// axis but the last goes beyond the far end of its axis).
bool more_children_after(const CPlot& plot, const CCurve* curve) {
  const auto& children = plot.GetChildren();
  const auto it = std::find(children.begin(), children.end(), curve);
  return it != children.end() && it + 1 != children.end();
}

}  // namespace

void CArborDoc::DrawXYPlot(CPlot& plot) {
  const gc::GlTable& gl = gc::gl();
  const std::vector<std::string> names = molecule_names(m_molecules);
  const int active = GetActiveMoleculeIndex();
  enter_plot(plot);
  const std::vector<double> x = scaled_values(*this, plot.xAxis);
  const std::vector<double> filter = filter_values(*this, plot);
  double offsetY = 0.03;
  double equationOffset = -6 * plot.xAxis.GetTextHeight();  // shared: the curves' equations stack
  gl.PushName(dz::KindHigh(dz::kKindCurve));
  gl.PushName(dz::KindLow(dz::kKindCurve));
  for (CCurve* curve : curves_of(plot)) {
    unsigned char rgb[3];
    const std::vector<double> y = start_curve(*this, *curve, rgb);
    const std::vector<double> errors = GetErrorValues(curve->errorFormula);
    // A molecule takes part when the filter keeps it and both its values are there.
    const auto takes_part = [&](size_t i) { return filter[i] != 0 && !std::isnan(x[i]) && !std::isnan(y[i]); };
    Points p;
    for (size_t i = 0; i < m_molecules.size(); ++i) {
      if (!takes_part(i)) continue;
      p.x.push_back(x[i]);
      p.y.push_back(y[i]);
      p.errors.push_back(errors[i]);
      p.names.push_back(names[i]);
    }
    curve->Draw(p.count(), p.x.data(), p.y.data(), p.errors.data(), plot.xAxis);
    curve->DrawErrorBars(p.count(), p.x.data(), p.y.data(), p.errors.data(), plot.xAxis);
    curve->DrawMarkers(p.count(), p.x.data(), p.y.data(), p.errors.data(), plot.xAxis);
    curve->DrawPointLabels(p.count(), p.x.data(), p.y.data(), p.names, plot.xAxis);
    if (curve->showCurrent && active >= 0 && takes_part(static_cast<size_t>(active)))
      plot.DrawSphereAt(x[active] * plot.xAxis.scale + plot.xAxis.offset,
                        y[active] * curve->axis.scale + curve->axis.offset, 0);
    // The fit equation under the plot.
    gl.PushMatrix();
    gl.Translated(0, -plot.GetHalfHeight(), -plot.GetHalfDepth());
    curve->DrawFitEquation(equationOffset);
    gl.PopMatrix();
    // The curve's axis left of the plot, each one further out.
    gl.PushMatrix();
    curve->axis.labelOrientation = 8;
    gl.Translated(-plot.GetHalfWidth() - offsetY, 0, -plot.GetHalfDepth());
    gl.Rotated(90, 0, 0, 1);
    gl.Rotated(180, 1, 0, 0);
    curve->axis.DrawTickLabels(names);
    curve->axis.DrawTitle(more_children_after(plot, curve) ? 10 : 0, "");
    curve->DrawLegendMarker();
    draw_axis_line(curve->axis);
    offsetY += 2 * curve->axis.GetTextHeight();
    gl.PopMatrix();
    gl.PopName();
  }
  gl.PopName();
  gl.PopName();
  draw_frame(plot, names);
  gl.PopMatrix();
}

void CArborDoc::DrawXYZPlot(CPlot& plot) {
  const gc::GlTable& gl = gc::gl();
  const std::vector<std::string> names = molecule_names(m_molecules);
  const int active = GetActiveMoleculeIndex();
  enter_plot(plot);
  const std::vector<double> x = scaled_values(*this, plot.xAxis);
  const std::vector<double> y = scaled_values(*this, plot.yAxis);
  const std::vector<double> filter = filter_values(*this, plot);
  double offsetZ = 0.03;
  double equationOffset = -0.6;  // shared: the curves' equations stack
  draw_frame(plot, names);
  gl.PushName(dz::KindHigh(dz::kKindCurve));
  gl.PushName(dz::KindLow(dz::kKindCurve));
  // The images of the plot's axes in the window, and its scale.
  double xImage[3] = {plot.transform[0], plot.transform[1], plot.transform[2]};
  double yImage[3] = {plot.transform[4], plot.transform[5], plot.transform[6]};
  double zImage[3] = {plot.transform[8], plot.transform[9], plot.transform[10]};
  const double s = VecLength(xImage);
  VecNormalize(xImage);
  VecNormalize(yImage);
  VecNormalize(zImage);
  for (CCurve* curve : curves_of(plot)) {
    unsigned char rgb[3];
    const std::vector<double> z = start_curve(*this, *curve, rgb);
    // In data units: the curve's error bars apply its axis's scale.
    const std::vector<double> errors = GetErrorValues(curve->errorFormula);
    const auto takes_part = [&](size_t i) {
      return filter[i] != 0 && !std::isnan(x[i]) && !std::isnan(y[i]) && !std::isnan(z[i]);
    };
    Points p;
    for (size_t i = 0; i < m_molecules.size(); ++i) {
      if (!takes_part(i)) continue;
      p.x.push_back(x[i]);
      p.y.push_back(y[i]);
      p.z.push_back(z[i]);
      p.errors.push_back(errors[i]);
      p.names.push_back(names[i]);
    }
    curve->Draw3D(p.count(), p.x.data(), p.y.data(), p.z.data(), p.errors.data(), plot.xAxis, plot.yAxis);
    curve->DrawErrorBars3D(p.count(), p.x.data(), p.y.data(), p.z.data(), p.errors.data(), plot.xAxis, plot.yAxis);
    curve->DrawMarkers3D(p.count(), p.x.data(), p.y.data(), p.z.data(), p.errors.data(), plot.xAxis, plot.yAxis);
    curve->DrawPointLabels3D(p.count(), p.x.data(), p.y.data(), p.z.data(), p.names, plot.xAxis, plot.yAxis);
    if (curve->showCurrent && active >= 0 && takes_part(static_cast<size_t>(active)))
      plot.DrawSphereAt(x[active] * plot.xAxis.scale + plot.xAxis.offset,
                        y[active] * plot.yAxis.scale + plot.yAxis.offset,
                        z[active] * curve->axis.scale + curve->axis.offset);
    // The curve's Z axis at the plot's corner, its title turned to stay
    // readable as the plot turns.
    gl.PushMatrix();
    gl.Translated(-plot.GetHalfWidth(), -plot.GetHalfHeight() - offsetZ, 0);
    gl.Rotated(-90, 0, 1, 0);
    const bool zx = zImage[0] >= 0, xz = xImage[2] >= 0;
    curve->axis.labelOrientation = zx ? (xz ? 8 : 3) : (xz ? 7 : 4);
    curve->axis.DrawTickLabels(names);
    curve->axis.DrawTitle(more_children_after(plot, curve) ? 10 : 0, "");
    curve->DrawLegendMarker3D();
    offsetZ += 2 * curve->axis.GetTextHeight();
    draw_axis_line(curve->axis);
    gl.PopMatrix();
    // The fit equation in a frame of the window's axes at the plot's origin.
    gl.Color3ubv(rgb);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Translated(0, 0, -kEyeDistance);
    gl.Translated(plot.transform[12], plot.transform[13], plot.transform[14]);
    gl.Scaled(s, s, s);
    gl.Translated(0, -1.4 * plot.GetHalfHeight(), 0);
    curve->DrawFitEquation(equationOffset);
    gl.PopMatrix();
    gl.PopName();
  }
  gl.PopName();
  gl.PopName();
  gl.PopMatrix();
}

}  // namespace ov::benchtop
