// Display masks, structure edits and labels of the document's molecules.
#include <cstdio>

#include "benchtop/document/arbor_doc.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace win = ov::platform::window;

// ---- display masks

void CArborDoc::SetShowFlags(uint64_t mask) {
  ForMolecules(m_bGlobalModel, [&](CMolecule& m) { m.SetShow(mask); });
}

void CArborDoc::ClearShowFlags(uint64_t mask) {
  ForMolecules(m_bGlobalModel, [&](CMolecule& m) { m.ClearShow(mask); });
}

void CArborDoc::SetModelStyle(uint64_t mask) {
  ForMolecules(m_bGlobalModel, [&](CMolecule& m) {
    // The whole style group is cleared first, so the new style replaces the old one instead of
    // adding to it.
    m.ClearShow(kModelStyleMask);
    m.SetShow(mask);
  });
}

// Without Global Model each bit of the active molecule flips. With it, the active molecule decides
// for all: for mask 6 and an active molecule showing bit 2, the inverse is 4, so every molecule
// ends with bit 4 on and bit 2 off, whatever it showed before.
void CArborDoc::ToggleShowFlags(uint64_t mask) {
  if (!m_pActiveMolecule) return;
  if (!m_bGlobalModel) {
    m_pActiveMolecule->ToggleShow(mask);
    return;
  }
  // Read once, before the active molecule itself changes: every molecule
  // follows the inverse of what it had.
  const uint64_t inverse = mask & ~m_pActiveMolecule->GetShow(mask);
  ForMolecules(m_bGlobalModel, [&](CMolecule& m) {
    m.ClearShow(mask);
    m.SetShow(inverse);
  });
}

void CArborDoc::SetEntityColor(uint32_t color) {
  ForMolecules(m_bGlobalModel, [&](CMolecule& m) { m.SetEntityColor(color); });
}

void CArborDoc::ClearEntityShow(uint64_t mask) {
  ForMolecules(m_bGlobalModel, [&](CMolecule& m) { m.ClearEntityShow(mask); });
}

// ---- structure

int CArborDoc::AddHydrogens() {
  return GrowOnMolecules(&CMolecule::GrowHydrogens, "Added %d hydrogen(s) to %d molecules.", "Added %d hydrogen(s).");
}

int CArborDoc::RegisterPeptides() {
  return GrowOnMolecules(&CMolecule::GrowPeptides, "Registered %d new peptide(s) in %d molecules.",
                         "Registered %d new peptide(s).");
}

// Runs one growing edit through a member pointer and adds up what each molecule reports. `all`
// must hold two %d, the count and then the number of molecules; `one` holds only the count.
int CArborDoc::GrowOnMolecules(int (CMolecule::*grow)(), const char* all, const char* one) {
  // With no molecule to edit there is no message box either, just 0.
  if (!m_bGlobalModel && !m_pActiveMolecule) return 0;
  int count = 0;
  ForMolecules(m_bGlobalModel, [&](CMolecule& m) { count += (m.*grow)(); });
  // The count in an information box, in the text with the number of
  // molecules when the edit went to every molecule.
  char text[160];
  // For example, 12 hydrogens over 3 molecules read "Added 12 hydrogen(s) to 3 molecules."
  if (m_bGlobalModel)
    std::snprintf(text, sizeof text, all, count, static_cast<int>(m_molecules.size()));
  else
    std::snprintf(text, sizeof text, one, count);
  win::MessageBox(text, win::MB_ICONINFORMATION);
  return count;
}

void CArborDoc::GroupActiveMolecule() {
  if (m_pActiveMolecule) m_pActiveMolecule->Group();
}

int CArborDoc::FindLigands() { return m_pActiveMolecule ? m_pActiveMolecule->FindLigands() : 0; }

int CArborDoc::UpdateBonds() { return m_pActiveMolecule ? m_pActiveMolecule->UpdateBonds() : 0; }

// The caller's count is set to 0 when there is no active molecule, so it can be read after every
// call. `count` may be null on that path.
int CArborDoc::DeleteExtraneous(int* count) {
  if (!m_pActiveMolecule) {
    if (count) *count = 0;
    return 0;
  }
  return m_pActiveMolecule->DeleteExtraneous(count);
}

void CArborDoc::UpdateChirality() {
  if (m_pActiveMolecule) m_pActiveMolecule->UpdateChirality();
}

void CArborDoc::Clear() {
  if (m_pActiveMolecule) m_pActiveMolecule->Clear();
}

void CArborDoc::Undo() {
  if (!m_pActiveMolecule) return;
  m_pActiveMolecule->Undo();
  RefreshFrame();
}

bool CArborDoc::CanUndo() const { return m_pActiveMolecule && m_pActiveMolecule->UndoAvailable(); }

bool CArborDoc::HasTautomers() const {
  // The size test comes first, so IsTautomers is asked only for molecules of at most 100 atoms.
  return m_pActiveMolecule && m_pActiveMolecule->NumberOfAtoms() < 101 && m_pActiveMolecule->IsTautomers();
}

void CArborDoc::Terminate(int first, int last) {
  if (m_pActiveMolecule) m_pActiveMolecule->Terminate(first, last);
}

std::optional<std::string> CArborDoc::GetOutput(const std::string& stream) const {
  // An empty optional tells "no active molecule" apart from a stream whose text is empty.
  if (!m_pActiveMolecule) return std::nullopt;
  return m_pActiveMolecule->GetOutput(stream);
}

// ---- labels

void CArborDoc::SetPickedLabel(const std::string& text) {
  if (!m_pActiveMolecule) return;
  // GetTop may give null when nothing is picked; SetEntityLabel then renames the molecule.
  SetEntityLabel(m_pActiveMolecule->GetTop(), text);
}

// Trims the text, then sends it one of three ways: to the active molecule's name, to a plot object
// of the document, or to an entity of the active molecule. The result is false when the label was
// not taken.
bool CArborDoc::SetEntityLabel(dz::CEntity* entity, const std::string& text) {
  if (!m_pActiveMolecule) return false;
  const std::string label = dz::TrimBlanks(text);
  // Nothing picked: the label names the molecule, and that ends it.
  if (!entity) return RenameActiveMolecule(label);
  // Kinds are bits, so one mask covers plots, curves and regressions, which are renamed through
  // the document and not through the molecule.
  const bool plotObject = entity->GetKind() & (dz::kKindPlot | dz::kKindCurve | dz::kKindRegression);
  const bool took = plotObject ? RenamePlotObject(entity, label) : m_pActiveMolecule->SetEntityLabel(entity, label);
  // A refused label changes nothing on screen, so the refresh is skipped.
  if (!took) return false;
  RefreshFrame();
  UpdateAllViews(nullptr);
  return true;
}

}  // namespace ov::benchtop
