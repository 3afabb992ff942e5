// A look into a running joblook from outside, for the program's own test:
// preloaded into the process (LD_PRELOAD), it waits for the main window,
// writes what it shows to the file named by ORVANE_PROBE_REPORT, opens the
// About box through its menu command and adds the box's texts.  With
// ORVANE_PROBE_STATUS set it then waits (the program's own timer refreshes
// the list) for a job row of that status and adds the rows.  Then it ends the
// program.  Nothing of it is linked into joblook itself.
//
// Report lines, tab-separated:
//   title <text> | size <w> <h> | status <message> | menu <title> |
//   item <text> <enabled 0/1> <status tip> | about <title> | label <text> |
//   row <job> <path> <status> <process id> | end
// The report is replaced whole (written aside, then renamed): it appears
// after the About box, and again with the rows and "end" at the close.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "platform/window/testing/probe_report.h"

namespace {

constexpr int kAboutCommand = 57664;
constexpr int kLookMs = ov::testing::kProbeLookMs;
constexpr int kGiveUpLooks = ov::testing::kProbeGiveUpLooks;

QStringList report;

void write_report() { ov::testing::write_probe_report(report); }

void finish() {
  report << "end";
  write_report();
  QCoreApplication::exit(0);
}

QMainWindow* shown_frame() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* frame = qobject_cast<QMainWindow*>(w); frame && frame->isVisible()) return frame;
  return nullptr;
}

// The modal About box, once its exec has shown it.
void look_for_about(int looks) {
  auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (!box) {
    if (looks < kGiveUpLooks) QTimer::singleShot(kLookMs, [looks] { look_for_about(looks + 1); });
    return;
  }
  report << "about\t" + box->windowTitle();
  for (QLabel* l : box->findChildren<QLabel*>())
    if (!l->text().isEmpty()) report << "label\t" + l->text();
  box->accept();
}

void describe(QMainWindow* frame) {
  report << "title\t" + frame->windowTitle();
  report << QString("size\t%1\t%2").arg(frame->width()).arg(frame->height());
  report << "status\t" + frame->statusBar()->currentMessage();
  QAction* about = nullptr;
  for (QAction* m : frame->menuBar()->actions()) {
    report << "menu\t" + m->text();
    if (!m->menu()) continue;
    for (QAction* a : m->menu()->actions()) {
      report << QString("item\t%1\t%2\t%3").arg(a->text()).arg(a->isEnabled() ? 1 : 0).arg(a->statusTip());
      if (a->data().toInt() == kAboutCommand) about = a;
    }
  }
  if (about) {
    QTimer::singleShot(kLookMs, [] { look_for_about(0); });
    about->trigger();  // returns when the box is closed
  }
}

bool has_row_of_status(const QTableWidget* table, const QString& status) {
  for (int r = 0; r < table->rowCount(); ++r)
    if (table->item(r, 2) && table->item(r, 2)->text() == status) return true;
  return false;
}

void look_for_row(QTableWidget* table, const QString& status, int looks) {
  if (!has_row_of_status(table, status) && looks < kGiveUpLooks) {
    QTimer::singleShot(kLookMs, [=] { look_for_row(table, status, looks + 1); });
    return;
  }
  for (int r = 0; r < table->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < 4; ++c) cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
    report << "row\t" + cells.join('\t');
  }
  finish();
}

void probe(QMainWindow* frame) {
  describe(frame);
  const QString status = qEnvironmentVariable("ORVANE_PROBE_STATUS");
  auto* table = frame->findChild<QTableWidget*>();
  if (status.isEmpty() || !table) return finish();
  write_report();
  look_for_row(table, status, 0);
}

void look_for_frame(int looks) {
  if (QMainWindow* frame = shown_frame()) return probe(frame);
  if (looks >= kGiveUpLooks) return finish();
  QTimer::singleShot(kLookMs, [looks] { look_for_frame(looks + 1); });
}

void start_probe() {
  if (qEnvironmentVariableIsEmpty("ORVANE_PROBE_REPORT")) return;
  QTimer::singleShot(0, [] { look_for_frame(0); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_probe)
