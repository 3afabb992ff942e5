#include "benchtop/app/main_frame.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QStyle>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "benchtop/app/arbor_app.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/call_record.h"
#include "benchtop/document/dummy_frame.h"
#include "benchtop/app/resources.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/services.h"
#include "platform/window/controls.h"

namespace ov::benchtop {

namespace win = ov::platform::window;
using ov::davizo::miscPrefs;

namespace {

// A docked bar never narrower than its title bar needs: the title in full
// beside the float and close buttons (a title cut to its first letter
// names nothing).
void fit_title(QDockWidget& dock) {
  const QFontMetrics metrics(dock.font());
  const QStyle* style = dock.style();
  const int frame = style->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, &dock);
  const int margin = style->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, &dock);
  int buttons = 0;
  for (const QAbstractButton* b : dock.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
    buttons += std::max(b->sizeHint().width(), metrics.height()) + margin;
  dock.setMinimumWidth(metrics.horizontalAdvance(dock.windowTitle()) + 2 * metrics.descent() + buttons + 2 * frame +
                       3 * margin);
}

}  // namespace

// ---- the status bar

bool CMainStatusBar::SetIndicators(const std::vector<int>& indicators) {
  for (const int id : indicators) {
    if (id != 0 && id != ID_INDICATOR_HITS && id != ID_INDICATOR_TAUTOMER && id != ID_INDICATOR_POINTGROUP)
      return false;
    if (m_panes.count(id)) return false;
  }
  for (const int id : indicators) {
    auto* pane = new QLabel(this);
    win::set_control_id(pane, id);
    if (id == 0) {
      // Pane 0 has no id of its own and takes the width left over.
      pane->setMinimumWidth(30);
      addWidget(pane, 1);
    } else {
      pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      addPermanentWidget(pane);
    }
    m_panes[id] = pane;
    m_indicators.push_back(id);
  }
  return true;
}

QLabel* CMainStatusBar::GetPane(int indicator) const {
  const auto it = m_panes.find(indicator);
  return it == m_panes.end() ? nullptr : it->second;
}

void CMainStatusBar::OnUpdatePane0(win::CCmdUI& ui) {
  if (const CArborDoc* doc = GetActiveDoc())
    doc->GetStatus(m_status);
  else
    m_status.Clear();
  ui.Enable();
  ui.SetText(m_status.text);
}

// ---- the frame

CMainFrame::CMainFrame() : m_timers([this](int id) { OnTimer(id); }) {
  // The initial size (the window's creation parameters), then the base's.
  resize(kInitialWidth, kInitialHeight);
}

CMainFrame::~CMainFrame() {
  ov::davizo::SetMinimizeStepHandler({});
  m_timers.KillTimer(kFinishedJobTimer);
  // The frames' views leave their documents as they go.
  m_pActiveChild = nullptr;
  m_children.clear();
}

int CMainFrame::OnCreate() {
  // 1. The frame itself: its window title and the toolbars' docking.
  setWindowTitle(QString::fromStdString(LoadString(IDR_MAINFRAME)));
  setObjectName(QString::number(IDR_MAINFRAME));
  InstallCommands();
  BuildMenus();
  SetMenu(IDR_MAINFRAME);

  // 2. The 3-D window is the whole client area.
  m_pViewer = new CViewerWnd(this);
  setCentralWidget(m_pViewer);

  // 3. The label fonts, installed when the system lacks them.
  m_fontInstaller.Install();

  // 4. The 3-D window's OpenGL context.
  m_pViewer->InitGL();

  // 5. The four toolbars, each loaded with the resource of the style.
  static const char* const kBarTitles[] = {"File", "Build", "Geometry", "Search"};
  for (size_t i = 0; i < m_wndToolBars.size(); ++i) {
    CToolBar& bar = m_wndToolBars[i];
    bar.setParent(this);
    bar.setWindowTitle(kBarTitles[i]);
    win::set_control_id(&bar, AFX_IDW_TOOLBAR);
    addToolBar(Qt::TopToolBarArea, &bar);
  }
  if (!LoadAndDockToolBars()) return -1;

  // 6. The model-kit bar, with its tabs, hidden.
  m_wndModelKit.setParent(this);
  m_wndModelKit.setWindowTitle("Model Kit");
  win::set_control_id(&m_wndModelKit, CModelKitBar::IDD);
  m_wndModelKit.InitTabs();
  m_wndModelKit.hide();

  // 7. The status bar with its indicators.
  win::set_control_id(&m_wndStatusBar, AFX_IDW_STATUS_BAR);
  setStatusBar(&m_wndStatusBar);
  if (!m_wndStatusBar.SetIndicators({0, ID_INDICATOR_HITS, ID_INDICATOR_TAUTOMER, ID_INDICATOR_POINTGROUP})) return -1;
  m_commands.on(0, {}, [this](win::CCmdUI& ui) { m_wndStatusBar.OnUpdatePane0(ui); });
  for (const int id : m_wndStatusBar.GetIndicators()) m_commands.bind(m_wndStatusBar.GetPane(id), id);

  // 8. The action bar.
  if (!m_wndActionBar.Create(this, IDW_ACTION_BAR)) return -1;
  m_pActionBar = &m_wndActionBar;

  // 9. Tool tips for the toolbars; the model kit docks at the left or the
  // right edge, the toolbars everywhere.
  for (CToolBar& bar : m_wndToolBars) bar.setAllowedAreas(Qt::AllToolBarAreas);
  m_wndModelKit.setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  m_wndModelKit.setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);
  fit_title(m_wndModelKit);
  addDockWidget(Qt::RightDockWidgetArea, &m_wndModelKit);
  m_wndModelKit.hide();

  // 10. The toolbars where the style puts them.
  if (!LoadAndDockToolBars()) return -1;

  // 11. Pane 0 stretches (set with the indicators).

  // 12. The modeless dialogs, hidden until their commands show them.
  win::create_modeless(&m_wndObjectProperties, this, CObjectPropertiesDlg::IDD);
  m_wndObjectProperties.setWindowTitle("Object Properties");
  m_pObjectProperties = &m_wndObjectProperties;
  win::create_modeless(&m_wndSurfaces, this, CSurfacesDlg::IDD);
  m_wndSurfaces.setWindowTitle("Surfaces");
  win::create_modeless(&m_wndVibrations, this, CVibrationsDlg::IDD);
  m_wndVibrations.setWindowTitle("Vibrations");
  win::create_modeless(&m_wndHelp, this, CHelpDlg::IDD);
  m_wndHelp.setWindowTitle("On-Line Help");
  win::create_modeless(&m_wndSetColor, this, CSetColorDlg::IDD);
  m_wndSetColor.setWindowTitle("Set Color");
  win::create_modeless(&m_wndCSD, this, CCSDDlg::IDD);
  m_wndCSD.setWindowTitle("CSD Search");
  win::create_modeless(&m_wndCalculator, this, CCalculatorDlg::IDD);
  m_wndCalculator.OnInitDialog();

  // 13. The finished-job check.
  m_timers.SetTimer(kFinishedJobTimer, kFinishedJobPeriodMs);

  // The minimiser's steps reach the frame in place of its message 1224.
  ov::davizo::SetMinimizeStepHandler([this] { OnMinimizeStep(); });
  return 0;
}

// ---- document frames

void CMainFrame::MDIActivate(win::CChildFrame* frame) {
  const auto it =
      std::find_if(m_children.begin(), m_children.end(), [frame](const Child& c) { return c.frame.get() == frame; });
  if (frame && it == m_children.end()) return;
  m_pActiveChild = frame;
  if (!m_menus.empty()) SetMenu(frame && it->menu ? it->menu : IDR_DEFAULT_MENU);
}

win::CChildFrame* CMainFrame::AddChildFrame(std::unique_ptr<win::CChildFrame> frame, int menu) {
  m_children.push_back(Child{std::move(frame), menu});
  return m_children.back().frame.get();
}

void CMainFrame::DestroyChildFrame(win::CChildFrame* frame) {
  if (m_pActiveChild == frame) MDIActivate(nullptr);
  // Moved out first: the frame may be the caller.
  const auto it =
      std::find_if(m_children.begin(), m_children.end(), [frame](const Child& c) { return c.frame.get() == frame; });
  if (it == m_children.end()) return;
  std::unique_ptr<win::CChildFrame> gone = std::move(it->frame);
  m_children.erase(it);
}

std::vector<win::CChildFrame*> CMainFrame::GetChildFrames() const {
  std::vector<win::CChildFrame*> frames;
  for (const Child& c : m_children) frames.push_back(c.frame.get());
  return frames;
}

// Until the frame has an MDI area, a frame that is seen is a window of its
// own over the main frame.
void CMainFrame::ShowChildWindow(QWidget* window) {
  if (!window) return;
  if (!window->isWindow() || window->parentWidget() != this) {
    window->setParent(this, Qt::Window);
    window->resize(640, 480);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

CArborDoc* CMainFrame::GetActiveChildDoc() const { return dynamic_cast<CArborDoc*>(win::GetActiveDocument(this)); }

ov::davizo::CMolecule* CMainFrame::GetActiveMolecule() const {
  const CArborDoc* doc = GetActiveChildDoc();
  return doc ? doc->GetMolecule() : nullptr;
}

// ---- services

void CMainFrame::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

std::string CMainFrame::GetCaption() const { return windowTitle().toStdString(); }

void CMainFrame::Invalidate(bool erase) {
  ++m_nInvalidates;
  record_call("CMainFrame::Invalidate", nullptr, erase ? 1 : 0);
  update();
  if (m_pViewer) m_pViewer->Invalidate();
}

void CMainFrame::RedrawViewer() {
  if (m_pViewer) m_pViewer->repaint();
}

void CMainFrame::keyPressEvent(QKeyEvent* event) {
  int key = 0;
  switch (event->key()) {
    case Qt::Key_PageUp: key = 33; break;
    case Qt::Key_PageDown: key = 34; break;
    case Qt::Key_1: key = 49; break;
    case Qt::Key_3: key = 51; break;
    default: break;
  }
  win::CChildFrame* frame = MDIGetActive();
  auto* view = frame ? dynamic_cast<CDummyView*>(frame->GetActiveView()) : nullptr;
  if (key && view && view->OnKeyDown(key)) return;
  QMainWindow::keyPressEvent(event);
}

bool CMainFrame::IdleStep(long count) {
  const CArborDoc* doc = GetActiveChildDoc();
  m_wndModelKit.SetAnalysisLevel(doc ? doc->GetAnalysisLevel() : std::string());
  return m_pViewer ? m_pViewer->IdleStep(count) : false;
}

void CMainFrame::OnTimer(int id) {
  if (id != kFinishedJobTimer) return;
  // The programs the frame started (the job monitor) leave no zombies.
  std::erase_if(m_startedChildren, [](int32_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
  // Process-wide: the notice's box runs an event loop in which the next
  // tick may come.
  static bool checking = false;
  if (checking) return;
  checking = true;
  if (m_pMonitorLink->HasFinishedJob()) {
    const std::string path = m_pMonitorLink->ReportFinishedJob();
    CArborApp* app = GetArborApp();
    if (!path.empty() && app)
      for (CArborDoc* doc : app->GetDocuments()) {
        // Exact: two documents may differ only in letter case here.
        if (doc->GetBasePath() + ".orvane" != path) continue;
        doc->ReloadFromStorage();
        doc->m_bBusy = 0;
        doc->RefreshFrame();
        Invalidate(false);
        doc->UpdateAllViews(nullptr);
      }
  }
  checking = false;
}

long CMainFrame::OnMinimizeStep() {
  if (ov::davizo::CMolecule* molecule = GetActiveMolecule()) molecule->MinimizeUpdate();
  Invalidate(true);
  m_wndActionBar.Refresh();
  return 0;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The framework's close of the main window: every document may refuse.
  CArborApp* app = GetArborApp();
  if (app && !app->SaveAllModified()) {
    event->ignore();
    return;
  }
  if (app) app->CloseAllDocuments();
  event->accept();
}

CMainFrame* GetMainWnd() {
  win::CWinAppBase* app = win::AfxGetApp();
  return app ? dynamic_cast<CMainFrame*>(app->GetMainFrame()) : nullptr;
}

CArborDoc* GetActiveDoc() { return dynamic_cast<CArborDoc*>(win::GetActiveDocument(GetMainWnd())); }

}  // namespace ov::benchtop
