// Document operations the main frame's commands call whose issues have not
// landed yet (the molecule operations, the point group): the frame reaches
// them only through these few functions, which do what the core stand-in
// allows today and give way to the document's own operations when they come.
#pragma once

#include <cstdint>
#include <string>

#include "benchtop/app/arbor_doc.h"

namespace ov::benchtop::pending {

// The model-style group: a new style clears it first.
inline constexpr uint64_t kModelStyleMask = 0x0F40003F;

// The model style bit on every molecule under Global Model, else on the
// active one.
inline void SetModelStyle(CArborDoc& doc, uint64_t mask) {
  for (auto& m : doc.m_molecules)
    if (doc.m_bGlobalModel || m.get() == doc.GetMolecule()) {
      m->ClearShow(kModelStyleMask);
      m->SetShow(mask);
    }
}

// Under Global Model every molecule takes the inverse of the active one's
// bits, else the active one's bits flip.
inline void ToggleShowFlags(CArborDoc& doc, uint64_t mask) {
  CMolecule* active = doc.GetMolecule();
  if (!active) return;
  if (!doc.m_bGlobalModel) {
    active->ToggleShow(mask);
    return;
  }
  const uint64_t next = mask & ~active->GetShow(mask);
  for (auto& m : doc.m_molecules) {
    m->ClearShow(mask);
    m->SetShow(next);
  }
}

// The core stand-in keeps no pick stack, undo list, tautomers, analysis
// level or point group yet.
inline void ClearPicksAndUndo(CArborDoc&) {}
inline bool CanUndo(const CArborDoc&) { return false; }
inline void Undo(CArborDoc& doc) { doc.RefreshFrame(); }
inline void Clear(CArborDoc&) {}
inline bool HasTautomers(const CArborDoc&) { return false; }
inline std::string GetAnalysisLevel(const CArborDoc&) { return {}; }
inline std::string FindPointGroup(const CArborDoc&) { return {}; }

}  // namespace ov::benchtop::pending
