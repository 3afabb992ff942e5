/*
 * Builds a fixed window whose menu items are driven by a command table. Each command gets a
 * handler that counts its runs and an update that sets its state; runs() reads the counters back
 * by command number.
 */
#include "demo_window.h"

#include <QAction>
#include <QMenuBar>
#include <QPainter>

namespace ov::testing {

namespace win = ov::platform::window;

namespace {
class Client : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor::fromRgb(kClientColour)); }
};
}  // namespace

DemoWindow::DemoWindow() : m_client(new Client) {
  setWindowTitle("Window Demo");
  setCentralWidget(m_client);
  m_menu = menuBar()->addMenu("&Demo");
  const struct {
    int id;
    const char* text;
  } items[] = {{ID_DEMO_ENABLED, "&Enabled"}, {ID_DEMO_DISABLED, "&Disabled"}, {ID_DEMO_CHECKED, "&Checked"}};
  for (int i = 0; i < 3; ++i) {
    const int id = items[i].id;
    // The copied i picks the counter, so the order of items must match the indexes in runs().
    m_commands.on(
        id, [this, i] { ++m_runs[i]; },
        [id](win::CCmdUI& ui) {
          ui.Enable(id != ID_DEMO_DISABLED);
          if (id == ID_DEMO_CHECKED) ui.SetCheck(1);
        });
    m_commands.bind(m_menu->addAction(items[i].text), id);
  }
  m_commands.bind(m_menu);
  resize(400, 300);
}

int DemoWindow::runs(int id) const {
  return id == ID_DEMO_ENABLED ? m_runs[0] : id == ID_DEMO_DISABLED ? m_runs[1] : id == ID_DEMO_CHECKED ? m_runs[2] : 0;
}

}  // namespace ov::testing
