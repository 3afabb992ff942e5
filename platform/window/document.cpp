/*
 * Ties documents, views, frames and templates together and keeps their pointers to one another
 * valid while they open and close. The application passes a path to a template, which owns the
 * open documents: it makes the document, then the frame with its views, then loads the contents
 * and last gives the views their initial update. Views register with their document, and whichever
 * of the two is destroyed first clears the link. Closing runs through frames, contents and removal
 * from the template, with the deletion left to the event loop.
 */
#include "platform/window/document.h"

#include <QApplication>
#include <algorithm>
#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/window/commands.h"
#include "platform/window/idle.h"
#include "platform/window/message_box.h"

namespace ov::platform::window {

namespace fs = std::filesystem;

namespace {
CWinAppBase*& the_app() {
  static CWinAppBase* app = nullptr;
  return app;
}

// Works on the text alone: "a/../b.txt" in /home becomes /home/b.txt with no look at links. An
// empty path stays empty, so it still means "no file".
std::string full_path(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return (ec ? fs::path(path) : p).lexically_normal().string();
}

// The file a path names: symlinks resolved where the file exists.
std::string canonical_path(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? full_path(path) : p.string();
}

// Owns a closed document until the event loop (or the template) frees it.
class ClosedDocument : public QObject {
 public:
  ClosedDocument(std::unique_ptr<CDocument> d, QObject* parent) : QObject(parent), m_document(std::move(d)) {}

 private:
  std::unique_ptr<CDocument> m_document;
};
}  // namespace

// ---- views and frames

CView::CView(CDocument* document, CChildFrame* frame) : m_pDocument(document), m_pFrame(frame) {
  if (m_pDocument) m_pDocument->m_views.push_back(this);
}

CView::~CView() {
  if (m_pDocument) std::erase(m_pDocument->m_views, this);
}

void CView::OnUpdate(CView*, long) {}
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0); }

CDocument* CChildFrame::GetActiveDocument() const {
  const CView* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

CDocument* GetActiveDocument(const CMDIFrame* main) {
  const CChildFrame* child = main ? main->MDIGetActive() : nullptr;
  return child ? child->GetActiveDocument() : nullptr;
}

// ---- documents

CDocument::CDocument() = default;

CDocument::~CDocument() {
  for (CView* v : m_views) v->m_pDocument = nullptr;
}

void CDocument::SetPathName(const std::string& path, bool addToRecent) {
  m_strPathName = full_path(path);
  m_strTitle = fs::path(m_strPathName).filename().string();
  if (addToRecent && AfxGetApp()) AfxGetApp()->AddToRecentFileList(m_strPathName);
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::AskToSave(const std::string& name) {
  if (!IsModified()) return true;
  std::string text = kAskToSaveText;
  text.replace(text.find("%1"), 2, name);
  switch (MessageBox(text, MB_YESNOCANCEL)) {
    case IDCANCEL: return false;
    // A document never saved has an empty path name, which makes DoSave ask for one. A save that
    // fails or is cancelled gives false, so the caller knows not to go on.
    case IDYES: return DoSave(m_strPathName, true);
    default: return true;
  }
}

bool CDocument::SaveModified() { return AskToSave(m_strTitle); }

void CDocument::OnCloseDocument() {
  // Each frame once: destroying it destroys its views, which leave the list.
  for (std::vector<CView*> views = m_views; !views.empty(); views = m_views) {
    // The list is copied afresh for each pass, since destroying a frame shortens it. A pass takes
    // out all views of one frame, so the loop ends even when a frame puts off its own deletion.
    CChildFrame* frame = views.front()->GetParentFrame();
    if (!frame) {
      for (CView* v : views) v->m_pDocument = nullptr;
      m_views.clear();
      break;
    }
    frame->DestroyFrame();
    // A frame that kept views of ours: they no longer show this document.
    for (CView* v : m_views)
      if (v->GetParentFrame() == frame) v->m_pDocument = nullptr;
    std::erase_if(m_views, [frame](CView* v) { return v->GetParentFrame() == frame; });
  }
  // Contents go after the frames, whose views may still read them while closing. RemoveDocument
  // comes last because it ends the template's ownership of this object.
  DeleteContents();
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::DeleteContents() {}

void CDocument::UpdateAllViews(CView* sender, long hint) {
  // A copy: a view may close while it updates.
  const std::vector<CView*> views = m_views;
  // The search compares pointers only and comes before the call, so a view destroyed by an earlier
  // OnUpdate is not touched. Views added meanwhile are not in the copy and get no call.
  for (CView* v : views)
    if (v != sender && std::find(m_views.begin(), m_views.end(), v) != m_views.end()) v->OnUpdate(sender, hint);
}

// ---- templates

CDocTemplate::CDocTemplate(int resource, DocumentFactory documents, FrameFactory frames)
    : m_nIDResource(resource), m_documents(std::move(documents)), m_frames(std::move(frames)) {}

CDocTemplate::~CDocTemplate() {
  for (auto& d : m_open) d->m_pDocTemplate = nullptr;
}

std::vector<CDocument*> CDocTemplate::GetDocuments() const {
  std::vector<CDocument*> v;
  for (const auto& d : m_open) v.push_back(d.get());
  return v;
}

CDocument* CDocTemplate::FindDocument(const std::string& path) const {
  if (path.empty()) return nullptr;
  const std::string wanted = canonical_path(path);
  for (const auto& d : m_open)
    if (!d->GetPathName().empty() && canonical_path(d->GetPathName()) == wanted) return d.get();
  return nullptr;
}

CChildFrame* CDocTemplate::CreateNewFrame(CDocument& document, CChildFrame* other) {
  return m_frames ? m_frames(document, other) : nullptr;
}

void CDocTemplate::InitialUpdateFrame(CChildFrame* frame, CDocument& document, bool makeVisible) {
  if (!frame) return;
  const std::vector<CView*> views = document.GetViews();
  for (CView* v : views)
    if (v->GetParentFrame() == frame) v->OnInitialUpdate();
  if (makeVisible) frame->ActivateFrame();
}

CDocument* CDocTemplate::OpenDocumentFile(const std::optional<std::string>& path) {
  if (path) {
    if (CDocument* open = FindDocument(*path)) {
      if (!open->GetViews().empty() && open->GetViews().front()->GetParentFrame())
        open->GetViews().front()->GetParentFrame()->ActivateFrame();
      return open;
    }
  }
  std::unique_ptr<CDocument> made = m_documents ? m_documents() : nullptr;
  if (!made) return nullptr;
  CDocument* doc = made.get();
  doc->m_pDocTemplate = this;
  // The template owns the document before the frame is made, so each failure below can undo it
  // through RemoveDocument.
  m_open.push_back(std::move(made));
  CChildFrame* frame = nullptr;
  if (m_frames && !(frame = CreateNewFrame(*doc, nullptr))) {
    RemoveDocument(doc);
    return nullptr;
  }
  const bool ok = path ? doc->OnOpenDocument(*path) : doc->OnNewDocument();
  if (!ok) {
    if (frame) frame->DestroyFrame();
    RemoveDocument(doc);
    return nullptr;
  }
  // Done only after a successful read, so a file that fails to open does not enter the recent-file
  // list.
  if (path) doc->SetPathName(*path, true);
  InitialUpdateFrame(frame, *doc, true);
  return doc;
}

void CDocTemplate::RemoveDocument(CDocument* document) {
  const auto it = std::find_if(m_open.begin(), m_open.end(), [document](const auto& d) { return d.get() == document; });
  if (it == m_open.end()) return;
  // Once out of m_open the document is hidden from GetDocuments and FindDocument, though the
  // object still lives. Its holder is a child of m_closed, so destroying the template frees it
  // even if the event loop does not run again.
  std::unique_ptr<CDocument> closed = std::move(*it);
  m_open.erase(it);
  closed->m_pDocTemplate = nullptr;
  // A deferred delete is not run by a loop nested inside the caller's call.
  (new ClosedDocument(std::move(closed), &m_closed))->deleteLater();
}

// ---- the application

CWinAppBase::CWinAppBase(std::string title) : m_title(std::move(title)) {
  the_app() = this;
  if (QCoreApplication::instance()) QGuiApplication::setApplicationDisplayName(QString::fromStdString(m_title));
  for (int i = 1; i <= kRecentFileCount; ++i) {
    const auto path = registry::read_text(RecentFileKey(), "File" + std::to_string(i));
    // Gaps and repeats are dropped and the rest closes up: File1 = a, File2 empty, File3 = a and
    // File4 = b give the list a, b.
    if (path && !path->empty() && std::find(m_recent.begin(), m_recent.end(), *path) == m_recent.end())
      m_recent.push_back(*path);
  }
  m_idle = std::make_unique<IdleHook>([this](long count) { return OnIdle(count); });
}

CWinAppBase::~CWinAppBase() {
  // The idle callback captures this object, so it goes before the members it could use.
  m_idle.reset();
  // Documents first: their destructors may still ask for the application.
  m_templates.clear();
  if (the_app() == this) the_app() = nullptr;
}

std::string CWinAppBase::RecentFileKey() const { return "Software\\Calverin\\" + m_title + "\\Recent File List"; }

void CWinAppBase::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
  m_templates.push_back(std::move(docTemplate));
}

std::vector<CDocTemplate*> CWinAppBase::GetDocTemplates() const {
  std::vector<CDocTemplate*> v;
  for (const auto& t : m_templates) v.push_back(t.get());
  return v;
}

CDocument* CWinAppBase::OpenDocumentFile(const std::string& path) {
  // Every template is searched first; otherwise the first one would load a second copy of a file
  // that another template has open.
  for (const auto& t : m_templates)
    if (t->FindDocument(path)) return t->OpenDocumentFile(path);
  return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(path);
}

CDocument* CWinAppBase::OnFileNew() {
  return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(std::nullopt);
}

bool CWinAppBase::SaveAllModified() {
  for (const auto& t : m_templates)
    for (CDocument* d : t->GetDocuments())
      if (!d->SaveModified()) return false;
  return true;
}

void CWinAppBase::CloseAllDocuments() {
  // GetDocuments returns a copy, which the loop needs because OnCloseDocument erases from m_open.
  // No save question is asked here, so SaveAllModified has to come before.
  for (const auto& t : m_templates)
    for (CDocument* d : t->GetDocuments()) d->OnCloseDocument();
}

bool CWinAppBase::AddToRecentFileList(const std::string& path) {
  if (path.empty()) return true;
  // With a, b, c, d in the list, adding c gives c, a, b, d and adding e gives e, a, b, c. Paths
  // are compared as plain text.
  std::erase(m_recent, path);
  m_recent.insert(m_recent.begin(), path);
  if (m_recent.size() > static_cast<size_t>(kRecentFileCount)) m_recent.resize(kRecentFileCount);
  bool ok = true;
  // The write stands before "&& ok" so that one failed value does not keep the later ones from
  // being written.
  for (size_t i = 0; i < m_recent.size(); ++i)
    ok = registry::write_text(RecentFileKey(), "File" + std::to_string(i + 1), m_recent[i]) && ok;
  return ok;
}

bool CWinAppBase::OnIdle(long count) {
  if (count == 0) CommandTable::update_all();
  return count == 0;
}

CWinAppBase* AfxGetApp() { return the_app(); }

}  // namespace ov::platform::window
