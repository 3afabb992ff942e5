// Opening and importing: the open of any file by its extension and then by
// its contents, the Append of one file's molecules to a document, and the
// reload of a document's molecules after a job.  An import that yields no
// molecule changes nothing and says so.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <QDialog>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "benchtop/app/arbor_app.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/io/import_plugin.h"
#include "benchtop/io/open_import.h"
#include "benchtop/model/path_names.h"
#include "outside/davizo/card.h"
#include "outside/davizo/stream.h"
#include "platform/window/controls.h"
#include "platform/window/idle.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace st = ov::platform::storage;
namespace win = ov::platform::window;

namespace {

// Every way in ends in molecules appended to a document's list. GetImportFileType picks one type
// for a path, and OnOpenDocument or ImportFile hands the path to the importer for it. The
// importers build each molecule apart and append it only once it has been read; EndImport then
// compares the list's size with the size before to tell success from failure. Append goes another
// way, through a card stream in memory, and the reload matches storages to molecules by name. The
// PDB importer works inside a modal dialog that loads while its loop is idle.
constexpr const char* kMoleculesStorage = "Molecules";
constexpr size_t kLineLimit = 2048;
constexpr int kPluginTextBytes = 500000;
constexpr int kPluginNameBytes = 1024;

std::string upper(std::string s) {
  // The cast matters: toupper on a negative char, as bytes above 127 can be, is undefined.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The words of a line, split at blanks, tabs and line ends.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    i = line.find_first_not_of(" \t\r\n", i);
    if (i == std::string::npos) return out;
    const size_t end = line.find_first_of(" \t\r\n", i);
    out.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
    if (end == std::string::npos) return out;
    i = end;
  }
}

std::string first_word(const std::string& line) {
  const std::vector<std::string> w = words(line);
  return w.empty() ? std::string() : w[0];
}

// The lines of a text file as read with a limit of kLineLimit bytes each
// (a longer line comes in pieces), without their line ends (a CR before the
// LF dropped too).
std::vector<std::string> read_lines(std::FILE* f) {
  // fgets keeps one byte of the buffer for the closing zero, so a piece holds at most 2047 bytes.
  // A zero byte within a line ends the string made from it, which is how binary files come through
  // here.
  std::vector<std::string> lines;
  char buffer[kLineLimit];
  while (std::fgets(buffer, sizeof buffer, f)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

bool is_integer(const std::string& w) {
  // A sign counts only with a digit after it: "+" alone leaves i equal to the size and is refused,
  // as is an empty word.
  size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
  if (i >= w.size()) return false;
  for (; i < w.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(w[i]))) return false;
  return true;
}

int type_by_contents(const std::vector<std::string>& lines) {
  // A job input file: a keyword line (after comment lines "C" and empty
  // ones), the title and charge lines, then the block's end.
  bool header = true;
  // The input file test runs first, over the whole file, and the first block end found decides:
  // ENDPAR before ENDCART gives the unrecognised type and no later test is tried.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string w = upper(first_word(lines[i]));
    if (header) {
      if (w.empty() || w == "C") continue;
      header = false;
      i += 2;
      continue;
    }
    if (w == "ENDCART") return kInputFileType;
    if (w == "ENDPAR" || w == "ENDZMA") return kUnrecognisedType;
  }
  // Looked for before the PDB records, so a file with an ATOM line above its @<TRIPOS> line is
  // still taken as MOL2.
  for (const std::string& line : lines)
    if (first_word(line).compare(0, 9, "@<TRIPOS>") == 0) return kSybylMol2Type;
  if (!lines.empty()) {
    const std::vector<std::string> w = words(lines[0]);
    if (w.size() >= 2 && is_integer(w[0]) && upper(w[1]) == "MOL") return kSybylMolType;
  }
  for (const std::string& line : lines) {
    // The record name is compared at its full six columns, so "ATOM" needs its two blanks; a
    // shorter line cannot match. Lower case is accepted.
    const std::string record = upper(line.substr(0, 6));
    if (record == "ATOM  " || record == "HETATM") return kPdbType;
  }
  if (lines.size() >= 2) {
    int atoms = 0, bonds = 0, last = 0;
    // The weakest test, hence last: the second line must give three numbers, with 1 to 64 atoms
    // and a last digit of 0 to 4. "  3    2 0" reads as 3, 2 and 0 and passes; 65 atoms or a last
    // digit of 5 do not. The middle number need only be there.
    if (std::sscanf(lines[1].c_str(), "%3d %5d %1d", &atoms, &bonds, &last) == 3 && atoms >= 1 && atoms <= 64 &&
        last >= 0 && last <= 4)
      return kFixedColumnType;
  }
  return kUnrecognisedType;
}


void unable_to_import(const std::string& path) {
  win::MessageBox("Unable to import " + path + ".", win::MB_ICONERROR);
}

}  // namespace

namespace {
// One hook for the whole program, held in a function so that the dialog's Step and the setter in
// hooks reach the same object. It starts empty, and Step tests for that before calling it.
std::function<void(CPdbLoadDlg&, int)>& pdb_model_loaded() {
  static std::function<void(CPdbLoadDlg&, int)> hook;
  return hook;
}
}  // namespace

// ---- The PDB loading dialog: one model per idle turn of its modal loop.

class CPdbLoadDlg : public QDialog {
 public:
  // The button is connected to accept, so Cancel only closes the dialog. Run ignores the result of
  // exec, and molecules already appended stay in the document.
  CPdbLoadDlg(CArborDoc& doc, const std::string& path, QWidget* parent)
      : QDialog(parent), m_doc(doc), m_path(path) {
    win::set_control_id(this, kIdd);
    setWindowTitle("Loading");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_progress = new QProgressBar(this);
    win::set_control_id(m_progress, kProgressId);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_text = new QLabel("Loading...", this);
    win::set_control_id(m_text, kTextId);
    m_text->setAlignment(Qt::AlignCenter);
    m_button = new QPushButton("Cancel", this);
    win::set_control_id(m_button, kButtonId);
    layout->addWidget(m_progress);
    layout->addWidget(m_text);
    layout->addWidget(m_button, 0, Qt::AlignCenter);
    // 120 x 44 dialog units at the usual 1.5 and 1.625 pixels per unit.
    setFixedSize(180, 72 + 24);
    connect(m_button, &QPushButton::clicked, this, &QDialog::accept);
  }

  void Run() {
    // The hook is a local around exec, so Step can be called only while the dialog's modal loop
    // runs and this object still exists.
    win::IdleHook hook([this](long) { return Step(); }, win::IdleHook::Scope::ModalLoop);
    exec();
  }
  int GetCount() const { return m_count; }

  static constexpr int kIdd = 426, kProgressId = 1475, kTextId = 1477, kButtonId = 1;

 private:
  // Loads model m_count + 1 and returns true only while more remain. m_total starts at 1 just to
  // let the first call through; the first model read brings the real total. With five models,
  // m_count runs from 1 to 5 and the fifth call finishes.
  bool Step() {
    if (m_done || m_count >= m_total) return false;
    ++m_count;
    // Owned here until it is known to hold atoms; on the early return below it is destroyed
    // without having touched the document.
    auto molecule = std::make_unique<CMolecule>(m_doc.MakeUniqueMoleculeName(""));
    const int total = molecule->GetFromPDB(m_path, m_count);
    if (total <= 0 || molecule->NumberOfAtoms() == 0) {
      // No such model: what was read stays, the dialog goes.
      --m_count;
      Finish();
      return false;
    }
    m_doc.m_molecules.push_back(std::move(molecule));
    m_total = total;
    if (m_count == 1) m_progress->setRange(1, m_total);
    m_progress->setValue(m_count);
    m_text->setText(QString::asprintf("Loading model %d of %d...", m_count, m_total));
    // The hook may press the button, which sets m_done, so the flag is tested again right after
    // the call.
    if (pdb_model_loaded()) pdb_model_loaded()(*this, m_count);
    if (m_done) return false;
    if (m_count >= m_total) {
      Finish();
      return false;
    }
    return true;
  }
  // m_done stops further turns until the click arrives. The click is queued, so accept runs from
  // the event loop after Step has returned, not in the middle of it.
  void Finish() {
    m_done = true;
    activateWindow();
    QMetaObject::invokeMethod(m_button, &QPushButton::click, Qt::QueuedConnection);
  }
  friend void hooks::press_pdb_button(CPdbLoadDlg&);

  // A reference, so the document must outlive the dialog; ImportPdbFile keeps the dialog as a
  // local within a call on that document.
  CArborDoc& m_doc;
  std::string m_path;
  int m_count = 0;
  int m_total = 1;
  bool m_done = false;
  QProgressBar* m_progress = nullptr;
  QLabel* m_text = nullptr;
  QPushButton* m_button = nullptr;
};

namespace hooks {
void set_pdb_model_loaded(std::function<void(CPdbLoadDlg&, int)> hook) { pdb_model_loaded() = std::move(hook); }
void press_pdb_button(CPdbLoadDlg& dialog) {
  // Set before the click, so that a Step in progress, or one more idle turn, loads nothing
  // further. Unlike the queued click in Finish, this one takes effect at once.
  dialog.m_done = true;
  dialog.m_button->click();
}
QDialog& pdb_dialog_widget(CPdbLoadDlg& dialog) { return dialog; }
}  // namespace hooks

// ---- Opening

std::string CArborDoc::UniqueDocumentName(const std::string& title) {
  const std::string name = title;  // title may be m_name itself
  // Cleared before the application is asked, so that this document does not itself carry the name
  // while a unique one is sought. The copy above is what keeps the title through this.
  m_name.clear();
  const CArborApp* app = GetArborApp();
  return app ? app->MakeUniqueDocumentName(name) : name;
}

bool CArborDoc::OnOpenDocument(const std::string& path) {
  m_extension = GetExtension(path);
  m_name = GetFullPathNoExtension(path);
  m_basePath = StripExtension(path);
  if (EqualNoCase(m_extension, kDocumentExtension)) {
    if (ReadDocumentFile(m_basePath) == kFailed) {
      win::MessageBox("Cannot open the Document.", win::MB_ICONERROR);
      return false;
    }
    SetModifiedFlag(false);
  } else if (EqualNoCase(m_extension, ".ovinput") || EqualNoCase(m_extension, ".ovarchive")) {
    // The application turns such file sets into a document file first.
  } else if (EqualNoCase(m_extension, ".oxf")) {
    if (ReadExchangeFile(m_basePath) != kDone) return false;
    SetModifiedFlag(false);
  } else {
    // With any other extension, contents decide as well as the name. The document stays unnamed on
    // disk: base path and path name are emptied before the import, so it is not tied to the
    // foreign file.
    const int type = GetImportFileType(path);
    if (type == kUnrecognisedType) {
      win::MessageBox("Unable to determine import file type.", win::MB_ICONERROR);
      return false;
    }
    // A new, unsaved document named after the file.
    m_name = UniqueDocumentName(m_name);
    m_basePath.clear();
    CDocument::SetPathName(std::string(), false);
    int result = kFailed;
    // Each importer reports kDone only if it added a molecule; anything else becomes the one
    // message below and a failed open.
    if (type == kPdbType) result = ImportPdbFile(path);
    else if (type == kReactionDatabaseType) result = ImportReactionDatabase(path);
    else if (type == kPluginFormatType) result = ImportPluginFile(path);
    else result = ImportGenericFile(path);
    if (result != kDone) {
      unable_to_import(path);
      return false;
    }
    SetModifiedFlag(true);
  }
  UpdateTitle(false);
  RefreshFrame();
  return true;
}

// Returns 1 or 0, not kDone or kFailed. The flag, title and frame are touched here only after
// success, and a document file that fails has its own message, so it returns before the general
// one.
int CArborDoc::ImportFile(const std::string& path) {
  const int type = GetImportFileType(path);
  int result = kFailed;
  if (type == kUnrecognisedType) {
    win::MessageBox("Unable to determine import file type.", win::MB_ICONERROR);
    return 0;
  }
  if (type == kPdbType) {
    result = ImportPdbFile(path);
  } else if (type == kDocumentFileType) {
    if (AppendDocumentFile(path) != kDone) {
      win::MessageBox("Cannot open the Document.", win::MB_ICONERROR);
      return 0;
    }
    result = kDone;
  } else {
    result = ImportGenericFile(path);
  }
  if (result != kDone) {
    unable_to_import(path);
    return 0;
  }
  SetModifiedFlag(true);
  UpdateTitle(false);
  RefreshFrame();
  return 1;
}

int CArborDoc::GetImportFileType(const std::string& path) {
  // The order sets precedence: a plug-in that claims the file wins over everything, then the .db
  // ending, then a storage file whatever its extension. Only what is left is read as text.
  if (GetImportPlugin().GetType(path)) return kPluginFormatType;
  if (path.size() >= 3 && EqualNoCase(path.substr(path.size() - 3), ".db")) return kReactionDatabaseType;
  if (dz::IsStorageFile(path) == 0) return kDocumentFileType;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return kUnrecognisedType;
  const std::vector<std::string> lines = read_lines(f);
  std::fclose(f);
  return type_by_contents(lines);
}

// ---- The importers

int CArborDoc::EndImport(size_t before) {
  // Importers only append, so a changed size means at least one new molecule and front() is valid.
  // The active molecule becomes the first of the whole list.
  if (m_molecules.size() == before) return kFailed;
  SetActiveMolecule(m_molecules.front().get());
  SetModifiedFlag(true);
  UpdateTitle(true);
  return kDone;
}

int CArborDoc::ImportGenericFile(const std::string& path) {
  auto molecule = std::make_unique<CMolecule>(MakeUniqueMoleculeName(""));
  // The molecule is still a local at this point, so a failed read drops it and leaves list, active
  // molecule and flag alone.
  if (molecule->ImportFromFile(path) != dz::kOk) return kFailed;  // nothing changed
  // Taken before the move, which leaves the unique_ptr empty.
  CMolecule* added = molecule.get();
  m_molecules.push_back(std::move(molecule));
  SetActiveMolecule(added);
  SetModifiedFlag(true);
  UpdateTitle(true);
  return kDone;
}

int CArborDoc::ImportPdbFile(const std::string& path) {
  const size_t before = m_molecules.size();
  {
    // The dialog is gone before the result is judged. Cancelled after two models, it leaves two
    // and the import succeeds; with none loaded, EndImport reports failure.
    CPdbLoadDlg dialog(*this, path, GetMainWnd() ? static_cast<QWidget*>(GetMainWnd()) : nullptr);
    dialog.Run();
  }
  return EndImport(before);
}

int CArborDoc::ImportReactionDatabase(const std::string& path) {
  dz::CStream in;
  if (!in.fopen(path, "rb")) return kFailed;
  const size_t before = m_molecules.size();
  for (int n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Molecule%03d", n);
    auto molecule = std::make_unique<CMolecule>(MakeUniqueMoleculeName(name));
    // The end of the database and a record that cannot be read look alike here: the loop stops and
    // the molecules before it are kept. Names run Molecule000, Molecule001 and so on.
    if (!molecule->GetFromReactionDB(in)) break;
    m_molecules.push_back(std::move(molecule));
  }
  return EndImport(before);
}

int CArborDoc::ImportPluginFile(const std::string& path) {
  const CImportPlugin& plugin = GetImportPlugin();
  std::vector<char> text(kPluginTextBytes), name(kPluginNameBytes);
  const size_t before = m_molecules.size();
  // Counts untitled molecules only, so the titles water, none, none give water, Molecule000 and
  // Molecule001.
  int unnamed = 0;
  while (plugin.Read(path, text.data(), kPluginTextBytes, name.data(), kPluginNameBytes)) {
    std::string title(name.data());
    if (title.empty()) {
      char made[32];
      std::snprintf(made, sizeof made, "Molecule%03d", unnamed++);
      title = made;
    }
    // Two molecules of one name would share a storage in the document file.
    auto molecule = std::make_unique<CMolecule>(MakeUniqueMoleculeName(title));
    dz::CStream in;
    in.fopen(text.data(), "r", std::strlen(text.data()));
    // A text that does not parse ends the import instead of being skipped. It leaves by break, not
    // return, so that the plug-in is still closed.
    if (!molecule->ReadInput(in)) break;
    m_molecules.push_back(std::move(molecule));
  }
  plugin.Close();
  return EndImport(before);
}

int CArborDoc::AppendDocumentFile(const std::string& path) {
  const dz::StoragePtr root = dz::OpenStorage(path);
  const dz::StoragePtr molecules = root ? dz::OpenStorage(kMoleculesStorage, root) : nullptr;
  const auto entries = molecules ? molecules->storage().list() : std::nullopt;
  // Covers a file that is no storage, one without a Molecules storage and one that cannot be
  // listed; the document is unchanged in each case.
  if (!entries) return kFailed;
  for (const st::Entry& e : *entries) {
    if (e.kind != st::Kind::Storage) continue;
    // Named by its storage: one holding only a job input keeps that name.
    CMolecule scratch(e.name);
    scratch.GetFromStorage(dz::OpenStorage(e.name, molecules));
    dz::CStream card;
    card.OpenMemory();
    // Each molecule is written to memory and read back as a new molecule of this document, so the
    // scratch one can be released. Writing leaves the stream at its end, hence the rewind.
    scratch.PutToStream(card);
    scratch.Release();
    card.Rewind();
    ReadMoleculesFromStream(card);
  }
  if (!m_molecules.empty()) SetActiveMolecule(m_molecules.back().get());
  return kDone;
}

int CArborDoc::ReadMoleculesFromStream(dz::CStream& stream) {
  dz::CCard card;
  // Stops at the end card or at the first card that cannot be read; cards with other tags are
  // passed over.
  while (card.Read(stream) == dz::CCard::ReadResult::Card && card.GetTag() != dz::CCard::kEndTag) {
    if (card.GetTag() != dz::CCard::kMoleculeTag && card.GetTag() != dz::CCard::kMoleculeTag2) continue;
    // Back to the card's start, for the molecule to read it whole.
    stream.Seek(-static_cast<int64_t>(8 + card.GetLength()), SEEK_CUR);
    CMolecule* molecule = AddNewMolecule(-1);
    molecule->GetFromStream(stream);
    // Copied before the renames, which change the name. Both renames act on the active molecule,
    // so they count on the one just added being active.
    const std::string stored = molecule->GetName();
    // First away from its stored name, so that the name is free for itself.
    RenameActiveMolecule(MakeUniqueMoleculeName(""));
    RenameActiveMolecule(MakeUniqueMoleculeName(stored));
  }
  return 0;
}

int CArborDoc::ReloadFromStorage() {
  if (!OpenMoleculesStorage(m_basePath)) return kFailed;
  // A known molecule is refreshed in place, so its position and pointers to it stay good. A
  // storage without a molecule gets a new one at the end, made active; of several, the last one
  // read stays active. Molecules whose storage has gone are not removed.
  const bool listed = ForEachMoleculeStorage([this](const dz::StoragePtr& storage) {
    for (const auto& m : m_molecules)
      if (EqualNoCase(m->GetStorageName(), dz::GetStorageName(storage))) {
        m->RefreshFromStorage(storage);
        // Leaves the lambda only; the walk goes on with the next storage.
        return;
      }
    auto molecule = std::make_unique<CMolecule>(dz::GetStorageName(storage));
    molecule->GetFromStorage(storage);
    CMolecule* added = molecule.get();
    m_molecules.push_back(std::move(molecule));
    SetActiveMolecule(added);
  });
  if (!listed) return kFailed;
  RefreshFrame();
  return kDone;
}

}  // namespace ov::benchtop
