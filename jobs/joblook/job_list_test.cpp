#include "jobs/joblook/job_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "jobs/monitor/monitor_test_support.h"
#include "platform/process/process.h"

namespace {

using ov::joblook::JobList;
using ov::monitor::MonitorRecord;
using ov::testing::Child;

// 3723456 ms is 1 h, 3723 % 3600 / 60 = 2 min, 3723 % 60 = 3 s and 45 hundredths. 999 shows that
// the last digit is cut off, not rounded, and 360000000 that hours pass 99 without wrapping.
TEST(JobListFormat, MillisecondCounts) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {{3723456, "01:02:03.45"}, {0, "00:00:00.00"}, {999, "00:00:00.99"},
               {59999, "00:00:59.99"}, {3600000, "01:00:00.00"}, {360000000, "100:00:00.00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ov::joblook::FormatCpuTime(c.ms), c.text) << c.ms;
    EXPECT_EQ(ov::joblook::FormatWallClock(c.ms), c.text) << c.ms;
  }
}

TEST(JobListProcess, ReadsOwnStatAndRefusesEnded) {
  const auto self = ov::joblook::read_process(getpid());
  ASSERT_TRUE(self.has_value());
  EXPECT_FALSE(self->zombie);
  EXPECT_GT(self->start_ticks, 0u);
  Child c({"/bin/true"});
  ASSERT_GT(c.pid(), 0);
  // Ended, not yet reaped; a loaded machine may take a while to get there.
  auto z = ov::joblook::read_process(c.pid());
  // Waits up to 10 s, and stops early if the process cannot be read, which the assertion below
  // then reports.
  for (int i = 0; i < 1000 && z && !z->zombie; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    z = ov::joblook::read_process(c.pid());
  }
  ASSERT_TRUE(z.has_value());
  EXPECT_TRUE(z->zombie);
  // Reaping removes the /proc entry; until then the zombie can still be read.
  c.wait();
  EXPECT_FALSE(ov::joblook::read_process(c.pid()).has_value());
  EXPECT_FALSE(ov::joblook::read_process(0).has_value());
  // For root the uid matches, so the second condition lets the check pass there.
  EXPECT_FALSE(ov::joblook::read_process(1).has_value() && getuid() != 0);  // init is root's
}

class JobListTest : public ov::testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    ASSERT_TRUE(ov::monitor::acquired(ov::monitor::OpenMonitor()));
    I = T + "/bin";
    std::filesystem::create_directory(I);
    // A copy is needed, not a link: /proc/<pid>/exe names the resolved file, so a linked sleep
    // would seem to lie outside I.
    std::filesystem::copy_file("/bin/sleep", I + "/sleep");
  }
  // Puts records straight into the table, in order.
  void plant(const std::vector<MonitorRecord>& recs) {
    // Replaces the table's contents as a reader sees them: the count is set anew, and slots past
    // it keep their old bytes.
    ov::monitor::AccessMonitor(1000, [&](ov::monitor::MonitorTable& t) {
      t.header.count = int32_t(recs.size());
      for (size_t i = 0; i < recs.size(); ++i) t.records[i] = recs[i];
    });
  }
  // b comes before a: b goes to counterB, which adds to the CPU time, and a to counterA, which
  // adds to the wall time.
  static MonitorRecord rec(int32_t pid, const std::string& path, const std::string& key,
                           const std::string& label, int32_t state, int32_t b = 0, int32_t a = 0) {
    MonitorRecord r{};
    r.pid = pid;
    ov::monitor::set_field_text(r.path, path);
    ov::monitor::set_field_text(r.key, key);
    ov::monitor::set_field_text(r.label, label);
    r.state = state;
    r.counterB = b;
    r.counterA = a;
    return r;
  }
  std::unique_ptr<Child> sleeper(bool inside = true) {
    const std::string program = inside ? I + "/sleep" : "/bin/sleep";
    auto c = std::make_unique<Child>(std::vector<std::string>{program, "60"});
    // Wait for the exec, so the pid names the sleep and not the forked test.
    const std::string dir = std::filesystem::canonical(std::filesystem::path(program).parent_path()).string();
    for (int i = 0; i < 200 && ov::joblook::process_exe_dir(c->pid()) != dir; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return c;
  }
  std::string I;
};

// Of the four records two are listed: pid 0 is skipped, and the reaped child's pid can no longer
// be read.
TEST_F(JobListTest, ListsJobAndQueueRecordsNeverFinishedOrUnreadable) {
  auto job = sleeper(), queued = sleeper();
  Child gone({"/bin/true"});
  gone.wait();
  plant({rec(job->pid(), "/d/d1.orv", "/d/d1_A", "Mechanics", 0, 1500, 90000),
         rec(queued->pid(), "/d/d2.orv", "", "Queued", 0x100),
         rec(0, "/d/d0.orv", "", "Completed", 64),
         rec(gone.pid(), "/d/d3.orv", "/d/d3_A", "Jwr", 0)});
  JobList list(I);
  EXPECT_EQ(list.Refresh(), "");
  ASSERT_EQ(list.items().size(), 2u);
  const auto& a = list.items()[0];
  EXPECT_EQ(a.path, "/d/d1.orv");
  EXPECT_EQ(a.key, "/d/d1_A");
  EXPECT_EQ(a.label, "Mechanics");
  EXPECT_EQ(a.pid, job->pid());
  const std::regex time(R"(^\d\d:\d\d:\d\d\.\d\d$)");
  EXPECT_TRUE(std::regex_match(a.cpu, time)) << a.cpu;
  EXPECT_TRUE(std::regex_match(a.wall, time)) << a.wall;
  // counterB and counterA are added to the process's own times.
  EXPECT_GE(a.cpu, "00:00:01.50");
  // 90000 ms alone gives 00:01:30.00, and the upper bound leaves 30 s for the sleeper's own age.
  // Comparing as text works because the fields have a fixed width.
  EXPECT_GE(a.wall, "00:01:30.00");
  EXPECT_LT(a.wall, "00:02:00.00");
  const auto& q = list.items()[1];
  EXPECT_EQ(q.key, "");
  EXPECT_EQ(q.label, "Queued");
  EXPECT_EQ(q.pid, queued->pid());

  // The refresh reports the first selected item's key; a second refresh adds nothing.
  list.items()[0].selected = true;
  EXPECT_EQ(list.Refresh(), "/d/d1_A");
  EXPECT_EQ(list.items().size(), 2u);

  // The queue record's slot is given: its item goes, the molecule record shows.
  plant({rec(job->pid(), "/d/d1.orv", "/d/d1_A", "Mechanics", 0),
         rec(queued->pid(), "/d/d2.orv", "", "Running", 0x200),
         rec(queued->pid(), "/d/d2.orv", "/d/d2_A", "Jwr", 0)});
  // The running queue record marks the old item for the sweep, and the keyed record adds a new
  // item at the end; once the old one is erased, the new one stands at index 1.
  list.Refresh();
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_EQ(list.items()[1].key, "/d/d2_A");
  EXPECT_EQ(list.items()[1].label, "Jwr");
}

TEST_F(JobListTest, StepChangeFollowsNewBackEnd) {
  auto first = sleeper(), second = sleeper();
  plant({rec(first->pid(), "/d/d1.orv", "/d/d1_A", "Mechanics", 0)});
  JobList list(I);
  list.Refresh();
  plant({rec(second->pid(), "/D/D1.ORV", "/d/d1_A", "Orbitals", 0, 2000)});  // path case differs
  // The first sleeper is still alive, so a missed match would leave two items here.
  list.Refresh();
  ASSERT_EQ(list.items().size(), 1u);
  EXPECT_EQ(list.items()[0].pid, second->pid());
  EXPECT_EQ(list.items()[0].label, "Orbitals");
  EXPECT_EQ(list.items()[0].counterB, 2000);
}

TEST_F(JobListTest, DeadItemsGoOnePerRefreshAfterSecondMiss) {
  auto a = sleeper(), b = sleeper();
  plant({rec(a->pid(), "/d/a.orv", "/d/a_A", "Mechanics", 0), rec(b->pid(), "/d/b.orv", "/d/b_A", "Mechanics", 0)});
  JobList list(I);
  list.Refresh();
  ASSERT_EQ(list.items().size(), 2u);
  a->signal(SIGKILL);
  b->signal(SIGKILL);
  a->wait();
  b->wait();
  list.Refresh();  // first miss of both
  EXPECT_EQ(list.items().size(), 2u);
  // The sweep starts at b, erases it on its second miss and stops before it reaches a.
  list.Refresh();
  ASSERT_EQ(list.items().size(), 1u);
  EXPECT_EQ(list.items()[0].path, "/d/a.orv");
  // Both records are still in the table, but an erased item does not come back because its pid
  // cannot be read.
  list.Refresh();
  EXPECT_TRUE(list.items().empty());
}

TEST_F(JobListTest, KillEndsOnlyProgramsOfTheInstallationWithTheirStartTime) {
  auto ours = sleeper(), outside = sleeper(false), reused = sleeper();
  plant({rec(ours->pid(), "/d/d1.orv", "/d/d1_A", "Mechanics", 0),
         rec(outside->pid(), "/d/x.orv", "/d/x_A", "Mechanics", 0),
         rec(reused->pid(), "/d/y.orv", "/d/y_A", "Mechanics", 0)});
  JobList list(I);
  int beeps = 0;
  list.set_beep([&] { ++beeps; });
  list.Refresh();
  ASSERT_EQ(list.items().size(), 3u);
  EXPECT_FALSE(list.IsSelectedJobRunning());
  for (auto& it : list.items()) it.selected = true;
  list.items()[2].start_ticks += 1;  // as if the pid now named another process
  EXPECT_TRUE(list.IsSelectedJobRunning());
  // The outside sleeper fails the directory check and the altered item the start time check, which
  // leaves one to kill.
  EXPECT_EQ(list.KillSelected(), 1);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(ours->wait(), 100 + SIGKILL);
  const auto s = snapshot();
  ASSERT_EQ(s.records.size(), 2u);
  EXPECT_EQ(ov::monitor::field_text(s.records[0].path), "/d/x.orv");
  EXPECT_EQ(ov::monitor::field_text(s.records[1].path), "/d/y.orv");
  EXPECT_TRUE(ov::joblook::read_process(outside->pid()).has_value());
  EXPECT_TRUE(ov::joblook::read_process(reused->pid()).has_value());
  // The killed process's status record carries the kill code.
  EXPECT_EQ(ov::platform::read_status_file(T + "/status").value_or(0), 12345u);
}

TEST_F(JobListTest, StartSelectedActsOnLastSelectedAndClearsSelection) {
  auto j = sleeper(), q1 = sleeper(), q2 = sleeper();
  plant({rec(j->pid(), "/d/d0.orv", "", "Running", 0x100),
         rec(q1->pid(), "/d/d1.orv", "", "Queued", 0x100),
         rec(q2->pid(), "/d/d2.orv", "", "Queued", 0x100)});
  JobList list(I);
  // All three are listed although the first is labelled Running: Apply goes by the state, and
  // 0x100 is not the running one.
  list.Refresh();
  ASSERT_EQ(list.items().size(), 3u);
  list.items()[0].selected = list.items()[1].selected = true;
  list.StartSelected();
  for (const auto& it : list.items()) EXPECT_FALSE(it.selected);
  auto s = snapshot();
  EXPECT_EQ(s.records[0].pid, q1->pid());
  EXPECT_EQ(s.records[1].pid, j->pid());
  // q1's record stands at index 0 now: unchanged.
  list.items()[1].selected = true;
  list.StartSelected();
  s = snapshot();
  EXPECT_EQ(s.records[0].pid, q1->pid());
  EXPECT_EQ(s.records[1].pid, j->pid());
}

TEST_F(JobListTest, BusyMutexSkipsRefresh) {
  auto job = sleeper();
  plant({rec(job->pid(), "/d/d1.orv", "/d/d1_A", "Mechanics", 0)});
  JobList list(I);
  list.Refresh();
  list.items()[0].selected = true;
  Child holder({MONITOR_CLIENT_PATH, "hold"});
  // Going on before this line arrives could let the refresh take the mutex first.
  ASSERT_EQ(holder.line(5000).value_or(""), "locked");
  plant({});  // cannot get through either; the table keeps its record
  const auto t0 = std::chrono::steady_clock::now();
  // The selected item's key would come back from a refresh that got through, so the empty text
  // shows that this one was skipped.
  EXPECT_EQ(list.Refresh(), "");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
  ASSERT_EQ(list.items().size(), 1u);
  EXPECT_EQ(list.items()[0].label, "Mechanics");
}

}  // namespace
