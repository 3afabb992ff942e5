// windemo: the demonstration window of the window layer, for looking at and
// for the tests that run it on a real display.
//
//   windemo [--screenshot FILE]
//
// With --screenshot, once the window is on the screen the whole screen is
// written to FILE as a PNG, the client area's screen rectangle is printed as
// "client X Y WIDTH HEIGHT" and each command as "command ID ENABLED CHECKED",
// and the program ends (status 1 when the screen could not be written, 2 when
// the window did not show within a minute).
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "demo_window.h"
#include "platform/window/shown.h"
#include "platform/window/window_app.h"
#include "platform/window/window_test_support.h"

int main(int argc, char** argv) {
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "usage: windemo [--screenshot FILE]\n");
      return 2;
    }
  }
  const auto app = ov::platform::window::start_window_app(argc, argv);
  ov::testing::DemoWindow window;
  if (!screenshot.empty()) {
    ov::platform::window::when_shown(&window, [&] {
      const bool written = ov::testing::grab_screen_png(screenshot);
      const QPoint at = window.client()->mapToGlobal(QPoint(0, 0));
      std::printf("client %d %d %d %d\n", at.x(), at.y(), window.client()->width(), window.client()->height());
      for (const int id : {ov::testing::ID_DEMO_ENABLED, ov::testing::ID_DEMO_DISABLED, ov::testing::ID_DEMO_CHECKED}) {
        const auto s = window.commands().state(id);
        std::printf("command %d %d %d\n", id, s.enabled ? 1 : 0, s.checked ? 1 : 0);
      }
      std::fflush(stdout);
      QCoreApplication::exit(written ? 0 : 1);
    });
    QTimer::singleShot(60000, [] {
      std::fprintf(stderr, "windemo: the window did not show\n");
      QCoreApplication::exit(2);
    });
  }
  window.show();
  return app->exec();
}
