// Stand-in of the modeless Surfaces dialog (253), a member of the main
// frame: a hidden window of the frame that records the calls of the document
// and the frame.  The display issue builds the dialog itself here.
#pragma once

#include <QDialog>

#include "benchtop/document/call_record.h"

namespace ov::benchtop {

class CArborDoc;

class CSurfacesDlg : public QDialog {
 public:
  static constexpr int IDD = 253;
  // Shows the dialog and updates it for the document.
  void Open(const CArborDoc* document) {
    record_call("CSurfacesDlg::Open", document);
    show();
    Update(document);
  }
  // When visible, enables its controls by the document's state and refills its list of surfaces.
  void Update(const CArborDoc* document) { record_call("CSurfacesDlg::Update", document); }
  // Ends the dialog (IDOK): it hides.
  void Close() {
    record_call("CSurfacesDlg::Close");
    hide();
  }
};

}  // namespace ov::benchtop
