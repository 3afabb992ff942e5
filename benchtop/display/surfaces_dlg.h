// Stub of the modeless Surfaces dialog (253), a member of the main frame: it
// records the updates the document asks for.  The display issue builds the
// dialog itself here.
#pragma once

#include "benchtop/app/call_record.h"

namespace ov::benchtop {

class CArborDoc;

class CSurfacesDlg {
 public:
  static constexpr int IDD = 253;
  // When visible, enables its controls by the document's state and refills its list of surfaces.
  void Update(const CArborDoc* document) { record_call("CSurfacesDlg::Update", document); }
};

}  // namespace ov::benchtop
