// The main frame's command table: every command of the frame with its menu
// text and the rule its update follows, the three status panes, the menus
// built from it and the accelerator table.  This is the one place that lists
// them; main_commands.cpp binds each row's handler and update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::benchtop {

// When a command is enabled and what its mark shows ("doc": an active
// document exists; "mol": it has an active molecule; "idle": it is not
// busy).  Without a document every rule but Always and None disables the
// command and clears its mark.
enum class UpdateRule {
  None,          // no update: enabled by its handler
  Always,        // enabled
  Doc,           // enabled if doc
  DocIdle,       // enabled if doc and idle
  DocMolecules,  // enabled if doc, at least one molecule, idle
  Undo,          // enabled if doc, idle and the document can undo
  DocDialog,     // enabled if doc; check mark = the dialog is visible
  Mol,           // enabled if mol
  MolIdle,       // enabled if mol and idle
  MolDialog,     // enabled if mol; check mark = the dialog is visible
  MolSwitch,     // enabled if mol; check mark = the document's switch
  Mode,          // enabled if mol and idle; checked in the row's mode
  ModeAlways,    // enabled if mol (busy or not); checked in the row's mode
  Style,         // enabled if mol; radio mark when the model-style bit is shown
  ShowFlag,      // enabled if mol; check mark when the display bits are shown
  BarVisible,    // enabled; check mark = the bar is visible
  ModelKit,      // enabled if doc and idle; check mark = the model kit is visible
};

struct CommandRow {
  int id;
  const char* text;  // the menu text
  UpdateRule update;
  uint64_t value;  // the mode, style bit or display mask of the row
};

// The 64 commands of the frame, in the order of its message map.
const std::vector<CommandRow>& CommandRows();
// The status panes the frame's updates fill, in the table's order.
const std::vector<int>& PaneIds();
// The row of a command, or null.
const CommandRow* FindCommandRow(int id);

// The menu text of a command (a table row, or a command of the framework the
// menus hold); empty for a number that is neither.
std::string CommandText(int id);

// A menu: its submenus in order, each a title and its items (0 for a
// separator).
struct SubMenu {
  const char* title;
  std::vector<int> items;
};
// The submenus of menu 128, 140, 142, 144 or 146; empty for another number.
std::vector<SubMenu> MenuLayout(int menu);
// The text of an item in a menu: the command's text, except the items a
// menu names its own way.
std::string MenuItemText(int menu, int id);
// Submenu 7 of the document menus, where the structure-search item goes.
inline constexpr int kSearchSubMenu = 7;
inline constexpr int kMenus[] = {128, 140, 142, 144, 146};

// Accelerator table 128.
struct Accelerator {
  const char* key;  // in Qt's portable key-sequence text
  int id;
};
const std::vector<Accelerator>& Accelerators();

}  // namespace ov::benchtop
