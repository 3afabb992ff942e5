// Saving and exporting: Save and Save As end in DoSaveAs, which may ask for a
// name, and OnSaveDocument, where the extension decides between the document
// file and the exports.  Nothing is deleted before a write: a document file is
// committed whole, and every export replaces its target only once it is
// written whole, so a failed save or export leaves the old file.
#include <sys/stat.h>

#include <QApplication>
#include <QGuiApplication>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "benchtop/display/select_charge_dlg.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/io/export_seams.h"
#include "benchtop/model/path_names.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/stream.h"
#include "platform/paths/atomic_file.h"
#include "platform/window/file_dialog.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace st = ov::platform::storage;
namespace win = ov::platform::window;
using ov::davizo::miscPrefs;

namespace {

// Ask before overwriting, hide the read-only box, the folder must exist, no
// network button, long names.  (A save must allow new names: no
// file-must-exist.)
constexpr unsigned kSaveFlags = win::OFN_OVERWRITEPROMPT | win::OFN_HIDEREADONLY | win::OFN_PATHMUSTEXIST |
                                win::OFN_NONETWORKBUTTON | win::OFN_LONGNAMES;

// The export types of the save dialog after the document type.
constexpr const char* kExportFilters[] = {
    "Molecule (*.ovinput)|*.ovinput|",
    "Orvane Output (*.txt)|*.txt|",
    "Orvane Archive(*.ovarchive)|*.ovarchive|",
    "Orvane Property Archive(*.ovproparc)|*.ovproparc|",
    "Orvane Collection(*.col)|*.col|",
    "Orvane Exchange (*.oxf)|*.oxf|",
    "MacroModel (*.mac)|*.mac|",
    "Sybyl Mol (*.mol)|*.mol|",
    "Sybyl Mol2 (*.mo2)|*.mo2|",
    "Brookhaven (*.pdb)|*.pdb|",
};
// Offered only with the database-formats preference.
constexpr const char* kDatabaseFilters[] = {"ReactionDB (*.db)|*.db|", "Cambridge (*.csd)|*.csd|"};
constexpr const char* kImageFilters[] = {"Bitmap file(*.bmp)|*.bmp|", "JPEG file(*.jpg)|*.jpg|",
                                         "AVI file(*.avi)|*.avi||"};

// Endings the dialog may leave cut to three letters, and their completion.
constexpr struct {
  const char* cut;
  const char* rest;
} kCutEndings[] = {{".orv", "ane"}, {".ovi", "nput"}, {".ovp", "roparc"}};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with_no_case(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && lower(s.substr(s.size() - end.size())) == lower(end);
}

std::string save_filter(bool documentOnly) {
  std::string filter = miscPrefs.m_productName + " Doc (*.orvane)|*.orvane|";
  if (documentOnly) return filter + "|";
  for (const char* f : kExportFilters) filter += f;
  if (miscPrefs.m_databaseFormats)
    for (const char* f : kDatabaseFilters) filter += f;
  for (const char* f : kImageFilters) filter += f;
  return filter;
}

std::string complete_ending(std::string path) {
  for (const auto& e : kCutEndings)
    if (ends_with_no_case(path, e.cut)) return path + e.rest;
  return path;
}

// Two paths of one file (both may be missing yet).
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec) && !ec;
}

// `from` copied whole over `to` (a temporary renamed over it), `to` left
// writable by its owner; false with `to` as it was.
bool copy_whole_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  ov::platform::AtomicFile out(to);
  char block[65536];
  while (out.ok() && in) {
    in.read(block, sizeof block);
    if (in.gcount() > 0) out.write(block, static_cast<size_t>(in.gcount()));
  }
  if (in.bad() || !out.ok() || !out.commit()) return false;
  struct stat sb{};
  if (stat(to.c_str(), &sb) == 0 && !(sb.st_mode & S_IWUSR)) chmod(to.c_str(), (sb.st_mode & 07777) | S_IWUSR);
  return true;
}

// The wait cursor while a save runs (where there is a screen to show it).
class WaitCursor {
 public:
  WaitCursor() : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (m_on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (m_on) QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool m_on;
};

void information(const std::string& text) { win::MessageBox(text, win::MB_ICONINFORMATION); }

}  // namespace

// ---- Save and Save As

int CArborDoc::DoSaveAs(const std::string& given, bool setPath, bool documentOnly) {
  // A document not read from (or last written to) a document file has no
  // file to save to: its name is asked for.
  std::string path = EqualNoCase(m_extension, kDocumentExtension) ? given : std::string();
  if (path.empty()) {
    const std::string folder = miscPrefs.m_defaultFolder;
    const std::optional<std::string> chosen =
        win::FileDialog(false, "orvane", folder + "/" + m_name, kSaveFlags, save_filter(documentOnly), folder);
    if (!chosen) return kCancelled;
    path = *chosen;
  }
  path = complete_ending(path);
  // Linux file names differ by case: only the very same path is this file.
  if (path != m_basePath + m_extension) CopyOrDeleteTarget(m_basePath + m_extension, path);
  const std::string folder = GetFolder(path);
  if (!folder.empty()) miscPrefs.m_defaultFolder = folder;
  WaitCursor wait;
  const int result = OnSaveDocument(path);
  if (setPath) SetPathName(path, true);
  return result;
}

void CArborDoc::CopyOrDeleteTarget(const std::string& oldPath, const std::string& newPath) {
  // An export replaces its target only once it is written whole.
  if (!EqualNoCase(GetExtension(newPath), kDocumentExtension)) return;
  if (!StripExtension(oldPath).empty() && EqualNoCase(GetExtension(oldPath), kDocumentExtension)) {
    // The streams the job driver put into the old file go with the copy;
    // the save then opens the copy and writes the document into it.
    if (copy_whole_file(oldPath, newPath)) {
      CloseStorage();
      return;
    }
  }
  // The document goes to the target whole: an existing document file is
  // opened and emptied here, so that the save commits it once with nothing
  // of its old contents (a failed save keeps it as it was).
  CloseStorage();
  if (dz::IsStorageFile(newPath) != 0) return;  // missing: the save makes it
  const dz::StoragePtr root = dz::OpenCreateStorage(newPath);
  if (!root) return;  // the save reports it
  const auto entries = root->storage().list();
  if (!entries) return;
  for (const st::Entry& e : *entries)
    if (root->storage().remove(e.name) != st::Status::Ok) return;
  m_pRootStorage = root;
}

int CArborDoc::OnSaveDocument(const std::string& path) {
  const std::string extension = GetExtension(path);
  const std::string base = StripExtension(path);
  const std::string ext = lower(extension);
  const auto needs_molecule = [this] {
    if (m_pActiveMolecule) return true;
    win::MessageBox("This document contains no molecules.", win::MB_ICONERROR);
    return false;
  };
  const auto molecule_name = [this] { return m_name + ":" + m_pActiveMolecule->GetName(); };

  if (ext == kDocumentExtension) {
    // The open file is another one: the document goes to the new file whole.
    if (m_pRootStorage && !same_file(dz::GetStorageName(m_pRootStorage), base + kDocumentExtension)) CloseStorage();
    const std::string oldName = m_name, oldBase = m_basePath, oldExtension = m_extension;
    m_name = GetFullPathNoExtension(path);
    m_basePath = base;
    m_extension = extension;
    const int result = WriteDocumentFile(base);
    if (result == kFailed) {
      // The document stays what it was: its name, its file, its title.
      m_name = oldName;
      m_basePath = oldBase;
      m_extension = oldExtension;
      win::MessageBox("Cannot open the document to save.", win::MB_ICONERROR);
      return kFailed;
    }
    SetModifiedFlag(false);
    UpdateTitle(false);
    return result;
  }

  int result = kDone;
  if (ext == ".ovinput") {
    if (!needs_molecule()) return kFailed;
    result = ExportInputFile(base);
    if (result == kDone)
      information(molecule_name() + " exported to " + base + ".ovinput");
    else
      win::MessageBox("Unable to export molecule.", win::MB_ICONERROR);
  } else if (ext == ".db" && miscPrefs.m_databaseFormats) {
    if (!needs_molecule()) return kFailed;
    result = ExportReactionDatabase(base);
    information(result == kDone ? m_name + " exported to " + base + ".db" : "Attempt to export " + m_name + " failed.");
  } else if (ext == ".oxf") {
    if (!needs_molecule()) return kFailed;
    double view[19];
    m_molecules.front()->GetViewMatrix(view);
    m_molecules.front()->GetViewOffset(view + 16);
    result = WriteExchangeFile(base, view) == kDone ? kDone : kFailed;
    information(result == kDone ? m_name + " exported to " + base + ".oxf" : "Attempt to export " + m_name + " failed.");
  } else if (ext == ".col") {
    result = WriteColumnFile(base) == kDone ? kDone : kFailed;
  } else if (ext == ".bmp" || ext == ".jpg" || ext == ".avi") {
    // The image writers give 0 when they wrote.
    const int written = ext == ".bmp" ? SaveBitmapFile(base) : ext == ".jpg" ? SaveJPEGFile(base) : WriteMovieFile(base);
    result = written == 0 ? kDone : kFailed;
    if (result == kDone)
      information((ext == ".avi" ? "Animation written to " : "Screen image written to ") + base + ext);
  } else {
    if (!needs_molecule()) return kFailed;
    const int r = ExportMolecule(path);
    if (r == kDone) {
      information(molecule_name() + " exported to " + path);
    } else if (r == kCancelled) {
      result = kCancelled;
    } else {
      win::MessageBox("Unable to export molecule.", win::MB_ICONERROR);
      result = kFailed;
    }
  }
  UpdateTitle(false);
  return result;
}

// ---- the exports

int CArborDoc::ExportInputFile(const std::string& basePath) {
  if (!m_pActiveMolecule) return 0;
  return m_pActiveMolecule->PutToFile(basePath) == dz::kOk ? kDone : kFailed;
}

int CArborDoc::ExportReactionDatabase(const std::string& basePath) {
  dz::CStream cards;
  cards.OpenMemory();
  for (const auto& m : m_molecules)
    if (!m->PutToReactionDB(cards)) return kFailed;
  ov::platform::AtomicFile out(basePath + ".db");
  if (cards.GetSize() > 0) out.write(cards.GetStringPtr(), static_cast<size_t>(cards.GetSize()));
  return out.ok() && out.commit() ? kDone : kFailed;
}

int CArborDoc::ExportMolecule(const std::string& path) {
  if (!m_pActiveMolecule) return 0;
  if (ends_with_no_case(path, ".MO2")) {
    // The charges written are chosen for each export, and only among those
    // the molecule has (a charge of +infinity is none).
    miscPrefs.m_chargeChoice = dz::CMiscPrefs::kChargeNone;
    const CMolecule& m = *m_pActiveMolecule;
    const bool available[3] = {
        m.NumberOfAtoms() > 0 && m.GetAtomElectrostatic(0) != HUGE_VAL,
        m.NumberOfAtoms() > 0 && m.GetAtomMulliken(0) != HUGE_VAL,
        m.NumberOfAtoms() > 0 && m.GetAtomNPA(0) != HUGE_VAL,
    };
    if (available[0] || available[1] || available[2]) {
      CSelectChargeDlg dialog(available[0], available[1], available[2]);
      if (dialog.DoModal() != win::IDOK) return kCancelled;
      miscPrefs.m_chargeChoice = dialog.GetChargeKind();
    }
  }
  // The output, archive and property archive texts are the molecule's
  // streams, which the core library's writer copies as they stand.
  return m_pActiveMolecule->ExportToFile(path) == dz::kOk ? kDone : kFailed;
}

// ---- writers of later work

namespace {
int not_yet(const std::string& path) {
  win::MessageBox(path + " cannot be written yet.", win::MB_ICONERROR);
  return -1;
}
}  // namespace

int SaveBitmapFile(const std::string& basePath) { return not_yet(basePath + ".bmp"); }
int SaveJPEGFile(const std::string& basePath) { return not_yet(basePath + ".jpg"); }
int WriteMovieFile(const std::string& basePath) { return not_yet(basePath + ".avi"); }
int WriteColumnFile(const std::string& basePath) {
  not_yet(basePath + ".col");
  return kFailed;
}

}  // namespace ov::benchtop
