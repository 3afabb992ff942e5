/*
 * Builds the job monitor's window, with a table of jobs above the output text of the selected one.
 * A timer tick or a change of selection runs ShowSelectedOutput, which refreshes the job list,
 * redraws the table, passes the returned key to the output pane and then updates the commands. The
 * selection lives both in the table and as flags on the list's items: take_selection copies it to
 * the items before the list acts, and show_items restores it after the rows are rewritten.
 */
#include "jobs/joblook/windows.h"

#include "platform/window/text_pager.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>

#include "jobs/joblook/limits_dialog.h"
#include "jobs/monitor/monitor.h"

namespace ov::joblook {

std::string installation_dir() {
  // With the error code the call reports failure without throwing, and the result is then an empty
  // path.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// ---- job list

CJobView::CJobView(const std::string& install_dir, QWidget* parent) : QTableWidget(parent), list_(install_dir) {
  setObjectName(QString::number(IDC_JOBLIST));
  setColumnCount(6);
  setHorizontalHeaderLabels({"Job", "Path", "Status", "Process ID", "CPU Time", "Wall Clock"});
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  verticalHeader()->setVisible(false);
  list_.set_beep([] { QApplication::beep(); });
  ov::monitor::OpenMonitor();
}

void CJobView::resizeEvent(QResizeEvent* e) {
  QTableWidget::resizeEvent(e);
  // Emptying needs_ makes the comparison in fit_columns fail, so a resize lays the columns out
  // again even where the user had dragged them.
  needs_.clear();
  fit_columns();
}

// The width a column needs for a cell of the text: the style's item size
// (its margins included) for the list's font, and the grid line.
int CJobView::text_room(const QString& text) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.text = text;
  option.features |= QStyleOptionViewItem::HasDisplay;
  return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width() + (showGrid() ? 1 : 0);
}

void CJobView::fit_columns() {
  // Values as wide as a column ever shows: every status label the job
  // programs write, the most digits a Linux pid has (4194304), a time.
  static const char* const kWidest[6][16] = {
      {},
      {},
      {"Jwr", "Queued", "Running", "Mechanics", "Semi-empirical", "Abinitio", "DFT", "Quantum Mech.", "Confanal",
       "Dyncon", "Properties", "BACKENDSTART", "Graphics"},
      {"4194304"},
      {"00:00:00.00"},
      {"00:00:00.00"}};
  // Each column's need is the widest of its header, its sample values and its present cells. The
  // column then gets the larger of that need and its share of the list, and give_back trims the
  // total if it exceeds the viewport.
  std::vector<int> need(6, 0);
  for (int c = 0; c < 6; ++c) {
    need[size_t(c)] = horizontalHeader()->sectionSizeHint(c);
    for (const char* v : kWidest[c])
      if (v) need[size_t(c)] = std::max(need[size_t(c)], text_room(v));
    for (int r = 0; r < rowCount(); ++r)
      if (const QTableWidgetItem* cell = item(r, c)) need[size_t(c)] = std::max(need[size_t(c)], text_room(cell->text()));
  }
  const int w = viewport()->width();
  // A refresh that brings no wider text and finds the same width (a
  // scroll bar takes some) leaves the columns as they are, and as the user
  // may have dragged them.
  need.push_back(w);
  // The viewport width travels as a seventh entry for this comparison only; the loops below read
  // just the first six.
  if (need == needs_) return;
  needs_ = need;
  std::vector<int> width(6);
  for (int c = 0; c < 6; ++c) width[size_t(c)] = std::max(int(kColumnShares[c] * w + 0.5), need[size_t(c)]);
  // Past the list's width the columns give room back, each in proportion to
  // what it holds above its floor: first what the shares hold beyond the
  // needs, then what the Job and Path columns hold beyond their titles.
  auto give_back = [&](const std::vector<int>& floor) {
    const int over = std::accumulate(width.begin(), width.end(), 0) - w;
    int spare = 0;
    for (int c = 0; c < 6; ++c) spare += std::max(0, width[size_t(c)] - floor[size_t(c)]);
    if (over <= 0 || spare == 0) return;
    // With 30 pixels over and 60 to spare, part is 0.5 and a column 20 above its floor gives up
    // 10. Rounding up brings the total to the list's width or a few pixels under it, and the cap
    // of 1.0 keeps a column from falling below its floor.
    const double part = std::min(1.0, double(over) / spare);
    for (int c = 0; c < 6; ++c)
      width[size_t(c)] -= int(std::ceil(part * std::max(0, width[size_t(c)] - floor[size_t(c)])));
  };
  // If the needs alone exceed the list, this pass leaves each column at its need, and the second
  // pass can then take room only from Job and Path. Should their titles be reached too, the
  // columns stay wider than the list.
  give_back(need);
  std::vector<int> titles = need;
  titles[0] = horizontalHeader()->sectionSizeHint(0);
  titles[1] = horizontalHeader()->sectionSizeHint(1);
  give_back(titles);
  for (int c = 0; c < 6; ++c) setColumnWidth(c, width[size_t(c)]);
}

void CJobView::take_selection() {
  auto& items = list_.items();
  // Flags are cleared first so that a deselected row does not stay marked. Table row r stands for
  // items[r], an order show_items sets up; the size check covers rows with no item behind them.
  for (auto& it : items) it.selected = false;
  for (const QModelIndex& i : selectionModel()->selectedRows())
    if (size_t(i.row()) < items.size()) items[size_t(i.row())].selected = true;
}

void CJobView::show_items() {
  const auto& items = list_.items();
  // The frame answers itemSelectionChanged with ShowSelectedOutput, which leads back here through
  // Refresh. Without the blocker, clearing and restoring the selection would start that cycle
  // again from inside itself.
  QSignalBlocker block(this);
  clearSelection();
  setRowCount(int(items.size()));
  for (int r = 0; r < int(items.size()); ++r) {
    const JobItem& it = items[size_t(r)];
    const std::string cells[] = {it.path, it.key, it.label, std::to_string(it.pid), it.cpu, it.wall};
    for (int c = 0; c < 6; ++c) {
      QTableWidgetItem* cell = item(r, c);
      // Cells from earlier refreshes are reused and only get new text; a new one belongs to the
      // table once setItem has it.
      if (!cell) setItem(r, c, cell = new QTableWidgetItem);
      cell->setText(QString::fromStdString(cells[c]));
    }
    // Follows the item's flag, not the former row number. Select adds to the selection, so several
    // marked rows all come back.
    if (it.selected) selectionModel()->select(model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  fit_columns();
}

std::string CJobView::Refresh() {
  // Must come first: show_items clears the table's selection and rebuilds it from the flags stored
  // here.
  take_selection();
  const std::string key = list_.Refresh();
  show_items();
  return key;
}

void CJobView::KillSelected() {
  take_selection();
  // The rows are not redrawn here; the next Refresh does that.
  list_.KillSelected();
}

void CJobView::StartSelected() {
  take_selection();
  list_.StartSelected();
  show_items();
}

bool CJobView::IsSelectedJobRunning() {
  // A question that still writes: the flags are brought up to date first, so the answer concerns
  // the rows selected now.
  take_selection();
  return list_.IsSelectedJobRunning();
}

// ---- output pane

int64_t longest_line(const QByteArray& bytes) {
  int64_t longest = 0;
  qsizetype start = 0;
  for (qsizetype end; (end = bytes.indexOf('\n', start)) >= 0; start = end + 1)
    longest = std::max<int64_t>(longest, end - start);
  // Covers the last line, which has no newline after it: in "ab\ncdef" the loop finds 2 and this
  // part gives 7 - 3 = 4. Lengths are in bytes, not characters, and empty input gives 0.
  return std::max<int64_t>(longest, bytes.size() - start);
}

COutputView::COutputView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFont(ov::platform::window::text_pane_font());
  setPlainText(" ");
}

void COutputView::ShowJobOutput(const std::string& key) {
  if (key.empty()) {
    setPlainText(" ");
    shownKey_.clear();
    // No file has size -1, so the next output is loaded whatever its length.
    shownBytes_ = -1;
    return;
  }
  QFile file(QString::fromStdString(key + ".txt"));
  if (!file.open(QIODevice::ReadOnly)) {
    setPlainText(" ");
    shownKey_ = key;
    // The key is remembered although nothing could be read. When the file appears, -1 differs from
    // its size, even from 0, and the text is loaded as growth of the job already shown.
    shownBytes_ = -1;
    return;
  }
  const QByteArray bytes = file.read(kOutputBytes);
  // Key and byte count decide whether the text is set again. On a tick where both are unchanged
  // the pane is left alone, so the user keeps the scroll position and any marked text.
  const bool replace = key != shownKey_ || bytes.size() != shownBytes_;
  if (replace) {
    // Wrapping at word boundaries searches a line for its breaks again for
    // every row it lays out, so a line of a megabyte without blanks took
    // minutes and froze the window; such lines wrap anywhere.  The mode
    // changes on an empty pane: a change lays out the text it holds again.
    const QTextOption::WrapMode mode = longest_line(bytes) > kWordWrapLineBytes
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (mode != wordWrapMode()) {
      clear();
      setWordWrapMode(mode);
    }
    setPlainText(QString::fromUtf8(bytes));
  }
  // Compares with the key of the previous call, so it has to run before shownKey_ is updated
  // below. A newly chosen job shows its beginning, while new output of the same job moves the pane
  // to the end.
  if (replace && key == shownKey_) ScrollToEnd();
  shownBytes_ = bytes.size();
  shownKey_ = key;
}

void COutputView::ScrollToEnd() {
  QScrollBar* bar = verticalScrollBar();
  // The bar counts in lines here: f is the first one shown, n the number of text blocks and v how
  // many fit, at least 1. With f = 0, n = 100 and v = 20 the bar moves to 80, which leaves the
  // last 20 in view. If the rest already fits, nothing moves.
  const int f = bar->value(), n = blockCount();
  const int L = fontMetrics().lineSpacing();
  const int v = L > 0 ? std::max(1, viewport()->height() / L) : 1;
  if (v < n - f) bar->setValue(std::min(bar->maximum(), f + (n - f - v)));
}

std::vector<int> COutputView::Print(QPrinter& printer) {
  // Prints the whole document held by the pane, not just the marked or visible part, and keeps the
  // page starts in the view as well as returning them.
  pageStarts_ = ov::platform::window::print_text_pages(*document(), font(), printer, 1.0);
  return pageStarts_;
}

// ---- About box

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About Monitor");
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(kAboutText, this));
  texts->addWidget(new QLabel("Lists and controls the jobs of the Orvane job driver.", this));
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout(this);
  row->addWidget(icon);
  row->addLayout(texts);
  row->addWidget(ok, 0, Qt::AlignBottom);
}

// ---- frame

QAction* CMainFrame::add(QMenu* menu, int id, const QString& text, const QString& tip) {
  auto* a = new QAction(text, this);
  // The id kept here is what action() searches for later.
  a->setData(id);
  if (!tip.isEmpty()) a->setStatusTip(tip);
  // Without a menu the action is attached to the window itself, which is what makes its shortcut
  // work.
  if (menu) menu->addAction(a);
  else addAction(a);
  return a;
}

QAction* CMainFrame::action(int id) const {
  // Searches the frame's child actions, including those in menus. An action without data reads as
  // 0, so 0 cannot serve as an id. updateCommands uses the result unchecked, so its two ids must
  // exist before its first call.
  for (QAction* a : findChildren<QAction*>())
    if (a->data().toInt() == id) return a;
  return nullptr;
}

CMainFrame::CMainFrame(const std::string& install_dir, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(kTitle);
  resize(850, 400);
  splitter_ = new QSplitter(Qt::Vertical, this);
  jobView_ = new CJobView(install_dir, splitter_);
  outputView_ = new COutputView(splitter_);
  splitter_->addWidget(jobView_);
  splitter_->addWidget(outputView_);
  splitter_->setSizes({150, 70});
  setCentralWidget(splitter_);
  statusBar()->showMessage("Ready");

  QMenu* file = menuBar()->addMenu("&File");
  connect(add(file, ID_APP_EXIT, "E&xit", "Quit the Monitor"), &QAction::triggered, this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu("&Edit");
  QAction* copy = add(edit, ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard");
  copy->setShortcuts({QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Insert")});
  // Copies from the output pane whichever pane has the focus.
  connect(copy, &QAction::triggered, outputView_, &QPlainTextEdit::copy);
  QAction* kill = add(edit, ID_KILL_SELECTED, "&Kill Selected", "Kill the selected job.");
  connect(kill, &QAction::triggered, this, [this] { jobView_->KillSelected(); });
  QAction* start = add(edit, ID_START_SELECTED, "Start Selected", "Start the selected job.");
  connect(start, &QAction::triggered, this, [this] { jobView_->StartSelected(); });
  // Brings the enabled state up to date as the menu opens, without waiting for the next timer
  // tick.
  connect(edit, &QMenu::aboutToShow, this, &CMainFrame::updateCommands);
  QMenu* options = menuBar()->addMenu("Options");
  connect(add(options, ID_OPTIONS_LIMITS, "Limits"), &QAction::triggered, this, [this] {
    CLimitsDlg dlg(this);
    // exec runs its own event loop, so the timer goes on refreshing the list behind the open
    // dialog.
    dlg.exec();
  });
  QMenu* help = menuBar()->addMenu("&Help");
  connect(add(help, ID_APP_ABOUT, "&About Monitor...", "Display program information, version number and copyright"),
          &QAction::triggered, this, [this] {
            CAboutDlg dlg(this);
            dlg.exec();
          });
  // Cut and paste have keys but never apply to a read-only pane.
  QAction* cut = add(nullptr, ID_EDIT_CUT, "Cu&t");
  cut->setShortcuts({QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")});
  cut->setEnabled(false);
  QAction* paste = add(nullptr, ID_EDIT_PASTE, "&Paste");
  paste->setShortcuts({QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")});
  paste->setEnabled(false);
  // The output pane's print command has no menu item, only its key.
  QAction* print = add(nullptr, ID_FILE_PRINT, "&Print...");
  print->setShortcut(QKeySequence::Print);
  connect(print, &QAction::triggered, this, [this] {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, this);
    // The dialog puts the user's choices into printer; on Cancel nothing is printed.
    if (dlg.exec() == QDialog::Accepted) outputView_->Print(printer);
  });
  QAction* next = add(nullptr, ID_NEXT_PANE, "Next Pane");
  next->setShortcut(QKeySequence("F6"));
  QAction* prev = add(nullptr, ID_PREV_PANE, "Previous Pane");
  prev->setShortcut(QKeySequence("Shift+F6"));
  // With two panes, next and previous are the same move. If neither has the focus, the job list
  // gets it.
  auto other_pane = [this] { (jobView_->hasFocus() ? static_cast<QWidget*>(outputView_) : jobView_)->setFocus(); };
  connect(next, &QAction::triggered, this, other_pane);
  connect(prev, &QAction::triggered, this, other_pane);

  // Connected to the same slot as the timer, so a newly selected job's output appears at once
  // instead of at the next tick.
  connect(jobView_, &QTableWidget::itemSelectionChanged, this, &CMainFrame::ShowSelectedOutput);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &CMainFrame::ShowSelectedOutput);
  timer_->start(kTimerMs);
  // Sets the first state of the Kill and Start commands, which is possible only now that both
  // actions and the job view exist.
  updateCommands();
}

void CMainFrame::updateCommands() {
  const bool running = jobView_->IsSelectedJobRunning();
  action(ID_KILL_SELECTED)->setEnabled(running);
  action(ID_START_SELECTED)->setEnabled(running);
}

void CMainFrame::ShowSelectedOutput() {
  // Refresh comes first because it yields the key whose output is shown, and updateCommands comes
  // last so that it judges the refreshed list.
  const std::string key = jobView_->Refresh();
  outputView_->ShowJobOutput(key);
  updateCommands();
}

}  // namespace ov::joblook
