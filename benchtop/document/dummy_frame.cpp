/*
 * Gives a 3-D document its commands and keys, and runs its searches. Command ids and key numbers
 * each pass through a switch whose false result leaves them to the caller. A label search is done
 * inside the dialog, while a fragment search starts once the dialog has closed and is carried on
 * by Find Next, with the mode and match number kept in the view. Both put what they find on the
 * active molecule's pick stack.
 */
#include "benchtop/document/dummy_frame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <clocale>
#include <cstdio>

#include "benchtop/app/arbor_app.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/pending_document_ops.h"
#include "outside/davizo/prefs.h"
#include "platform/window/dialog_script.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace win = ov::platform::window;
namespace dz = ov::davizo;

namespace {
// A function-local static is built on first use, so a clock can be set before the program's other
// globals are ready.
hooks::Clock& clock_hook() {
  static hooks::Clock clock;
  return clock;
}
// An unset hook tests false and falls back to the steady clock; only the difference of two
// readings has a meaning.
std::chrono::nanoseconds now() {
  if (const hooks::Clock& c = clock_hook()) return c();
  return std::chrono::steady_clock::now().time_since_epoch();
}

// Blanks and tabs off both ends.
std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // At least one character stays here, so the second search cannot fail: " C1 " gives first 1,
  // last 2 and length 2.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

void hooks::set_clock(Clock clock) { clock_hook() = std::move(clock); }

// ---- the Find dialog

CFindDlg::CFindDlg(CArborDoc* document, QWidget* parent) : QDialog(parent), m_pDocument(document) {
  setObjectName("443");
  setWindowTitle("Find ...");
  m_pFragment = new QRadioButton("Match fragment from clipboard", this);
  m_pFragment->setObjectName("1581");
  m_pLabel = new QRadioButton("By Label", this);
  m_pLabel->setObjectName("1582");
  m_pGroup = new QGroupBox("Label:", this);
  m_pGroup->setObjectName("1583");
  m_pEdit = new QLineEdit(m_pGroup);
  m_pEdit->setObjectName("1430");
  auto* inGroup = new QVBoxLayout(m_pGroup);
  inGroup->addWidget(m_pEdit);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_pFragment, &QRadioButton::clicked, this, [this] { SetMode(1); });
  connect(m_pLabel, &QRadioButton::clicked, this, [this] { SetMode(2); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pFragment);
  layout->addWidget(m_pLabel);
  layout->addWidget(m_pGroup);
  layout->addLayout(buttons);
  m_pEdit->clear();
  // Runs last because it touches the four controls made above.
  SetMode(1);
}

void CFindDlg::SetMode(int mode) {
  // Any number but 2 becomes 1, so the mode is one of two values.
  m_nMode = mode == 2 ? 2 : 1;
  // setChecked raises toggled, not clicked, so the clicked handlers do not call back into this
  // method.
  m_pFragment->setChecked(m_nMode == 1);
  m_pLabel->setChecked(m_nMode == 2);
  m_pEdit->setEnabled(m_nMode == 2);
  m_pGroup->setEnabled(m_nMode == 2);
}

void CFindDlg::OnOK() {
  const std::string text = trim(m_pEdit->text().toStdString());
  // There is nothing to look up in these cases: a blank label closes the dialog as OK, without a
  // message.
  if (m_nMode == 1 || text.empty() || !m_pDocument) {
    accept();
    return;
  }
  dz::CMolecule* mol = m_pDocument->GetMolecule();
  // The molecule's own entities come first, so a plot object of the same name is reached only if
  // the molecule has none.
  dz::CEntity* found = mol ? mol->EntityByName(text) : nullptr;
  if (!found) found = m_pDocument->FindPlotObject(text);
  if (!found) {
    win::MessageBox("Label: \"" + text + "\" is not defined.", win::MB_OK | win::MB_ICONERROR);
    return;
  }
  if (mol) {
    mol->PushStackEntities({found});
    m_pDocument->RefreshFrame();
  }
  accept();
}

// ---- the view

CDummyView::CDummyView(win::CDocument* document, win::CChildFrame* frame, CMainFrame& main)
    : CView(document, frame), m_main(main) {}

bool CDummyView::OnViewCommand(int id) {
  switch (id) {
    case ID_EDIT_FIND: OnFind(); return true;
    case ID_FIND_NEXT: OnFindNext(); return true;
    case ID_FILE_PRINT: OnPrint(); return true;
    default: return false;
  }
}

bool CDummyView::OnViewUpdate(win::CCmdUI& ui) {
  switch (ui.m_nID) {
    case ID_EDIT_FIND:
    case ID_FIND_NEXT:
    case ID_FILE_PRINT: ui.Enable(true); return true;
    default: return false;
  }
}

bool CDummyView::OnKeyDown(int key) {
  auto* doc = dynamic_cast<CArborDoc*>(GetDocument());
  CArborApp* app = GetArborApp();
  switch (key) {
    case 33:
      if (app) app->ActivateNextDocument(doc);
      m_main.Invalidate(false);
      return true;
    case 34:
      if (app) app->ActivatePreviousDocument(doc);
      m_main.Invalidate(false);
      return true;
    case 49: {
      const std::chrono::nanoseconds start = now();
      // Ten redraws in 0.5 seconds show as 20.000; a clock that did not advance shows 0.000
      // instead of dividing by zero.
      for (int i = 0; i < 10; ++i) m_main.RedrawViewer();
      const double seconds = std::chrono::duration<double>(now() - start).count();
      // The monotonic clock always exists; the figure in the C locale.
      char text[64];
      // A null locale only asks for the current one; the answer is copied because the next
      // setlocale call may overwrite it.
      const std::string locale = std::setlocale(LC_NUMERIC, nullptr);
      std::setlocale(LC_NUMERIC, "C");
      std::snprintf(text, sizeof text, "(Q) Frames/Second: %.3f", seconds > 0 ? 10.0 / seconds : 0.0);
      std::setlocale(LC_NUMERIC, locale.c_str());
      win::MessageBox(text, win::MB_OK | win::MB_ICONINFORMATION);
      m_main.Invalidate(false);
      return true;
    }
    case 51:
      dz::miscPrefs.m_stereo = !dz::miscPrefs.m_stereo;
      m_main.Invalidate(false);
      return true;
    default: return false;
  }
}

void CDummyView::OnFind() {
  CFindDlg dlg(GetActiveDoc(), &m_main);
  // Cancel keeps the earlier mode and match number for Find Next.
  if (win::run_dialog(dlg) != QDialog::Accepted) return;
  m_nFindMode = dlg.GetMode();
  if (m_nFindMode == 1) {
    m_nMatch = 0;
    SearchFragment();
  } else {
    m_main.Invalidate(false);
  }
}

void CDummyView::OnFindNext() {
  if (m_nFindMode != 1) return;
  ++m_nMatch;
  SearchFragment();
}

void CDummyView::SearchFragment() {
  CArborDoc* doc = GetActiveDoc();
  dz::CMolecule* mol = doc ? doc->GetMolecule() : nullptr;
  if (mol) {
    int found = 0;
    // m_nMatch counts from 0 and the search from 1: Find asks for match 1, the following Find Next
    // for match 2.
    const std::vector<dz::CEntity*> matched = pending::MatchFragment(*mol, m_nMatch + 1, found);
    // Without a match the earlier picks stay on the stack.
    if (!matched.empty()) {
      mol->ClearPickStack();
      mol->PushStackEntities(matched);
    }
  }
  m_main.Invalidate(false);
}

void CDummyView::OnPrint() { pending::PrintViewer(m_main); }

// ---- the frame

CDummyFrame::CDummyFrame(win::CDocument& document, CMainFrame& main)
    : m_main(main), m_view(&document, this, main) {}

win::CView* CDummyFrame::GetActiveView() const { return const_cast<CDummyView*>(&m_view); }

void CDummyFrame::ActivateFrame() {
  // Read before MDIActivate, which would make the comparison true; a frame that was already active
  // is not refreshed again here.
  const bool was = m_main.MDIGetActive() == this;
  m_main.MDIActivate(this);
  if (!was) OnMDIActivate(true);
}

void CDummyFrame::OnMDIActivate(bool active) {
  if (!active) return;
  if (auto* doc = dynamic_cast<CArborDoc*>(m_view.GetDocument())) doc->RefreshFrame();
  m_main.Invalidate(false);
}

// The main frame owns its children: this frame is gone when the call returns.
void CDummyFrame::DestroyFrame() { m_main.DestroyChildFrame(this); }

}  // namespace ov::benchtop
