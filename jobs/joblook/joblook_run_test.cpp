// The monitor window over real job driver runs: documents run by jobwright
// from a private installation folder with the stand-in back ends, listed,
// killed, clicked and limited from Joblook's own classes; and the installed
// joblook program itself, started on Qt's offscreen platform.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jobs/joblook/job_list.h"
#include "jobs/joblook/limits_dialog.h"
#include "jobs/joblook/windows.h"
#include "jobs/jobwright/jobwright_test_support.h"
#include "platform/registry/registry.h"

namespace {

using namespace ov::joblook;
using ov::monitor::field_text;
using ov::testing::Child;
using ov::testing::read_file;
using ov::testing::Streams;
using Clock = std::chrono::steady_clock;
namespace reg = ov::platform::registry;

// Generous: the suite runs on a slower, loaded machine, and the queue polls
// every 3 s.
constexpr auto kDeadline = std::chrono::seconds(30);

const char* kSleepStep = "RunMechanics\nSTANDIN SLEEP=30\nEndStep\n";
const char* kQuickStep = "RunMechanics\nSTANDIN\nEndStep\n";

// Waits, up to the deadline, for done() to hold; true when it did.
bool wait_until(const std::function<bool()>& done, Clock::duration deadline = kDeadline) {
  const auto until = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A child's end within the deadline (killed otherwise); its exit status, or
// 100 + the signal.
int wait_for_end(Child& c, Clock::duration deadline = kDeadline) {
  if (!wait_until([&] { return c.ended(); }, deadline)) c.signal(SIGKILL);
  return c.wait();
}

class JoblookRun : public ov::testing::JobwrightFixture {
 protected:
  void SetUp() override {
    JobwrightFixture::SetUp();
    I = T + "/inst dir";
    install(I, {JOBWRIGHT_PATH, QVMECH_PATH, JOBLOOK_PATH});
    ASSERT_EQ(ov::monitor::OpenMonitor(), ov::monitor::Acquisition::Acquired);
  }
  void TearDown() override {
    // The job drivers first, so that no back end starts after the look.
    jobs.clear();
    // Back ends run in sessions of their own and outlive a killed driver.
    const std::string inst = std::filesystem::weakly_canonical(I).string();
    for (const ov::monitor::MonitorRecord& r : snapshot().records)
      if (r.pid > 0 && process_exe_dir(r.pid) == inst) kill(r.pid, SIGKILL);
    JobwrightFixture::TearDown();
  }
  Child& start(const std::string& doc) {
    jobs.push_back(std::make_unique<Child>(job_argv(I, doc)));
    return *jobs.back();
  }
  // One molecule with one mechanics step.
  std::string one_step(const std::string& name, const char* step) {
    return document(T + "/My Docs/" + name + ".orvane", {{"M", {{"Input", input("MM2")}, {"Commands", step}}}});
  }
  // A running back end's record once its output file holds the step line.
  ov::monitor::MonitorRecord running_back_end(const std::string& doc) {
    const auto r = back_end_record(doc, "Mechanics", 30000);
    EXPECT_TRUE(r) << doc;
    if (!r) return {};
    const std::string out = std::string(field_text(r->key)) + ".txt";
    EXPECT_TRUE(wait_until([&] { return read_file(out).find("  STANDIN SLEEP=30\n") != std::string::npos; })) << out;
    return *r;
  }
  // Rows of the view whose Job column is doc.
  static std::vector<int> rows_of(const CJobView& view, const std::string& doc) {
    std::vector<int> rows;
    for (int r = 0; r < view.rowCount(); ++r)
      if (view.item(r, 0)->text().toStdString() == doc) rows.push_back(r);
    return rows;
  }
  static std::string cell(const CJobView& view, int row, int column) {
    return view.item(row, column)->text().toStdString();
  }
  std::string I;
  std::vector<std::unique_ptr<Child>> jobs;
};

// MaxJobs 1: d0 has run to its end; d1 runs molecule A, whose stand-in
// sleeps, with molecule B after it; d2 waits in the queue.
class QueuedJobs : public JoblookRun {
 protected:
  void SetUp() override {
    JoblookRun::SetUp();
    ASSERT_TRUE(reg::write_dword(ov::monitor::kParametersKey, "MaxJobs", 1));
    const std::string d0 = one_step("d0", kQuickStep);
    ASSERT_EQ(wait_for_end(start(d0)), 0);
    ASSERT_EQ(finished(d0), std::make_pair(64, std::string()));
    b = {{"Input", input("MM2")}, {"Commands", kQuickStep}};
    d1 = document(T + "/My Docs/d1.orvane", {{"A", {{"Input", input("MM2")}, {"Commands", kSleepStep}}}, {"B", b}});
    d2 = one_step("d2", kSleepStep);
    j1 = &start(d1);
    standin = running_back_end(d1);
    ASSERT_GT(standin.pid, 0);
    j2 = &start(d2);
    ASSERT_TRUE(wait_until([&] {
      for (const auto& r : snapshot().records)
        if (r.pid == j2->pid() && r.state == ov::monitor::StateQueued) return true;
      return false;
    }));
  }
  std::string d1, d2;
  Streams b;
  Child *j1 = nullptr, *j2 = nullptr;
  ov::monitor::MonitorRecord standin{};
};

TEST_F(QueuedJobs, ListShowsTheBackEndAndTheQueuedDocument) {
  CJobView view(I);
  EXPECT_EQ(view.Refresh(), "");
  ASSERT_EQ(view.rowCount(), 2);  // d0's finished record and d1's running queue record are not listed
  const std::vector<int> r1 = rows_of(view, d1), r2 = rows_of(view, d2);
  ASSERT_EQ(r1.size(), 1u);
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_EQ(cell(view, r1[0], 1), field_text(standin.key));
  EXPECT_EQ(cell(view, r1[0], 1).substr(0, temp.size() + 3), temp + "/QV");
  EXPECT_EQ(cell(view, r1[0], 2), "Mechanics");
  EXPECT_EQ(cell(view, r1[0], 3), std::to_string(standin.pid));
  EXPECT_EQ(cell(view, r2[0], 1), "");
  EXPECT_EQ(cell(view, r2[0], 2), "Queued");
  EXPECT_EQ(cell(view, r2[0], 3), std::to_string(j2->pid()));
  const std::regex time(R"(^\d\d:\d\d:\d\d\.\d\d$)");
  for (const int r : {r1[0], r2[0]})
    for (const int c : {4, 5}) EXPECT_TRUE(std::regex_match(cell(view, r, c), time)) << cell(view, r, c);
  // The same table again: the same rows.
  view.Refresh();
  EXPECT_EQ(view.rowCount(), 2);
  EXPECT_EQ(rows_of(view, d1), r1);
}

TEST_F(QueuedJobs, KillStopsTheDocumentAndTheQueueMoves) {
  CJobView view(I);
  int beeps = 0;
  view.list().set_beep([&] { ++beeps; });
  view.Refresh();
  const std::vector<int> r1 = rows_of(view, d1);
  ASSERT_EQ(r1.size(), 1u);
  view.selectRow(r1[0]);
  EXPECT_TRUE(view.IsSelectedJobRunning());
  view.KillSelected();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(wait_for_end(*j1), 0);
  EXPECT_EQ(finished(d1), std::make_pair(80, std::string()));
  int d1_records = 0;  // the finished one only: the kill left no stale record
  for (const auto& r : snapshot().records) d1_records += field_text(r.path) == d1;
  EXPECT_EQ(d1_records, 1);
  EXPECT_EQ(stream(d1, "A", "JobLog"), std::string("\x39\x30\x00\x00", 4));
  for (const auto& [name, bytes] : b) EXPECT_EQ(stream(d1, "B", name), bytes) << name;
  EXPECT_FALSE(stream(d1, "B", "JobLog"));
  EXPECT_FALSE(stream(d1, "B", "Output"));

  // d2 gets its slot at a later poll: its queued item goes and its molecule
  // record shows instead, while d1's items go after their misses.  A finished
  // record (pid 0) is never listed on the way.
  std::string label;
  const bool moved = wait_until([&] {
    view.Refresh();
    for (int r = 0; r < view.rowCount(); ++r) EXPECT_NE(cell(view, r, 3), "0");
    const std::vector<int> rows = rows_of(view, d2);
    if (rows.size() != 1 || cell(view, rows[0], 1).empty() || !rows_of(view, d1).empty()) return false;
    label = cell(view, rows[0], 2);
    return true;
  });
  ASSERT_TRUE(moved);
  ASSERT_EQ(view.rowCount(), 1);
  EXPECT_TRUE(label == "Mechanics" || label == "Jwr") << label;
  const auto s = snapshot();
  bool running = false;
  for (const auto& r : s.records)
    running = running || (r.pid == j2->pid() && r.state == ov::monitor::StateRunning);
  EXPECT_TRUE(running);
}

TEST_F(QueuedJobs, StartSelectedLetsTheQueuedDocumentRunBesideTheOther) {
  CJobView view(I);
  view.Refresh();
  const std::vector<int> r2 = rows_of(view, d2);
  ASSERT_EQ(r2.size(), 1u);
  view.selectRow(r2[0]);
  EXPECT_TRUE(view.IsSelectedJobRunning());  // the waiting driver's process
  view.StartSelected();
  EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
  const auto s = snapshot();
  ASSERT_FALSE(s.records.empty());
  EXPECT_EQ(s.records[0].pid, j2->pid());
  // At its next poll d2 stands first and runs, though MaxJobs is 1 and d1 runs on.
  const auto r = back_end_record(d2, "Mechanics", 30000);
  ASSERT_TRUE(r);
  EXPECT_TRUE(read_process(standin.pid).has_value());
  EXPECT_FALSE(j1->ended());
  view.Refresh();
  ASSERT_EQ(rows_of(view, d1).size(), 1u);
  ASSERT_EQ(rows_of(view, d2).size(), 1u);
  EXPECT_EQ(cell(view, rows_of(view, d2)[0], 3), std::to_string(r->pid));
  EXPECT_EQ(cell(view, rows_of(view, d1)[0], 3), std::to_string(standin.pid));
}

TEST_F(JoblookRun, ClickingAJobShowsItsOutput) {
  const std::string da = one_step("da", kSleepStep), db = one_step("db", kSleepStep);
  start(da);
  start(db);
  const auto ra = running_back_end(da), rb = running_back_end(db);
  ASSERT_GT(ra.pid, 0);
  ASSERT_GT(rb.pid, 0);
  const std::string outA = read_file(std::string(field_text(ra.key)) + ".txt");
  const std::string outB = read_file(std::string(field_text(rb.key)) + ".txt");
  ASSERT_NE(outA, outB);  // each names its own work base

  CMainFrame frame(I);
  frame.show();
  frame.ShowSelectedOutput();
  CJobView* view = frame.jobView();
  COutputView* pane = frame.outputView();
  ASSERT_EQ(view->rowCount(), 2);
  EXPECT_EQ(pane->toPlainText(), " ");
  EXPECT_FALSE(frame.action(ID_KILL_SELECTED)->isEnabled());
  const auto click = [&](const std::string& doc) {
    const std::vector<int> rows = rows_of(*view, doc);
    ASSERT_EQ(rows.size(), 1u) << doc;
    const QRect cellRect = view->visualRect(view->model()->index(rows[0], 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect.center());
  };
  click(da);
  EXPECT_EQ(pane->toPlainText().toStdString(), outA);
  EXPECT_TRUE(frame.action(ID_KILL_SELECTED)->isEnabled());
  ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view->selectionModel()->selectedRows()[0].row(), rows_of(*view, da)[0]);
  // The timer's refresh keeps the selected job's output.
  frame.ShowSelectedOutput();
  EXPECT_EQ(pane->toPlainText().toStdString(), outA);
  click(db);
  EXPECT_EQ(pane->toPlainText().toStdString(), outB);
  EXPECT_EQ(pane->verticalScrollBar()->value(), 0);
  ASSERT_EQ(view->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view->selectionModel()->selectedRows()[0].row(), rows_of(*view, db)[0]);

  // The menu's kill ends the selected job; once the driver has packed the
  // output into the document the pane goes blank.
  int beeps = 0;
  view->list().set_beep([&] { ++beeps; });
  frame.updateCommands();
  ASSERT_TRUE(frame.action(ID_KILL_SELECTED)->isEnabled());
  frame.action(ID_KILL_SELECTED)->trigger();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(wait_for_end(*jobs[1]), 0);
  EXPECT_EQ(finished(db), std::make_pair(80, std::string()));
  EXPECT_EQ(stream(db, "M", "Output"), outB);
  EXPECT_TRUE(wait_until([&] {
    frame.ShowSelectedOutput();
    return pane->toPlainText() == " " && rows_of(*view, db).empty();
  }));
  EXPECT_FALSE(jobs[0]->ended());  // the other job runs on
  ASSERT_EQ(rows_of(*view, da).size(), 1u);
}

class LimitsRun : public JoblookRun {
 protected:
  std::vector<std::string> queue(const std::string& path) { return {MONITOR_CLIENT_PATH, "queue", path}; }
};

TEST_F(LimitsRun, MaxJobsThreeLetsThreeQueueClientsRun) {
  ASSERT_TRUE(reg::write_dword(ov::monitor::kParametersKey, "MaxJobs", 1));
  {
    CLimitsDlg dlg;
    dlg.maxJobs()->setCurrentIndex(3);
    ASSERT_EQ(dlg.maxJobs()->currentText(), "3");
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_NE(read_file(reg::registry_file()).find("MaxJobs=dword:00000003"), std::string::npos);
  std::vector<std::unique_ptr<Child>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<Child>(queue(T + "/q" + std::to_string(i) + ".orvane")));
    EXPECT_EQ(clients.back()->line(30000), "slot") << i;
  }
  // A fourth waits: its first look and a poll after it find three running.
  Child fourth(queue(T + "/q3.orvane"));
  EXPECT_EQ(fourth.line(4000), std::nullopt);
  clients[0]->close_input();
  EXPECT_EQ(wait_for_end(*clients[0]), 0);
  EXPECT_EQ(fourth.line(30000), "slot");
  for (auto& c : clients) c->close_input();
  fourth.close_input();
  for (auto& c : clients) EXPECT_EQ(wait_for_end(*c), 0);
  EXPECT_EQ(wait_for_end(fourth), 0);
}

// The installed program, started as the main window starts it, looked at
// through the window probe preloaded into it (its report, one line an entry).
class ProgramRun : public JoblookRun {
 protected:
  void SetUp() override {
    JoblookRun::SetUp();
    report = T + "/report";
  }
  std::unique_ptr<Child> start_joblook(const std::string& status = "") {
    return std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "LD_PRELOAD=" WINDOW_PROBE_PATH, "ORVANE_PROBE_REPORT=" + report,
        "ORVANE_PROBE_STATUS=" + status, "ASAN_OPTIONS=verify_asan_link_order=0", I + "/joblook"});
  }
  std::vector<std::string> report_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(report));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // The probe gives up after 30 s; the program is given more to end.
  static constexpr auto kProgramDeadline = std::chrono::seconds(60);
  std::string report;
};

TEST_F(ProgramRun, OpensItsWindowOffscreen) {
  auto look = start_joblook();
  EXPECT_EQ(wait_for_end(*look, kProgramDeadline), 0);
  const std::vector<std::string> lines = report_lines();
  const std::vector<std::string> expected = {
      "title\tJob Monitor",
      "size\t850\t400",
      "status\tReady",
      "menu\t&File",
      "item\tE&xit\t1\tQuit the Monitor",
      "menu\t&Edit",
      "item\t&Copy\tCtrl+C\t1\tCopy the selection and put it on the Clipboard",
      "item\t&Kill Selected\t0\tKill the selected job.",
      "item\tStart Selected\t0\tStart the selected job.",
      "menu\tOptions",
      "item\tLimits\t1\t",
      "menu\t&Help",
      "item\t&About Monitor...\t1\tDisplay program information, version number and copyright",
      "about\tAbout Monitor",
  };
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "label\tMonitor Version 3.1.0"), lines.end());
  EXPECT_EQ(lines.back(), "end");
}

// A job started after the window opened reaches the list through the
// program's own 3 s timer, over the table of this test's monitor tag.
TEST_F(ProgramRun, ListsAJobStartedAfterItOpened) {
  auto look = start_joblook("Mechanics");
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(report); }, kProgramDeadline));
  const std::string doc = one_step("late", kSleepStep);
  start(doc);
  const auto r = running_back_end(doc);
  ASSERT_GT(r.pid, 0);
  EXPECT_EQ(wait_for_end(*look, kProgramDeadline), 0);
  const std::vector<std::string> lines = report_lines();
  const std::string row = "row\t" + doc + "\t" + std::string(field_text(r.key)) + "\tMechanics\t" + std::to_string(r.pid);
  EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << read_file(report);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("row\t", 0) == 0; }), 1);
  EXPECT_EQ(lines.back(), "end");
}

}  // namespace
