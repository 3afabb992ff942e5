// The hidden frame of a 3-D document and its one view: the document's place
// in the main frame's list of child frames.  Activating the frame makes its
// document the active one; the molecules are drawn by the main frame's 3-D
// window, never here.  The hidden-frame issue adds the view's keys, Print
// and Find.
#pragma once

#include "outside/davizo/handles.h"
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
  // The name the scene pushes for the frame (its first picking level).
  uint32_t GetPickHandle() const { return m_pickHandle.Get(); }

 private:
  CMainFrame& m_main;
  CDummyView m_view;
  ov::davizo::PickHandle m_pickHandle{static_cast<ov::platform::window::CChildFrame*>(this),
                                      ov::davizo::HandleKind::Frame};
};

}  // namespace ov::benchtop
