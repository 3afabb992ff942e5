// The document framework of the window programs: documents, the views that
// show them, the child frames that hold the views, the templates that make
// all three, and the application with its templates and recent files.
//
// Nothing here is a widget: a view class inherits `CView` beside its QWidget,
// a child frame implements `CChildFrame`, and the main window implements
// `CMDIFrame`, the first link of the active-document chain (main window ->
// active child frame -> its active view -> the view's document).
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::platform::window {

class CChildFrame;
class CDocTemplate;
class CDocument;
class IdleHook;

// The framework's save prompt ("%1" stands for the document's name).
inline constexpr int AFX_IDP_ASK_TO_SAVE = 61699;
inline constexpr const char* kAskToSaveText = "Save changes to %1?";

// A view onto a document.  It joins the document's views when made and
// leaves them when destroyed.
class CView {
 public:
  CView(CDocument* document, CChildFrame* frame);
  virtual ~CView();
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

  CDocument* GetDocument() const { return m_pDocument; }
  CChildFrame* GetParentFrame() const { return m_pFrame; }
  // The document changed (`UpdateAllViews`); the default does nothing.
  virtual void OnUpdate(CView* sender, long hint);
  // Once, after the frame is made: the default is OnUpdate(nullptr, 0).
  virtual void OnInitialUpdate();

 private:
  friend class CDocument;
  CDocument* m_pDocument;
  CChildFrame* m_pFrame;
};

// A child frame: one window onto a document, holding its views.  Its owner
// decides whether it is ever seen (a hidden frame may still be the active
// one, and its document then the active document).
class CChildFrame {
 public:
  virtual ~CChildFrame() = default;
  virtual CView* GetActiveView() const = 0;
  // Makes it the main window's active child.
  virtual void ActivateFrame() = 0;
  // Closes and destroys it with its views.
  virtual void DestroyFrame() = 0;
  // The active view's document, or null.
  CDocument* GetActiveDocument() const;
};

// The main window's part of the active-document chain.
class CMDIFrame {
 public:
  virtual ~CMDIFrame() = default;
  // The active child frame, or null.
  virtual CChildFrame* MDIGetActive() const = 0;
};

// The document of the active view of the main window's active child frame;
// null at any missing step.
CDocument* GetActiveDocument(const CMDIFrame* main);

class CDocument {
 public:
  CDocument();
  virtual ~CDocument();
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  const std::string& GetTitle() const { return m_strTitle; }
  void SetTitle(const std::string& title) { m_strTitle = title; }
  const std::string& GetPathName() const { return m_strPathName; }
  // The path made full becomes the path name and its file name the title;
  // with `addToRecent` it joins the application's recent-file list.
  virtual void SetPathName(const std::string& path, bool addToRecent = true);
  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

  // A new, empty document: the contents deleted, no path, not modified.
  virtual bool OnNewDocument();
  // The document class reads and writes its files itself.
  virtual bool OnOpenDocument(const std::string& path) = 0;
  // The document class's own result; the framework never reads it.
  virtual int OnSaveDocument(const std::string& path) = 0;
  // Saves to `path` (empty: the class asks for one); `replace`: the document
  // takes the new path.  True when it was saved.
  virtual bool DoSave(const std::string& path, bool replace) = 0;
  // Before the document closes: a modified document asks "Save changes to
  // <title>?" (Yes/No/Cancel).  Yes saves through DoSave(path name, true)
  // and gives its result, No gives true, Cancel false; an unmodified
  // document asks nothing and gives true.
  virtual bool SaveModified();
  // Destroys the document's frames, deletes its contents and takes it out of
  // its template.  The document is freed when control returns to the event
  // loop (or with its template), so the code that closed it may still finish
  // its call; it is no longer among the template's documents.
  virtual void OnCloseDocument();
  // Frees what the document holds; the default does nothing.
  virtual void DeleteContents();

  // Every view but `sender` gets OnUpdate(sender, hint).
  void UpdateAllViews(CView* sender, long hint = 0);
  const std::vector<CView*>& GetViews() const { return m_views; }
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

 protected:
  // The save prompt of SaveModified with another name in it.
  bool AskToSave(const std::string& name);

 private:
  friend class CView;
  friend class CDocTemplate;
  std::string m_strTitle;
  std::string m_strPathName;
  bool m_bModified = false;
  std::vector<CView*> m_views;
  CDocTemplate* m_pDocTemplate = nullptr;
};

// Makes the documents of one kind, with their frames.
class CDocTemplate {
 public:
  using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
  // Makes a child frame with its views onto the document, copying `other`
  // when given; null when it cannot.  An empty factory makes no frames.
  using FrameFactory = std::function<CChildFrame*(CDocument& document, CChildFrame* other)>;

  CDocTemplate(int resource, DocumentFactory documents, FrameFactory frames = {});
  ~CDocTemplate();
  CDocTemplate(const CDocTemplate&) = delete;
  CDocTemplate& operator=(const CDocTemplate&) = delete;

  int GetResourceID() const { return m_nIDResource; }
  // The open documents in the order they were made.
  std::vector<CDocument*> GetDocuments() const;
  // The open document whose path name names the same file as `path`
  // (compared as canonical paths, exactly), or null.
  CDocument* FindDocument(const std::string& path) const;
  // An open document of that path is activated (the frame of its first view)
  // and returned.  Otherwise a new document with its frame: without a path
  // OnNewDocument, with one OnOpenDocument and SetPathName; then every view
  // of the frame gets OnInitialUpdate and the frame is activated.  Null, with
  // nothing left behind, when the frame or the document fails.
  CDocument* OpenDocumentFile(const std::optional<std::string>& path);
  // One more frame onto an open document (null without a frame factory).
  CChildFrame* CreateNewFrame(CDocument& document, CChildFrame* other);
  // The frame's views of the document get OnInitialUpdate; with
  // `makeVisible` the frame is activated.
  void InitialUpdateFrame(CChildFrame* frame, CDocument& document, bool makeVisible = true);

 private:
  friend class CDocument;
  void RemoveDocument(CDocument* document);
  int m_nIDResource;
  DocumentFactory m_documents;
  FrameFactory m_frames;
  std::vector<std::unique_ptr<CDocument>> m_open;
  // Closed documents wait here for the event loop.
  QObject m_closed;
};

// The application: its title, document templates, recent files and idle
// time.  One per program, found with AfxGetApp.
class CWinAppBase {
 public:
  // The recent-file list is read from "Software\Calverin\<title>\Recent
  // File List" (values File1 ... File4, newest first).
  explicit CWinAppBase(std::string title);
  virtual ~CWinAppBase();
  CWinAppBase(const CWinAppBase&) = delete;
  CWinAppBase& operator=(const CWinAppBase&) = delete;

  const std::string& GetTitle() const { return m_title; }
  // A template of the document list (File New uses the first).
  void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
  std::vector<CDocTemplate*> GetDocTemplates() const;
  // An open document of that path (any template) is activated and returned;
  // otherwise the first template opens it.
  virtual CDocument* OpenDocumentFile(const std::string& path);
  // A new document of the first template.
  CDocument* OnFileNew();
  // SaveModified of every open document until one says no.
  bool SaveAllModified();
  void CloseAllDocuments();

  // The path joins the front of the list (moving there when it is in it),
  // which keeps four, and the list is written to the registry.  False when
  // the registry could not be written.
  bool AddToRecentFileList(const std::string& path);
  const std::vector<std::string>& GetRecentFileList() const { return m_recent; }
  std::string RecentFileKey() const;

  // Idle time (platform/window/idle.h): count 0 updates every command table
  // and asks for another turn; the base has nothing to do after that.
  virtual bool OnIdle(long count);

  void SetMainFrame(CMDIFrame* main) { m_pMainWnd = main; }
  CMDIFrame* GetMainFrame() const { return m_pMainWnd; }

 private:
  std::string m_title;
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  std::vector<std::string> m_recent;
  CMDIFrame* m_pMainWnd = nullptr;
  std::unique_ptr<IdleHook> m_idle;
};

inline constexpr int kRecentFileCount = 4;

// The program's application, or null.
CWinAppBase* AfxGetApp();

}  // namespace ov::platform::window
