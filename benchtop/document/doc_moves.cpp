// Moves of the document's molecules and plots from the mouse, and the
// geometry queries the 3-D window fits its view with.
#include <cfloat>
#include <cmath>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/dummy_frame.h"
#include "benchtop/document/vecmat.h"

namespace ov::benchtop {

namespace {

// The rotation about `centre`: translate there, turn, translate back
// (points as row vectors, so the first step is the rightmost factor).
void rotation_about(const double rotation[16], const double centre[3], double out[16]) {
  // The calls stand in the reverse of the order in which a point meets them. With centre (1,0,0)
  // and a quarter turn taking x to y, the point (2,0,0) goes to (1,0,0), then (0,1,0), then
  // (1,1,0). The centre itself stays where it is.
  MatIdentity(out);
  MatTranslate(out, centre[0], centre[1], centre[2]);
  MatPreMultiply(out, rotation);
  MatTranslate(out, -centre[0], -centre[1], -centre[2]);
}

}  // namespace

// ---- moves

void CArborDoc::Translate(double dx, double dy) {
  ForMolecules(m_bCoupled, [&](CMolecule& m) { m.DeltaTranslate(dx, dy); });
}

void CArborDoc::TranslateSlice(const std::string& slice, double dx, double dy) {
  ForMolecules(m_bCoupled, [&](CMolecule& m) { m.DeltaTranslateSlice(slice, dx, dy); });
}

// Uncoupled, the active molecule turns alone. Coupled, all molecules turn about one common point:
// the centroid of the displayed molecules in view mode, the active molecule's centroid in other
// modes.
void CArborDoc::Rotate(const double rotation[16]) {
  if (m_molecules.empty() || !m_pActiveMolecule) return;
  if (!m_bCoupled) {
    m_pActiveMolecule->DeltaRotate(rotation);
    return;
  }
  double centre[3];
  if (GetActiveMoleculeState() == kViewMode)
    GetDisplayedCentroid(centre);
  else
    m_pActiveMolecule->GetCentroid(centre);
  RotateAllAbout(rotation, centre);
}

void CArborDoc::RotateSlice(const std::string& slice, const double rotation[16]) {
  ForMolecules(m_bCoupled, [&](CMolecule& m) { m.DeltaRotateSlice(slice, rotation); });
}

void CArborDoc::Scale(double factor) {
  if (m_molecules.empty()) return;
  ForMolecules(m_bCoupled, [&](CMolecule& m) { m.DeltaScale(factor); });
}

void CArborDoc::ScaleSlice(const std::string& slice, double factor) {
  ForMolecules(m_bCoupled, [&](CMolecule& m) { m.DeltaScaleSlice(slice, factor); });
}

// Moves every molecule whatever m_bCoupled says, unlike Translate.
void CArborDoc::TranslateAll(double dx, double dy) {
  for (auto& m : m_molecules) m->DeltaTranslate(dx, dy);
}

// One matrix is built and given to all molecules, so they keep their places relative to each
// other.
void CArborDoc::RotateAllAbout(const double rotation[16], const double centre[3]) {
  double matrix[16];
  rotation_about(rotation, centre, matrix);
  for (auto& m : m_molecules) m->DeltaRotateGlobal(matrix);
}

// Bond and segment moves go to the active molecule alone, even when the molecules are coupled.
void CArborDoc::RotateBond(double angle) {
  if (m_pActiveMolecule) m_pActiveMolecule->DeltaRotateBond(angle);
}

void CArborDoc::TranslateBond(double distance) {
  if (m_pActiveMolecule) m_pActiveMolecule->DeltaTranslateBond(distance);
}

void CArborDoc::RotateSegment(const double rotation[16]) {
  if (m_pActiveMolecule) m_pActiveMolecule->DeltaRotateSegment(rotation);
}

void CArborDoc::TranslateSegment(double dx, double dy) {
  if (m_pActiveMolecule) m_pActiveMolecule->DeltaTranslateSegment(dx, dy);
}

// The plot is either the top pick itself or the entity one GetA step below it. No further steps
// are followed.
CPlot* CArborDoc::GetPickedPlot() const {
  ov::davizo::CEntity* top = m_pActiveMolecule ? m_pActiveMolecule->GetTop() : nullptr;
  if (top && top->GetKind() != ov::davizo::kKindPlot) top = top->GetA();
  // Checked again because GetA may have given null or an entity of another kind.
  if (!top || top->GetKind() != ov::davizo::kKindPlot) return nullptr;
  return dynamic_cast<CPlot*>(top);
}

void CArborDoc::ScalePlot(double factor) {
  if (CPlot* plot = GetPickedPlot()) {
    plot->Scale(factor);
    // Plots are flagged for update only when one was really picked and changed; the two methods
    // below do the same.
    AddUpdateFlags(kUpdatePlots);
  }
}

void CArborDoc::TranslatePlot(double dx, double dy) {
  if (CPlot* plot = GetPickedPlot()) {
    plot->Translate(dx, dy);
    AddUpdateFlags(kUpdatePlots);
  }
}

void CArborDoc::RotatePlot(const double rotation[16]) {
  if (CPlot* plot = GetPickedPlot()) {
    plot->Rotate(rotation);
    AddUpdateFlags(kUpdatePlots);
  }
}

// ---- geometry

namespace {

// Centroids weighted by atom counts over the molecules `take` chooses.
template <class Take>
int weighted_centroid(const std::vector<std::unique_ptr<CMolecule>>& molecules, Take take, double out[3]) {
  // Weighting by atoms gives the centroid of all atoms together: 3 atoms centred at x = 0 and 1
  // atom at x = 4 give 4 / 4 = 1, not the midpoint 2.
  double sum[3] = {0, 0, 0};
  int total = 0;
  for (const auto& m : molecules) {
    if (!take(*m)) continue;
    double c[3];
    const int n = m->GetCentroid(c);
    for (int k = 0; k < 3; ++k) sum[k] += c[k] * n;
    total += n;
  }
  // Without atoms the centre is the origin, which also avoids a division by zero. The returned
  // total of 0 tells this case apart.
  for (int k = 0; k < 3; ++k) out[k] = total > 0 ? sum[k] / total : 0.0;
  return total;
}

}  // namespace

int CArborDoc::GetCentroid(double out[3]) const {
  return weighted_centroid(m_molecules, [](const CMolecule&) { return true; }, out);
}

int CArborDoc::GetDisplayedCentroid(double out[3]) const {
  // The active molecule counts even when its own display bits are off.
  return weighted_centroid(
      m_molecules, [this](const CMolecule& m) { return &m == m_pActiveMolecule || m.GetShow(kShownInViewMode) != 0; },
      out);
}

void CArborDoc::GetBounds(double x[2], double y[2], double z[2]) const {
  double* range[3] = {x, y, z};
  for (double* r : range) {
    // The ranges start inverted so that the first real bound replaces them. If no molecule has
    // bounds they stay inverted, minimum above maximum, and the caller must expect that.
    r[0] = DBL_MAX;
    r[1] = -DBL_MAX;
  }
  for (const auto& m : m_molecules) {
    double b[3][2];
    // A nonzero result means this molecule has no bounds to add.
    if (m->GetBounds(b[0], b[1], b[2]) != 0) continue;
    for (int k = 0; k < 3; ++k) {
      range[k][0] = std::fmin(range[k][0], b[k][0]);
      range[k][1] = std::fmax(range[k][1], b[k][1]);
    }
  }
}

// Takes in the plots as well, which GetBounds does not. An empty document gives 0.
double CArborDoc::GetRadius() const {
  double r = 0;
  for (const auto& m : m_molecules) r = std::fmax(r, m->GetRadius());
  for (const auto& p : m_plots) r = std::fmax(r, p->GetRadius());
  return r;
}

// The first view of the right type decides. The result is null if there is none, or if its parent
// is not a CDummyFrame.
CDummyFrame* CArborDoc::GetViewFrame() const {
  for (ov::platform::window::CView* view : GetViews())
    if (dynamic_cast<CDummyView*>(view)) return dynamic_cast<CDummyFrame*>(view->GetParentFrame());
  return nullptr;
}

}  // namespace ov::benchtop
