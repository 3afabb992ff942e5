#include "benchtop/app/arbor_app.h"

#include "benchtop/app/arbor_doc.h"
#include "benchtop/app/call_record.h"
#include "benchtop/app/dummy_frame.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "outside/davizo/docstorage.h"
#include "outside/davizo/prefs.h"

namespace ov::benchtop {

namespace win = ov::platform::window;
using ov::davizo::miscPrefs;

CArborApp::CArborApp() : CWinAppBase(LoadString(IDR_MAINFRAME)) {}

CArborApp::~CArborApp() {
  // The frames go first; the documents go with the templates after.
  SetMainFrame(nullptr);
  m_pMainFrame.reset();
}

bool CArborApp::InitInstance() {
  miscPrefs.m_productName = LoadString(IDS_PRODUCT_NAME);
  miscPrefs.GetFromRegistry(GetTitle());

  auto documents = [] { return std::make_unique<CArborDoc>(); };
  auto frames = [this](win::CDocument& document, win::CChildFrame*) -> win::CChildFrame* {
    if (!m_pMainFrame) return nullptr;
    return m_pMainFrame->AddChildFrame(std::make_unique<CDummyFrame>(document, *m_pMainFrame));
  };
  auto made = std::make_unique<win::CDocTemplate>(IDR_ARBORTYPE, documents, frames);
  m_p3DTemplate = made.get();
  AddDocTemplate(std::move(made));

  m_pMainFrame = std::make_unique<CMainFrame>();
  SetMainFrame(m_pMainFrame.get());
  return true;
}

std::vector<CArborDoc*> CArborApp::GetDocuments() const {
  std::vector<CArborDoc*> docs;
  if (m_p3DTemplate)
    for (win::CDocument* d : m_p3DTemplate->GetDocuments())
      if (auto* doc = dynamic_cast<CArborDoc*>(d)) docs.push_back(doc);
  return docs;
}

std::string CArborApp::MakeUniqueDocumentName(const std::string& name) const {
  const std::string base = name.empty() ? miscPrefs.m_productName : name;
  const std::vector<CArborDoc*> open = GetDocuments();
  for (long i = 0;; ++i) {
    const std::string candidate = i == 0 ? base : base + std::to_string(i);
    bool taken = false;
    for (const CArborDoc* doc : open) taken = taken || EqualNoCase(doc->GetName(), candidate);
    // Only a document file takes a name; a plain file of that name is none.
    if (!taken && ov::davizo::IsStorageFile(miscPrefs.m_defaultFolder + "/" + candidate + kDocumentExtension) != 0)
      return candidate;
  }
}

void CArborApp::ActivateFirstDocument() {
  record_call("CArborApp::ActivateFirstDocument");
  if (!m_pMainFrame) return;
  const std::vector<CArborDoc*> docs = GetDocuments();
  win::CChildFrame* frame = nullptr;
  if (!docs.empty() && !docs.front()->GetViews().empty()) frame = docs.front()->GetViews().front()->GetParentFrame();
  if (frame)
    frame->ActivateFrame();
  else
    m_pMainFrame->MDIActivate(nullptr);
}

CArborApp* GetArborApp() { return dynamic_cast<CArborApp*>(win::AfxGetApp()); }

}  // namespace ov::benchtop
