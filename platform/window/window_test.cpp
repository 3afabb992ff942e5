// The window layer on Qt's offscreen platform: commands, message boxes and
// file dialogs through their scripts and for real, idle time and timers, the
// document framework with the recent files, controls by number.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/registry/registry.h"
#include "platform/window/commands.h"
#include "platform/window/controls.h"
#include "platform/window/document.h"
#include "platform/window/file_dialog.h"
#include "platform/window/idle.h"
#include "platform/window/message_box.h"
#include "platform/window/testing/demo_window.h"
#include "platform/window/window_test_support.h"

namespace win = ov::platform::window;
namespace fs = std::filesystem;
using ov::testing::FileDialogScript;
using ov::testing::MessageBoxScript;
using ov::testing::TempFolder;
using ov::testing::wait_until;

namespace {

// Writes a single byte, replacing what the file held. A failure is not reported: in a missing
// folder no file appears.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

// ---- commands

TEST(Commands, TheDemoMenuShowsEnabledDisabledAndChecked) {
  ov::testing::DemoWindow window;
  struct Case {
    int id;
    bool enabled, checked;
  };
  // The expected values are those set by DemoWindow's updates: Enable(false) for ID_DEMO_DISABLED
  // alone, SetCheck(1) for ID_DEMO_CHECKED alone.
  for (const Case c :
       {Case{ov::testing::ID_DEMO_ENABLED, true, false}, Case{ov::testing::ID_DEMO_DISABLED, false, false},
        Case{ov::testing::ID_DEMO_CHECKED, true, true}}) {
    const win::CommandState s = window.commands().state(c.id);
    EXPECT_EQ(s.enabled, c.enabled) << c.id;
    EXPECT_EQ(s.checked, c.checked) << c.id;
  }
  // run() refuses a disabled command by returning false, and the counter that stays at 0 shows
  // that the handler was not reached.
  EXPECT_FALSE(window.commands().run(ov::testing::ID_DEMO_DISABLED));
  EXPECT_EQ(window.runs(ov::testing::ID_DEMO_DISABLED), 0);
  EXPECT_TRUE(window.commands().run(ov::testing::ID_DEMO_ENABLED));
  EXPECT_EQ(window.runs(ov::testing::ID_DEMO_ENABLED), 1);
  // The menu items follow, and triggering one runs its command once.
  const QList<QAction*> items = window.menu()->actions();
  // An ASSERT, because the indexes below would run past the end of a shorter list.
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "&Enabled");
  EXPECT_TRUE(items[0]->isEnabled());
  EXPECT_FALSE(items[1]->isEnabled());
  EXPECT_TRUE(items[2]->isChecked());
  // QAction toggles a checkable item by itself when triggered, so this one would end up unchecked
  // if the table did not write the state back.
  items[2]->trigger();
  EXPECT_EQ(window.runs(ov::testing::ID_DEMO_CHECKED), 1);
  EXPECT_TRUE(items[2]->isChecked());  // triggering does not flip what the update says
}

// The update reads `allowed` by reference, so the test can change the answer without telling the
// table, and then see which events make the table ask again.
TEST(Commands, UpdatesRunBeforeAMenuOpensAndBeforeEveryRun) {
  win::CommandTable table;
  bool allowed = true;
  int runs = 0;
  const int kId = 32800;
  table.on(
      kId, [&] { ++runs; }, [&](win::CCmdUI& ui) { ui.Enable(allowed); });
  QMenu menu;
  QAction* item = menu.addAction("&Go");
  // A child of the menu for ownership only, never added as an item. It stands for a shortcut,
  // which can fire without the menu having been opened.
  QAction* accelerator = new QAction("Go", &menu);
  table.bind(item, kId);
  table.bind(accelerator, kId);
  table.bind(&menu);
  EXPECT_TRUE(item->isEnabled());
  // Disallowed since the last update: the actions still look enabled, but
  // triggering one runs nothing, and the actions then follow.
  allowed = false;
  // Still the answer from the time of binding; nothing has run the update since.
  EXPECT_TRUE(accelerator->isEnabled());
  accelerator->trigger();
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(item->isEnabled());
  EXPECT_FALSE(accelerator->isEnabled());
  // Allowed again: opening the menu updates it.
  allowed = true;
  // popup() returns at once, unlike exec(), so the next line can look at the item while the menu
  // is open.
  menu.popup(QPoint(0, 0));
  EXPECT_TRUE(item->isEnabled());
  menu.hide();
  item->trigger();
  EXPECT_EQ(runs, 1);
}

// While `text` is empty and `check` is -1 the update touches nothing. The test goes from there to
// written values and back, to show that untouched means "keep the last value" and not "return to
// the default".
TEST(Commands, WhatAnUpdateLeavesAloneStaysAsItWas) {
  win::CommandTable table;
  std::string text;
  // -1 means that SetCheck is not called; 0 and 1 are passed on as check values.
  int check = -1;
  table.on(
      1, [] {},
      [&](win::CCmdUI& ui) {
        if (!text.empty()) ui.SetText(text);
        if (check >= 0) ui.SetCheck(check);
      });
  table.on(2, nullptr);                                        // no handler, no update: disabled
  table.on(3, [] {});                                          // a handler and no update: enabled
  table.on(4, nullptr, [](win::CCmdUI& ui) { ui.Enable(); });  // enabled, does nothing
  QAction one("&One"), two("Two"), three("Three"), four("Four");
  QLabel pane("   ");
  table.bind(&one, 1);
  table.bind(&two, 2);
  table.bind(&three, 3);
  table.bind(&four, 4);
  // Bound to the same number as `one`, so a single update has to reach both an action and a label.
  table.bind(&pane, 1);
  EXPECT_EQ(table.state(1).text, "&One");
  EXPECT_FALSE(one.isCheckable());
  EXPECT_FALSE(table.state(2).enabled);
  EXPECT_FALSE(two.isEnabled());
  EXPECT_TRUE(table.state(3).enabled);
  EXPECT_TRUE(table.state(4).enabled);
  // The result says that the command was enabled, not that something was done: command 4 has no
  // handler and still gives true.
  EXPECT_TRUE(table.run(4));
  text = "Hits=3";
  check = 1;
  // Asking for the state runs the update. No event loop turns in this test, so the new texts of
  // the action and the label checked next come from this call.
  EXPECT_EQ(table.state(1).text, "Hits=3");
  EXPECT_EQ(one.text(), "Hits=3");
  EXPECT_EQ(pane.text(), "Hits=3");
  EXPECT_TRUE(one.isChecked());
  text.clear();
  check = -1;
  // The update is silent again: the text stays "Hits=3" instead of going back to "&One", and the
  // check mark stays too.
  const win::CommandState s = table.state(1);
  EXPECT_EQ(s.text, "Hits=3");
  EXPECT_TRUE(s.checked);
  EXPECT_EQ(pane.text(), "Hits=3");
  check = 0;
  EXPECT_FALSE(table.state(1).checked);
  EXPECT_FALSE(one.isChecked());
}

TEST(Commands, TheApplicationUpdatesThemAtIdleTime) {
  // The idle pass comes from this object, so it has to live through the wait below.
  win::CWinAppBase app("Orvane Test");
  win::CommandTable table;
  std::string text = "first";
  table.on(61462, nullptr, [&](win::CCmdUI& ui) { ui.SetText(text); });
  QLabel pane;
  table.bind(&pane, 61462);
  EXPECT_EQ(pane.text(), "first");
  text = "second";
  // No menu opens and nothing is triggered or asked for its state here, so the second text can
  // arrive only through the event loop that turns during the wait.
  EXPECT_TRUE(wait_until([&] { return pane.text() == "second"; }, 5000));
}

// ---- message boxes

TEST(MessageBoxes, AScriptAnswersAndRecordsTheFlags) {
  struct Case {
    std::string text;
    unsigned flags;
    int answer;
  };
  const std::vector<Case> cases = {
      {"Save changes to Orvane?", win::MB_YESNOCANCEL | win::MB_ICONQUESTION, win::IDCANCEL},
      {"Water has completed.", win::MB_OK, win::IDOK},
      {"Delete \"Water\" ?", win::MB_OKCANCEL | win::MB_ICONQUESTION, win::IDOK},
      {"Unable to export molecule.", win::MB_ICONERROR, win::IDOK},
  };
  MessageBoxScript script;
  // Answers are handed out in the order they were queued, so both loops must walk the cases in the
  // same order.
  for (const Case& c : cases) script.answer(c.answer);
  for (const Case& c : cases) EXPECT_EQ(win::MessageBox(c.text, c.flags), c.answer) << c.text;
  ASSERT_EQ(script.boxes().size(), cases.size());
  // MB_YESNOCANCEL | MB_ICONQUESTION is 0x3 | 0x20 = 0x23.
  EXPECT_EQ(script.boxes()[0].flags, 0x23u);
  EXPECT_EQ(script.boxes()[1].flags, 0u);
  EXPECT_EQ(script.boxes()[2].text, "Delete \"Water\" ?");
}

// The test main calls fail_unscripted_windows() before the tests run, and that is what answers
// here. A real box would block in exec() with nobody to press a button, hence the clock.
TEST(MessageBoxes, AnUnscriptedBoxFailsAtOnce) {
  QElapsedTimer clock;
  clock.start();
  int answer = 0;
  // The macro swallows the expected failure, so this test passes only if the box reported one. The
  // call still returns, and its answer is checked below.
  EXPECT_NONFATAL_FAILURE(answer = win::MessageBox("Cannot open the Document.", win::MB_ICONERROR),
                          "a message box nobody answered: \"Cannot open the Document.\"");
  EXPECT_LT(clock.elapsed(), 1000);
  // The fallback answers agree with closing a real box: IDOK when there is just an OK button,
  // IDCANCEL for MB_YESNOCANCEL.
  EXPECT_EQ(answer, win::IDOK);
  EXPECT_NONFATAL_FAILURE(answer = win::MessageBox("Save changes to Orvane?", win::MB_YESNOCANCEL), "nobody answered");
  EXPECT_EQ(answer, win::IDCANCEL);
}

// Calls show_message_box directly, because MessageBox would go to the hook and fail the test.
TEST(MessageBoxes, TheRealBoxHasTheButtonsAndIconOfItsFlags) {
  struct Case {
    unsigned flags;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton press;  // NoButton: closed without a button
    int answer;
  };
  using B = QMessageBox;
  for (const Case& c : {
           Case{win::MB_OK, B::Ok, B::NoIcon, B::Ok, win::IDOK},
           Case{win::MB_OKCANCEL | win::MB_ICONQUESTION, B::Ok | B::Cancel, B::Question, B::Cancel, win::IDCANCEL},
           Case{win::MB_YESNOCANCEL | win::MB_ICONEXCLAMATION, B::Yes | B::No | B::Cancel, B::Warning, B::No,
                win::IDNO},
           Case{win::MB_YESNO | win::MB_ICONINFORMATION, B::Yes | B::No, B::Information, B::Yes, win::IDYES},
           Case{win::MB_YESNO | win::MB_ICONERROR, B::Yes | B::No, B::Critical, B::NoButton, win::IDNO},
           Case{win::MB_OKCANCEL, B::Ok | B::Cancel, B::NoIcon, B::NoButton, win::IDCANCEL},
       }) {
    QMessageBox::StandardButtons seen;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    // The function runs inside the box's own loop, once the box has been painted. It has to press
    // or close something, or exec() would not return. What it sees is copied out, since the box is
    // destroyed before the call returns.
    const int answer = win::show_message_box("<b>Water</b> & ice", c.flags, [&](QMessageBox& box) {
      seen = box.standardButtons();
      icon = box.icon();
      text = box.text();
      format = box.textFormat();
      // The two NoButton cases cover the fallback: MB_YESNO comes back as IDNO, MB_OKCANCEL as
      // IDCANCEL.
      if (c.press == QMessageBox::NoButton)
        box.close();
      else
        box.button(c.press)->click();
    });
    EXPECT_EQ(seen, c.buttons) << c.flags;
    EXPECT_EQ(icon, c.icon) << c.flags;
    EXPECT_EQ(text, "<b>Water</b> & ice");
    EXPECT_EQ(format, Qt::PlainText);  // a name is never read as markup
    EXPECT_EQ(answer, c.answer) << c.flags;
  }
}

// ---- file dialogs

TEST(FileDialogs, FiltersBecomeQtsForm) {
  struct Case {
    std::string framework, qt;
  };
  // The framework writes label|patterns pairs with a closing bar; Qt wants the patterns in
  // brackets after the label, parted by spaces, and ";;" between filters. So "*.orvane;*.ovinput"
  // becomes "(*.orvane *.ovinput)", and "Molecules", which has no brackets, is given them. A list
  // that ends in one bar instead of two is read as well, and an empty filter stays empty.
  for (const Case& c : std::vector<Case>{
           {"Orvane Doc (*.orvane)|*.orvane|All Files (*.*)|*.*||", "Orvane Doc (*.orvane);;All Files (*.*)"},
           {"Orvane Doc's (*.orvane; *.ovinput)|*.orvane;*.ovinput|All Files (*.*)|*.*||",
            "Orvane Doc's (*.orvane *.ovinput);;All Files (*.*)"},
           {"Orvane Archive(*.ovarchive)|*.ovarchive|Bitmap file(*.bmp)|*.bmp||",
            "Orvane Archive (*.ovarchive);;Bitmap file (*.bmp)"},
           {"Orvane Doc (*.orvane)|*.orvane|", "Orvane Doc (*.orvane)"},
           {"Molecules|*.mol;*.mo2||", "Molecules (*.mol *.mo2)"},
           {"", ""},
       })
    EXPECT_EQ(win::qt_filter(c.framework), c.qt) << c.framework;
}

TEST(FileDialogs, TheTypedNameGetsTheFolderAndTheDefaultExtension) {
  TempFolder t;
  touch(t.path + "/a.orvane");
  touch(t.path + "/plain");
  // The differences that matter below: kOpen demands an existing file, while kSave asks before
  // overwriting and accepts a new name. Both demand an existing folder.
  const unsigned kOpen = win::OFN_HIDEREADONLY | win::OFN_PATHMUSTEXIST | win::OFN_FILEMUSTEXIST |
                         win::OFN_NONETWORKBUTTON | win::OFN_LONGNAMES;
  const unsigned kSave = win::OFN_OVERWRITEPROMPT | win::OFN_HIDEREADONLY | win::OFN_PATHMUSTEXIST |
                         win::OFN_NONETWORKBUTTON | win::OFN_LONGNAMES;
  const std::string filter = "Orvane Doc (*.orvane)|*.orvane|All Files (*.*)|*.*||";
  struct Case {
    bool open;
    unsigned flags;
    // No value means that the dialog is cancelled. That is different from an empty string, which
    // is an empty name that was accepted; with kOpen it gives no result either.
    std::optional<std::string> typed;
    std::optional<std::string> result;
  };
  // " sub/../c " shows the order of the steps: the blanks go, the path is folded to "c" in the
  // start folder, and ".orvane" is added. No folder "sub" exists, so the folding must come before
  // the check of the folder. "b.txt" keeps the extension it was typed with.
  for (const Case& c : std::vector<Case>{
           {false, kSave, "b", t.path + "/b.orvane"},
           {false, kSave, std::nullopt, std::nullopt},  // Cancel
           {false, kSave, "b.txt", t.path + "/b.txt"},
           {false, kSave, " sub/../c ", t.path + "/c.orvane"},
           {false, kSave, "/tmp/ovwin-no-such-folder/b", std::nullopt},  // the folder must exist
           {false, win::OFN_HIDEREADONLY, "/tmp/ovwin-no-such-folder/b", "/tmp/ovwin-no-such-folder/b.orvane"},
           {false, 0x221806, "new", t.path + "/new.orvane"},  // the document's save word: a new file is fine
           {false, 0x221806, "/tmp/ovwin-no-such-folder/b", std::nullopt},
           {true, kOpen, "a", t.path + "/a.orvane"},
           {true, kOpen, "missing", std::nullopt},     // the file must exist
           {true, kOpen, "plain", t.path + "/plain"},  // no plain.orvane: the name as it stands
           {true, kOpen, t.path, std::nullopt},        // a folder is no file
           {true, win::OFN_HIDEREADONLY, "missing", t.path + "/missing.orvane"},
           {true, kOpen, "", std::nullopt},
       }) {
    // A new script for each case, so requests() holds just the one request of that case.
    FileDialogScript script;
    if (c.typed)
      script.type(*c.typed);
    else
      script.cancel();
    EXPECT_EQ(win::FileDialog(c.open, "orvane", "", c.flags, filter, t.path), c.result) << c.typed.value_or("cancel");
    ASSERT_EQ(script.requests().size(), 1u);
    const win::FileDialogRequest& r = script.requests()[0];
    EXPECT_EQ(r.open, c.open);
    EXPECT_EQ(r.filter, "Orvane Doc (*.orvane);;All Files (*.*)");
    EXPECT_EQ(r.folder, t.path);
    EXPECT_EQ(r.flags, c.flags);
  }
  // An initial path names the folder and the name the dialog starts with.
  FileDialogScript script;
  script.type("d");
  // The folder of the initial path wins over "/elsewhere", and the typed "d" replaces the
  // suggested name "Orvane".
  EXPECT_EQ(win::FileDialog(false, "orvane", t.path + "/Orvane", kSave, filter, "/elsewhere", {"Append", "Append"}),
            t.path + "/d.orvane");
  EXPECT_EQ(script.requests()[0].folder, t.path);
  EXPECT_EQ(script.requests()[0].file_name, "Orvane");
  EXPECT_EQ(script.requests()[0].caption, "Append");
  // Nobody answering fails the test at once.
  std::optional<std::string> got = "x";
  {
    // Nothing is queued here, so the request is reported as a failure and comes back empty. `got`
    // starts as "x" so that the check below proves it was assigned.
    FileDialogScript none;
    EXPECT_NONFATAL_FAILURE(got = win::FileDialog(true, "orvane", "", kOpen, filter, t.path), "nobody answered");
  }
  EXPECT_EQ(got, std::nullopt);
}

TEST(FileDialogs, TheRealDialogCompletesAndChecksTheName) {
  TempFolder t;
  touch(t.path + "/old.orvane");
  const std::string filter = "Orvane Doc (*.orvane)|*.orvane|All Files (*.*)|*.*||";
  // The request is built once and shown twice. The pair at the end gives the caption and the label
  // of the accept button.
  const auto request = win::file_dialog_request(false, "orvane", "", win::OFN_OVERWRITEPROMPT | win::OFN_PATHMUSTEXIST,
                                                filter, t.path, {"Save It", "Keep"});
  // A new name: completed and taken.
  QString caption, accept_label;
  // Runs while the dialog is open and has to end it, since the call blocks until then.
  auto got = win::show_file_dialog(request, [&](QFileDialog& d) {
    caption = d.windowTitle();
    accept_label = d.labelText(QFileDialog::Accept);
    ov::testing::type_file_name(d, "b");
    // QFileDialog declares accept() protected, while QDialog's is public. The call is virtual, so
    // the file dialog's own checks still run.
    static_cast<QDialog&>(d).accept();
  });
  EXPECT_EQ(got, t.path + "/b.orvane");
  EXPECT_EQ(caption, "Save It");
  EXPECT_EQ(accept_label, "Keep");
  // An existing file: the question names the completed file; No keeps the
  // dialog open, and Cancel then gives nothing.
  QString question;
  got = win::show_file_dialog(request, [&](QFileDialog& d) {
    // Queued before accept() below, which opens the question and stays in the question's loop. The
    // timer fires inside that loop, where the question is the active modal widget.
    QTimer::singleShot(0, &d, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      question = box->text();
      box->button(QMessageBox::No)->click();
      // Put off by one more timer, so that the question can close before the dialog is looked at.
      QTimer::singleShot(0, &d, [&d] {
        EXPECT_TRUE(d.isVisible());
        d.reject();
      });
    });
    ov::testing::type_file_name(d, "old");
    // "old" is completed to old.orvane, which exists, and the request carries OFN_OVERWRITEPROMPT:
    // this call brings up the question.
    static_cast<QDialog&>(d).accept();
  });
  EXPECT_EQ(got, std::nullopt);
  EXPECT_EQ(question.toStdString(), t.path + "/old.orvane already exists.\nDo you want to replace it?");
}

// ---- idle time and timers

TEST(Idle, CountsUpWhileAskedThenWaitsForTheNextEvent) {
  std::vector<long> counts;
  win::IdleHook hook([&](long count) {
    counts.push_back(count);
    // Counts 0, 1 and 2 ask for another turn; count 3 returns false, which sets the count back to
    // 0 for the turn after the next event.
    return count < 3;
  });
  // An empty timer is enough: the loop wakes for it and then is about to wait again, which is the
  // moment the hook runs.
  QTimer::singleShot(50, [] {});  // one event after the idle turns end
  // The condition never holds, so this just turns the event loop for 300 ms.
  wait_until([] { return false; }, 300);
  // At least five, since other events may add turns. An ASSERT, because begin() + 5 below needs
  // that many.
  ASSERT_GE(counts.size(), 5u);
  EXPECT_EQ(std::vector<long>(counts.begin(), counts.begin() + 5), (std::vector<long>{0, 1, 2, 3, 0}));
}

TEST(Idle, TheNewestHookRunsAndAnApplicationHookRestsDuringAModalLoop) {
  int outer = 0, inner = 0, modal = 0;
  // The comma expression counts the call and then returns false, so no further turn is asked for.
  win::IdleHook a([&](long) { return ++outer, false; });
  {
    // Created later, so it is at the back of the driver's list and runs instead of `a`. Its
    // destructor at the end of the block gives the idle time back to `a`.
    win::IdleHook b([&](long) { return ++inner, false; });
    QTimer::singleShot(20, [] {});
    wait_until([] { return false; }, 100);
    EXPECT_GT(inner, 0);
    EXPECT_EQ(outer, 0);
  }
  QTimer::singleShot(20, [] {});
  wait_until([] { return false; }, 100);
  EXPECT_GT(outer, 0);
  // A dialog's own loop: the application's hook rests during it, a hook
  // made for the loop runs.
  const int outer_before = outer;
  {
    QDialog dialog;
    // While exec() runs, activeModalWidget() is the dialog, so the driver returns before it calls
    // an Application hook. The 100 ms leave time for idle moments in which `a` could have run.
    QTimer::singleShot(100, &dialog, &QDialog::accept);
    dialog.exec();
  }
  EXPECT_EQ(outer, outer_before);
  // Declared before the hook whose handler refers to it, so it is destroyed after that hook.
  QDialog dialog;
  win::IdleHook m(
      [&](long count) {
        ++modal;
        // Nothing else closes this dialog: exec() returns only because the hook ran inside the
        // dialog's loop.
        if (count == 0) QTimer::singleShot(20, &dialog, &QDialog::accept);
        return false;
      },
      win::IdleHook::Scope::ModalLoop);
  dialog.exec();
  EXPECT_GT(modal, 0);
}

TEST(Idle, TimersByNumber) {
  std::map<int, int> fired;
  win::TimerTable timers([&](int id) { ++fired[id]; });
  timers.SetTimer(2, 10);
  timers.SetTimer(5, 15);
  EXPECT_TRUE(wait_until([&] { return fired[2] >= 3 && fired[5] >= 2; }, 5000));
  EXPECT_TRUE(timers.KillTimer(2));
  // Timer 2 is still in the table but stopped, and 7 was never set. Both count as "not running"
  // and give false.
  EXPECT_FALSE(timers.KillTimer(2));
  EXPECT_FALSE(timers.KillTimer(7));
  // Read right after the kill, with no turn of the event loop in between, so no expiry can slip in
  // before the numbers are taken.
  const int two = fired[2], five = fired[5];
  // Timer 5 serves as the clock: three more expiries take about 3 * 15 = 45 ms, in which a running
  // timer 2 would have fired about four times.
  EXPECT_TRUE(wait_until([&] { return fired[5] >= five + 3; }, 5000));
  EXPECT_EQ(fired[2], two);
  // A handler may kill the timer that called it.
  win::TimerTable once([&](int id) {
    ++fired[id];
    // The handler names the table it is passed to. That works because it is first called from the
    // event loop, long after the constructor has finished.
    EXPECT_TRUE(once.KillTimer(id));
  });
  once.SetTimer(9, 5);
  wait_until([&] { return fired[9] > 0; }, 5000);
  // 50 ms are ten periods of 5 ms, so a timer that had not stopped would show up in the count.
  wait_until([] { return false; }, 50);
  EXPECT_EQ(fired[9], 1);
}

// ---- documents

namespace {

// A document that records what the framework asks of it.
class RecordingDoc : public win::CDocument {
 public:
  explicit RecordingDoc(std::vector<std::string>* log) : m_log(log) {}
  // Marks the moment the object is freed, which may come well after it is closed. The log must
  // therefore outlive the document.
  ~RecordingDoc() override { m_log->push_back("destroyed"); }
  bool OnOpenDocument(const std::string& path) override {
    // Only the file name is logged, so the expected texts do not depend on the temporary folder.
    m_log->push_back("open " + fs::path(path).filename().string());
    // A missing file makes the open fail, which is how the tests reach the failure path.
    return fs::exists(path);
  }
  int OnSaveDocument(const std::string&) override { return 0; }
  bool DoSave(const std::string& path, bool replace) override {
    // With an empty path and `replace` set, the entry is "DoSave  replace", with two blanks.
    m_log->push_back("DoSave " + path + (replace ? " replace" : ""));
    return save_result;
  }
  void DeleteContents() override { m_log->push_back("DeleteContents"); }
  bool save_result = false;

 private:
  std::vector<std::string>* m_log;
};

class RecordingView : public win::CView {
 public:
  RecordingView(win::CDocument* d, win::CChildFrame* f, std::vector<std::string>* log, std::string name)
      : CView(d, f), m_log(log), m_name(std::move(name)) {}
  void OnUpdate(win::CView*, long hint) override { m_log->push_back(m_name + " update " + std::to_string(hint)); }

 private:
  std::vector<std::string>* m_log;
  std::string m_name;
};

class RecordingFrame : public win::CChildFrame {
 public:
  // The view takes its number from the list's size before this frame is added: the first frame
  // holds "view0", the next "view1". After a frame has been destroyed, numbers can repeat.
  RecordingFrame(win::CDocument& d, std::vector<std::string>* log, std::vector<std::unique_ptr<RecordingFrame>>* all)
      : m_log(log), m_all(all), m_view(&d, this, log, "view" + std::to_string(all->size())) {}
  // The interface is const but hands out a view that can be changed. The frames are created
  // non-const, so casting the const away is allowed.
  win::CView* GetActiveView() const override { return const_cast<RecordingView*>(&m_view); }
  void ActivateFrame() override { m_log->push_back("activate frame"); }
  void DestroyFrame() override {
    m_log->push_back("destroy frame");
    // Erases the pointer that owns this frame, so the object is gone afterwards. The log entry has
    // to come first, and no member may be used after this line.
    std::erase_if(*m_all, [this](const auto& f) { return f.get() == this; });
  }

 private:
  std::vector<std::string>* m_log;
  std::vector<std::unique_ptr<RecordingFrame>>* m_all;
  RecordingView m_view;
};

class MainFrame : public win::CMDIFrame {
 public:
  // The test sets `active` by hand; nothing here clears it when that frame is destroyed.
  win::CChildFrame* MDIGetActive() const override { return active; }
  win::CChildFrame* active = nullptr;
};

class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(t.path.empty());
    // Set before the application is made, because its constructor already reads the recent files.
    // It also keeps the user's own settings out of the test.
    setenv("XDG_CONFIG_HOME", (t.path + "/config").c_str(), 1);
    app = std::make_unique<win::CWinAppBase>("Orvane Test");
    auto docs = std::make_unique<win::CDocTemplate>(
        129,
        [this] {
          // Counts the documents made, so a test can tell a new document from an old one that was
          // activated again.
          ++made;
          return std::make_unique<RecordingDoc>(&log);
        },
        [this](win::CDocument& d, win::CChildFrame*) -> win::CChildFrame* {
          // Lets a test play a window that cannot be created.
          if (refuse_frames) return nullptr;
          frames.push_back(std::make_unique<RecordingFrame>(d, &log, &frames));
          // The template gets a plain pointer; `frames` stays the owner until DestroyFrame erases
          // the entry.
          return frames.back().get();
        });
    // Taken before the move, which leaves `docs` empty. It is valid as long as the application
    // lives.
    templ = docs.get();
    app->AddDocTemplate(std::move(docs));
  }
  void TearDown() override {
    app.reset();
    frames.clear();
    // Comes last, so that whatever the application might write while it is destroyed still goes to
    // the temporary folder.
    unsetenv("XDG_CONFIG_HOME");
  }
  // Reads the file anew on each call, so it shows what is on disk and not what the application
  // remembers. Without a file the text is empty.
  std::string registry_text() {
    std::ifstream in(ov::platform::registry::registry_file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Members are destroyed in reverse order, so the folder and the log outlast the frames and the
  // application that use them.
  TempFolder t;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<RecordingFrame>> frames;
  std::unique_ptr<win::CWinAppBase> app;
  win::CDocTemplate* templ = nullptr;
  int made = 0;
  bool refuse_frames = false;
};

}  // namespace

TEST_F(Documents, SaveModifiedAsksOnlyAModifiedDocument) {
  struct Case {
    int answer;
    bool save_result;
    bool result;
    bool saved;
  };
  // No goes on without saving, Cancel stops, and Yes gives back whatever DoSave returned, so a
  // failed save stops as well.
  for (const Case& c : {Case{win::IDNO, false, true, false}, Case{win::IDCANCEL, false, false, false},
                        Case{win::IDYES, false, false, true}, Case{win::IDYES, true, true, true}}) {
    RecordingDoc doc(&log);
    doc.SetTitle("Orvane");
    doc.SetModifiedFlag();
    doc.save_result = c.save_result;
    // Drops the "destroyed" entry that the previous round's document left behind.
    log.clear();
    MessageBoxScript script;
    script.answer(c.answer);
    EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].text, "Save changes to Orvane?");
    EXPECT_EQ(script.boxes()[0].flags, win::MB_YESNOCANCEL);
    EXPECT_EQ(log, c.saved ? std::vector<std::string>{"DoSave  replace"} : std::vector<std::string>{}) << c.answer;
  }
  // Not modified: no box (one would fail the test).
  RecordingDoc doc(&log);
  doc.SetTitle("Orvane");
  EXPECT_TRUE(doc.SaveModified());
}

TEST_F(Documents, PathNamesFillTheRecentFileListNewestFirst) {
  RecordingDoc doc(&log);
  const std::string key = "[Software\\Calverin\\Orvane Test\\Recent File List]\n";
  // No folder "a" exists, so the ".." must be folded in the text of the path: the result is
  // one.orvane directly in the temporary folder.
  doc.SetPathName(t.path + "/a/../one.orvane");
  EXPECT_EQ(doc.GetPathName(), t.path + "/one.orvane");
  EXPECT_EQ(doc.GetTitle(), "one.orvane");
  EXPECT_EQ(registry_text(), key + "File1=sz:" + t.path + "/one.orvane\n");
  // Together with "one" this makes five paths. The list holds four, so the oldest, "one", drops
  // out.
  for (const char* name : {"two", "three", "four", "five"}) doc.SetPathName(t.path + "/" + name + ".orvane");
  const std::vector<std::string> newest = {t.path + "/five.orvane", t.path + "/four.orvane", t.path + "/three.orvane",
                                           t.path + "/two.orvane"};
  EXPECT_EQ(app->GetRecentFileList(), newest);
  EXPECT_EQ(registry_text(), key + "File1=sz:" + newest[0] + "\nFile2=sz:" + newest[1] + "\nFile3=sz:" + newest[2] +
                                 "\nFile4=sz:" + newest[3] + "\n");
  // A path of the list moves to the front; without addToRecent nothing changes.
  doc.SetPathName(t.path + "/three.orvane");
  doc.SetPathName(t.path + "/six.orvane", false);
  // From five, four, three, two the list becomes three, five, four, two. "six" was set with
  // addToRecent false and is absent.
  EXPECT_EQ(app->GetRecentFileList(), (std::vector<std::string>{newest[2], newest[0], newest[1], newest[3]}));
  // The next start reads the list back.
  app.reset();
  // The same name leads to the same registry key, so the order has to survive a restart.
  win::CWinAppBase again("Orvane Test");
  EXPECT_EQ(again.GetRecentFileList(), (std::vector<std::string>{newest[2], newest[0], newest[1], newest[3]}));
}

TEST_F(Documents, OpeningAnOpenPathActivatesItsDocument) {
  touch(t.path + "/a.orvane");
  ASSERT_EQ(symlink((t.path + "/a.orvane").c_str(), (t.path + "/link.orvane").c_str()), 0);
  win::CDocument* a = app->OpenDocumentFile(t.path + "/a.orvane");
  ASSERT_NE(a, nullptr);
  // The order matters: the document is loaded first, then its view is told to update, with hint 0,
  // and the frame is brought to the front last.
  EXPECT_EQ(log, (std::vector<std::string>{"open a.orvane", "view0 update 0", "activate frame"}));
  EXPECT_FALSE(a->IsModified());
  log.clear();
  // Three spellings of one file, the last through a symbolic link, so comparing the texts of the
  // paths would not be enough to match them.
  for (const std::string& same : {t.path + "/a.orvane", t.path + "/./a.orvane", t.path + "/link.orvane"}) {
    EXPECT_EQ(app->OpenDocumentFile(same), a) << same;
    EXPECT_EQ(templ->OpenDocumentFile(same), a) << same;
  }
  EXPECT_EQ(made, 1);
  // Three paths through two entry points make six activations, and there is no "open" among them.
  EXPECT_EQ(log, std::vector<std::string>(6, "activate frame"));
  // Opening it through the link added no second entry.
  EXPECT_EQ(app->GetRecentFileList(), std::vector<std::string>{t.path + "/a.orvane"});
  // Another case is another file on Linux.
  touch(t.path + "/A.orvane");
  EXPECT_NE(app->OpenDocumentFile(t.path + "/A.orvane"), a);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(templ->GetDocuments().size(), 2u);
}

TEST_F(Documents, AFailedOpenLeavesNothingBehind) {
  EXPECT_EQ(app->OpenDocumentFile(t.path + "/missing.orvane"), nullptr);
  EXPECT_TRUE(templ->GetDocuments().empty());
  EXPECT_TRUE(frames.empty());
  // The frame exists before the file is read, so a failed open has to destroy it. There is no
  // "destroyed" yet, as the document itself is freed later.
  EXPECT_EQ(log, (std::vector<std::string>{"open missing.orvane", "destroy frame"}));
  EXPECT_TRUE(app->GetRecentFileList().empty());
  refuse_frames = true;
  log.clear();
  EXPECT_EQ(app->OnFileNew(), nullptr);
  EXPECT_TRUE(templ->GetDocuments().empty());
  EXPECT_TRUE(log.empty());  // no OnNewDocument without a frame
  // Two documents are due: the one whose file was missing and the one that got no frame.
  wait_until([&] { return log.size() >= 2; }, 1000);
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed", "destroyed"}));  // freed by the event loop
}

TEST_F(Documents, NewDocumentsViewsAndTheActiveChain) {
  MainFrame main;
  EXPECT_EQ(win::GetActiveDocument(nullptr), nullptr);
  EXPECT_EQ(win::GetActiveDocument(&main), nullptr);
  win::CDocument* one = app->OnFileNew();
  win::CDocument* two = app->OnFileNew();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(templ->GetDocuments(), (std::vector<win::CDocument*>{one, two}));
  EXPECT_EQ(one->GetDocTemplate(), templ);
  // Frames are appended in the order the documents were made, so frames[0] shows `one` and
  // frames[1] shows `two`.
  main.active = frames[0].get();
  EXPECT_EQ(win::GetActiveDocument(&main), one);
  // A second frame onto the first document: both views update but the sender.
  win::CChildFrame* more = templ->CreateNewFrame(*one, frames[0].get());
  // This frame is the third, so its view is "view2".
  templ->InitialUpdateFrame(more, *one, false);
  log.clear();
  one->UpdateAllViews(frames[0]->GetActiveView(), 7);
  // view0 is the sender and is left out, and view1 belongs to the other document.
  EXPECT_EQ(log, (std::vector<std::string>{"view2 update 7"}));
  // Closing destroys both frames and takes the document out of the list.
  log.clear();
  // Closing destroys frames[0], so the pointer is cleared first and does not dangle.
  main.active = nullptr;
  one->OnCloseDocument();
  EXPECT_EQ(log, (std::vector<std::string>{"destroy frame", "destroy frame", "DeleteContents"}));
  EXPECT_EQ(templ->GetDocuments(), (std::vector<win::CDocument*>{two}));
  EXPECT_EQ(frames.size(), 1u);
  // Quitting: every document is asked, and a Cancel stops there.
  two->SetModifiedFlag();
  two->SetTitle("Two");
  {
    // The script lives in this block only, so its one answer cannot reach the calls after it.
    MessageBoxScript script;
    script.answer(win::IDCANCEL);
    EXPECT_FALSE(app->SaveAllModified());
  }
  // No script is in place any more, so a question about saving would fail the test: this call
  // closes without asking.
  app->CloseAllDocuments();
  EXPECT_TRUE(templ->GetDocuments().empty());
}

// ---- controls

TEST(Controls, FoundByTheirNumber) {
  QDialog dialog;
  auto* group = new QGroupBox(&dialog);
  // The bar is a grandchild of the dialog, so finding it shows that the search goes below the
  // direct children.
  auto* bar = new QProgressBar(group);
  win::set_control_id(bar, 1475);
  auto* text = new QLabel("Loading...", &dialog);
  win::set_control_id(text, 1477);
  EXPECT_EQ(win::find_control(&dialog, 1475), bar);
  EXPECT_EQ(win::find_control<QProgressBar>(&dialog, 1475), bar);
  EXPECT_EQ(win::find_control<QProgressBar>(&dialog, 1477), nullptr);  // not of that type
  EXPECT_EQ(win::find_control<QLabel>(&dialog, 1477)->text(), "Loading...");
  EXPECT_EQ(win::find_control(&dialog, 1), nullptr);
  // A null parent is allowed and finds nothing.
  EXPECT_EQ(win::find_control(nullptr, 1475), nullptr);
}

TEST(Startup, TestsRunInTheCLocaleAsTheProgramsDo) {
  // With a null pointer setlocale only reports the current setting. It is "C" because the test
  // main starts through start_window_app.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(QLocale().toString(1.5), "1.5");
}
