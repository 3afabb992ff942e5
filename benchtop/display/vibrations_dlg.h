// Stub of the modeless Vibrations dialog (251), a member of the main frame: it
// records the updates the document asks for.  The display issue builds the
// dialog itself here.
#pragma once

#include "benchtop/app/call_record.h"

namespace ov::benchtop {

class CArborDoc;

class CVibrationsDlg {
 public:
  static constexpr int IDD = 251;
  // When visible, fills its list with the active molecule's modes and their frequencies.
  void Update(const CArborDoc* document) { record_call("CVibrationsDlg::Update", document); }
};

}  // namespace ov::benchtop
