/*
 * Drives the main frame's commands from one static table of rows, each with an id, a text, a rule
 * for its enabled and checked state, and a value whose meaning depends on that rule. BuildMenus
 * creates the menu and shortcut actions and binds them to ids, while InstallCommands registers
 * what an id does and how its state is updated. Commands from the table go to the active view
 * first and to the frame's own handler when the view declines. Handlers look up the active
 * document when they run, so they follow the user from window to window.
 */
#include "benchtop/app/main_commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenuBar>
#include <algorithm>
#include <cstdio>

#include "benchtop/app/arbor_app.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/call_record.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "benchtop/display/configure_dlg.h"
#include "benchtop/sheet/plot_dlg.h"
#include "benchtop/view/output_view.h"
#include "platform/window/dialog_script.h"
#include "platform/window/message_box.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"

namespace ov::benchtop {

namespace win = ov::platform::window;
using R = UpdateRule;

namespace {

// Modes, model-style bits and display masks of the rows.
constexpr uint64_t kStructureSearchMode = 16;
// These are bits of the 64-bit show mask. kRibbons is bit 34, so it would be lost in any 32-bit
// variable.
constexpr uint64_t kHydrogens = 64, kLabels = 128, kRibbons = 0x400000000;

// The last column is a molecule state for the Mode rules, a show mask for Style and ShowFlag, a
// toolbar number for BarVisible, and 0 where the rule needs no value. The handlers and update
// functions keep references to these rows, so the vector must stay constant and outlive the frame.
// A lookup returns the first row with an id, so a second row with the same id would not be found.
const std::vector<CommandRow> kRows = {
    // Modes.
    {ID_VIEW_MODE, "&View", R::ModeAlways, 0x1000000},
    {ID_ADD_FRAGMENT, "Add &Fragment", R::Mode, 0x2000000},
    {ID_DELETE_MODE, "&Delete", R::Mode, 0x4000000},
    {ID_MAKE_BOND, "M&ake Bond", R::Mode, 0x8000000},
    {ID_BREAK_BOND, "&Break Bond", R::Mode, 0x10000000},
    {ID_MEASURE_DISTANCE, "Measure &Distance", R::ModeAlways, 128},
    {ID_MEASURE_ANGLE, "Measure &Angle", R::ModeAlways, 256},
    {ID_MEASURE_DIHEDRAL, "Measure D&ihedral", R::ModeAlways, 512},
    {ID_CONSTRAIN_DISTANCE, "&Constrain Distance", R::Mode, 1024},
    {ID_CONSTRAIN_ANGLE, "Co&nstrain Angle", R::Mode, 2048},
    {ID_CONSTRAIN_DIHEDRAL, "Con&strain Dihedral", R::Mode, 4096},
    {ID_DEFINE_POINT, "Define P&oint", R::Mode, 8192},
    {ID_DEFINE_PLANE, "Define P&lane", R::Mode, 0x4000},
    {ID_FREEZE_CENTER, "&Freeze Center", R::Mode, 0x20000},
    {ID_ALIGN_MOLECULES, "Ali&gn Molecules", R::Mode, 0x100000},
    {ID_TRANSITION_STATES, "Transition &States", R::Mode, 0x800000},
    {ID_SET_TORSIONS, "Set &Torsions", R::Mode, 0x200000},
    {ID_TAUTOMERS, "&Tautomers", R::Mode, 0x80000000},
    {ID_CSD, "&CSD", R::Mode, kStructureSearchMode},
    {ID_MINIMIZE, "&Minimize", R::Mode, kMinimizeMode},
    // Model styles and display flags.
    {ID_MODEL_WIRE, "&Wire", R::Style, 1},
    {ID_MODEL_BALL_AND_WIRE, "Bal&l and Wire", R::Style, 2},
    {ID_MODEL_TUBE, "&Tube", R::Style, 4},
    {ID_MODEL_BALL_AND_SPOKE, "Ball and Spo&ke", R::Style, 8},
    {ID_MODEL_SPACE_FILLING, "Spa&ce Filling", R::Style, 16},
    {ID_MODEL_HIDE, "&Hide", R::Style, 32},
    {ID_MODEL_HYDROGENS, "H&ydrogens", R::ShowFlag, kHydrogens},
    {ID_MODEL_LABELS, "L&abels", R::ShowFlag, kLabels},
    {ID_MODEL_RIBBONS, "R&ibbons", R::ShowFlag, kRibbons},
    // Bars.
    {ID_BUILD_TOOLBAR, "&Build Toolbar", R::BarVisible, CMainFrame::kBuildBar},
    {ID_GEOMETRY_TOOLBAR, "&Geometry Toolbar", R::BarVisible, CMainFrame::kGeometryBar},
    {ID_SEARCH_TOOLBAR, "S&earch Toolbar", R::BarVisible, CMainFrame::kSearchBar},
    {ID_SEARCH_TOOLBAR_2, "S&earch Toolbar", R::BarVisible, CMainFrame::kSearchBar},
    {AFX_IDW_TOOLBAR, "&File Toolbar", R::BarVisible, CMainFrame::kFileBar},
    {ID_MODEL_KIT, "Model &Kit", R::ModelKit, 0},
    // Molecules and editing.
    {ID_NEW_MOLECULE, "N&ew Molecule", R::DocIdle, 0},
    {ID_DELETE_MOLECULE, "&Delete Molecule", R::DocMolecules, 0},
    {ID_EDIT_CLEAR, "C&lear", R::DocMolecules, 0},
    {ID_EDIT_UNDO, "&Undo\tCtrl+Z", R::Undo, 0},
    {ID_EDIT_COPY, "&Copy", R::Doc, 0},
    {ID_EDIT_CUT, "Cu&t", R::Doc, 0},
    {ID_EDIT_PASTE, "&Paste", R::Doc, 0},
    {ID_FILE_SAVE, "&Save", R::Doc, 0},
    {ID_FILE_SAVE_AS, "Save &As...", R::Doc, 0},
    {ID_FILE_NEW, "&New", R::Always, 0},
    // Dialogs and windows.
    {ID_PROPERTIES, "&Properties", R::DocDialog, 0},
    {ID_DISPLAY_SURFACES, "S&urfaces", R::DocDialog, 0},
    {ID_SETUP_SURFACES, "S&urfaces", R::MolDialog, 0},
    {ID_VIBRATIONS, "&Vibrations", R::DocDialog, 0},
    {ID_CALCULATOR, "Ca&lculator", R::Doc, 0},
    {ID_COLORS, "&Colors", R::Always, 0},
    {ID_ONLINE_HELP, "On-Line &Help", R::Always, 0},
    {ID_MONITOR, "&Monitor", R::Always, 0},
    {ID_OUTPUT, "&Output", R::Doc, 0},
    {ID_SPREADSHEET, "&Spreadsheet", R::Doc, 0},
    {ID_APPEND_MOLECULES, "Append &Molecule(s)...", R::DocMolecules, 0},
    {ID_CONFIGURE, "&Configure...", R::Mol, 0},
    {ID_PLOTS, "P&lots...", R::MolIdle, 0},
    {ID_FONTS, "F&onts...", R::None, 0},
    {ID_COUPLED, "C&oupled", R::MolSwitch, 0},
    {ID_GLOBAL_MODEL, "&Global Model", R::MolSwitch, 0},
    {ID_CALCULATIONS, "&Calculations...", R::Mol, 0},
    {ID_SUBMIT, "&Submit", R::MolIdle, 0},
    {ID_PREFERENCES, "&Preferences...", R::None, 0},
};

const std::vector<int> kPanes = {ID_INDICATOR_POINTGROUP, ID_INDICATOR_HITS, ID_INDICATOR_TAUTOMER};

// The framework's commands the menus hold beside the table's.
struct FrameworkItem {
  // These items have no rule or value, because InstallCommands registers their handlers by hand.
  int id;
  const char* text;
};
const FrameworkItem kFrameworkItems[] = {
    {ID_FILE_OPEN, "&Open...\tCtrl+O"}, {ID_FILE_CLOSE, "&Close"}, {ID_FILE_PRINT, "&Print...\tCtrl+P"},
    {ID_APP_ABOUT, "&About Orvane..."}, {ID_APP_EXIT, "E&xit"},
};

// Submenus of the document menus (140, 142, 144, 146).
std::vector<SubMenu> document_menu() {
  // An id of 0 stands for a separator. Titles and items appear in the order given here.
  return {
      {"&File",
       {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, 0, ID_APPEND_MOLECULES, 0,
        ID_FILE_PRINT, 0, ID_APP_EXIT}},
      {"&Edit", {ID_EDIT_UNDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_CLEAR}},
      {"&Model",
       {ID_MODEL_WIRE, ID_MODEL_BALL_AND_WIRE, ID_MODEL_TUBE, ID_MODEL_BALL_AND_SPOKE, ID_MODEL_SPACE_FILLING,
        ID_MODEL_HIDE, 0, ID_MODEL_HYDROGENS, ID_MODEL_LABELS, ID_MODEL_RIBBONS, 0, ID_CONFIGURE, 0, ID_COUPLED,
        ID_GLOBAL_MODEL}},
      {"&Geometry",
       {ID_MEASURE_DISTANCE, ID_MEASURE_ANGLE, ID_MEASURE_DIHEDRAL, 0, ID_FREEZE_CENTER, ID_SET_TORSIONS, 0,
        ID_CONSTRAIN_DISTANCE, ID_CONSTRAIN_ANGLE, ID_CONSTRAIN_DIHEDRAL, 0, ID_DEFINE_POINT, ID_DEFINE_PLANE, 0,
        ID_ALIGN_MOLECULES}},
      {"&Build",
       {ID_VIEW_MODE, 0, ID_ADD_FRAGMENT, ID_DELETE_MODE, ID_MAKE_BOND, ID_BREAK_BOND, 0, ID_MINIMIZE, 0,
        ID_NEW_MOLECULE, ID_DELETE_MOLECULE, 0, ID_MODEL_KIT}},
      {"&Setup", {ID_CALCULATIONS, ID_SETUP_SURFACES, 0, ID_SUBMIT}},
      {"&Display",
       {ID_OUTPUT, ID_PROPERTIES, ID_DISPLAY_SURFACES, ID_VIBRATIONS, ID_SPREADSHEET, ID_PLOTS, ID_CALCULATOR, 0,
        ID_COLORS, ID_FONTS}},
      {"Se&arch", {ID_TRANSITION_STATES, ID_TAUTOMERS}},
      {"&Options",
       {AFX_IDW_TOOLBAR, ID_BUILD_TOOLBAR, ID_GEOMETRY_TOOLBAR, ID_SEARCH_TOOLBAR, 0, ID_MONITOR, ID_PREFERENCES}},
      {"&Help", {ID_ONLINE_HELP, 0, ID_APP_ABOUT}},
  };
}

// One command may have several keys, as Ctrl+C and Ctrl+Ins both copy. The key texts are parsed by
// QKeySequence. The "\tCtrl+Z" endings in the menu texts are for display, and it is this table
// that makes the keys work.
const std::vector<Accelerator> kAccelerators = {
    {"Ctrl+C", ID_EDIT_COPY},        {"Ctrl+N", ID_FILE_NEW},    {"Ctrl+O", ID_FILE_OPEN},
    {"Ctrl+P", ID_FILE_PRINT},       {"Ctrl+S", ID_FILE_SAVE},   {"Ctrl+V", ID_EDIT_PASTE},
    {"Alt+Backspace", ID_EDIT_UNDO}, {"Shift+Del", ID_EDIT_CUT}, {"F1", ID_HELP},
    {"Shift+F1", ID_CONTEXT_HELP},   {"F3", ID_FIND_NEXT},       {"F6", ID_NEXT_PANE},
    {"Shift+F6", ID_PREV_PANE},      {"Ctrl+Ins", ID_EDIT_COPY}, {"Shift+Ins", ID_EDIT_PASTE},
    {"Ctrl+X", ID_EDIT_CUT},         {"Ctrl+Z", ID_EDIT_UNDO},
};

}  // namespace

const std::vector<CommandRow>& CommandRows() { return kRows; }
const std::vector<int>& PaneIds() { return kPanes; }
const std::vector<Accelerator>& Accelerators() { return kAccelerators; }

// Returns a pointer into the static table, which stays valid for the life of the program, or null
// when the id has no row, as with ID_FILE_OPEN.
const CommandRow* FindCommandRow(int id) {
  for (const CommandRow& row : kRows)
    if (row.id == id) return &row;
  return nullptr;
}

// The table is searched before the framework's items. An id in neither, such as ID_FIND_NEXT,
// gives an empty text, which an accelerator's action can carry because it is not shown in a menu.
std::string CommandText(int id) {
  if (const CommandRow* row = FindCommandRow(id)) return row->text;
  for (const FrameworkItem& item : kFrameworkItems)
    if (item.id == id) return item.text;
  return {};
}

// The four document menus share one layout and differ just in the texts MenuItemText changes. An
// unknown menu gives an empty list, so BuildMenus would make no submenus for it.
std::vector<SubMenu> MenuLayout(int menu) {
  switch (menu) {
    case IDR_MAINFRAME:
      return {
          {"&File", {ID_FILE_NEW, ID_FILE_OPEN, 0, ID_APP_EXIT}},
          {"&Options",
           {AFX_IDW_TOOLBAR, ID_BUILD_TOOLBAR, ID_GEOMETRY_TOOLBAR, ID_SEARCH_TOOLBAR, 0, ID_MONITOR, ID_PREFERENCES}},
          {"&Help", {ID_ONLINE_HELP, 0, ID_APP_ABOUT}},
      };
    case IDR_DEFAULT_MENU:
    case IDR_OUTPUT_MENU:
    case IDR_3D_MENU:
    case IDR_SHEET_MENU: return document_menu();
    default: return {};
  }
}

// The same id may read differently from menu to menu. ID_FILE_PRINT gives "&Print Spreadsheet..."
// in IDR_SHEET_MENU but falls through to the common "&Print..." in IDR_3D_MENU.
std::string MenuItemText(int menu, int id) {
  if (id == ID_SEARCH_TOOLBAR && menu == IDR_MAINFRAME) return "Too&ls Toolbar";
  if (id == ID_FILE_PRINT && menu == IDR_SHEET_MENU) return "&Print Spreadsheet...\tCtrl+P";
  if (id == ID_FILE_PRINT && menu == IDR_OUTPUT_MENU) return "&Print Output...\tCtrl+P";
  return CommandText(id);
}

// ---- the mode switch

void CMainFrame::SetMode(int32_t mode, bool flag) {
  // Recorded before the checks, so a call that changes nothing is recorded too.
  record_call("CMainFrame::SetMode", GetActiveChildDoc(), static_cast<uint32_t>(mode));
  CArborDoc* doc = GetActiveChildDoc();
  // Without a molecule the mode stays as it is and neither the model kit nor the search window
  // opens.
  if (!doc || !doc->GetMolecule()) return;
  if (mode == kAddFragmentMode && m_wndModelKit.isHidden()) m_wndModelKit.show();
  // The search window gets the document before it opens. If it cannot open, the request turns into
  // view mode, so that the document does not enter a search mode without its window.
  if (mode == static_cast<int32_t>(kStructureSearchMode) && m_wndCSD.isHidden()) {
    m_wndCSD.Update(doc);
    if (!m_wndCSD.Open()) mode = kViewMode;
  }
  // doc must not be used after this call. The code below asks for the active document again, which
  // may by then be a different one or none.
  doc->SetMoleculeState(mode, flag);
  // The document may have closed itself (an untouched new one in view mode).
  if (CArborDoc* still = GetActiveChildDoc()) {
    still->ClearPicksAndUndo();
    if (m_pViewer) m_pViewer->ClearSelection();
  }
}

// ---- menus

void CMainFrame::BuildMenus() {
  for (const int id : kMenus) {
    std::vector<QMenu*>& menus = m_menus[id];
    for (const SubMenu& sub : MenuLayout(id)) {
      // The frame is the parent and so owns the submenu, whether or not it is on the menu bar at
      // the moment.
      auto* menu = new QMenu(QString::fromUtf8(sub.title), this);
      for (const int item : sub.items) {
        if (item == 0) {
          menu->addSeparator();
          continue;
        }
        // An id that stands in several menus gets a separate action in each, since its text may
        // differ there. Binding them all to the same id lets one handler and one update function
        // serve them.
        QAction* action = menu->addAction(QString::fromStdString(MenuItemText(id, item)));
        // The object name is the id in decimal, so an action can be found by its command.
        action->setObjectName(QString::number(item));
        m_commands.bind(action, item);
      }
      m_commands.bind(menu);
      menus.push_back(menu);
    }
  }
  // The shortcuts sit on actions of their own, added to the frame rather than to a menu. If the
  // action in each menu carried the key, Qt could see the same shortcut several times in one
  // window, call it ambiguous and trigger none of them.
  for (const Accelerator& a : kAccelerators) {
    auto* action = new QAction(QString::fromStdString(CommandText(a.id)), this);
    action->setShortcut(QKeySequence(QString::fromUtf8(a.key)));
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    m_commands.bind(action, a.id);
    m_accelerators.push_back(action);
  }
}

// Shows a set of submenus that BuildMenus made earlier. An id without a set leaves both the bar
// and m_nMenu unchanged.
void CMainFrame::SetMenu(int id) {
  const auto it = m_menus.find(id);
  if (it == m_menus.end()) return;
  QMenuBar* bar = menuBar();
  // The submenus are the frame's: taking them off the bar keeps them.
  bar->clear();
  for (QMenu* menu : it->second) bar->addMenu(menu);
  m_nMenu = id;
}

// Tests isHidden rather than isVisible: a bar whose frame is not on the screen yet is not visible,
// but it counts as hidden only when it was hidden itself.
void CMainFrame::ToggleBar(QWidget& bar) { bar.setVisible(bar.isHidden()); }

// ---- the commands

void CMainFrame::InstallCommands() {
  // The update of each rule, from the active document.
  const auto update = [this](const CommandRow& row) {
    // Capturing the row by reference is sound because kRows is static. The document, molecule and
    // busy state are read afresh on each update.
    return [this, &row](win::CCmdUI& ui) {
      CArborDoc* doc = GetActiveChildDoc();
      const CMolecule* mol = doc ? doc->GetMolecule() : nullptr;
      // Idle implies that there is a document, so the rules below may use doc once they have
      // tested idle.
      const bool idle = doc && !doc->IsBusy();
      // Finds the window whose visibility gives the check mark. A new row with a dialog rule needs
      // a case here, or it would show the state of the vibrations window.
      const auto dialog = [this, &row]() -> const QWidget* {
        switch (row.id) {
          case ID_PROPERTIES: return &m_wndObjectProperties;
          case ID_DISPLAY_SURFACES:
          case ID_SETUP_SURFACES: return &m_wndSurfaces;
          default: return &m_wndVibrations;
        }
      };
      switch (row.update) {
        case R::None: break;
        case R::Always: ui.Enable(true); break;
        case R::Doc: ui.Enable(doc != nullptr); break;
        case R::DocIdle: ui.Enable(idle); break;
        // The test of idle must come first, as it keeps a null doc from being used.
        case R::DocMolecules: ui.Enable(idle && !doc->m_molecules.empty()); break;
        case R::Undo: ui.Enable(idle && doc->CanUndo()); break;
        case R::DocDialog:
          ui.Enable(doc != nullptr);
          ui.SetCheck(!dialog()->isHidden());
          break;
        case R::Mol: ui.Enable(mol != nullptr); break;
        case R::MolIdle: ui.Enable(mol != nullptr && idle); break;
        case R::MolDialog:
          ui.Enable(mol != nullptr);
          ui.SetCheck(!dialog()->isHidden());
          break;
        case R::MolSwitch:
          ui.Enable(mol != nullptr);
          // The conditional picks one of two switches, so a third row with this rule would show
          // m_bGlobalModel unless it gets a branch of its own.
          ui.SetCheck(doc && (row.id == ID_COUPLED ? doc->m_bCoupled : doc->m_bGlobalModel) != 0);
          break;
        case R::Mode:
        case R::ModeAlways:
          // Mode rows are disabled while the document is busy, but ModeAlways rows, such as the
          // measuring modes, stay available.
          ui.Enable(mol != nullptr && (row.update == R::ModeAlways || idle));
          // The cast to 32 unsigned bits matters for 0x80000000, the Tautomers mode. As a signed
          // state it is negative, and widening it directly would give 0xFFFFFFFF80000000, which
          // does not equal the row's value.
          ui.SetCheck(doc && static_cast<uint32_t>(doc->GetActiveMoleculeState()) == row.value);
          break;
        case R::Style:
          ui.Enable(mol != nullptr);
          ui.SetRadio(mol && mol->GetShow(row.value) != 0);
          break;
        case R::ShowFlag:
          ui.Enable(mol != nullptr);
          ui.SetCheck(mol && mol->GetShow(row.value) != 0);
          break;
        case R::BarVisible:
          ui.Enable(true);
          ui.SetCheck(!GetToolBar(static_cast<ToolBar>(row.value)).isHidden());
          break;
        case R::ModelKit:
          ui.Enable(idle);
          ui.SetCheck(!m_wndModelKit.isHidden());
          break;
      }
    };
  };
  // Wraps an action so that it finds the active document when the command runs, not when it is
  // installed. Without a document the command does nothing.
  const auto with_doc = [this](std::function<void(CArborDoc&)> act) {
    return [this, act] {
      if (CArborDoc* doc = GetActiveChildDoc()) act(*doc);
    };
  };
  // A property dialog: closed when shown, else opened on the document.
  const auto toggle_dialog = [&with_doc](auto& dialog) {
    // The resulting handler keeps a reference to the dialog, so the dialog must live as long as
    // the command table, as the frame's members do.
    return with_doc([&dialog](CArborDoc& doc) {
      if (!dialog.isHidden())
        dialog.Close();
      else
        dialog.Open(&doc);
    });
  };
  // A slot that the command's own issue fills.
  const auto slot = [] {};
  // The active child frame's view takes the commands it knows first (the
  // output view its Copy, Cut, Paste, Find and Find Next).
  const auto routed = [this](int id, std::function<void()> handler, win::CommandTable::UpdateHandler upd) {
    // Looked up on each call, because the active child changes. The result is null when there is
    // no child frame or its view takes no commands.
    const auto view = [this]() -> CCommandView* {
      win::CChildFrame* frame = MDIGetActive();
      return frame ? dynamic_cast<CCommandView*>(frame->GetActiveView()) : nullptr;
    };
    // Registers a command that the active view may claim. Returning true from OnViewCommand or
    // OnViewUpdate ends the matter, and otherwise the frame's own function runs.
    m_commands.on(
        id,
        [id, view, handler] {
          if (CCommandView* v = view(); v && v->OnViewCommand(id)) return;
          if (handler) handler();
        },
        [view, upd, handler](win::CCmdUI& ui) {
          // When the view declines, the rule's update decides. A command with neither an update
          // nor a handler is disabled, while one with just a handler keeps the state it has.
          if (CCommandView* v = view(); v && v->OnViewUpdate(ui)) return;
          if (upd)
            upd(ui);
          else if (!handler)
            ui.Enable(false);
        });
  };

  // The handler is chosen in two steps: the first switch gives a default that follows from the
  // rule, and the second replaces it for ids that need more. A plain mode, style or bar command
  // therefore needs just its row in the table.
  for (const CommandRow& row : kRows) {
    const int id = row.id;
    std::function<void()> handler;
    switch (row.update) {
      case R::Mode:
      case R::ModeAlways:
        handler = [this, &row] {
          SetMode(static_cast<int32_t>(row.value), true);
          Invalidate(false);
        };
        break;
      case R::Style:
        handler = with_doc([this, &row](CArborDoc& doc) {
          doc.SetModelStyle(row.value);
          Invalidate(false);
        });
        break;
      case R::ShowFlag:
        handler = with_doc([this, &row](CArborDoc& doc) {
          doc.ToggleShowFlags(row.value);
          Invalidate(false);
        });
        break;
      case R::BarVisible: handler = [this, &row] { ToggleBar(GetToolBar(static_cast<ToolBar>(row.value))); }; break;
      default: handler = slot; break;
    }
    switch (id) {
      case ID_VIEW_MODE:
        // Hides the model kit as well, the counterpart of SetMode showing it for the add-fragment
        // mode.
        handler = [this] {
          SetMode(kViewMode, true);
          m_wndModelKit.hide();
          Invalidate(false);
        };
        break;
      case ID_ADD_FRAGMENT: handler = with_doc([this](CArborDoc&) { SetMode(kAddFragmentMode, true); }); break;
      case ID_SET_TORSIONS:
      case ID_TAUTOMERS:
        handler = [this, &row] {
          CMolecule* mol = GetActiveMolecule();
          if (!mol) return;
          SetMode(static_cast<int32_t>(row.value), true);
          // The pick stack, the link and the folds or the tautomer
          // enumerator start afresh in the core library's own calls,
          // which its stand-in does not keep yet.
          Invalidate(false);
        };
        break;
      case ID_CSD:
        handler = with_doc([this](CArborDoc&) {
          SetMode(static_cast<int32_t>(kStructureSearchMode), true);
          Invalidate(false);
        });
        break;
      case ID_MINIMIZE:
        handler = [this] {
          SetMode(kMinimizeMode, true);
          Invalidate(false);
          // The molecule and the document are fetched again here, since SetMode may have closed
          // the document that was active before. Each step is skipped when its object is gone.
          if (CMolecule* mol = GetActiveMolecule()) mol->Minimize(" SECOND ");
          if (CArborDoc* doc = GetActiveChildDoc()) {
            doc->UpdateAllViews(nullptr);
            doc->RefreshFrame();
          }
        };
        break;
      case ID_MODEL_KIT: handler = [this] { ToggleBar(m_wndModelKit); }; break;
      case ID_NEW_MOLECULE:
        handler = with_doc([this](CArborDoc& doc) {
          // The molecule is added before the mode changes, because SetMode returns early in a
          // document that has no molecule.
          doc.AddNewMolecule(-1);
          SetMode(kAddFragmentMode, true);
          Invalidate(false);
          doc.UpdateAllViews(nullptr);
        });
        break;
      case ID_DELETE_MOLECULE:
        handler = with_doc([this](CArborDoc& doc) {
          doc.DeleteMolecule(-1, true);
          Invalidate(false);
          doc.UpdateAllViews(nullptr);
        });
        break;
      case ID_EDIT_CLEAR:
        handler = with_doc([this](CArborDoc& doc) {
          SetMode(kAddFragmentMode, true);
          doc.Clear();
          doc.RefreshFrame();
          if (m_pViewer) m_pViewer->Invalidate();
        });
        break;
      case ID_EDIT_UNDO:
        handler = with_doc([this](CArborDoc& doc) {
          doc.Undo();
          Invalidate(true);
        });
        break;
      // Save passes the document's present path and Save As an empty one. Both use the same
      // routine.
      case ID_FILE_SAVE: handler = with_doc([](CArborDoc& doc) { doc.DoSave(doc.GetPathName(), true); }); break;
      case ID_FILE_SAVE_AS: handler = with_doc([](CArborDoc& doc) { doc.DoSave(std::string(), true); }); break;
      case ID_FILE_NEW:
        handler = [] {
          if (CArborApp* app = GetArborApp()) app->FileNewCommand();
        };
        break;
      case ID_PROPERTIES: handler = toggle_dialog(m_wndObjectProperties); break;
      case ID_DISPLAY_SURFACES:
      case ID_SETUP_SURFACES: handler = toggle_dialog(m_wndSurfaces); break;
      case ID_VIBRATIONS: handler = toggle_dialog(m_wndVibrations); break;
      case ID_CALCULATOR:
        handler = [this] {
          m_wndCalculator.show();
          m_wndCalculator.raise();
        };
        break;
      case ID_COLORS:
        handler = [this] {
          m_wndSetColor.show();
          m_wndSetColor.Update(0);
        };
        break;
      case ID_ONLINE_HELP: handler = [this] { m_wndHelp.OpenStartPage(); }; break;
      case ID_MONITOR: handler = [this] { OnMonitor(); }; break;
      case ID_OUTPUT:
        handler = [this] {
          if (CArborApp* app = GetArborApp()) OpenFrameOnActiveDocument(app->GetOutputTemplate());
        };
        break;
      case ID_SPREADSHEET:
        handler = [this] {
          if (CArborApp* app = GetArborApp()) OpenFrameOnActiveDocument(app->GetSheetTemplate());
        };
        break;
      case ID_APPEND_MOLECULES: handler = [this] { OnAppendMolecules(); }; break;
      case ID_CONFIGURE: handler = [this] { OnConfigure(); }; break;
      case ID_PLOTS: handler = [this] { OnPlots(); }; break;
      case ID_COUPLED:
        handler = with_doc([](CArborDoc& doc) {
          // Negation leaves 0 or 1, whatever nonzero value the switch held before. The update flag
          // then records that a switch has changed.
          doc.m_bCoupled = !doc.m_bCoupled;
          doc.AddUpdateFlags(kUpdateSwitches);
        });
        break;
      case ID_GLOBAL_MODEL:
        handler = with_doc([](CArborDoc& doc) {
          doc.m_bGlobalModel = !doc.m_bGlobalModel;
          doc.AddUpdateFlags(kUpdateSwitches);
        });
        break;
      default: break;
    }
    // Rows with the rule None get an empty update function, which tells the wrapper to leave their
    // state alone.
    routed(id, handler, row.update == R::None ? win::CommandTable::UpdateHandler() : update(row));
  }
  // The view commands that only a view handles.
  routed(ID_EDIT_FIND, {}, {});
  routed(ID_FIND_NEXT, {}, {});
  routed(ID_FILE_PRINT, {}, {});

  // The panes.
  m_commands.on(ID_INDICATOR_POINTGROUP, {}, [this](win::CCmdUI& ui) {
    // The panes have an update but no handler, as they are not commands to run. Blanks replace the
    // text when there is nothing to show, so that an old value does not stay on the bar.
    const CArborDoc* doc = GetActiveChildDoc();
    ui.Enable();
    ui.SetText(doc ? doc->GetPointGroupPane() : "   ");
  });
  m_commands.on(ID_INDICATOR_HITS, {}, [this](win::CCmdUI& ui) {
    const int hits = m_wndCSD.GetHitCount();
    char text[32];
    std::snprintf(text, sizeof text, "Hits=%d", hits);
    ui.Enable();
    // With 5 hits the pane reads "Hits=5", and with 0 it is blank. The longest int gives 16
    // characters, which fits the buffer.
    ui.SetText(hits == 0 ? "  " : text);
  });
  m_commands.on(ID_INDICATOR_TAUTOMER, {}, [this](win::CCmdUI& ui) {
    const CArborDoc* doc = GetActiveChildDoc();
    ui.Enable();
    ui.SetText(doc && doc->HasTautomers() ? "Tautomer" : "    ");
  });

  // The framework's commands of the menus.
  m_commands.on(
      ID_FILE_OPEN,
      [] {
        if (CArborApp* app = GetArborApp()) app->FileOpenCommand();
      },
      [](win::CCmdUI& ui) { ui.Enable(); });
  m_commands.on(ID_FILE_CLOSE, with_doc([](CArborDoc& doc) {
                  // The framework's close: the document may refuse.
                  if (doc.SaveModified()) doc.OnCloseDocument();
                }),
                [this](win::CCmdUI& ui) { ui.Enable(GetActiveChildDoc() != nullptr); });
  m_commands.on(ID_APP_ABOUT, [] {
    if (CArborApp* app = GetArborApp()) app->AboutCommand();
  });
  // Goes through the window's close event, so the frame can still refuse to end.
  m_commands.on(ID_APP_EXIT, [this] { close(); });
}

// ---- the services

namespace {
// A function-local static is built at its first use, so the hook can be set from any start-up code
// without depending on the order of initialization.
hooks::SpawnHook& spawn_hook() {
  static hooks::SpawnHook hook;
  return hook;
}
}  // namespace

void hooks::set_spawn(SpawnHook hook) { spawn_hook() = std::move(hook); }

// Starts the monitor as a separate program, through the hook when one is set.
void CMainFrame::OnMonitor() {
  // argv is the path alone, no shell: a blank in the installation's path
  // stays inside it.
  const std::string program = ov::platform::install_dir() + "/joblook";
  int32_t pid = -1;
  if (const hooks::SpawnHook& hook = spawn_hook())
    pid = hook(program, {}, std::string());
  else
    pid = ov::platform::spawn_detached(program, {}, std::string(), ov::platform::Priority::Normal).pid;
  // Only a positive pid is a started process. The initial -1, or a failed start, leaves the list
  // as it was.
  if (pid > 0) m_startedChildren.push_back(pid);
}

// Opens another frame on the same document rather than a copy of it. The active child is handed to
// the new frame's creation, and the first update runs only if a frame was made.
void CMainFrame::OpenFrameOnActiveDocument(win::CDocTemplate* docTemplate) {
  CArborDoc* doc = GetActiveChildDoc();
  if (!docTemplate || !doc) return;
  if (win::CChildFrame* frame = docTemplate->CreateNewFrame(*doc, MDIGetActive()))
    docTemplate->InitialUpdateFrame(frame, *doc, true);
}

// Counts the whole result, including the molecule the new document starts with.
constexpr int64_t kMaxFoldMolecules = 200;

// Process-wide: the page the next Configure sheet starts on.
int CMainFrame::s_nConfigurePage = 0;

void CMainFrame::OnConfigure() {
  CArborDoc* doc = GetActiveChildDoc();
  CMolecule* mol = doc ? doc->GetMolecule() : nullptr;
  // Covers a missing document too, since mol is null in that case.
  if (!mol) return;
  CConfigureDlg sheet("Configure", nullptr, s_nConfigurePage);
  // The mask with all bits set asks for the complete show state. Both pages thus start from the
  // same snapshot.
  const uint64_t mask = mol->GetShow(~uint64_t{0});
  sheet.AddPage(new CShowDlg(mask, doc));
  sheet.AddPage(new CRibbonDlg(mask, doc));
  if (win::run_dialog(sheet) == QDialog::Accepted) Invalidate(false);
  // Stored outside the test for Accepted, so the page is remembered even when the sheet is
  // cancelled.
  s_nConfigurePage = sheet.m_nActivePage;
}

void CMainFrame::OnPlots() {
  CArborDoc* doc = GetActiveChildDoc();
  if (!doc) return;
  // Starts on page 0 on each call, where Configure returns to the page used last.
  CPlotDlg sheet("Plots", this, 0);
  sheet.AddPage(new CSetupPlotDlg(doc));
  sheet.AddPage(new CSetup3DPlotDlg(doc));
  win::run_dialog(sheet);
}

void CMainFrame::TerminateActiveMolecule(int first, int last) {
  if (CArborDoc* doc = GetActiveChildDoc()) doc->Terminate(first, last);
  Invalidate(false);
}

void CMainFrame::MakeFoldMolecules() {
  CArborDoc* doc = GetActiveChildDoc();
  CArborApp* app = GetArborApp();
  if (!doc || !doc->GetMolecule() || !app) return;
  // Runs the whole command instead of SetMode alone, because the command also hides the model kit.
  m_commands.run(ID_VIEW_MODE);
  // View mode closes an untouched document; one with folds has atoms.
  const std::vector<CArborDoc*> open = app->GetDocuments();
  // The pointer is only compared with the open documents until it is found among them. The order
  // of the two tests matters: asking a closed document for its molecule would use freed memory.
  if (std::find(open.begin(), open.end(), doc) == open.end() || !doc->GetMolecule()) return;
  // The reference points into the original document, which must stay open while the folds are
  // copied out of it.
  CMolecule& fragment = *doc->GetMolecule();
  CArborDoc* made = app->NewHiddenDocument();
  if (!made || !made->GetMolecule()) return;
  made->m_bCoupled = made->m_bGlobalModel = made->m_bGlobalSurfaces = made->m_bGlobalCalculations = 1;
  CMolecule* first = made->GetMolecule();
  first->GetFromFragment(fragment);
  int64_t n = fragment.GetFoldCount();
  // With 250 folds the message appears and n becomes 200. The loop then runs from 2 to 200 and
  // adds 199 molecules to the one already there.
  if (n > kMaxFoldMolecules) {
    win::MessageBox("Number of molecules limited to 200.", win::MB_OK | win::MB_ICONINFORMATION);
    n = kMaxFoldMolecules;
  }
  // Counting starts at 2 because the document's own molecule is the first. With n = 3 the loop
  // adds "Molecule002" and "Molecule003", and with n = 1 it adds none. The fragment moves to its
  // next fold before each copy.
  for (int64_t i = 2; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Molecule%03d", static_cast<int>(i));
    auto molecule = std::make_unique<CMolecule>(name);
    fragment.NextFold();
    molecule->GetFromFragment(fragment);
    // The plain pointer is taken before the move, which empties the unique_ptr. It stays valid as
    // the vector grows, because the vector moves its owners and not the molecules.
    CMolecule* added = molecule.get();
    made->m_molecules.push_back(std::move(molecule));
    made->SetActiveMolecule(added);
    SetMode(kViewMode, true);
    added->SetModified(1);
    added->SetObsolete();
    added->SetName(name);
  }
  first->GetFromFragment(fragment);
}

void CMainFrame::OnAppendMolecules() {
  CArborDoc* doc = GetActiveChildDoc();
  CArborApp* app = GetArborApp();
  if (!doc || !app) return;
  const auto path = app->ChooseDocumentFile({"Append", "Append"});
  // No file was chosen, so the document stays as it is.
  if (!path) return;
  doc->ImportFile(*path);
}

}  // namespace ov::benchtop
