// benchtop: the main window program.
//
//   benchtop [--headless] [--script FILE] [PATH]
//
// PATH is a file to open at start.  --script runs FILE's verbs on the
// started program (script_runner.h) and ends it; --headless runs on Qt's
// offscreen platform, without a display.  The exit status is 0, 1 when the
// main frame cannot be made, 2 for a bad command line or a script line that
// cannot run.
#include <QByteArray>
#include <cstdio>

#include "benchtop/app/script_runner.h"
#include "platform/window/window_app.h"

// The leak check's built-in suppressions (read when a sanitizer build
// starts): Mesa's drivers only, which keep blocks of their own to the
// process's end.  The 3-D window keeps the drivers loaded to the check, so
// their frames carry their file names and every leak of ours is still
// reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dri.so\n"
         "leak:libgallium\n";
}

int main(int argc, char** argv) {
  ov::benchtop::BenchtopOptions options;
  std::string why;
  if (!ov::benchtop::ParseBenchtopOptions(argc, argv, options, why)) {
    std::fputs(why.c_str(), stderr);
    return 2;
  }
  if (options.headless) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees the program's name only: the rest are the program's own.
  int qt_argc = 1;
  const auto app = ov::platform::window::start_window_app(qt_argc, argv);
  return ov::benchtop::RunBenchtop(options);
}
