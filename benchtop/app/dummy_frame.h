// The hidden frame of a 3-D document and its one view: the document's place
// in the main frame's list of child frames.  Activating the frame makes its
// document the active one; the molecules are drawn by the main frame's 3-D
// window, never here.  The hidden-frame issue adds the view's keys, Print
// and Find.
#pragma once

#include "platform/window/document.h"

namespace ov::benchtop {

class CMainFrame;

class CDummyView : public ov::platform::window::CView {
 public:
  using CView::CView;
};

class CDummyFrame : public ov::platform::window::CChildFrame {
 public:
  CDummyFrame(ov::platform::window::CDocument& document, CMainFrame& main);
  ov::platform::window::CView* GetActiveView() const override;
  void ActivateFrame() override;
  void DestroyFrame() override;

 private:
  CMainFrame& m_main;
  CDummyView m_view;
};

}  // namespace ov::benchtop
