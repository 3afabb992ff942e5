// Stand-in of the modeless structure-search dialog (375), a member of the
// main frame: a hidden window of the frame that records the calls of the
// document and the frame.  Without the search engine it opens only when a
// test or script says the search paths are set up, and its hit count is
// what they set.  The structure-search issue builds the dialog itself here.
#pragma once

#include <QDialog>

#include "benchtop/document/call_record.h"

namespace ov::benchtop {

class CArborDoc;

class CCSDDlg : public QDialog {
 public:
  static constexpr int IDD = 375;
  // Follows the document and enables its buttons by the search state.
  void Update(const CArborDoc* document) { record_call("CCSDDlg::Update", document); }
  // Searches for the document's active molecule when the link is enabled.
  void Search(const CArborDoc* document) { record_call("CCSDDlg::Search", document); }
  // Shows the dialog when the search paths are set up: 1, else 0.
  int Open() {
    record_call("CCSDDlg::Open");
    if (!m_bPathsSetUp) return 0;
    show();
    return 1;
  }
  // The number of hits of the last search (0 without hits).
  int GetHitCount() const { return m_nHits; }

  // Stand-in state: whether the search paths are set up, and the hits.
  bool m_bPathsSetUp = false;
  int m_nHits = 0;
};

}  // namespace ov::benchtop
