/*
 * Starts the window layer, then blocks in the main dialog until it closes.
 */
#include "converter/converter_app.h"

#include <QApplication>

#include "converter/converter_dlg.h"
#include "platform/window/window_app.h"

namespace ov::converter {

int CConverterApp::InitInstance(int& argc, char** argv) {
  // Declared first, so destroyed after the dialog.
  const auto app = ov::platform::window::start_window_app(argc, argv);
  QApplication::setApplicationName("Converter");
  CConverterDlg dialog;
  dialog.exec();
  return 0;
}

}  // namespace ov::converter
