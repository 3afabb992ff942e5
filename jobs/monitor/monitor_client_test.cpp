// The queue, the mutex and stale records between real processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "jobs/monitor/monitor.h"
#include "jobs/monitor/monitor_test_support.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry.h"
#include "utils/test_support.h"

using namespace ov::monitor;
using ov::testing::Child;
using ov::testing::MonitorFixture;
using Clock = std::chrono::steady_clock;

namespace {
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

class MonitorProcesses : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    ASSERT_EQ(OpenMonitor(), Acquisition::Acquired);
  }
  std::vector<std::string> queue(const std::string& path) { return {MONITOR_CLIENT_PATH, "queue", path}; }
  // Waits (up to 10 s) until the table holds n records.
  MonitorSnapshot wait_for_count(int n) {
    const auto t0 = Clock::now();
    MonitorSnapshot s = snapshot();
    while (s.header.count != n && seconds_since(t0) < 10) {
      usleep(20000);
      s = snapshot();
    }
    EXPECT_EQ(s.header.count, n);
    return s;
  }
};
}  // namespace

TEST_F(MonitorProcesses, ListShowsHeaderAndRecords) {
  UpdateMonitorRecord(77, T + "/a b.orvane", "Jwr", T + "/QV1", 500, 0);
  const ov::testing::CommandRun r = ov::testing::run_command(std::string(MONITOR_CLIENT_PATH) + " list");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"changed 0", "count 1",
                                               "0\t77\t0x0\tJwr\t" + T + "/a b.orvane\t" + T + "/QV1\t500"}));
}

TEST_F(MonitorProcesses, SecondDocumentWaitsForTheFirstUnderMaxJobs1) {
  ASSERT_TRUE(ov::platform::registry::write_dword(kParametersKey, "MaxJobs", 1));
  Child a(queue(T + "/a.orvane"));
  ASSERT_EQ(a.line(5000), "slot");
  Child b(queue(T + "/b.orvane"));
  MonitorSnapshot s = wait_for_count(2);
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(s.records[1].pid, b.pid());
  EXPECT_EQ(field_text(s.records[1].label), "Queued");
  EXPECT_EQ(s.records[1].state, StateQueued);
  EXPECT_EQ(s.records[0].state, StateRunning);
  EXPECT_EQ(b.line(6000), std::nullopt);  // two polls and more: still waiting
  s = snapshot();
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(s.records[1].state, StateQueued);

  a.close_input();
  EXPECT_EQ(a.wait(), 0);
  const auto t0 = Clock::now();
  EXPECT_EQ(b.line(3500), "slot");  // the next poll: within 3 s and slack
  EXPECT_LT(seconds_since(t0), 3.5);
  s = snapshot();
  ASSERT_EQ(s.header.count, 1);
  EXPECT_EQ(s.records[0].pid, b.pid());
  EXPECT_EQ(field_text(s.records[0].label), "Running");
  EXPECT_EQ(s.records[0].state, StateRunning);
  EXPECT_EQ(field_text(s.records[0].path), T + "/b.orvane");
  b.close_input();
  EXPECT_EQ(b.wait(), 0);
  EXPECT_EQ(snapshot().header.count, 0);
}

TEST_F(MonitorProcesses, NoLimitStartsAtTheFirstPoll) {
  struct Case {
    const char* what;
    std::optional<uint32_t> max_jobs;  // nothing: no registry file
  };
  const Case cases[] = {{"MaxJobs 0", 0u}, {"no registry file", std::nullopt}, {"MaxJobs 0xFFFFFFFF", 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(T + "/orvane");
    if (c.max_jobs) {
      ASSERT_TRUE(ov::platform::registry::write_dword(kParametersKey, "MaxJobs", *c.max_jobs));
    }
    Child a(queue(T + "/a.orvane"));
    ASSERT_EQ(a.line(5000), "slot") << c.what;
    const auto t0 = Clock::now();
    Child b(queue(T + "/b.orvane"));
    EXPECT_EQ(b.line(5000), "slot") << c.what;
    EXPECT_LT(seconds_since(t0), 2.5) << c.what;  // before a second poll could have come
    const MonitorSnapshot s = snapshot();
    ASSERT_EQ(s.header.count, 2) << c.what;
    EXPECT_EQ(s.records[1].state, StateRunning) << c.what;
    a.close_input();
    b.close_input();
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    EXPECT_EQ(snapshot().header.count, 0) << c.what;
  }
}

TEST_F(MonitorProcesses, QueuedJobWhoseRecordWasTakenOutJoinsAgain) {
  ASSERT_TRUE(ov::platform::registry::write_dword(kParametersKey, "MaxJobs", 1));
  Child a(queue(T + "/a.orvane"));
  ASSERT_EQ(a.line(5000), "slot");
  Child b(queue(T + "/b.orvane"));
  wait_for_count(2);
  RemoveMonitorRecord(T + "/b.orvane", "");  // as a second job of b.orvane ending would
  a.close_input();
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.line(5000), "slot");
  const MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, 1);
  EXPECT_EQ(s.records[0].pid, b.pid());
  EXPECT_EQ(s.records[0].state, StateRunning);
}

TEST_F(MonitorProcesses, RecordsOfEndedProcessesHoldNoSlot) {
  ASSERT_TRUE(ov::platform::registry::write_dword(kParametersKey, "MaxJobs", 1));
  for (const bool zombie : {false, true}) {
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    if (zombie) {
      for (int i = 0; i < 500 && ov::platform::process_alive(dead); ++i) usleep(2000);
    } else {
      ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    }
    AccessMonitor(kUpdateWaitMs, [&](MonitorTable& t) {
      t.header.count = 0;
      for (const int32_t state : {StateRunning, StateJob}) {
        MonitorRecord& r = t.records[t.header.count++];
        r = MonitorRecord{};
        r.pid = dead;
        set_field_text(r.path, T + "/a.orvane");
        set_field_text(r.key, state == StateJob ? T + "/QV1" : "");
        set_field_text(r.label, state == StateJob ? "Jwr" : "Running");
        r.state = state;
      }
    });
    const auto t0 = Clock::now();
    Child b(queue(T + "/b.orvane"));
    EXPECT_EQ(b.line(5000), "slot") << (zombie ? "zombie" : "reaped");
    EXPECT_LT(seconds_since(t0), 2.5);
    const MonitorSnapshot s = snapshot();
    ASSERT_EQ(s.header.count, 2);
    EXPECT_EQ(s.records[0].pid, dead);  // the molecule record stays
    EXPECT_EQ(s.records[0].state, StateJob);
    EXPECT_EQ(s.records[1].pid, b.pid());
    b.close_input();
    EXPECT_EQ(b.wait(), 0);
    if (zombie) waitpid(dead, nullptr, 0);
  }
}

TEST_F(MonitorProcesses, LiveHolderMakesOpenGiveUpAndADeadOneIsTakenOver) {
  UpdateMonitorRecord(1, "before", "Jwr", "k", 0, 0);
  {
    Child holder({MONITOR_CLIENT_PATH, "hold"});
    ASSERT_EQ(holder.line(5000), "locked");
    CloseMonitor();
    const auto t0 = Clock::now();
    EXPECT_EQ(OpenMonitor(), Acquisition::TimedOut);
    const double waited = seconds_since(t0);
    EXPECT_GE(waited, 1.0);
    EXPECT_LE(waited, 1.5);
    EXPECT_FALSE(HasMonitor());
    EXPECT_EQ(UpdateMonitorRecord(2, "during", "Jwr", "k", 0, 0), Acquisition::NoTable);
    holder.signal(SIGKILL);
    EXPECT_EQ(holder.wait(), 100 + SIGKILL);
  }
  EXPECT_EQ(OpenMonitor(), Acquisition::Abandoned);
  MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, 1);  // nothing changed while the table was out of reach
  EXPECT_EQ(field_text(s.records[0].path), "before");

  Child holder({MONITOR_CLIENT_PATH, "hold"});
  ASSERT_EQ(holder.line(5000), "locked");
  holder.signal(SIGKILL);
  EXPECT_EQ(holder.wait(), 100 + SIGKILL);
  const auto t0 = Clock::now();
  EXPECT_EQ(UpdateMonitorRecord(3, "after", "Jwr", "k", 0, 0), Acquisition::Abandoned);
  EXPECT_LT(seconds_since(t0), 0.1);
  s = snapshot();
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(field_text(s.records[1].path), "after");
  EXPECT_EQ(s.records[1].pid, 3);
}

namespace {
// Records of ended or running programs, each written by UpdateMonitorRecord
// (which stamps it with its pid's and its writer's start times), in the
// job files of a temporary folder of the test's own.
class MonitorSweep : public MonitorProcesses {
 protected:
  void SetUp() override {
    MonitorProcesses::SetUp();
    setenv("TMPDIR", T.c_str(), 1);
    temp = *ov::platform::temp_folder();
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    MonitorProcesses::TearDown();
  }
  // A pid that has ended and been reaped.
  static pid_t ended() {
    const pid_t p = fork();
    if (p == 0) _exit(0);
    waitpid(p, nullptr, 0);
    return p;
  }
  // The record of pid (0: the writer's own) as a program that has ended
  // since wrote it: a killed job driver.
  static void written_by_ended(int32_t pid, const std::string& path, const std::string& label,
                               const std::string& key) {
    const pid_t p = fork();
    if (p == 0) {
      UpdateMonitorRecord(pid != 0 ? pid : static_cast<int32_t>(getpid()), path, label, key, 0, 0);
      _exit(0);
    }
    waitpid(p, nullptr, 0);
  }
  // A job file set in the temporary folder: the folder and two files.
  std::string job_files(const std::string& name) {
    const std::string base = temp + name;
    std::filesystem::create_directories(base);
    for (const char* s : {"/inner", ".txt", "-temp.ovinput"}) std::ofstream(base + s) << "x";
    return base;
  }
  bool has_files(const std::string& base) {
    return std::filesystem::exists(base) || std::filesystem::exists(base + ".txt") ||
           std::filesystem::exists(base + "-temp.ovinput");
  }
  std::vector<std::string> labels() {
    std::vector<std::string> v;
    for (const MonitorRecord& r : snapshot().records) v.emplace_back(field_text(r.label));
    return v;
  }
  // The labels of the table once a queue job of doc, which has swept it,
  // is given its slot (its own record last); the job then ends.
  std::vector<std::string> labels_after_a_poll(const std::string& doc) {
    Child c(queue(doc));
    EXPECT_EQ(c.line(5000), "slot");
    std::vector<std::string> v = labels();
    c.close_input();
    EXPECT_EQ(c.wait(), 0);
    return v;
  }
  std::string temp;
};
}  // namespace

// At the next queue walk the records of ended programs go, a molecule
// record with its job files, unless a running program of its document (the
// starter of a direct-mode run) still stands in the table.
TEST_F(MonitorSweep, RecordsOfEndedProgramsGoAtTheNextWalk) {
  Child live({"/bin/sleep", "30"});
  const std::string a = T + "/a.orvane", d = T + "/d.orvane", f = T + "/f.orvane";
  const std::string killed = job_files("QV101"), direct = job_files("QV102"), running = job_files("QV103");
  written_by_ended(0, a, "Running", "");  // a killed Jobwright's queue record
  AccessMonitor(kUpdateWaitMs, [](MonitorTable& t) { t.records[0].state = StateRunning; });
  written_by_ended(ended(), a, "Mechanics", killed);     // its back end, ended since
  written_by_ended(0, d, "Jwr", direct);                 // a direct-mode run that has ended,
  written_by_ended(live.pid(), d, "Conform.", running);  // its starter still running
  AddFinishedRecord(f, "done", StepCompleted);
  AddFinishedRecord(a, "earlier run", StepCompleted);
  EXPECT_EQ(labels_after_a_poll(T + "/b.orvane"),
            (std::vector<std::string>{"Jwr", "Conform.", "done", "earlier run", "Running"}));
  EXPECT_FALSE(has_files(killed));
  EXPECT_TRUE(std::filesystem::exists(direct + "/inner"));
  EXPECT_TRUE(std::filesystem::exists(running + ".txt"));
  // Once the starter has ended too, both of its document's records go.
  live.signal(SIGKILL);
  live.wait();
  EXPECT_EQ(labels_after_a_poll(T + "/c.orvane"), (std::vector<std::string>{"done", "earlier run", "Running"}));
  EXPECT_FALSE(has_files(direct));
  EXPECT_FALSE(has_files(running));
}

// A pid the system has given to another program since the record was
// written does not keep the record: its start time is another.
TEST_F(MonitorSweep, AReusedPidIsTakenForTheEndedProgram) {
  Child live({"/bin/sleep", "30"});
  const std::string base = job_files("QV7");
  written_by_ended(live.pid(), T + "/a.orvane", "Mechanics", base);
  EXPECT_EQ(labels_after_a_poll(T + "/b.orvane"), (std::vector<std::string>{"Mechanics", "Running"}));
  // The start time after the key's NUL (its last 8 bytes) as another
  // process of that pid would have it.
  AccessMonitor(kUpdateWaitMs, [](MonitorTable& t) { ++t.records[0].key[kTextBytes - 8]; });
  EXPECT_EQ(labels_after_a_poll(T + "/c.orvane"), (std::vector<std::string>{"Running"}));
  EXPECT_FALSE(has_files(base));
}

// A job driver's back end has ended and been reaped, and the driver has not
// yet written its record again: the record and the job files stay while the
// program that wrote the record runs, even with no other record of the
// document (a job that found the table full has no queue record).
TEST_F(MonitorSweep, ARecordStaysWhileTheProgramThatWroteItRuns) {
  const std::string base = job_files("QV104");
  UpdateMonitorRecord(ended(), T + "/a.orvane", "Mechanics", base, 0, 0);
  EXPECT_EQ(labels_after_a_poll(T + "/b.orvane"), (std::vector<std::string>{"Mechanics", "Running"}));
  EXPECT_TRUE(std::filesystem::exists(base + "/inner"));
  EXPECT_TRUE(std::filesystem::exists(base + ".txt"));
  // The writer's start time (the 8 bytes from 24 before the key's end) as
  // another process of the test's pid would have it: nothing keeps it.
  AccessMonitor(kUpdateWaitMs, [](MonitorTable& t) { ++t.records[0].key[kTextBytes - 24]; });
  EXPECT_EQ(labels_after_a_poll(T + "/c.orvane"), (std::vector<std::string>{"Running"}));
  EXPECT_FALSE(has_files(base));
}
