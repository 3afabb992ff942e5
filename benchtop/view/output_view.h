// The output window onto a document: a child frame with a selector bar that
// chooses one text of the active molecule (its output, verbose output,
// archive, property archive, its structure-database data) or the error log,
// and the view that shows it read-only, copies, finds and prints it.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/commands.h"
#include "platform/window/document.h"

class QComboBox;
class QLineEdit;
class QPrinter;

namespace ov::benchtop {

class CArborDoc;
class CMainFrame;

// The text a view shows when there is none.
inline constexpr const char* kNoOutputText = "No output available. (Use Monitor to track running jobs.)";

// The selector's entries, in order ("CSD Data" only with the link on).
std::vector<std::string> OutputKinds(bool csdLink);
// The text of a kind for the document's active molecule (any other kind
// reads "Output"); null when there is none.
std::optional<std::string> OutputText(const CArborDoc& doc, const std::string& kind);

// A view that takes some commands before the main frame does (the active
// child frame's view): true from OnViewCommand when it handled the command.
class CCommandView {
 public:
  virtual ~CCommandView() = default;
  virtual bool OnViewCommand(int id) = 0;
  virtual bool OnViewUpdate(ov::platform::window::CCmdUI& ui) = 0;
};

// "Find String" (dialog 415): edit box 1463, Find, Cancel.
class CFindStringDlg : public QDialog {
 public:
  CFindStringDlg(const std::string& text, QWidget* parent);
  std::string GetText() const;
  QLineEdit* m_pEdit;
};

class COutputView : public QPlainTextEdit, public ov::platform::window::CView, public CCommandView {
 public:
  COutputView(CArborDoc& document, ov::platform::window::CChildFrame* frame, QWidget* parent);
  void OnUpdate(ov::platform::window::CView* sender, long hint) override;
  bool OnViewCommand(int id) override;
  bool OnViewUpdate(ov::platform::window::CCmdUI& ui) override;

  void OnEditCopy();
  // The Find String dialog; on Find the text is kept and, when not empty,
  // Find Next runs.
  void OnFind();
  // Forward from the end of the last match, then once from the start.
  void OnFindNext();
  // Prints the text on pages with half-inch margins; the page starts.
  std::vector<int> Print(QPrinter& printer);

  std::string m_strSearch;
  int m_nMatchStart = 0, m_nMatchEnd = -1;
};

class CArborOutputFrame : public QWidget, public ov::platform::window::CChildFrame {
 public:
  CArborOutputFrame(CArborDoc& document, CMainFrame& main);
  ~CArborOutputFrame() override;
  ov::platform::window::CView* GetActiveView() const override { return m_pView; }
  void ActivateFrame() override;
  void DestroyFrame() override;
  // The frame becomes or stops being the active child.
  void OnMDIActivate(bool active);
  // The selector's choice (an invalid one chooses entry 0).
  void OnSelChange(int index);
  const std::string& GetKind() const { return m_strKind; }
  QComboBox* GetSelector() const { return m_pSelector; }
  COutputView* GetView() const { return m_pView; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateWindowTitle();
  CMainFrame& m_main;
  CArborDoc& m_document;
  QWidget* m_pBar;
  QComboBox* m_pSelector;
  COutputView* m_pView;
  std::string m_strKind;
};

// The close of an output or sheet frame: another frame showing the same
// document becomes active when there is one; only this frame is destroyed.
void CloseDocumentFrame(CMainFrame& main, ov::platform::window::CChildFrame& frame);

}  // namespace ov::benchtop
