// Stand-in of the modeless Object Properties dialog (252), a member of the main
// frame: a hidden window of the frame that records the calls of the document
// and the frame.  The display issue builds the dialog itself here.
#pragma once

#include <QDialog>

#include "benchtop/document/call_record.h"

namespace ov::benchtop {

class CArborDoc;

class CObjectPropertiesDlg : public QDialog {
 public:
  static constexpr int IDD = 252;
  // Shows the dialog and updates it for the document.
  void Open(const CArborDoc* document) {
    record_call("CObjectPropertiesDlg::Open", document);
    show();
    Update(document);
  }
  // When visible, follows the document's active molecule and shows the panel of its top picked entity.
  void Update(const CArborDoc* document) { record_call("CObjectPropertiesDlg::Update", document); }
  // Ends the dialog (IDOK): it hides.
  void Close() {
    record_call("CObjectPropertiesDlg::Close");
    hide();
  }
};

}  // namespace ov::benchtop
