// The Plots property sheet and its pages, the XY plot page (dialog 342) and
// the XYZ plot page (dialog 428): placeholders that keep the document until
// the plot dialogs' issue builds them.
#pragma once

#include "benchtop/display/configure_dlg.h"

namespace ov::benchtop {

class CSetupPlotDlg : public CPropertyPage {
 public:
  explicit CSetupPlotDlg(CArborDoc* document) : CPropertyPage(342, "XY Plot"), m_pDocument(document) {}
  CArborDoc* m_pDocument;
};

class CSetup3DPlotDlg : public CPropertyPage {
 public:
  explicit CSetup3DPlotDlg(CArborDoc* document) : CPropertyPage(428, "XYZ Plot"), m_pDocument(document) {}
  CArborDoc* m_pDocument;
};

// No Apply button (PSH_NOAPPLYNOW).
class CPlotDlg : public CPropertySheet {
 public:
  CPlotDlg(const std::string& caption, QWidget* parent, int startPage)
      : CPropertySheet(caption, parent, startPage, false) {
    setObjectName("CPlotDlg");
  }
};

}  // namespace ov::benchtop
