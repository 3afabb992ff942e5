#include "platform/window/idle.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace ov::platform::window {

// One driver per program: it listens for the event loop's "about to wait"
// and runs the newest hook.  A hook that asks for another turn gets it from a
// zero-time timer, which keeps the loop from waiting.
class IdleDriver {
 public:
  static IdleDriver& get() {
    static IdleDriver d;
    return d;
  }
  void add(IdleHook* h) {
    m_hooks.push_back(h);
    connect_dispatcher();
    h->m_count = 0;
  }
  void remove(IdleHook* h) { std::erase(m_hooks, h); }

 private:
  void connect_dispatcher() {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    // A dispatcher lives as long as its application: a program (or a test)
    // that makes a new application gets a new one.
    if (!dispatcher || (m_dispatcher && dispatcher == m_dispatcher.data())) return;
    m_dispatcher = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [this] { idle(); });
    m_again = new QTimer(dispatcher);
    m_again->setSingleShot(true);
    m_again->setInterval(0);
  }
  void idle() {
    if (m_running || m_hooks.empty()) return;
    IdleHook* h = m_hooks.back();
    if (h->m_scope == IdleHook::Scope::Application && QApplication::activeModalWidget()) return;
    m_running = true;
    const long count = h->m_count++;
    // The handler may end its own hook.
    const IdleHook::Handler handler = h->m_handler;
    const bool again = handler(count);
    m_running = false;
    if (std::find(m_hooks.begin(), m_hooks.end(), h) == m_hooks.end()) return;
    if (again) {
      if (m_again) m_again->start();
    } else {
      h->m_count = 0;
    }
  }
  std::vector<IdleHook*> m_hooks;
  QPointer<QAbstractEventDispatcher> m_dispatcher;
  QPointer<QTimer> m_again;
  bool m_running = false;
};

IdleHook::IdleHook(Handler handler, Scope scope) : m_handler(std::move(handler)), m_scope(scope) {
  IdleDriver::get().add(this);
}
IdleHook::~IdleHook() { IdleDriver::get().remove(this); }

TimerTable::TimerTable(std::function<void(int id)> on_timer) : m_on_timer(std::move(on_timer)) {}

TimerTable::~TimerTable() {
  for (auto& [id, t] : m_timers) delete t;
}

void TimerTable::SetTimer(int id, int period_ms) {
  QTimer*& t = m_timers[id];
  if (!t) {
    t = new QTimer;
    QObject::connect(t, &QTimer::timeout, t, [this, id] { m_on_timer(id); });
  }
  t->start(period_ms);
}

bool TimerTable::KillTimer(int id) {
  // Stopped, not deleted: a handler may kill the timer that called it.
  const auto it = m_timers.find(id);
  if (it == m_timers.end() || !it->second->isActive()) return false;
  it->second->stop();
  return true;
}

}  // namespace ov::platform::window
