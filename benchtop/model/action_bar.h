// Stand-in of the action dialog bar (305) at the bottom of the main frame:
// an empty bar of the frame, at least 30 pixels high, that records the
// refreshes the document and the frame ask for.  The model-kit issue builds
// the bar itself here.
#pragma once

#include <QMainWindow>
#include <QToolBar>

#include "benchtop/document/call_record.h"

namespace ov::benchtop {

class CActionBar : public QToolBar {
 public:
  static constexpr int IDD = 305;
  static constexpr int kMinimumHeight = 30;
  // Makes the bar at the bottom of the frame with the control id `id`;
  // false when it cannot be made.
  bool Create(QMainWindow* frame, int id) {
    setObjectName(QString::number(id));
    setMovable(false);
    setFloatable(false);
    setMinimumHeight(kMinimumHeight);
    frame->addToolBar(Qt::BottomToolBarArea, this);
    return true;
  }
  // Reads the active document's status and lays out the bar's controls.
  void Refresh() { record_call("CActionBar::Refresh"); }
};

}  // namespace ov::benchtop
