// Stub of the modeless structure-search dialog (375), a member of the main
// frame: it records the calls of the document and the frame.  Without the
// search engine it cannot open.  The structure-search issue builds the
// dialog itself here.
#pragma once

#include "benchtop/app/call_record.h"

namespace ov::benchtop {

class CArborDoc;

class CCSDDlg {
 public:
  static constexpr int IDD = 375;
  // Follows the document and enables its buttons by the search state.
  void Update(const CArborDoc* document) { record_call("CCSDDlg::Update", document); }
  // Searches for the document's active molecule when the link is enabled.
  void Search(const CArborDoc* document) { record_call("CCSDDlg::Search", document); }
  // Shows the dialog when the search paths are set up: 1, else 0.
  int Open() {
    record_call("CCSDDlg::Open");
    return 0;
  }
};

}  // namespace ov::benchtop
