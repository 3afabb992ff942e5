/*
 * Creates the application first and resets the numeric locale afterwards, because QApplication's
 * constructor would overwrite an earlier setlocale.
 */
#include "platform/window/window_app.h"

#include <QLocale>
#include <clocale>

namespace ov::platform::window {

std::unique_ptr<QApplication> start_window_app(int& argc, char** argv) {
  auto app = std::make_unique<QApplication>(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  return app;
}

}  // namespace ov::platform::window
