// Picks from the 3-D window: what a click does to the active molecule's
// pick stack, to the other molecules' stacks, and to plots and curves.
#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/main_frame.h"

namespace ov::benchtop {

namespace dz = ov::davizo;

// Returns 0 without an active molecule, 1 when a plot or curve was deleted, and otherwise the
// active molecule's own answer.
int CArborDoc::HandlePick(const dz::CPickRecord& record, int hits) {
  if (!m_pActiveMolecule) return 0;
  const int32_t mode = GetActiveMoleculeState();
  CMainFrame* main = GetMainWnd();
  // `mode` was read before this switch and keeps the old value for the test below.
  if (mode == kMinimizeMode && main && main->isVisible()) SetMoleculeState(kAddFragmentMode, true);
  if ((record.keys & dz::CPickRecord::kDeleteKey) || mode == kDeleteMode) {
    dz::CPickFrame hit;
    // Only a hit on a plot or curve is deleted here, and the molecule then never sees the pick.
    // Other hits fall through to the molecule.
    if (dz::PickFilter(record, hits, dz::kKindPlot | dz::kKindCurve, hit) >= 0) {
      RemoveDeletedObjects(hit.entity);
      AddUpdateFlags(kUpdatePlots);
      return 1;
    }
  }
  CMolecule* active = m_pActiveMolecule;
  const int r = active->HandlePick(record, hits);
  ShareStackLabels(*active);
  // Bit 1 of the answer starts the structure search, if there is a main window.
  if (r & 1)
    if (main) main->m_wndCSD.Search(this);
  return r;
}

int CArborDoc::HandleDoublePick(const dz::CPickRecord& record, int hits) {
  if (!m_pActiveMolecule) return 0;
  CMolecule* active = m_pActiveMolecule;
  const int r = active->HandleDoublePick(record, hits);
  ShareStackLabels(*active);
  return r;
}

// Entities belong to their own molecule, so the picks are passed on as labels and looked up afresh
// in each of the others.
void CArborDoc::ShareStackLabels(const CMolecule& active) {
  if (!m_bGlobalModel) return;
  const std::vector<std::string> labels = active.GetStackLabels();
  for (auto& m : m_molecules)
    if (m.get() != &active) PushStackLabels(m.get(), labels);
}

void CArborDoc::PushStackLabels(CMolecule* molecule, const std::vector<std::string>& labels) {
  std::vector<dz::CEntity*> found;
  for (const std::string& label : labels) {
    // An unlabelled atom names nothing, not a plot object without a name.
    if (label.empty()) continue;
    dz::CEntity* e = molecule->EntityByName(label);
    // The molecule's own entity comes first; a plot object is used only if the molecule has none
    // of that name.
    if (!e) e = FindPlotObject(label);
    if (e) found.push_back(e);
  }
  // Labels that match nothing are dropped, so this stack may end up shorter than the active one.
  molecule->PushStackEntities(found);
}

void CArborDoc::ClearPickStack() {
  if (!m_pActiveMolecule) return;
  m_pActiveMolecule->ClearPickStack();
  RefreshFrame();
}

void CArborDoc::ClearPicksAndUndo() {
  ClearPickStack();
  // Tested again because ClearPickStack returns quietly when no molecule is active.
  if (m_pActiveMolecule) m_pActiveMolecule->ClearUndo();
}

}  // namespace ov::benchtop
