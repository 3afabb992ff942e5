#include "benchtop/app/arbor_app.h"

#include "benchtop/view/output_view.h"

#include <QMenu>
#include <algorithm>
#include <cctype>

#include "benchtop/app/about_dlg.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/call_record.h"
#include "benchtop/document/dummy_frame.h"
#include "benchtop/io/import_plugin.h"
#include "benchtop/app/main_commands.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "benchtop/model/path_names.h"
#include "outside/davizo/docstorage.h"
#include "outside/davizo/prefs.h"
#include "platform/paths/paths.h"
#include "platform/window/file_dialog.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace win = ov::platform::window;
using ov::davizo::miscPrefs;

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A path from a file dialog that ends in ".orv" names a document file.
std::string document_path(std::string path) {
  const std::string low = lower(path);
  if (low.size() >= 4 && low.compare(low.size() - 4, 4, ".orv") == 0) path += "ane";
  return path;
}

// File Open's and Append's filter, with the product name.
std::string document_filter() {
  return miscPrefs.m_productName + " Doc's (*.orvane; *.ovinput)|*.orvane;*.ovinput|All Files (*.*)|*.*||";
}

constexpr unsigned kOpenFlags = win::OFN_HIDEREADONLY | win::OFN_PATHMUSTEXIST | win::OFN_FILEMUSTEXIST |
                                win::OFN_NONETWORKBUTTON | win::OFN_LONGNAMES;
}  // namespace

// Row 0 (0, 0, 1, 0), row 1 (-1, 0, 0, 0), row 2 (0, -1, 0, 0), row 3 (0, 0, 0, 1).
const std::array<double, 16> CArborApp::kDefaultExchangeOrientation = {0, 0,  1, 0, -1, 0, 0, 0,
                                                                       0, -1, 0, 0, 0,  0, 0, 1};

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments) {
  CCommandLineInfo info;
  bool print = false;
  for (const std::string& a : arguments) {
    if (a.size() >= 2 && (a[0] == '/' || a[0] == '-') && a.size() == 2 && (a[1] == 'p' || a[1] == 'P')) {
      print = true;
      continue;
    }
    if (info.m_strFileName.empty()) info.m_strFileName = a;
  }
  if (!info.m_strFileName.empty())
    info.m_nShellCommand = print ? CCommandLineInfo::FilePrint : CCommandLineInfo::FileOpen;
  return info;
}

CArborApp::CArborApp() : CWinAppBase(LoadString(IDR_MAINFRAME)), m_exchangeOrientation(kDefaultExchangeOrientation) {}

CArborApp::~CArborApp() {
  // The frames go first; the documents go with the templates after.
  SetMainFrame(nullptr);
  m_pMainFrame.reset();
  m_pSheetTemplate.reset();
  m_pOutputTemplate.reset();
}

bool CArborApp::InitInstance(const std::vector<std::string>& arguments) {
  // 1. Control containers and 3-D controls have no counterpart.
  // 2. The preferences, under the edition title.
  const std::string title = LoadString(IDR_MAINFRAME);
  ov::davizo::colorPrefs.GetFromRegistry(title);
  ov::davizo::radiiPrefs.GetFromRegistry(title);
  miscPrefs.m_productName = LoadString(IDS_PRODUCT_NAME);
  miscPrefs.GetFromRegistry(title);
  // The import plug-in of the installation folder, loaded once for the
  // program's life.
  GetImportPlugin();

  // 3. The settings key "Calverin\<title>" with four recent files: the
  // framework's (CWinAppBase) from the title.

  // 4. The templates: the 3-D one registered, with menu 144; the sheet (146)
  // and output (142) ones kept here.
  auto documents = [] { return std::make_unique<CArborDoc>(); };
  auto frames = [this](win::CDocument& document, win::CChildFrame*) -> win::CChildFrame* {
    if (!m_pMainFrame) return nullptr;
    return m_pMainFrame->AddChildFrame(std::make_unique<CDummyFrame>(document, *m_pMainFrame), IDR_3D_MENU);
  };
  auto made = std::make_unique<win::CDocTemplate>(IDR_ARBORTYPE, documents, frames);
  m_p3DTemplate = made.get();
  AddDocTemplate(std::move(made));
  m_pSheetTemplate = std::make_unique<win::CDocTemplate>(IDR_SHEETTYPE, documents);
  auto outputFrames = [this](win::CDocument& document, win::CChildFrame*) -> win::CChildFrame* {
    auto* doc = dynamic_cast<CArborDoc*>(&document);
    if (!m_pMainFrame || !doc) return nullptr;
    return m_pMainFrame->AddChildFrame(std::make_unique<CArborOutputFrame>(*doc, *m_pMainFrame), IDR_OUTPUT_MENU);
  };
  m_pOutputTemplate = std::make_unique<win::CDocTemplate>(IDR_OUTPUTTYPE, documents, outputFrames);

  // 5. The main frame (menu 128 first).
  m_pMainFrame = std::make_unique<CMainFrame>();
  SetMainFrame(m_pMainFrame.get());
  if (m_pMainFrame->OnCreate() != 0) {
    SetMainFrame(nullptr);
    m_pMainFrame.reset();
    return false;
  }

  // 6. The default menu 140, shown while no document is active.
  m_pMainFrame->SetMenu(IDR_DEFAULT_MENU);

  // 7. The structure-search item.
  UpdateCSDMenu();

  // 8. Dropped files reach OpenFile through the 3-D window; the shell has no
  // registration on Linux.

  // 9. The command line: File Open only, and no empty document at start.
  CCommandLineInfo info = ParseCommandLine(arguments);
  if (info.m_nShellCommand == CCommandLineInfo::FileNew) info.m_nShellCommand = CCommandLineInfo::FileNothing;
  ProcessShellCommand(info);

  // 10. Shown.
  m_pMainFrame->show();
  return true;
}

std::vector<CArborDoc*> CArborApp::GetDocuments() const {
  std::vector<CArborDoc*> docs;
  if (m_p3DTemplate)
    for (win::CDocument* d : m_p3DTemplate->GetDocuments())
      if (auto* doc = dynamic_cast<CArborDoc*>(d)) docs.push_back(doc);
  return docs;
}

bool CArborApp::OnIdle(long count) {
  if (CWinAppBase::OnIdle(count)) return true;
  return m_pMainFrame ? m_pMainFrame->IdleStep(count) : false;
}

// ---- commands

void CArborApp::FileNewCommand() {
  if (!m_pMainFrame) return;
  if (m_pMainFrame->GetActiveChildDoc()) m_pMainFrame->SetMode(kViewMode, true);
  if (!OnFileNew()) return;
  // The new document's frame stays hidden: its molecules show in the 3-D window.
  m_pMainFrame->GetCommands().run(ID_ADD_FRAGMENT);
}

std::optional<std::string> CArborApp::ChooseDocumentFile(const win::FileDialogLabels& labels) {
  const auto chosen =
      win::FileDialog(true, "orvane", "", kOpenFlags, document_filter(), miscPrefs.m_defaultFolder, labels);
  if (!chosen) return std::nullopt;
  const std::string path = document_path(*chosen);
  miscPrefs.m_defaultFolder = GetFolder(path);
  return path;
}

void CArborApp::FileOpenCommand() {
  const auto path = ChooseDocumentFile();
  if (!path) return;
  if (m_pMainFrame) m_pMainFrame->GetCommands().run(ID_VIEW_MODE);
  OpenFile(*path);
}

void CArborApp::AboutCommand() {
  CAboutDlg about(m_pMainFrame.get());
  about.OnInitDialog();
  about.exec();
}

// ---- opening

CArborDoc* CArborApp::OpenFile(const std::string& path) {
  const std::string extension = lower(GetExtension(path));
  if (extension == ".ovinput" || extension == ".ovarchive") {
    std::string converted;
    if (ConvertOldFileSet(path, converted) == win::IDCANCEL) return nullptr;
    return OpenDocumentFile(converted);
  }
  if (extension.empty() || extension == ".col")
    if (CArborDoc* doc = OpenSceneList(path)) return doc;
  return OpenDocumentFile(path);
}

CArborDoc* CArborApp::OpenDocumentFile(const std::string& path) {
  if (m_pMainFrame) m_pMainFrame->Invalidate(false);
  auto* doc = dynamic_cast<CArborDoc*>(CWinAppBase::OpenDocumentFile(path));
  // Its frame stays hidden: the molecules show in the 3-D window.
  if (doc) doc->UpdateTitle(false);
  return doc;
}

CArborDoc* CArborApp::NewHiddenDocument() { return dynamic_cast<CArborDoc*>(OnFileNew()); }

bool CArborApp::ProcessShellCommand(const CCommandLineInfo& info) {
  if (info.m_nShellCommand == CCommandLineInfo::FileOpen) OpenFile(info.m_strFileName);
  return true;
}

// ConvertOldFileSet and OpenSceneList: benchtop/io/old_files.cpp.

void CArborApp::UpdateCSDMenu() {
  if (!m_pMainFrame) return;
  for (const int id : {IDR_3D_MENU, IDR_SHEET_MENU, IDR_OUTPUT_MENU, IDR_DEFAULT_MENU}) {
    const auto it = m_pMainFrame->GetMenus().find(id);
    if (it == m_pMainFrame->GetMenus().end() || it->second.size() <= static_cast<size_t>(kSearchSubMenu)) continue;
    QMenu* search = it->second[static_cast<size_t>(kSearchSubMenu)];
    const QList<QAction*> items = search->actions();
    if (miscPrefs.m_csdLink) {
      if (items.size() >= 3) continue;
      auto* item = new QAction(QString::fromStdString(CommandText(ID_CSD)), search);
      item->setObjectName(QString::number(ID_CSD));
      search->insertAction(items.isEmpty() ? nullptr : items.front(), item);
      m_pMainFrame->GetCommands().bind(item, ID_CSD);
    } else if (items.size() > 2) {
      search->removeAction(items.front());
      delete items.front();
    }
  }
}

std::string CArborApp::MakeUniqueDocumentName(const std::string& name) const {
  const std::string base = name.empty() ? miscPrefs.m_productName : name;
  const std::vector<CArborDoc*> open = GetDocuments();
  for (long i = 0;; ++i) {
    const std::string candidate = i == 0 ? base : base + std::to_string(i);
    bool taken = false;
    for (const CArborDoc* doc : open) taken = taken || EqualNoCase(doc->GetName(), candidate);
    // Only a document file takes a name; a plain file of that name is none.
    if (!taken && ov::davizo::IsStorageFile(
                      ov::platform::join_path(miscPrefs.m_defaultFolder, candidate + kDocumentExtension)) != 0)
      return candidate;
  }
}

// ---- switching documents

void CArborApp::ActivateFirstDocument() {
  record_call("CArborApp::ActivateFirstDocument");
  const std::vector<CArborDoc*> docs = GetDocuments();
  ShowDocumentPanels(docs.empty() ? nullptr : docs.front());
}

bool CArborApp::IsOpen(const CArborDoc* doc) const {
  const std::vector<CArborDoc*> docs = GetDocuments();
  return std::find(docs.begin(), docs.end(), doc) != docs.end();
}

void CArborApp::ActivateNextDocument(CArborDoc* doc) {
  const std::vector<CArborDoc*> docs = GetDocuments();
  const auto it = std::find(docs.begin(), docs.end(), doc);
  if (it == docs.end()) return;
  CArborDoc* next = std::next(it) == docs.end() ? docs.front() : *std::next(it);
  doc->SetMoleculeState(kViewMode, true);
  // View mode may have closed an untouched document (the first one left is
  // active then).
  if (IsOpen(next)) ShowDocumentPanels(next);
}

void CArborApp::ActivatePreviousDocument(CArborDoc* doc) {
  const std::vector<CArborDoc*> docs = GetDocuments();
  const auto it = std::find(docs.begin(), docs.end(), doc);
  if (it == docs.end()) return;
  CArborDoc* previous = it == docs.begin() ? docs.back() : *std::prev(it);
  doc->SetMoleculeState(kViewMode, true);
  if (IsOpen(previous)) ShowDocumentPanels(previous);
}

void CArborApp::ShowDocumentPanels(CArborDoc* doc) {
  CMainFrame* main = m_pMainFrame.get();
  if (!main) return;
  if (doc) {
    win::CChildFrame* frame = nullptr;
    for (win::CView* view : doc->GetViews())
      if (dynamic_cast<CDummyView*>(view)) {
        frame = view->GetParentFrame();
        break;
      }
    if (frame) frame->ActivateFrame();
  } else {
    main->MDIActivate(nullptr);
  }
  main->m_wndObjectProperties.Update(doc);
  main->m_wndSurfaces.Update(doc);
  main->m_wndVibrations.Update(doc);
  main->m_wndCSD.Update(doc);
  main->m_wndSetColor.Update(0);
  if (!doc) main->m_wndModelKit.hide();
  main->Invalidate(false);
}

CArborApp* GetArborApp() { return dynamic_cast<CArborApp*>(win::AfxGetApp()); }

}  // namespace ov::benchtop
