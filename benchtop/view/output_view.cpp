/*
 * Shows one text of a document, or the shared error log, in a read-only pane inside a child frame.
 * The frame's selector stores the chosen kind as a string and asks the document to update its
 * views; each output view then reads the kind back from its parent frame, fetches the text and
 * replaces its contents. New text also resets the find position, since match offsets belong to the
 * text they were found in. Closing goes through a helper that passes activation to another frame
 * on the same document before this one is destroyed.
 */
#include "benchtop/view/output_view.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "benchtop/app/main_frame.h"
#include "benchtop/app/resources.h"
#include "benchtop/document/arbor_doc.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/stream.h"
#include "platform/window/dialog_script.h"
#include "platform/window/text_pager.h"

namespace ov::benchtop {

namespace win = ov::platform::window;
namespace dz = ov::davizo;

namespace {

constexpr int kSelectorBarId = 61456;

// The text as the pane shows it: UTF-8 with invalid bytes replaced, NULs
// kept as characters so nothing after one is lost.
QString pane_text(const std::string& bytes) {
  // The size is passed because a conversion from a bare pointer would stop at the first NUL. Each
  // NUL then becomes one U+FFFD character.
  QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  text.replace(QChar(0), QChar(0xFFFD));
  return text;
}

}  // namespace

std::vector<std::string> OutputKinds(bool csdLink) {
  std::vector<std::string> kinds = {"Output", "Verbose Output", "Archive", "Property Archive"};
  // Positions after the fourth entry depend on the link: "Error Log" is index 4 without it and 5
  // with it. Identify an entry by its text, as OnSelChange does, not by its index.
  if (csdLink) kinds.push_back("CSD Data");
  kinds.push_back("Error Log");
  return kinds;
}

std::optional<std::string> OutputText(const CArborDoc& doc, const std::string& kind) {
  if (kind == "Error Log") {
    // The error log is global, so this branch ignores the document and gives the same text in
    // every output window.
    const dz::CStream& log = dz::errorLog;
    const char* bytes = log.GetStringPtr();
    // A size of zero or less must stop here, because the cast to size_t below would turn a
    // negative one into a huge length.
    if (!bytes || log.GetSize() <= 0) return std::nullopt;
    return std::string(bytes, static_cast<size_t>(log.GetSize()));
  }
  // The core library's stand-in holds no structure-database data.
  if (kind == "CSD Data") return std::nullopt;
  const char* stream = kind == "Verbose Output"     ? "Output2"
                       : kind == "Archive"          ? "Archive"
                       : kind == "Property Archive" ? "PropertyArchive"
                                                    : "Output";
  std::optional<std::string> text = doc.GetOutput(stream);
  // A molecule without the stream has no text to show.
  if (text && text->empty()) return std::nullopt;
  return text;
}

// ---- Find String

CFindStringDlg::CFindStringDlg(const std::string& text, QWidget* parent) : QDialog(parent) {
  setObjectName("415");
  setWindowTitle("Find String");
  m_pEdit = new QLineEdit(QString::fromStdString(text), this);
  m_pEdit->setObjectName("1463");
  // With the old text selected, typing replaces it, while Enter repeats the same search through
  // the default Find button.
  m_pEdit->selectAll();
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* find = buttons->addButton("Find", QDialogButtonBox::AcceptRole);
  find->setObjectName("1");
  find->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("2");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pEdit);
  layout->addWidget(buttons);
}

std::string CFindStringDlg::GetText() const { return m_pEdit->text().toStdString(); }

// ---- the view

COutputView::COutputView(CArborDoc& document, win::CChildFrame* frame, QWidget* parent)
    : QPlainTextEdit(parent), CView(&document, frame) {
  setObjectName("1");
  setReadOnly(true);
  // Set after setReadOnly, which picks interaction flags of its own; this order keeps keyboard
  // selection available.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // OnFindNext depends on this: without wrapping, one text block is one line, so a block number
  // can serve as a scroll position.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(win::text_pane_font());
}

void COutputView::OnUpdate(win::CView*, long) {
  // If the parent is not an output frame or the document is of another class, the cast gives null
  // and the pane shows kNoOutputText.
  auto* frame = dynamic_cast<CArborOutputFrame*>(GetParentFrame());
  auto* doc = dynamic_cast<CArborDoc*>(GetDocument());
  std::optional<std::string> text;
  if (frame && doc) text = OutputText(*doc, frame->GetKind());
  setPlainText(text ? pane_text(*text) : QString(kNoOutputText));
  // An end of -1 is clamped to 0 by OnFindNext, so the next search starts at the top of the new
  // text.
  m_nMatchStart = 0;
  m_nMatchEnd = -1;
}

bool COutputView::OnViewCommand(int id) {
  switch (id) {
    case ID_EDIT_COPY: OnEditCopy(); return true;
    case ID_EDIT_FIND: OnFind(); return true;
    case ID_FIND_NEXT: OnFindNext(); return true;
    case ID_FILE_PRINT: {
      QPrinter printer(QPrinter::HighResolution);
      QPrintDialog dlg(&printer, this);
      if (win::run_dialog(dlg) == QDialog::Accepted) Print(printer);
      return true;
    }
    // Cut and paste do nothing in a read-only pane but are still claimed; returning false would
    // pass them on to the main frame.
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE: return true;
    default: return false;
  }
}

bool COutputView::OnViewUpdate(win::CCmdUI& ui) {
  switch (ui.m_nID) {
    case ID_EDIT_COPY:
    case ID_EDIT_FIND:
    case ID_FILE_PRINT: ui.Enable(true); return true;
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE: ui.Enable(false); return true;
    // Mirrors the early return in OnFindNext, which has nothing to look for until a string has
    // been entered.
    case ID_FIND_NEXT: ui.Enable(!m_strSearch.empty()); return true;
    default: return false;
  }
}

void COutputView::OnEditCopy() { copy(); }

void COutputView::OnFind() {
  CFindStringDlg dlg(m_strSearch, this);
  if (win::run_dialog(dlg) != QDialog::Accepted) return;
  // Cancel keeps the previous string, but accepting an empty one clears it and so disables Find
  // Next. The match offsets stay, so finding the same string again moves on to its next match.
  m_strSearch = dlg.GetText();
  if (!m_strSearch.empty()) OnFindNext();
}

void COutputView::OnFindNext() {
  if (m_strSearch.empty()) return;
  const QString needle = QString::fromStdString(m_strSearch);
  QTextDocument* doc = document();
  // Searching from the end of the last match skips overlapping ones: "aa" in "aaaa" is found at 0
  // to 2, then at 2 to 4, then again at 0 after the wrap.
  QTextCursor found = doc->find(needle, std::max(0, m_nMatchEnd), QTextDocument::FindCaseSensitively);
  if (found.isNull()) found = doc->find(needle, 0, QTextDocument::FindCaseSensitively);
  if (found.isNull()) return;
  m_nMatchStart = found.selectionStart();
  m_nMatchEnd = found.selectionEnd();
  setTextCursor(found);
  // The line of the match end at the top, as far as the text goes.
  const QTextBlock block = doc->findBlock(m_nMatchEnd);
  // The vertical scroll value counts lines, so block number 40 puts the 41st line at the top, and
  // Qt limits the value near the end of the text. This follows setTextCursor, which can scroll the
  // pane itself.
  verticalScrollBar()->setValue(block.blockNumber());
}

std::vector<int> COutputView::Print(QPrinter& printer) {
  return win::print_text_pages(*document(), font(), printer, 0.5);
}

// ---- the frame

CArborOutputFrame::CArborOutputFrame(CArborDoc& document, CMainFrame& main)
    : m_main(main), m_document(document) {
  setObjectName("CArborOutputFrame");
  // Qt must not delete the frame on close, because its destruction goes through DestroyFrame and
  // the main frame.
  setAttribute(Qt::WA_DeleteOnClose, false);
  m_pBar = new QWidget(this);
  m_pBar->setObjectName(QString::number(kSelectorBarId));
  m_pSelector = new QComboBox(m_pBar);
  m_pSelector->setObjectName("1164");
  for (const std::string& kind : OutputKinds(dz::miscPrefs.m_csdLink != 0))
    m_pSelector->addItem(QString::fromStdString(kind));
  auto* bar = new QHBoxLayout(m_pBar);
  bar->setContentsMargins(4, 4, 4, 4);
  bar->addWidget(m_pSelector);
  bar->addStretch(1);
  m_pView = new COutputView(document, this, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_pBar);
  layout->addWidget(m_pView, 1);
  m_pSelector->setCurrentIndex(0);
  m_strKind = m_pSelector->currentText().toStdString();
  // Connected last, because adding the first item already moves the index from -1 to 0. An earlier
  // connection would run OnSelChange, and with it a view update, while the frame is still being
  // built.
  connect(m_pSelector, &QComboBox::currentIndexChanged, this, [this](int index) { OnSelChange(index); });
  updateWindowTitle();
}

CArborOutputFrame::~CArborOutputFrame() = default;

void CArborOutputFrame::updateWindowTitle() {
  setWindowTitle(QString::fromStdString(m_document.GetTitle() + " - Output"));
}

void CArborOutputFrame::ActivateFrame() {
  m_main.MDIActivate(this);
  m_main.ShowChildWindow(this);
}

void CArborOutputFrame::DestroyFrame() {
  hide();
  // Kept as the last statement, so no member is used after the main frame has taken the frame
  // down.
  m_main.DestroyChildFrame(this);
}

void CArborOutputFrame::OnMDIActivate(bool active) {
  if (!active) return;
  m_document.RefreshFrame();
  m_main.Invalidate(false);
}

void CArborOutputFrame::OnSelChange(int index) {
  if (index < 0 || index >= m_pSelector->count()) index = 0;
  // The kind is stored before the update because OnUpdate reads it through GetKind. The sender is
  // null rather than this frame's view, which needs the new text as well.
  m_strKind = m_pSelector->itemText(index).toStdString();
  m_document.UpdateAllViews(nullptr);
}

void CArborOutputFrame::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt from closing the widget by itself; CloseDocumentFrame does the
  // whole job.
  event->ignore();
  CloseDocumentFrame(m_main, *this);
}

void CArborOutputFrame::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt sends this event on both gain and loss of activation, so isActiveWindow picks out the gain.
  // The comparison with the active child avoids activating the frame a second time.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_main.MDIGetActive() != this) {
    m_main.MDIActivate(this);
    OnMDIActivate(true);
  }
}

void CloseDocumentFrame(CMainFrame& main, win::CChildFrame& frame) {
  win::CDocument* doc = frame.GetActiveDocument();
  // Activation moves only when the closing frame holds it, so closing a background frame leaves
  // the active one alone. With no document, or no other frame on it, none is activated here.
  if (main.MDIGetActive() == &frame) {
    for (win::CChildFrame* other : main.GetChildFrames())
      if (other != &frame && doc && other->GetActiveDocument() == doc) {
        other->ActivateFrame();
        break;
      }
  }
  frame.DestroyFrame();
}

}  // namespace ov::benchtop
