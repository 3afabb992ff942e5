// joblook: the job monitor window.  Takes no arguments.
#include <QApplication>

#include "jobs/joblook/windows.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ov::joblook::CMainFrame frame(ov::joblook::installation_dir());
  frame.show();
  frame.ShowSelectedOutput();
  return app.exec();
}
