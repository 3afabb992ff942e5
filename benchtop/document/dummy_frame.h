// The hidden frame of a 3-D document and its one view: the document's place
// in the main frame's list of child frames.  Activating the frame makes its
// document the active one and refreshes the panels; the molecules are drawn
// by the main frame's 3-D window, never here.  The view takes the keys of
// the 3-D window (documents in turn, the frames-per-second test, stereo),
// Print, and Find with its dialog.
#pragma once

#include <QDialog>
#include <chrono>
#include <functional>
#include <string>

#include "benchtop/view/output_view.h"
#include "outside/davizo/handles.h"
#include "platform/window/document.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace ov::benchtop {

class CArborDoc;
class CMainFrame;

// "Find ..." (dialog 443): radio buttons 1581 "Match fragment from
// clipboard" and 1582 "By Label", group box 1583 "Label:" with edit box
// 1430.  OK by label pushes the object named on the active molecule's pick
// stack; an unknown label is an error box and the dialog stays.
class CFindDlg : public QDialog {
 public:
  CFindDlg(CArborDoc* document, QWidget* parent);
  int GetMode() const { return m_nMode; }
  void SetMode(int mode);
  void OnOK();
  QRadioButton* m_pFragment;
  QRadioButton* m_pLabel;
  QGroupBox* m_pGroup;
  QLineEdit* m_pEdit;

 private:
  CArborDoc* m_pDocument;
  int m_nMode = 1;
};

class CDummyView : public ov::platform::window::CView, public CCommandView {
 public:
  CDummyView(ov::platform::window::CDocument* document, ov::platform::window::CChildFrame* frame, CMainFrame& main);
  bool OnViewCommand(int id) override;
  bool OnViewUpdate(ov::platform::window::CCmdUI& ui) override;
  // A key of the 3-D window (virtual key numbers: 33 Page Up, 34 Page Down,
  // 49 "1", 51 "3"); false for the others, which take the default handling.
  bool OnKeyDown(int key);
  void OnFind();
  void OnFindNext();
  // Printing: one page, drawn by the 3-D window's printing.
  int OnPreparePrinting() const { return 1; }
  void OnPrint();

  int m_nFindMode = 1;  // 1 the clipboard fragment, 2 by label
  int m_nMatch = 0;

 private:
  void SearchFragment();
  CMainFrame& m_main;
};

class CDummyFrame : public ov::platform::window::CChildFrame {
 public:
  CDummyFrame(ov::platform::window::CDocument& document, CMainFrame& main);
  ov::platform::window::CView* GetActiveView() const override;
  void ActivateFrame() override;
  void DestroyFrame() override;
  // The frame became the active child: the panels follow its document.
  void OnMDIActivate(bool active);
  // The name the scene pushes for the frame (its first picking level).
  uint32_t GetPickHandle() const { return m_pickHandle.Get(); }

 private:
  CMainFrame& m_main;
  CDummyView m_view;
  ov::davizo::PickHandle m_pickHandle{static_cast<ov::platform::window::CChildFrame*>(this),
                                      ov::davizo::HandleKind::Frame};
};

namespace hooks {
// The frames-per-second test's clock (a monotonic one unless a test gives
// another).
using Clock = std::function<std::chrono::nanoseconds()>;
void set_clock(Clock clock);
}  // namespace hooks

}  // namespace ov::benchtop
