// The demonstration window of the window layer's tests: a 400 x 300 main
// window whose menu comes from a command table (one command enabled, one
// disabled, one checked) over a client area painted #3366CC.
#pragma once

#include <QMainWindow>

#include "platform/window/commands.h"

namespace ov::testing {

inline constexpr int ID_DEMO_ENABLED = 32771;
inline constexpr int ID_DEMO_DISABLED = 32772;
inline constexpr int ID_DEMO_CHECKED = 32773;
inline constexpr unsigned kClientColour = 0x3366CC;

class DemoWindow : public QMainWindow {
 public:
  DemoWindow();
  ov::platform::window::CommandTable& commands() { return m_commands; }
  QWidget* client() const { return m_client; }
  QMenu* menu() const { return m_menu; }
  // How often each command's handler ran.
  int runs(int id) const;

 private:
  ov::platform::window::CommandTable m_commands;
  QWidget* m_client;
  QMenu* m_menu;
  int m_runs[3] = {0, 0, 0};
};

}  // namespace ov::testing
