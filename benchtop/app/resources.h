// Resource numbers of the window program (menus, templates, bars, panes,
// dialogs and commands) and the strings it loads by number.
#pragma once

#include <string>

namespace ov::benchtop {

// ---- strings, menus and templates
// String 128 is the edition title; 128 is also the menu the frame loads
// first and the accelerator table.  129, 130 and 131 are the 3-D, output and
// sheet document templates, whose strings describe the document type.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_ARBORTYPE = 129;
inline constexpr int IDR_OUTPUTTYPE = 130;
inline constexpr int IDR_SHEETTYPE = 131;
inline constexpr int IDS_PRODUCT_NAME = 4001;

// Menus: the default (no active document), output, 3-D and sheet menus.
inline constexpr int IDR_DEFAULT_MENU = 140;
inline constexpr int IDR_OUTPUT_MENU = 142;
inline constexpr int IDR_3D_MENU = 144;
inline constexpr int IDR_SHEET_MENU = 146;

inline constexpr const char* kEditionTitle = "Orvane Lumen";
inline constexpr const char* kProductName = "Orvane";
// Window title, document name, File New name, filter name, filter
// extension, registry type identifier, registry type name.
inline constexpr const char* kDocumentTypeString =
    "Orvane Lumen\nOrvane\nOrvane Document\nOrvane Document (*.orvane)\n.orvane\nOrvane.Document\n Orvane Document";

// The text of a string resource; empty for a number without one.
inline std::string LoadString(int id) {
  switch (id) {
    case IDR_MAINFRAME: return kEditionTitle;
    case IDR_ARBORTYPE:
    case IDR_OUTPUTTYPE:
    case IDR_SHEETTYPE: return kDocumentTypeString;
    case IDS_PRODUCT_NAME: return kProductName;
    default: return {};
  }
}

// ---- bars and panes
inline constexpr int AFX_IDW_TOOLBAR = 59392;  // every toolbar, and the File toolbar's toggle
inline constexpr int AFX_IDW_STATUS_BAR = 59393;
inline constexpr int IDW_ACTION_BAR = 61457;
inline constexpr int IDD_MODELKIT_BAR = 138;  // dialog bar template and id
inline constexpr int ID_INDICATOR_POINTGROUP = 61460;
inline constexpr int ID_INDICATOR_HITS = 61462;
inline constexpr int ID_INDICATOR_TAUTOMER = 61463;

// Toolbar resources (bitmap and button list) by style: see main_toolbars.cpp.
inline constexpr int IDR_FILE_TEXT = 332, IDR_BUILD_TEXT = 322, IDR_GEOMETRY_TEXT = 324;
inline constexpr int IDR_SEARCH_CSD_TEXT = 399, IDR_SEARCH_TEXT = 446;
inline constexpr int IDR_FILE_SMALL = 128, IDR_BUILD_SMALL = 134, IDR_GEOMETRY_SMALL = 136;
inline constexpr int IDR_SEARCH_CSD_SMALL = 401, IDR_SEARCH_SMALL = 411;
inline constexpr int IDR_FILE_MEDIUM = 396, IDR_BUILD_MEDIUM = 398, IDR_GEOMETRY_MEDIUM = 397;
inline constexpr int IDR_SEARCH_CSD_MEDIUM = 403, IDR_SEARCH_MEDIUM = 425;
inline constexpr int IDR_FILE_LARGE = 330, IDR_BUILD_LARGE = 283, IDR_GEOMETRY_LARGE = 326;
inline constexpr int IDR_SEARCH_CSD_LARGE = 405, IDR_SEARCH_LARGE = 424;

// ---- dialogs
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDC_ABOUT_INFO = 1311;
inline constexpr int IDC_ABOUT_COMPONENTS = 1325;

// ---- timers
inline constexpr int kFinishedJobTimer = 2;
inline constexpr int kFinishedJobPeriodMs = 6000;

// ---- commands of the framework
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_EDIT_CLEAR = 57632;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_FIND = 57636;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_CONTEXT_HELP = 57669;
inline constexpr int ID_HELP = 57670;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;

// ---- commands of the main frame
// Modes.
inline constexpr int ID_VIEW_MODE = 32792;
inline constexpr int ID_ADD_FRAGMENT = 32793;
inline constexpr int ID_DELETE_MODE = 32794;
inline constexpr int ID_MAKE_BOND = 32795;
inline constexpr int ID_BREAK_BOND = 32796;
inline constexpr int ID_MINIMIZE = 32797;
inline constexpr int ID_MEASURE_DISTANCE = 32779;
inline constexpr int ID_MEASURE_ANGLE = 32780;
inline constexpr int ID_MEASURE_DIHEDRAL = 32781;
inline constexpr int ID_FREEZE_CENTER = 32782;
inline constexpr int ID_CONSTRAIN_DISTANCE = 32783;
inline constexpr int ID_CONSTRAIN_ANGLE = 32784;
inline constexpr int ID_CONSTRAIN_DIHEDRAL = 32785;
inline constexpr int ID_DEFINE_POINT = 32786;
inline constexpr int ID_DEFINE_PLANE = 32787;
inline constexpr int ID_ALIGN_MOLECULES = 32914;
inline constexpr int ID_SET_TORSIONS = 32883;
inline constexpr int ID_TRANSITION_STATES = 32893;
inline constexpr int ID_TAUTOMERS = 32968;
inline constexpr int ID_CSD = 32926;
// Model styles and display flags.
inline constexpr int ID_MODEL_WIRE = 32771;
inline constexpr int ID_MODEL_BALL_AND_WIRE = 32772;
inline constexpr int ID_MODEL_TUBE = 32773;
inline constexpr int ID_MODEL_BALL_AND_SPOKE = 32774;
inline constexpr int ID_MODEL_SPACE_FILLING = 32775;
inline constexpr int ID_MODEL_HIDE = 32776;
inline constexpr int ID_MODEL_HYDROGENS = 32777;
inline constexpr int ID_MODEL_LABELS = 32778;
inline constexpr int ID_MODEL_RIBBONS = 32965;
// Bars.
inline constexpr int ID_BUILD_TOOLBAR = 32822;
inline constexpr int ID_GEOMETRY_TOOLBAR = 32823;
inline constexpr int ID_SEARCH_TOOLBAR = 32980;
inline constexpr int ID_SEARCH_TOOLBAR_2 = 32964;
inline constexpr int ID_MODEL_KIT = 32828;
// Molecules.
inline constexpr int ID_NEW_MOLECULE = 32824;
inline constexpr int ID_DELETE_MOLECULE = 32825;
inline constexpr int ID_APPEND_MOLECULES = 32986;
// Dialogs and windows.
inline constexpr int ID_PROPERTIES = 32848;
inline constexpr int ID_DISPLAY_SURFACES = 32804;
inline constexpr int ID_SETUP_SURFACES = 32829;
inline constexpr int ID_VIBRATIONS = 32805;
inline constexpr int ID_CALCULATOR = 32981;
inline constexpr int ID_COLORS = 32902;
inline constexpr int ID_ONLINE_HELP = 32923;
inline constexpr int ID_MONITOR = 32899;
inline constexpr int ID_OUTPUT = 32847;
inline constexpr int ID_SPREADSHEET = 32826;
inline constexpr int ID_CONFIGURE = 32900;
inline constexpr int ID_PLOTS = 32901;
inline constexpr int ID_FONTS = 32938;
inline constexpr int ID_COUPLED = 32919;
inline constexpr int ID_GLOBAL_MODEL = 32985;
inline constexpr int ID_CALCULATIONS = 32789;
inline constexpr int ID_SUBMIT = 32791;
inline constexpr int ID_PREFERENCES = 32841;
inline constexpr int ID_FIND_NEXT = 32801;

}  // namespace ov::benchtop
