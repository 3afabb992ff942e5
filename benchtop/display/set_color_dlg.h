// Stand-in of the modeless Set Color dialog (303), a member of the main
// frame: a hidden window of the frame that records the updates the document
// and the frame ask for.  The display issue builds the dialog itself here.
#pragma once

#include <QDialog>
#include <cstdint>

#include "benchtop/document/call_record.h"

namespace ov::benchtop {

class CSetColorDlg : public QDialog {
 public:
  static constexpr int IDD = 303;
  // With mask 0, re-targets the dialog to the active document's molecule.
  void Update(uint64_t mask) { record_call("CSetColorDlg::Update", nullptr, mask); }
};

}  // namespace ov::benchtop
