// locale_probe: prints how the program writes and reads numbers after the
// window layer's start-up, or, with --no-reset, after a bare QApplication.
#include <QApplication>
#include <QLocale>
#include <QString>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/window/window_app.h"

int main(int argc, char** argv) {
  const bool reset = !(argc > 1 && std::strcmp(argv[1], "--no-reset") == 0);
  std::unique_ptr<QApplication> app =
      reset ? ov::platform::window::start_window_app(argc, argv) : std::make_unique<QApplication>(argc, argv);
  std::printf("printf %.3f\n", 1.5);
  std::printf("QString::number %s\n", QString::number(2.25).toUtf8().constData());
  std::printf("QLocale %s\n", QLocale().toString(2.25).toUtf8().constData());
  // The value strtod read, written without any locale.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, std::strtod("0.5", nullptr)).ptr;
  std::printf("strtod %.*s\n", static_cast<int>(end - text), text);
  return 0;
}
