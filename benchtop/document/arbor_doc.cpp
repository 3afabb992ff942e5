/*
 * Keeps the document's list of molecules consistent with its active molecule, its titles and the
 * main frame's panels. The list owns the molecules, while the active one is a plain pointer into
 * it, so code that removes molecules must also reset that pointer. Changes of the active molecule
 * go through SetActiveMolecule, which retitles the document, refreshes the frame and updates the
 * views; deletion sets the pointer itself. Titles and panels follow the frame's active document,
 * so calls from a document in the background mostly leave them alone. Names are made unique both
 * as shown and as storage names, because each molecule is saved in a storage of its own.
 */
#include "benchtop/document/arbor_doc.h"

#include <algorithm>
#include <cstdio>

#include "benchtop/app/arbor_app.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace win = ov::platform::window;

namespace {

// The name cut, a whole character at a time, until name + suffix fits a
// storage name whole, so that the suffix tells storages apart.
std::string fit_with_suffix(std::string name, const std::string& suffix) {
  // Each pass drops at least one byte, so the loop ends; a name cut down to nothing leaves the
  // suffix alone, such as "[1]".
  while (!name.empty() && ov::davizo::storage_name_for(name + suffix) != ov::davizo::storage_name_for(name) + suffix) {
    while (name.size() > 1 && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    // The inner loop has removed the UTF-8 continuation bytes, and this removes the byte that
    // leads them. For a final "é" (C3 A9), A9 goes there and C3 here, so no half character is
    // left.
    name.pop_back();
  }
  return name + suffix;
}

}  // namespace

CArborDoc::CArborDoc() = default;
CArborDoc::~CArborDoc() = default;

// ---- lifecycle

bool CArborDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  const CArborApp* app = GetArborApp();
  // The name must be set before the molecule is added, because activating the molecule already
  // builds a title from it.
  m_name = app ? app->MakeUniqueDocumentName("") : ov::davizo::miscPrefs.m_productName;
  m_basePath.clear();
  AddNewMolecule(-1);
  SetModifiedFlag();
  // Forced, because another document may still be the frame's active one, and the unforced update
  // made by AddNewMolecule then returns early.
  UpdateTitle(true);
  return true;
}

// OnOpenDocument and the document file: benchtop/io/document_file.cpp;
// DoSaveAs, OnSaveDocument and the exports: benchtop/io/save_export.cpp.

bool CArborDoc::DoSave(const std::string& path, bool replace) {
  const int result = DoSaveAs(path, replace, false);
  return result == kDone || result == kSavedUnsupported;
}

void CArborDoc::SetPathName(const std::string&, bool addToRecent) {
  // The framework's path name, without its title: the title is ours.
  const std::string title = GetTitle();
  CDocument::SetPathName(m_basePath.empty() ? std::string() : m_basePath + kDocumentExtension,
                         addToRecent && !m_basePath.empty());
  SetTitle(title);
}

bool CArborDoc::SaveModified() {
  const bool moleculeChanged =
      std::any_of(m_molecules.begin(), m_molecules.end(), [](const auto& m) { return m->GetModified() != 0; });
  // Molecule changes and update bits are kept apart from the framework's modified flag, so they
  // are carried over to it before the question is asked.
  if (moleculeChanged || m_updateFlags != 0) SetModifiedFlag();
  return AskToSave(m_name);
}

void CArborDoc::DeleteContents() {
  for (auto& m : m_molecules) m->DeleteContents();
  m_molecules.clear();
  m_plots.clear();
  m_curves.clear();
  m_regressions.clear();
  // The pointer owns nothing and its molecule has just been destroyed, so it must not outlive the
  // list.
  m_pActiveMolecule = nullptr;
}

void CArborDoc::OnCloseDocument() {
  // Comes before the framework's close because it walks the molecules to release their storages.
  CloseStorage();
  CDocument::OnCloseDocument();
  // The document is out of the template's list now, and freed later.
  if (CArborApp* app = GetArborApp()) app->ActivateFirstDocument();
  if (CMainFrame* main = GetMainWnd()) main->Invalidate(true);
}

// ---- molecule list

int CArborDoc::IndexOf(const CMolecule* molecule) const {
  for (size_t i = 0; i < m_molecules.size(); ++i)
    if (m_molecules[i].get() == molecule) return static_cast<int>(i);
  return -1;
}

int CArborDoc::GetActiveMoleculeIndex() const { return m_pActiveMolecule ? IndexOf(m_pActiveMolecule) : -1; }

void CArborDoc::SetActiveMolecule(CMolecule* molecule) {
  if (molecule && IndexOf(molecule) < 0) return;
  CMolecule* previous = m_pActiveMolecule;
  // Choosing the molecule that is already active keeps its mode but still refreshes everything.
  // The previous molecule must still exist here, so it cannot be destroyed before this call.
  if (previous && previous != molecule) previous->SetState(kViewMode);
  m_pActiveMolecule = molecule;
  UpdateTitle(false);
  RefreshFrame();
  UpdateAllViews(nullptr);
  if (molecule != previous)
    if (CMainFrame* main = GetMainWnd()) main->m_wndCSD.Search(this);
}

void CArborDoc::SetActiveMoleculeByIndex(int index) {
  if (index >= 0 && index < static_cast<int>(m_molecules.size())) SetActiveMolecule(m_molecules[index].get());
}

void CArborDoc::StepActiveMolecule(int offset) {
  const int i = GetActiveMoleculeIndex();
  if (i < 0) return;
  // Added in 64 bits so that a very large offset cannot overflow. A step past either end is
  // ignored; it does not wrap round.
  const int64_t j = static_cast<int64_t>(i) + offset;
  if (j >= 0 && j < static_cast<int64_t>(m_molecules.size())) SetActiveMoleculeByIndex(static_cast<int>(j));
}

CMolecule* CArborDoc::AddNewMolecule(int index) {
  auto made = std::make_unique<CMolecule>(MakeUniqueMoleculeName(""));
  CMolecule* molecule = made.get();
  // An index equal to the list's size appends too, like a negative one.
  if (index < 0 || index >= static_cast<int>(m_molecules.size()))
    m_molecules.push_back(std::move(made));
  else
    m_molecules.insert(m_molecules.begin() + index, std::move(made));
  // The molecule must be in the list by now, since SetActiveMolecule ignores a pointer it cannot
  // find there.
  SetActiveMolecule(molecule);
  return molecule;
}

void CArborDoc::DeleteMolecule(int index, bool confirm) {
  // Without an active molecule the index stays -1, and the range test below ends the call.
  if (index == -1) index = GetActiveMoleculeIndex();
  if (index < 0 || index >= static_cast<int>(m_molecules.size())) return;
  CMolecule* molecule = m_molecules[index].get();
  if (confirm && win::MessageBox("Delete " + ov::davizo::QuoteString(molecule->GetName()) + " ?",
                                 win::MB_OKCANCEL | win::MB_ICONQUESTION) != win::IDOK)
    return;
  // Compared before the erase, which destroys the molecule and leaves its pointer dangling.
  const bool wasActive = molecule == m_pActiveMolecule;
  m_molecules.erase(m_molecules.begin() + index);
  if (wasActive) {
    // Set directly and not through SetActiveMolecule, which would call SetState on the molecule
    // just destroyed. The first remaining molecule takes over, whichever one was deleted.
    m_pActiveMolecule = m_molecules.empty() ? nullptr : m_molecules.front().get();
    if (!m_pActiveMolecule)
      if (CMainFrame* main = GetMainWnd()) main->SetMode(kViewMode, true);
  }
  UpdateTitle(false);
  RefreshFrame();
  SetModifiedFlag();
}

bool CArborDoc::DisplayNameTaken(const std::string& name, const CMolecule* except) const {
  return std::any_of(m_molecules.begin(), m_molecules.end(),
                     [&](const auto& m) { return m.get() != except && EqualNoCase(m->GetName(), name); });
}

bool CArborDoc::RenameMolecule(int index, const std::string& name) {
  const std::string wanted = ov::davizo::TrimBlanks(name);
  if (wanted.empty() || index < 0 || index >= static_cast<int>(m_molecules.size())) return false;
  CMolecule* molecule = m_molecules[index].get();
  // The molecule itself is left out of the comparison, so a change of letter case alone, "abc" to
  // "ABC", is accepted.
  if (DisplayNameTaken(wanted, molecule)) {
    win::MessageBox("A molecule \"" + wanted + "\" already exists in this document.", win::MB_ICONERROR);
    return false;
  }
  molecule->SetName(wanted);
  if (molecule == m_pActiveMolecule) UpdateTitle(false);
  return true;
}

bool CArborDoc::RenameActiveMolecule(const std::string& name) {
  if (name.empty() || !m_pActiveMolecule) return false;
  if (DisplayNameTaken(name, m_pActiveMolecule)) {
    win::MessageBox("A molecule \"" + name + "\" already exists in this document.", win::MB_ICONERROR);
    return false;
  }
  m_pActiveMolecule->SetName(name);
  UpdateTitle(false);
  RefreshFrame();
  return true;
}

std::string CArborDoc::MakeUniqueMoleculeName(const std::string& name) const {
  const auto used = [this](const std::string& candidate) {
    return std::any_of(m_molecules.begin(), m_molecules.end(), [&](const auto& m) {
      return EqualNoCase(m->GetName(), candidate) || EqualNoCase(m->GetStorageName(), candidate);
    });
  };
  // Two molecules of one storage name would overwrite each other's storage.
  const auto free = [&](const std::string& candidate) {
    // Both the candidate and its storage form are compared with every display name and storage
    // name, so two different long names that shorten to one storage name are told apart here.
    return !used(candidate) && !used(ov::davizo::storage_name_for(candidate));
  };
  if (name.empty()) {
    for (long n = 1;; ++n) {
      char text[32];
      // Three digits are the least width, not a limit: after Molecule999 comes Molecule1000.
      std::snprintf(text, sizeof text, "Molecule%03ld", n);
      if (free(text)) return text;
    }
  }
  if (free(name)) return name;
  // The number is added to the name as given and an existing suffix is not counted up: if
  // "Benzene[1]" is taken, the next try is "Benzene[1][1]".
  for (long n = 1;; ++n) {
    const std::string suffix = "[" + std::to_string(n) + "]";
    const std::string whole = name + suffix;
    if (free(whole)) return whole;
    // A long name's storage form loses the number, and would be refused for
    // ever: the name is shortened until its storage form keeps it.
    const std::string fitted = fit_with_suffix(name, suffix);
    if (fitted != whole && free(fitted)) return fitted;
  }
}

int CArborDoc::ResetMoleculeMarks() {
  for (auto& m : m_molecules) m->SetMark(0);
  return static_cast<int>(m_molecules.size());
}

// ---- refresh and titles

void CArborDoc::UpdateTitle(bool force) {
  CMainFrame* main = GetMainWnd();
  const CArborDoc* active = main ? main->GetActiveChildDoc() : nullptr;
  // The return comes before SetTitle, so a background document's own title also stays as it was
  // until a forced call or one made while it is active.
  if (!force && active && active != this) return;
  std::string title = m_name;
  if (m_pActiveMolecule && !m_pActiveMolecule->GetName().empty()) title += ":" + m_pActiveMolecule->GetName();
  SetTitle(title);
  if (main) main->SetCaption(LoadString(IDR_MAINFRAME) + " - " + title);
}

void CArborDoc::RefreshFrame() {
  CMainFrame* main = GetMainWnd();
  const CArborDoc* active = main ? main->GetActiveChildDoc() : nullptr;
  if (main && (!active || active == this)) {
    main->Invalidate(false);
    main->m_wndActionBar.Refresh();
    main->m_wndObjectProperties.Update(this);
    main->m_wndSurfaces.Update(this);
    main->m_wndVibrations.Update(this);
    main->m_wndCSD.Update(this);
    main->m_wndSetColor.Update(0);
  }
  if (m_pActiveMolecule) m_pActiveMolecule->UpdateChirality();
}

// Gives the whole word after the bits are added: 512 added to 32 gives 544. Any bit left set makes
// SaveModified mark the document modified.
uint32_t CArborDoc::AddUpdateFlags(uint32_t bits) { return m_updateFlags |= bits; }

// ---- state queries

bool CArborDoc::IsBusy() const { return m_bBusy != 0 || (m_pActiveMolecule && m_pActiveMolecule->MinimizeActive()); }

void CArborDoc::GetStatus(ov::davizo::CStatus& status) const {
  status.Clear();
  status.state = GetActiveMoleculeState();
  if (m_pActiveMolecule) m_pActiveMolecule->GetStatus(status);
  // Set last, so that nothing the molecule wrote into the status can undo them. Only the
  // document's own busy flag counts here; IsBusy also counts a running minimisation.
  if (m_bBusy) {
    status.readOnly = 1;
    status.busy = 1;
  }
}

int32_t CArborDoc::GetActiveMoleculeState() const { return m_pActiveMolecule ? m_pActiveMolecule->GetState() : 0; }

void CArborDoc::SetMoleculeState(int32_t mode, bool check) {
  // Stops the animation even when there is no active molecule to take the mode.
  m_bAnimate = 0;
  if (!m_pActiveMolecule) return;
  m_pActiveMolecule->SetState(mode);
  // An untouched new document disappears when the user returns to view mode.
  if (check && mode == kViewMode && !m_pRootStorage && m_molecules.size() == 1 &&
      m_molecules.front()->NumberOfAtoms() == 0)
    OnCloseDocument();
}

void CArborDoc::Animate() {
  const int i = GetActiveMoleculeIndex();
  if (i < 0) return;
  const int last = static_cast<int>(m_molecules.size()) - 1;
  // With three molecules, starting at index 0, successive calls show 1, 2, 2, 1, 0, 0, 1: the call
  // that would pass an end only turns the step and stays there, so an end molecule is shown for
  // two calls. A single molecule stays at 0.
  int j = i + m_nAnimateStep;
  if (j < 0) {
    m_nAnimateStep = 1;
    j = 0;
  } else if (j > last) {
    m_nAnimateStep = -1;
    j = last;
  }
  SetActiveMoleculeByIndex(j);
}

// ---- storage

void CArborDoc::CloseStorage() {
  if (m_pRootStorage) {
    // Closed from the inside out: the molecules' storages, then "Molecules", then the root that
    // holds them.
    for (auto& m : m_molecules) m->Release();
    m_pMoleculesStorage.reset();
    m_pRootStorage.reset();
  }
  // Outside the test because the exchange stream does not depend on an open document file.
  m_exchange.Close();
}

}  // namespace ov::benchtop
