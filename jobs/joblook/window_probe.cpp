// A look into a running joblook from outside, for the program's own test:
// preloaded into the process (LD_PRELOAD), it waits for the main window,
// writes what it shows to the file named by ORVANE_PROBE_REPORT, opens the
// About box through its menu command, adds the box's texts, and ends the
// program.  Nothing of it is linked into joblook itself.
//
// Report lines, tab-separated:
//   title <text> | size <w> <h> | status <message> | menu <title> |
//   item <text> <enabled 0/1> <status tip> | about <title> | label <text> | end
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int kAboutCommand = 57664;
constexpr int kLookMs = 50;
constexpr int kGiveUpLooks = 400;  // 20 s: a loaded machine starts slowly

QStringList report;

void finish() {
  report << "end";
  QFile out(qEnvironmentVariable("ORVANE_PROBE_REPORT"));
  if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write((report.join('\n') + '\n').toUtf8());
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
  finish();
}

void look_for_frame(int looks) {
  if (QMainWindow* frame = shown_frame()) return describe(frame);
  if (looks >= kGiveUpLooks) return finish();
  QTimer::singleShot(kLookMs, [looks] { look_for_frame(looks + 1); });
}

void start_probe() {
  if (qEnvironmentVariableIsEmpty("ORVANE_PROBE_REPORT")) return;
  QTimer::singleShot(0, [] { look_for_frame(0); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_probe)
