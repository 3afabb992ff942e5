// Stand-in of the model-kit dialog bar (138), a member of the main frame: an
// empty bar that docks at the frame's left or right edge, hidden until Add
// Fragment shows it.  It keeps the analysis-level text the idle step hands
// it.  The model-kit issue builds the bar itself here.
#pragma once

#include <QDockWidget>
#include <string>

#include "benchtop/document/call_record.h"

namespace ov::benchtop {

class CModelKitBar : public QDockWidget {
 public:
  static constexpr int IDD = 138;
  // Inserts the tabs and makes the pages (none yet).
  void InitTabs() { record_call("CModelKitBar::InitTabs"); }
  // The active molecule's analysis level, for the Expert page.
  void SetAnalysisLevel(const std::string& text) { m_analysisLevel = text; }
  const std::string& GetAnalysisLevel() const { return m_analysisLevel; }

 private:
  std::string m_analysisLevel;
};

}  // namespace ov::benchtop
