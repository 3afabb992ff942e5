// Calculation set-ups and the value and check answers of the active molecule.
#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/main_frame.h"

namespace ov::benchtop {

namespace dz = ov::davizo;

std::string CArborDoc::GetAnalysisLevel() const {
  return m_pActiveMolecule ? m_pActiveMolecule->GetAnalysisLevel() : std::string();
}

// Without an active molecule the result is false and `out` is left as the caller passed it.
bool CArborDoc::GetCalculations(dz::CCalculations& out) const {
  if (!m_pActiveMolecule) return false;
  m_pActiveMolecule->GetCalculations(out);
  return true;
}

void CArborDoc::SetCalculations(const dz::CCalculations& request) {
  // The flag decides whether the request goes to every molecule or to the active one.
  ForMolecules(m_bGlobalCalculations, [&](CMolecule& m) { m.SetCalculations(request); });
  RefreshFrame();
}

void CArborDoc::OnMoleculeValue(dz::CStatus& status) {
  if (!m_pActiveMolecule) return;
  m_pActiveMolecule->OnValue(status);
  // Follows OnValue, so the folds are set up on the molecule as the answer left it.
  m_pActiveMolecule->InitFolds();
  RefreshFrame();
  if (CMainFrame* main = GetMainWnd()) main->Invalidate(true);
  UpdateAllViews(nullptr);
}

// Lighter than OnMoleculeValue: the frame and main window are refreshed, but no folds are set up
// and the other views are not told.
void CArborDoc::OnMoleculeCheck(double value) {
  if (!m_pActiveMolecule) return;
  m_pActiveMolecule->OnCheck(value);
  RefreshFrame();
  if (CMainFrame* main = GetMainWnd()) main->Invalidate(true);
}

}  // namespace ov::benchtop
