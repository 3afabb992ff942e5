// The main frame of the window program, as a shell so far: the panels that
// the document refreshes, the active child frame behind the active-document
// chain, the mode switch (the active molecule's state only), the caption, a
// count of repaints asked for and the hold flag of the property panels.  The
// main-frame issues add the 3-D window, the bars, the status bar and the
// command table.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchtop/csd/csd_dlg.h"
#include "benchtop/display/object_properties_dlg.h"
#include "benchtop/display/set_color_dlg.h"
#include "benchtop/display/surfaces_dlg.h"
#include "benchtop/display/vibrations_dlg.h"
#include "benchtop/model/action_bar.h"
#include "outside/davizo/molecule.h"
#include "platform/window/document.h"

namespace ov::benchtop {

class CArborDoc;

class CMainFrame : public QMainWindow, public ov::platform::window::CMDIFrame {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // ---- the document frames (hidden; each is a document's place in the list)
  ov::platform::window::CChildFrame* MDIGetActive() const override { return m_pActiveChild; }
  // Makes the frame (one of ours, or null) the active one.
  void MDIActivate(ov::platform::window::CChildFrame* frame);
  // The frame joins the frame's children, which it owns; returned.
  ov::platform::window::CChildFrame* AddChildFrame(std::unique_ptr<ov::platform::window::CChildFrame> frame);
  // The frame is destroyed; no frame is active when it was.
  void DestroyChildFrame(ov::platform::window::CChildFrame* frame);

  // The document of the active child frame, or null; its active molecule.
  CArborDoc* GetActiveChildDoc() const;
  ov::davizo::CMolecule* GetActiveMolecule() const;

  // The mode switch: the active document's SetMoleculeState; nothing without
  // an active molecule.
  void SetMode(int32_t mode, bool flag);

  void SetCaption(const std::string& caption);
  std::string GetCaption() const;
  // Asks for a repaint (erasing the background first, or not).
  void Invalidate(bool erase);
  int GetInvalidateCount() const { return m_nInvalidates; }

  // ---- panels, in the order they are made
  CActionBar m_wndActionBar;
  CObjectPropertiesDlg m_wndObjectProperties;
  CSurfacesDlg m_wndSurfaces;
  CVibrationsDlg m_wndVibrations;
  CCSDDlg m_wndCSD;
  CSetColorDlg m_wndSetColor;
  // Set by the property panels while one of their lists is dropped or an
  // edit field has the focus: the scene is not drawn then.
  int32_t m_bHold = 0;

 private:
  std::vector<std::unique_ptr<ov::platform::window::CChildFrame>> m_children;
  ov::platform::window::CChildFrame* m_pActiveChild = nullptr;
  int m_nInvalidates = 0;
};

// The program's main frame, or null.
CMainFrame* GetMainWnd();

// The active document: the main frame, its active child frame, that frame's
// active view, the view's document; null at any missing step.
CArborDoc* GetActiveDoc();

}  // namespace ov::benchtop
