// Stand-in of the on-line help window (394), a member of the main frame: a
// hidden window of the frame that On-Line Help shows.  The help issue builds
// the window itself here.
#pragma once

#include <QDialog>

namespace ov::benchtop {

class CHelpDlg : public QDialog {
 public:
  static constexpr int IDD = 394;
};

}  // namespace ov::benchtop
