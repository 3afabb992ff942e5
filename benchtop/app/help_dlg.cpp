/*
 * Turns the product name into the path of an installed HTML page and that path into a file URL,
 * then hands the URL to the desktop or to a replacement opener, and shows a message box when the
 * opener reports failure.
 */
#include "benchtop/app/help_dlg.h"

#include <QDesktopServices>
#include <utility>

#include "outside/davizo/prefs.h"
#include "platform/paths/paths.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace {
std::function<bool(const QUrl&)>& opener() {
  static std::function<bool(const QUrl&)> fn;
  return fn;
}
}  // namespace

std::string CHelpDlg::StartPagePath() {
  const char* page = ov::davizo::miscPrefs.m_productName == "Brontel" ? "Brontel Home.html" : "Orvane Home.html";
  return ov::platform::join_path(ov::platform::install_dir(), page);
}

QUrl CHelpDlg::StartPage() { return QUrl::fromLocalFile(QString::fromStdString(StartPagePath())); }

bool CHelpDlg::OpenStartPage() {
  const QUrl url = StartPage();
  // An empty replacement tests false, so the call then goes to QDesktopServices.
  const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
  if (!opened)
    ov::platform::window::MessageBox("Unable to open the help page " + StartPagePath() + ".",
                                     ov::platform::window::MB_ICONERROR);
  return opened;
}

namespace hooks {
void set_help_opener(std::function<bool(const QUrl&)> fn) { opener() = std::move(fn); }
}  // namespace hooks

}  // namespace ov::benchtop
