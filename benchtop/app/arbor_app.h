// The application object of the window program: start-up (preferences,
// the three document templates, the main frame, the menus, a document
// named on the command line), idle processing, the commands File New, File
// Open and About, opening files by extension, switching between the open
// 3-D documents and the choice of a free document name.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchtop/document/arbor_doc.h"
#include "platform/window/document.h"
#include "platform/window/file_dialog.h"

namespace ov::benchtop {

class CArborDoc;
class CMainFrame;

// What the command line asks for: the framework's shell commands, of which
// the program acts only on File Open.
struct CCommandLineInfo {
  enum Shell { FileNew, FileOpen, FilePrint, FileNothing };
  Shell m_nShellCommand = FileNew;
  std::string m_strFileName;
};
// The command line's arguments after the program name: a path opens it,
// "/p" or "-p" before it prints it, nothing is File New.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments);

class CArborApp : public ov::platform::window::CWinAppBase {
 public:
  CArborApp();
  ~CArborApp() override;

  // Start-up, in its ten steps; false (nothing shown) when the main frame
  // cannot be made.  `arguments` are the command line's after the program.
  bool InitInstance(const std::vector<std::string>& arguments = {});

  CMainFrame* GetMainWnd() const { return m_pMainFrame.get(); }
  ov::platform::window::CDocTemplate* Get3DTemplate() const { return m_p3DTemplate; }
  ov::platform::window::CDocTemplate* GetSheetTemplate() const { return m_pSheetTemplate.get(); }
  ov::platform::window::CDocTemplate* GetOutputTemplate() const { return m_pOutputTemplate.get(); }
  // The open 3-D documents in the template's order.
  std::vector<CArborDoc*> GetDocuments() const;

  // ---- idle time: the framework's, then the main frame's idle step
  bool OnIdle(long count) override;

  // ---- commands
  // File New (57600): the active document to view mode, a new document,
  // then Add Fragment, so that it starts in add-fragment mode.
  void FileNewCommand();
  // File Open (57601): a path from the file dialog, its folder the new
  // default folder, the frame in view mode, then OpenFile.
  void FileOpenCommand();
  // File Open's dialog (and Append's, with its own labels): the chosen path,
  // a ".orv" ending made ".orvane"; its folder becomes the default folder.
  std::optional<std::string> ChooseDocumentFile(const ov::platform::window::FileDialogLabels& labels = {});
  // About (57664): the About box.
  void AboutCommand();

  // ---- opening
  // Any supported file by its extension: old file sets are converted,
  // scene lists tried, everything else opened as a document.
  CArborDoc* OpenFile(const std::string& path);
  // The framework's open of a document file, with the document's title.
  CArborDoc* OpenDocumentFile(const std::string& path) override;
  // File New of a document that stays behind the 3-D window.
  CArborDoc* NewHiddenDocument();
  // Acts on File Open only; always true.
  bool ProcessShellCommand(const CCommandLineInfo& info);
  // Converts an old per-molecule file set (benchtop/io/old_files.cpp): asks
  // first, proposes <folder>/<free name>.orvane in the save dialog, and
  // copies the set's input, output, archive and property archive texts and
  // its graphics files (by their numbers) into the new document's
  // "Molecules/Molecule1".  IDOK with `converted` the document's path, or
  // IDCANCEL (2) when cancelled or, with "Cannot open the document to
  // save.", when the document cannot be written (then no file is left).
  int ConvertOldFileSet(const std::string& path, std::string& converted);
  // Opens the documents a scene list names ("Ruva", then per document its
  // path with ':' for '/', a translation and a 4 x 4 matrix), each exchange
  // file placed by its entry, then centres them in x and y and fits the
  // view.  Null when the file is no scene list or none opened; else the
  // last document that opened.
  CArborDoc* OpenSceneList(const std::string& path);

  // The structure-search item "&CSD" in or out of the Search menus, as the
  // preferences' link says.
  void UpdateCSDMenu();

  // A document name in use neither by an open 3-D document (ignoring ASCII
  // case) nor by a document file in the default folder: the name (the
  // product name when empty), else the name followed by 1, 2, ...
  std::string MakeUniqueDocumentName(const std::string& name) const;

  // ---- switching between the open 3-D documents
  // After a document closed: the first open 3-D document becomes the active
  // one, or none.
  void ActivateFirstDocument();
  // The document after (before) `doc`, the first after the last (the last
  // before the first); `doc` goes to view mode.
  void ActivateNextDocument(CArborDoc* doc);
  void ActivatePreviousDocument(CArborDoc* doc);
  // The document (or none) becomes the active one and the panels follow it.
  void ShowDocumentPanels(CArborDoc* doc);

  // The orientation (4 x 4, row by row) every molecule read from an
  // exchange file takes.
  std::array<double, 16> m_exchangeOrientation;
  static const std::array<double, 16> kDefaultExchangeOrientation;

 private:
  bool IsOpen(const CArborDoc* doc) const;
  // The 3-D window's zoom set so that the widened bounds fit its box.
  void FitViewToScene(const double x[2], const double y[2]);
  std::unique_ptr<CMainFrame> m_pMainFrame;
  ov::platform::window::CDocTemplate* m_p3DTemplate = nullptr;
  std::unique_ptr<ov::platform::window::CDocTemplate> m_pSheetTemplate;
  std::unique_ptr<ov::platform::window::CDocTemplate> m_pOutputTemplate;
};

// The program's application, or null.
CArborApp* GetArborApp();

}  // namespace ov::benchtop
