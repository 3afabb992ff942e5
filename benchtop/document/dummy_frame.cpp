#include "benchtop/document/dummy_frame.h"

#include "benchtop/app/main_frame.h"

namespace ov::benchtop {

namespace win = ov::platform::window;

CDummyFrame::CDummyFrame(win::CDocument& document, CMainFrame& main) : m_main(main), m_view(&document, this) {}

win::CView* CDummyFrame::GetActiveView() const { return const_cast<CDummyView*>(&m_view); }

void CDummyFrame::ActivateFrame() { m_main.MDIActivate(this); }

// The main frame owns its children: this frame is gone when the call returns.
void CDummyFrame::DestroyFrame() { m_main.DestroyChildFrame(this); }

}  // namespace ov::benchtop
