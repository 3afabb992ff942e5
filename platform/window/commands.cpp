/*
 * Keeps the enabled, checked and text state of numbered commands in step with the Qt actions and
 * labels bound to them. Triggered actions go through `run`, while menus about to open and idle
 * updates go to `state`, which asks the update handler and pushes its answer to the bound items.
 * Live tables register themselves in one shared set, which `update_all` walks.
 */
#include "platform/window/commands.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <set>

namespace ov::platform::window {

namespace {
// The live tables, for the idle update of the whole program.
std::set<CommandTable*>& tables() {
  // Built inside the first table's constructor, so it outlives even tables with static lifetime.
  static std::set<CommandTable*> all;
  return all;
}
}  // namespace

CommandTable::CommandTable() { tables().insert(this); }
CommandTable::~CommandTable() {
  tables().erase(this);
  // Actions and menus may outlive the table.
  for (const auto& c : m_connections) QObject::disconnect(c);
}

// Creates a missing entry, so `bind` and `on` may come in either order.
CommandTable::Command& CommandTable::command(int id) { return m_commands[id]; }

void CommandTable::on(int id, Handler handler, UpdateHandler update) {
  Command& c = command(id);
  c.handler = std::move(handler);
  c.update = std::move(update);
}

CommandTable::Command& CommandTable::bound(int id, const QString& text) {
  Command& c = command(id);
  if (!c.has_text) {
    c.last.text = text.toStdString();
    c.has_text = true;
  }
  return c;
}

void CommandTable::bind(QAction* action, int id) {
  bound(id, action->text()).actions.emplace_back(action);
  // With the action as context, the connection also ends when the action dies first.
  m_connections.push_back(QObject::connect(action, &QAction::triggered, action, [this, id] { run(id); }));
  state(id);
}

void CommandTable::bind(QMenu* menu) {
  m_connections.push_back(QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    for (QAction* a : menu->actions())
      for (auto& [id, c] : m_commands)
        if (std::find(c.actions.begin(), c.actions.end(), a) != c.actions.end()) state(id);
  }));
}

void CommandTable::bind(QLabel* label, int id) {
  bound(id, label->text()).labels.emplace_back(label);
  state(id);
}

CommandState CommandTable::state(int id) {
  Command& c = command(id);
  CCmdUI ui(id);
  if (c.update) c.update(ui);
  c.last.enabled = ui.m_enable.value_or(static_cast<bool>(c.handler));
  if (ui.m_check) c.last.checked = *ui.m_check;
  if (ui.m_text) c.last.text = *ui.m_text;
  const QString text = QString::fromStdString(c.last.text);
  for (const QPointer<QAction>& a : c.actions) {
    if (!a) continue;
    a->setEnabled(c.last.enabled);
    // A checkable action is reset even when the update says nothing of checks, undoing the flip of
    // a click. `setChecked` does not emit `triggered`, so this cannot re-enter `run`.
    if (ui.m_check || a->isCheckable()) {
      a->setCheckable(true);
      a->setChecked(c.last.checked);
    }
    if (ui.m_text) a->setText(text);
  }
  for (const QPointer<QLabel>& l : c.labels) {
    if (!l) continue;
    l->setEnabled(c.last.enabled);
    if (ui.m_text) l->setText(text);
  }
  return c.last;
}

bool CommandTable::run(int id) {
  if (!state(id).enabled) return false;
  // A copy: the handler may replace the command (or end the table's owner's
  // use of it) while it runs.
  const Handler handler = command(id).handler;
  if (handler) handler();
  // Triggering a checkable action flips its mark; the update puts it right.
  if (tables().count(this) && m_commands.count(id)) state(id);
  return true;
}

void CommandTable::update() {
  for (auto& [id, c] : m_commands)
    if (!c.actions.empty() || !c.labels.empty()) state(id);
}

void CommandTable::update_all() {
  // A copy, since handlers may create or destroy tables during the walk; destroyed ones are
  // skipped, new ones wait for the next call.
  const std::set<CommandTable*> now = tables();
  for (CommandTable* t : now)
    if (tables().count(t)) t->update();
}

}  // namespace ov::platform::window
