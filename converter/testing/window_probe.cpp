// A look into a running converter from outside, for the program's own test:
// preloaded into the process (LD_PRELOAD), it waits for the main dialog and
// writes what it shows to the file named by ORVANE_PROBE_REPORT.  Then it
// types ORVANE_PROBE_UNIX, ORVANE_PROBE_PC and ORVANE_PROBE_NAME into the
// three fields, clicks "Convert PC to Unix" and reports the box that answers,
// saves the screen as ORVANE_PROBE_SHOT, opens the about box through its
// menu item and reports it, and last clicks the exit button, so the program
// ends by itself.  Nothing of it is linked into converter.
//
// Report lines, tab-separated:
//   title <text> | geometry <x> <y> <w> <h> | edit <id> <text> |
//   box <icon> <text> | shot <0/1> | about <title> <object name> |
//   label <text> | end
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "platform/window/testing/probe_report.h"

namespace {

constexpr int kLookMs = ov::testing::kProbeLookMs;
constexpr int kGiveUpLooks = ov::testing::kProbeGiveUpLooks;

QStringList report;

void write_report() { ov::testing::write_probe_report(report); }

// Runs `act` on the modal window of type W other than `below` (the main
// dialog, itself modal) once one is up: exec shows it after the call that
// opened it has started.
template <class W>
void when_modal(QWidget* below, std::function<void(W*)> act, int looks = 0) {
  auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
  if (w && w != below && w->isVisible()) return act(w);
  if (looks < kGiveUpLooks)
    QTimer::singleShot(kLookMs, [below, act, looks] { when_modal<W>(below, act, looks + 1); });
}

QDialog* main_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == "102") return d;
  return nullptr;
}

template <class W>
W* control(QWidget* dialog, int id) {
  return dialog->findChild<W*>(QString::number(id));
}

void finish(QDialog* dialog) {
  report << "end";
  write_report();
  if (auto* exit = control<QPushButton>(dialog, 1)) exit->click();
}

void look_at_about(QDialog* dialog) {
  QAction* about = nullptr;
  for (QAction* a : dialog->actions())
    if (a->data().toInt() == 16) about = a;
  if (!about) return finish(dialog);
  when_modal<QDialog>(dialog, [](QDialog* box) {
    report << "about\t" + box->windowTitle() + "\t" + box->objectName();
    for (QLabel* l : box->findChildren<QLabel*>())
      if (!l->text().isEmpty()) report << "label\t" + l->text();
    box->accept();
  });
  about->trigger();  // returns when the box is closed
  finish(dialog);
}

void take_shot(QDialog* dialog) {
  const QString path = qEnvironmentVariable("ORVANE_PROBE_SHOT");
  const bool saved = !path.isEmpty() && QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG");
  report << QString("shot\t%1").arg(saved ? 1 : 0);
  look_at_about(dialog);
}

void convert(QDialog* dialog) {
  const std::pair<int, const char*> fields[] = {
      {1000, "ORVANE_PROBE_UNIX"}, {1003, "ORVANE_PROBE_PC"}, {1005, "ORVANE_PROBE_NAME"}};
  for (const auto& [id, variable] : fields)
    if (auto* e = control<QLineEdit>(dialog, id)) e->setText(qEnvironmentVariable(variable));
  when_modal<QMessageBox>(dialog, [](QMessageBox* box) {
    report << QString("box\t%1\t%2").arg(static_cast<int>(box->icon())).arg(box->text());
    box->accept();
  });
  if (auto* b = control<QPushButton>(dialog, 1004)) b->click();  // returns when the box is closed
  // Once the dialog has repainted where the box was.
  QTimer::singleShot(500, dialog, [dialog] { take_shot(dialog); });
}

void describe(QDialog* dialog) {
  report << "title\t" + dialog->windowTitle();
  const QRect g = dialog->frameGeometry();
  report << QString("geometry\t%1\t%2\t%3\t%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
  for (int id : {1000, 1003, 1005})
    if (auto* e = control<QLineEdit>(dialog, id)) report << QString("edit\t%1\t%2").arg(id).arg(e->text());
  write_report();
  convert(dialog);
}

void look_for_dialog(int looks) {
  if (QDialog* dialog = main_dialog()) {
    // Shown, then given time to be drawn before anything is typed.
    QTimer::singleShot(300, dialog, [dialog] { describe(dialog); });
    return;
  }
  if (looks >= kGiveUpLooks) {
    report << "end";
    write_report();
    QCoreApplication::exit(1);
    return;
  }
  QTimer::singleShot(kLookMs, [looks] { look_for_dialog(looks + 1); });
}

void start_probe() {
  if (qEnvironmentVariableIsEmpty("ORVANE_PROBE_REPORT")) return;
  QTimer::singleShot(0, [] { look_for_dialog(0); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start_probe)
