// Stand-in of the modeless Vibrations dialog (251), a member of the main
// frame: a hidden window of the frame that records the calls of the document
// and the frame.  The display issue builds the dialog itself here.
#pragma once

#include <QDialog>

#include "benchtop/document/call_record.h"

namespace ov::benchtop {

class CArborDoc;

class CVibrationsDlg : public QDialog {
 public:
  static constexpr int IDD = 251;
  // Shows the dialog and updates it for the document.
  void Open(const CArborDoc* document) {
    record_call("CVibrationsDlg::Open", document);
    show();
    Update(document);
  }
  // When visible, fills its list with the active molecule's modes and their frequencies.
  void Update(const CArborDoc* document) { record_call("CVibrationsDlg::Update", document); }
  // Ends the dialog (IDOK): it hides.
  void Close() {
    record_call("CVibrationsDlg::Close");
    hide();
  }
};

}  // namespace ov::benchtop
