// joblook: the job monitor window.  Takes no arguments.
#include "jobs/joblook/windows.h"
#include "platform/window/window_app.h"

int main(int argc, char** argv) {
  // The window layer's start-up keeps numbers in the "C" locale.
  const auto app = ov::platform::window::start_window_app(argc, argv);
  ov::joblook::CMainFrame frame(ov::joblook::installation_dir());
  frame.show();
  frame.ShowSelectedOutput();
  return app->exec();
}
