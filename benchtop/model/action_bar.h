// Stub of the action dialog bar (305) at the bottom of the main frame: it
// records the refreshes the document asks for.  The model-kit issue builds
// the bar itself here.
#pragma once

#include "benchtop/app/call_record.h"

namespace ov::benchtop {

class CActionBar {
 public:
  static constexpr int IDD = 305;
  // Reads the active document's status and lays out the bar's controls.
  void Refresh() { record_call("CActionBar::Refresh"); }
};

}  // namespace ov::benchtop
