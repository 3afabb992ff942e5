// Commands of a window by number, as the programs have always numbered them:
// a handler and an update handler per command number, bound to any number of
// QActions (menu items, toolbar buttons, accelerators) and status labels.
//
// An update handler fills a `CCmdUI` record (Enable, SetCheck, SetRadio,
// SetText); what it leaves alone stays as it was, except that a command it
// does not enable is enabled exactly when it has a handler.  Updates run
// before a bound menu opens, at the application's idle time
// (`CommandTable::update_all`, called by `CWinAppBase::OnIdle`) and before
// every run, so a command that its update disables never runs, even from an
// accelerator whose action was last updated while it was enabled.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;

namespace ov::platform::window {

// What an update handler says about one command.
class CCmdUI {
 public:
  explicit CCmdUI(int id) : m_nID(id) {}
  void Enable(bool on = true) { m_enable = on; }
  // 0 unchecked, 1 checked (2, indeterminate, shows as checked).
  void SetCheck(int check = 1) { m_check = check != 0; }
  // The radio mark: a check mark on a menu item.
  void SetRadio(bool on = true) { m_check = on; }
  void SetText(const std::string& text) { m_text = text; }

  const int m_nID;

 private:
  friend class CommandTable;
  std::optional<bool> m_enable, m_check;
  std::optional<std::string> m_text;
};

// A command's state after its update.
struct CommandState {
  bool enabled = false;
  bool checked = false;
  std::string text;
};

class CommandTable {
 public:
  using Handler = std::function<void()>;
  using UpdateHandler = std::function<void(CCmdUI&)>;

  CommandTable();
  ~CommandTable();
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  // The handler of a command and, optionally, its update handler (either may
  // be empty: a command without a handler is disabled unless its update
  // enables it, and then does nothing when it runs).
  void on(int id, Handler handler, UpdateHandler update = {});
  // Binds an action to a command: triggering it runs the command, updates set
  // its enabled, checked and text state.  The action's text is the command's
  // text until an update sets another.  Actions may be bound to one command
  // several times over (a menu item and a toolbar button).
  void bind(QAction* action, int id);
  // Updates the commands of the menu's actions before it opens.
  void bind(QMenu* menu);
  // A status pane: the label shows the update's text (no update handler:
  // its text stays).
  void bind(QLabel* label, int id);

  // Runs the update handler and reports the state; the bound actions follow.
  CommandState state(int id);
  // Runs the command when its update leaves it enabled; false otherwise.
  bool run(int id);
  // Updates every bound command.
  void update();
  // Updates every command table of the program (idle time).
  static void update_all();

 private:
  struct Command {
    Handler handler;
    UpdateHandler update;
    std::vector<QPointer<QAction>> actions;
    std::vector<QPointer<QLabel>> labels;
    CommandState last;
    bool has_text = false;
  };
  Command& command(int id);
  // The command of a binding, which takes the bound item's text when the
  // command has none yet.
  Command& bound(int id, const QString& text);
  std::map<int, Command> m_commands;
  std::vector<QMetaObject::Connection> m_connections;
};

}  // namespace ov::platform::window
