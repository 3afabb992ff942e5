// Alignment of the document's molecules on the atoms marked in the active
// one, through the core library's door to the alignment library.
#include <cstdio>
#include <vector>

#include "benchtop/document/arbor_doc.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace win = ov::platform::window;

namespace {
// Shared by both methods below, which show it with different icons: an error when the alignment
// itself cannot start, information when a single molecule cannot be built.
constexpr const char* kLibraryMissing = "File: QVAux.dll is missing.";
}  // namespace

void CArborDoc::AlignMolecules() {
  ov::davizo::CConformer conformer;
  // The alignment needs an active molecule as reference and at least one other. Otherwise it ends
  // silently, before any message about the library.
  if (m_molecules.size() <= 1 || !m_pActiveMolecule) return;
  if (conformer.IsError()) {
    win::MessageBox(kLibraryMissing, win::MB_ICONERROR);
    return;
  }
  // From here on the moves that test m_bCoupled go to all molecules together. The flag stays set
  // even if the alignment below fails.
  m_bCoupled = 1;
  const int count = static_cast<int>(m_molecules.size());
  const int active = GetActiveMoleculeIndex();
  std::vector<double> matrices(16 * static_cast<size_t>(count), 0.0);
  // Each molecule owns 16 consecutive doubles, started as an identity matrix: the ones go to
  // offsets 0, 5, 10 and 15.
  for (size_t i = 0; i < matrices.size(); i += 16)
    for (size_t k = 0; k < 4; ++k) matrices[i + 5 * k] = 1.0;
  std::vector<int> marks(static_cast<size_t>(m_pActiveMolecule->NumberOfAtoms()), 0);
  std::vector<void*> handles(static_cast<size_t>(count), nullptr);
  for (int i = 0; i < count; ++i) handles[static_cast<size_t>(i)] = BuildAlignMolecule(conformer, i, i == active, marks.data());
  // A failure does not return early, because the loop below must still release the handles.
  if (!conformer.C_alignMols(handles.data(), count, active, marks.data(), matrices.data(), 0))
    win::MessageBox("Cannot align using selected atoms.", win::MB_ICONERROR);
  for (int i = 0; i < count; ++i) {
    if (!m_molecules[static_cast<size_t>(i)]->SetPosition(&matrices[16 * static_cast<size_t>(i)])) {
      char text[64];
      std::snprintf(text, sizeof text, "AlignMols returned NaN for molecule %d", i);
      win::MessageBox(text, win::MB_ICONINFORMATION);
    }
    // C_freeMol takes no argument, so the handle has to be made the current molecule first.
    conformer.C_setMolPtr(handles[static_cast<size_t>(i)]);
    conformer.C_freeMol();
  }
  // Taken only after every molecule has its new position, so that all slices are updated about the
  // same centre.
  double centre[3];
  GetCentroid(centre);
  for (auto& m : m_molecules) m->UpdateSlices(centre);
}

// Copies one molecule into the library and returns its handle, which the caller must free. An
// index out of range or a failed creation gives null.
void* CArborDoc::BuildAlignMolecule(ov::davizo::CConformer& conformer, int index, bool isActive, int* marks) {
  if (conformer.IsError()) {
    win::MessageBox(kLibraryMissing, win::MB_ICONINFORMATION);
    return nullptr;
  }
  if (index < 0 || index >= static_cast<int>(m_molecules.size())) return nullptr;
  const CMolecule& m = *m_molecules[static_cast<size_t>(index)];
  void* handle = conformer.C_createMol(m.NumberOfAtoms(), m.NumberOfBonds(), 0, 0);
  if (!handle) return nullptr;
  for (int i = 0; i < m.NumberOfAtoms(); ++i) {
    double p[3];
    m.GetAtomXYZ(i, p);
    conformer.C_setAtom(i, m.GetAtomNumber(i), m.GetAtomFrozen(i) ? 1 : 0, 0, p[0], p[1], p[2]);
  }
  for (int i = 0; i < m.NumberOfBonds(); ++i)
    conformer.C_setBond(i, m.GetBond(i).a, m.GetBond(i).b, m.GetLinkType(i));
  // Only the active molecule writes its marks, so the array must hold at least that molecule's
  // number of atoms.
  if (isActive && marks)
    for (int i = 0; i < m.NumberOfAtoms(); ++i) marks[i] = m.GetAtomAlign(i);
  return handle;
}

}  // namespace ov::benchtop
