#include "platform/window/shown.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ov::platform::window {

namespace {
// Watches the widget's paint events; after the first one that comes while
// the widget is exposed, runs the function from the event loop (the painted
// pixels are flushed to the screen by then) and goes away.
class ShownWatch : public QObject {
 public:
  ShownWatch(QWidget* w, std::function<void()> then) : QObject(w), m_widget(w), m_then(std::move(then)) {
    w->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !m_done && m_widget->windowHandle() && m_widget->windowHandle()->isExposed()) {
      m_done = true;
      QTimer::singleShot(0, this, [this] {
        m_widget->removeEventFilter(this);
        auto then = std::move(m_then);
        deleteLater();
        then();
      });
    }
    return false;
  }

 private:
  QWidget* m_widget;
  std::function<void()> m_then;
  bool m_done = false;
};
}  // namespace

void when_shown(QWidget* widget, std::function<void()> then) { new ShownWatch(widget, std::move(then)); }

}  // namespace ov::platform::window
