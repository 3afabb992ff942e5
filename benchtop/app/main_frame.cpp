#include "benchtop/app/main_frame.h"

#include <algorithm>

#include "benchtop/app/arbor_doc.h"
#include "benchtop/app/call_record.h"

namespace ov::benchtop {

namespace win = ov::platform::window;

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
  // The frames' views leave their documents as they go.
  m_pActiveChild = nullptr;
  m_children.clear();
}

void CMainFrame::MDIActivate(win::CChildFrame* frame) {
  const bool ours =
      std::any_of(m_children.begin(), m_children.end(), [frame](const auto& c) { return c.get() == frame; });
  if (!frame || ours) m_pActiveChild = frame;
}

win::CChildFrame* CMainFrame::AddChildFrame(std::unique_ptr<win::CChildFrame> frame) {
  m_children.push_back(std::move(frame));
  return m_children.back().get();
}

void CMainFrame::DestroyChildFrame(win::CChildFrame* frame) {
  if (m_pActiveChild == frame) m_pActiveChild = nullptr;
  // Moved out first: the frame may be the caller.
  const auto it = std::find_if(m_children.begin(), m_children.end(), [frame](const auto& c) { return c.get() == frame; });
  if (it == m_children.end()) return;
  std::unique_ptr<win::CChildFrame> gone = std::move(*it);
  m_children.erase(it);
}

CArborDoc* CMainFrame::GetActiveChildDoc() const {
  return dynamic_cast<CArborDoc*>(win::GetActiveDocument(this));
}

ov::davizo::CMolecule* CMainFrame::GetActiveMolecule() const {
  const CArborDoc* doc = GetActiveChildDoc();
  return doc ? doc->GetMolecule() : nullptr;
}

void CMainFrame::SetMode(int32_t mode, bool flag) {
  record_call("CMainFrame::SetMode", GetActiveChildDoc(), static_cast<uint32_t>(mode));
  CArborDoc* doc = GetActiveChildDoc();
  if (!doc || !doc->GetMolecule()) return;
  doc->SetMoleculeState(mode, flag);
}

void CMainFrame::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

std::string CMainFrame::GetCaption() const { return windowTitle().toStdString(); }

void CMainFrame::Invalidate(bool erase) {
  ++m_nInvalidates;
  record_call("CMainFrame::Invalidate", nullptr, erase ? 1 : 0);
  update();
}

CMainFrame* GetMainWnd() {
  win::CWinAppBase* app = win::AfxGetApp();
  return app ? dynamic_cast<CMainFrame*>(app->GetMainFrame()) : nullptr;
}

CArborDoc* GetActiveDoc() { return dynamic_cast<CArborDoc*>(win::GetActiveDocument(GetMainWnd())); }

}  // namespace ov::benchtop
