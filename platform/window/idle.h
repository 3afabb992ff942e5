// Idle processing and timers by number.
//
// An idle handler runs when the event loop has nothing left to do, with a
// count that starts at 0: returning true asks for another turn at once (the
// count goes up by one), returning false waits for the next event, after
// which the count starts again at 0.  Handlers stack: the newest live
// `IdleHook` is the one that runs.  An application hook rests while a modal
// window (a message box, a dialog's own loop) is up, as the framework's
// idle time does; a hook made for a modal loop runs during it.  Hooks are
// made after the QApplication, whose event loop they follow.
#pragma once

#include <QObject>
#include <functional>
#include <map>

class QTimer;

namespace ov::platform::window {

class IdleHook {
 public:
  enum class Scope { Application, ModalLoop };
  using Handler = std::function<bool(long count)>;
  explicit IdleHook(Handler handler, Scope scope = Scope::Application);
  ~IdleHook();
  IdleHook(const IdleHook&) = delete;
  IdleHook& operator=(const IdleHook&) = delete;

 private:
  friend class IdleDriver;
  Handler m_handler;
  Scope m_scope;
  long m_count = 0;
};

// Timers by number, as a window keeps them: `SetTimer` starts (or restarts
// with a new period) the timer of that number, `KillTimer` stops it; each
// expiry calls the handler with the number.
class TimerTable {
 public:
  explicit TimerTable(std::function<void(int id)> on_timer);
  ~TimerTable();
  TimerTable(const TimerTable&) = delete;
  TimerTable& operator=(const TimerTable&) = delete;

  void SetTimer(int id, int period_ms);
  // False when no timer of that number runs.
  bool KillTimer(int id);

 private:
  std::function<void(int)> m_on_timer;
  std::map<int, QTimer*> m_timers;
};

}  // namespace ov::platform::window
