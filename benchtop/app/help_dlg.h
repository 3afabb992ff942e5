// The on-line help window (394), a hidden member of the main frame.  The
// help pages are HTML files in the installation folder; Linux has no
// browser control to host, so On-Line Help hands the start page to the
// desktop's opener (the user's browser, with its own Back, Forward, Stop
// and Refresh) when the command runs.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <string>

namespace ov::benchtop {

class CHelpDlg : public QDialog {
 public:
  static constexpr int IDD = 394;
  // install_dir() + "/Orvane Home.html", or "/Brontel Home.html" when the
  // product name is exactly "Brontel".
  static std::string StartPagePath();
  // The start page as a file URL (percent-encoded).
  static QUrl StartPage();
  // Opens the start page; false, with "Unable to open the help page
  // <path>." shown, when the desktop has no opener for it.
  bool OpenStartPage();
};

namespace hooks {
// Tests: the opener in place of QDesktopServices::openUrl (empty puts it
// back).
void set_help_opener(std::function<bool(const QUrl&)> opener);
}  // namespace hooks

}  // namespace ov::benchtop
