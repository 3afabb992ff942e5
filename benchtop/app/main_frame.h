// The main frame of the window program, its only top-level window: the 3-D
// window filling the client area, four toolbars, the model-kit and action
// bars, the status bar, the modeless dialogs (made hidden, shown by their
// commands), the link to the job monitor, and the hidden child frames of the
// documents behind the active-document chain.  Its commands are bound in
// main_commands.cpp, beside the command table and the mode switch.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchtop/app/font_installer.h"
#include "benchtop/app/help_dlg.h"
#include "benchtop/view/viewer_wnd.h"
#include "benchtop/csd/csd_dlg.h"
#include "benchtop/display/object_properties_dlg.h"
#include "benchtop/display/set_color_dlg.h"
#include "benchtop/display/surfaces_dlg.h"
#include "benchtop/display/vibrations_dlg.h"
#include "benchtop/model/action_bar.h"
#include "benchtop/model/model_kit_bar.h"
#include "benchtop/model/monitor_link.h"
#include "benchtop/sheet/calculator.h"
#include "outside/davizo/molecule.h"
#include "platform/window/commands.h"
#include "platform/window/document.h"
#include "platform/window/idle.h"

namespace ov::benchtop {

class CArborDoc;

// A toolbar of the frame: the buttons of one toolbar resource (commands
// and separators, see main_toolbars.cpp), reloaded in place when the style
// preference changes.
class CToolBar : public QToolBar {
 public:
  CToolBar() = default;
  // False when the resource is unknown (or a test hook refuses it).
  bool LoadToolBar(int resource, ov::platform::window::CommandTable& commands);
  int GetResourceID() const { return m_nResource; }
  // The commands of the buttons, separators as 0.
  const std::vector<int>& GetButtons() const { return m_buttons; }

 private:
  int m_nResource = 0;
  std::vector<int> m_buttons;
};

// The status bar: pane 0, which stretches, shows the status of the active
// document; the panes 61462, 61463 and 61460 follow it.
class CMainStatusBar : public QStatusBar {
 public:
  // The panes with the indicators 0 (a separator: pane 0), then the others
  // in the order given; false when an indicator is unknown.
  bool SetIndicators(const std::vector<int>& indicators);
  // Pane 0's update: the active document's status, else a cleared one.
  void OnUpdatePane0(ov::platform::window::CCmdUI& ui);
  // The pane of an indicator (0 for pane 0), or null.
  QLabel* GetPane(int indicator) const;
  // The indicators in their order.
  const std::vector<int>& GetIndicators() const { return m_indicators; }

  ov::davizo::CStatus m_status;

 private:
  std::vector<int> m_indicators;
  std::map<int, QLabel*> m_panes;
};

class CMainFrame : public QMainWindow, public ov::platform::window::CMDIFrame {
 public:
  static constexpr int kInitialWidth = 1025;
  static constexpr int kInitialHeight = 725;

  CMainFrame();
  ~CMainFrame() override;

  // ---- creation
  // The frame's creation (WM_CREATE): the 13 steps, in order; -1 at the
  // first that fails, else 0.
  int OnCreate();
  // Reloads the four toolbars for the style and structure-database
  // preferences and docks them; false when a toolbar cannot be loaded.
  bool LoadAndDockToolBars();

  // ---- the document frames (hidden; each is a document's place in the list)
  ov::platform::window::CChildFrame* MDIGetActive() const override { return m_pActiveChild; }
  // Makes the frame (one of ours, or null) the active one; the menu follows.
  void MDIActivate(ov::platform::window::CChildFrame* frame);
  // The frame joins the frame's children, which it owns, with the menu that
  // shows while it is active; returned.
  ov::platform::window::CChildFrame* AddChildFrame(std::unique_ptr<ov::platform::window::CChildFrame> frame,
                                                   int menu = 0);
  // The frame is destroyed; no frame is active when it was.
  void DestroyChildFrame(ov::platform::window::CChildFrame* frame);
  // The child frames in the order they were added.
  std::vector<ov::platform::window::CChildFrame*> GetChildFrames() const;
  // A child frame that is seen (an output frame) is shown and raised.
  void ShowChildWindow(QWidget* window);

  // The document of the active child frame, or null; its active molecule.
  CArborDoc* GetActiveChildDoc() const;
  ov::davizo::CMolecule* GetActiveMolecule() const;

  // ---- modes and commands (main_commands.cpp)
  // The mode switch: the active molecule's editing mode, with the bars and
  // dialogs that belong to it.
  void SetMode(int32_t mode, bool flag);
  // The command table of the frame, its menus and accelerators.
  ov::platform::window::CommandTable& GetCommands() { return m_commands; }
  // The menu resource shown now (140 without an active document).
  int GetMenuID() const { return m_nMenu; }
  // The menus by resource number: 128, 140, 142, 144, 146.
  const std::map<int, std::vector<QMenu*>>& GetMenus() const { return m_menus; }
  // The menu bar shows the menu `id`.
  void SetMenu(int id);
  // The minimisation's step call-back (the program's message 1224): the
  // active molecule takes the latest step, the frame is repainted and the
  // action bar refreshed.
  long OnMinimizeStep();

  // ---- services
  void SetCaption(const std::string& caption);
  std::string GetCaption() const;
  // Asks for a repaint (erasing the background first, or not).
  void Invalidate(bool erase);
  // Draws the 3-D window now (the frames-per-second test).
  void RedrawViewer();
  int GetInvalidateCount() const { return m_nInvalidates; }
  // The idle step of the application: the model kit learns the active
  // molecule's analysis level, then the 3-D window's idle step.
  bool IdleStep(long count);
  // Timer expiries by number.  Timer 2: the children the frame started are
  // reaped, then the finished-job check: a finished job's document (its
  // base path + ".orvane", compared exactly) reloads from its file, leaves
  // the busy state and refreshes; a check started inside another does
  // nothing.
  void OnTimer(int id);
  // The link the finished-job check asks (the member, unless a test gave
  // another; null puts the member back).
  void SetMonitorLink(CMonitorLink* link) { m_pMonitorLink = link ? link : &m_monitorLink; }
  // The processes the frame started and has not reaped yet.
  const std::vector<int32_t>& GetStartedChildren() const { return m_startedChildren; }

  // ---- services of the commands (main_commands.cpp)
  // Monitor: the job monitor "<install dir>/joblook" started detached, at
  // normal priority, without a status record; a failed start is silent.
  void OnMonitor();
  // Output and Spreadsheet: one more frame of the template onto the active
  // document.
  void OpenFrameOnActiveDocument(ov::platform::window::CDocTemplate* docTemplate);
  // Append: a document file chosen in the "Append" dialog is imported into
  // the active document.
  void OnAppendMolecules();
  // Configure: the labels and ribbons pages on the active molecule's whole
  // display mask; nothing without an active molecule.  The page active at
  // the end is where the next sheet starts.
  void OnConfigure();
  static int s_nConfigurePage;
  // Plots: the XY and XYZ pages on the active document, no Apply button.
  void OnPlots();
  // The peptide panel's Terminate dialog: both terminating groups to the
  // active document's active molecule.
  void TerminateActiveMolecule(int first, int last);
  // The action bar's fold button: the active molecule's folds (at most 200,
  // with a notice past that) become the molecules of a new hidden document
  // with its four switches set, "Molecule%03d" from 2 after the first, the
  // last active.
  void MakeFoldMolecules();

  // ---- the toolbars: File, Build, Geometry, Search
  enum ToolBar { kFileBar = 0, kBuildBar, kGeometryBar, kSearchBar };
  CToolBar& GetToolBar(ToolBar bar) { return m_wndToolBars[static_cast<size_t>(bar)]; }

  // ---- members, in construction order
  CViewerWnd* m_pViewer = nullptr;  // owned by the frame as its central widget
  CMonitorLink m_monitorLink;
  CMainStatusBar m_wndStatusBar;
  std::array<CToolBar, 4> m_wndToolBars;
  CFontInstaller m_fontInstaller;
  CModelKitBar m_wndModelKit;
  CActionBar m_wndActionBar;
  CObjectPropertiesDlg m_wndObjectProperties;
  CSurfacesDlg m_wndSurfaces;
  CVibrationsDlg m_wndVibrations;
  CHelpDlg m_wndHelp;
  CCSDDlg m_wndCSD;
  CCalculatorDlg m_wndCalculator;
  CSetColorDlg m_wndSetColor;
  CActionBar* m_pActionBar = nullptr;
  CObjectPropertiesDlg* m_pObjectProperties = nullptr;
  // Set by the property panels while one of their lists is dropped or an
  // edit field has the focus (and by the action bar's style list): the
  // scene's drawing then reports nothing drawn and does not animate.
  int32_t m_bHold = 0;
  void SetHold(bool hold) { m_bHold = hold ? 1 : 0; }
  bool IsHold() const { return m_bHold != 0; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The keys of the 3-D window go to the active document's view.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // main_commands.cpp: every command's handler and update, the menus and
  // the accelerators.
  void InstallCommands();
  void BuildMenus();
  void ToggleBar(QWidget& bar);

  ov::platform::window::CommandTable m_commands;
  ov::platform::window::TimerTable m_timers;
  std::map<int, std::vector<QMenu*>> m_menus;
  std::vector<QAction*> m_accelerators;
  int m_nMenu = 0;
  struct Child {
    std::unique_ptr<ov::platform::window::CChildFrame> frame;
    int menu;
  };
  std::vector<Child> m_children;
  CMonitorLink* m_pMonitorLink = &m_monitorLink;
  std::vector<int32_t> m_startedChildren;
  ov::platform::window::CChildFrame* m_pActiveChild = nullptr;
  int m_nInvalidates = 0;
};

// The program's main frame, or null.
CMainFrame* GetMainWnd();

// The active document: the main frame, its active child frame, that frame's
// active view, the view's document; null at any missing step.
CArborDoc* GetActiveDoc();

namespace hooks {
// Test hook: a toolbar resource for which it returns true fails to load.
using ToolBarFailure = std::function<bool(int resource)>;
void set_toolbar_failure(ToolBarFailure hook);
// Test hook: takes the frame's process starts (program, argv after it,
// status path) in place of spawn_detached and returns the pid (< 0: failed).
using SpawnHook = std::function<int32_t(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& status)>;
void set_spawn(SpawnHook hook);
}  // namespace hooks

}  // namespace ov::benchtop
