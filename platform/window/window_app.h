// Start-up of a window program.
#pragma once

#include <QApplication>
#include <memory>

namespace ov::platform::window {

// The program's QApplication.  Qt sets the C library's locale from the
// environment when it starts, so that printf would write "1,500" under a
// German locale; numbers are written and read in the "C" locale, Qt's own
// included, so LC_NUMERIC is set back to "C" and the default QLocale is C.
// `argc` must live as long as the application (Qt keeps a reference).
std::unique_ptr<QApplication> start_window_app(int& argc, char** argv);

}  // namespace ov::platform::window
