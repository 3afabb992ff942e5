// Stub of the modeless Object Properties dialog (252), a member of the main frame: it
// records the updates the document asks for.  The display issue builds the
// dialog itself here.
#pragma once

#include "benchtop/app/call_record.h"

namespace ov::benchtop {

class CArborDoc;

class CObjectPropertiesDlg {
 public:
  static constexpr int IDD = 252;
  // When visible, follows the document's active molecule and shows the panel of its top picked entity.
  void Update(const CArborDoc* document) { record_call("CObjectPropertiesDlg::Update", document); }
};

}  // namespace ov::benchtop
