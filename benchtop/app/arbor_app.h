// The application object of the window program, as far as the document
// needs it: the edition title and product name, the 3-D document template
// (129), the main frame, the choice of a free document name and the
// activation that follows a closed document.  The application issue adds
// the sheet and output templates, the commands and the rest of start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/document.h"

namespace ov::benchtop {

class CArborDoc;
class CMainFrame;

class CArborApp : public ov::platform::window::CWinAppBase {
 public:
  CArborApp();
  ~CArborApp() override;

  // Start-up as far as it is built: the product name into the preferences
  // and the preferences read, the 3-D template registered, the main frame
  // made (hidden).  False when the main frame cannot be made.
  bool InitInstance();

  CMainFrame* GetMainWnd() const { return m_pMainFrame.get(); }
  ov::platform::window::CDocTemplate* Get3DTemplate() const { return m_p3DTemplate; }
  // The open 3-D documents in the template's order.
  std::vector<CArborDoc*> GetDocuments() const;

  // A document name in use neither by an open 3-D document (ignoring ASCII
  // case) nor by a document file in the default folder: the name (the
  // product name when empty), else the name followed by 1, 2, ...
  std::string MakeUniqueDocumentName(const std::string& name) const;

  // After a document closed: the first open 3-D document becomes the active
  // one, or none.
  void ActivateFirstDocument();

 private:
  std::unique_ptr<CMainFrame> m_pMainFrame;
  ov::platform::window::CDocTemplate* m_p3DTemplate = nullptr;
};

// The program's application, or null.
CArborApp* GetArborApp();

}  // namespace ov::benchtop
