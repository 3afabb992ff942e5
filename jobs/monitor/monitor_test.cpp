// The table rules, in one process (the queue here never has to wait).
#include "jobs/monitor/monitor.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "jobs/monitor/monitor_test_support.h"
#include "platform/registry/registry.h"
#include "utils/test_support.h"

using namespace ov::monitor;
using ov::testing::MonitorFixture;

namespace {
// Each test works on a table opened in this process, so the calls run straight against shared
// memory. Tests lay out records, run one operation and compare a snapshot, with record order
// checked as well as content because the order is the queue.
class MonitorRules : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a table
    // that did not open normally.
    ASSERT_EQ(OpenMonitor(), Acquisition::Acquired);
  }
  // Puts a record of our own making at the end.
  void put(int32_t pid, const std::string& path, const std::string& label, int32_t state,
           const std::string& key = "") {
    // Writes the slot directly because UpdateMonitorRecord can only write state 0; queued and
    // running records need this way in. It leaves header.changed alone, and a failed assertion
    // leaves only the lambda, not the calling test.
    AccessMonitor(kUpdateWaitMs, [&](MonitorTable& t) {
      ASSERT_LT(t.header.count, kRecordSlots);
      // The old count is the index of the first free slot: with 2 records in use, the new one goes
      // to index 2 and the count becomes 3.
      MonitorRecord& r = t.records[t.header.count++];
      // Slots are reused without being wiped when the count drops, so this clears old text,
      // counters and the stamps kept after the key's NUL.
      r = MonitorRecord{};
      r.pid = pid;
      set_field_text(r.path, path);
      set_field_text(r.key, key);
      set_field_text(r.label, label);
      r.state = state;
    });
  }
  // Document paths in table order, copied into strings so that they outlive the snapshot.
  std::vector<std::string> paths() {
    std::vector<std::string> p;
    for (const MonitorRecord& r : snapshot().records) p.emplace_back(field_text(r.path));
    return p;
  }
  // Takes an unsigned value because the registry stores a DWORD; ReadParameter gives it back
  // signed. A failed write ends only this helper.
  void max_jobs(uint32_t n) { ASSERT_TRUE(ov::platform::registry::write_dword(kParametersKey, "MaxJobs", n)); }
  // A pid that is certainly running, so the sweep in WaitForJobSlot keeps records that carry it.
  const int32_t me = static_cast<int32_t>(getpid());
};
}  // namespace

TEST_F(MonitorRules, FirstOpenIsEmptyAndNamesCarryUidAndTag) {
  const MonitorSnapshot s = snapshot();
  EXPECT_EQ(s.header.changed, 0);
  EXPECT_EQ(s.header.count, 0);
  // The effective uid comes first, then the tag: uid 1000 and pid 4321 would give
  // ".1000.test4321".
  const std::string suffix = "." + std::to_string(geteuid()) + ".test" + std::to_string(getpid());
  EXPECT_EQ(names.buffer, "/CALVERIN_MONITOR_BUFFER_V2" + suffix);
  EXPECT_EQ(names.mutex, "/CALVERIN_MONITOR_MUTEX_V2" + suffix);
  // Only the creator clears the header: a second open keeps what stands.
  AddFinishedRecord("/d/a.orvane", "done", StepCompleted);
  // Opened again without a CloseMonitor in between, so this also covers a repeated open in one
  // process.
  ASSERT_EQ(OpenMonitor(), Acquisition::Acquired);
  EXPECT_EQ(snapshot().header.count, 1);
  EXPECT_EQ(snapshot().header.changed, 1);
}

TEST_F(MonitorRules, UpdatesAppendsAndCounters) {
  UpdateMonitorRecord(11, "/d/a", "Jwr", "/tmp/QV1", 0, 0);
  UpdateMonitorRecord(12, "/d/a", "Orbitalis", "/tmp/QV1", 250, 5);  // same document and key
  UpdateMonitorRecord(13, "/d/a", "Jwr", "/tmp/QV2", 0, 0);          // another key
  UpdateMonitorRecord(14, "/d/a", "Isosurf", "/tmp/QV1", 100, 7);
  const MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(s.records[0].pid, 14);
  EXPECT_EQ(field_text(s.records[0].label), "Isosurf");
  EXPECT_EQ(field_text(s.records[0].key), "/tmp/QV1");
  EXPECT_EQ(s.records[0].state, StateJob);
  // Three calls hit this record: 0 + 250 + 100 for counterB and 0 + 5 + 7 for counterA. Pid, label
  // and state are replaced instead, so the last caller's stand.
  EXPECT_EQ(s.records[0].counterB, 350);
  EXPECT_EQ(s.records[0].counterA, 12);
  EXPECT_EQ(s.records[1].pid, 13);
  EXPECT_EQ(s.records[1].counterB, 0);
  EXPECT_EQ(s.header.changed, 0);
  // Texts are cut to 1023 characters, and the same long arguments find their record again.
  const std::string longpath(1500, 'p');
  UpdateMonitorRecord(15, longpath, std::string(2000, 'l'), "k", 0, 0);
  UpdateMonitorRecord(16, longpath, "Jwr", "k", 0, 0);
  const MonitorSnapshot t = snapshot();
  ASSERT_EQ(t.header.count, 3);
  EXPECT_EQ(field_text(t.records[2].path), longpath.substr(0, 1023));
  EXPECT_EQ(t.records[2].pid, 16);
  // The removal must cut its argument as the writer did: 1500 characters compared with the stored
  // 1023 would match nothing.
  RemoveMonitorRecord(longpath, "k");
  EXPECT_EQ(snapshot().header.count, 2);
}

TEST_F(MonitorRules, CountersOfTheFirstMatchingRecord) {
  // A newly appended record starts from 0 and takes the amounts of the same call, so 250 and 5 are
  // stored at once. The B amount comes before the A amount in the arguments, the reverse of the
  // field order.
  UpdateMonitorRecord(11, "/d/a", "Jwr", "/tmp/QV1", 250, 5);
  UpdateMonitorRecord(12, "/d/a", "Jwr", "/tmp/QV2", 70, 1);
  int32_t b = -1, a = -1;
  EXPECT_EQ(ReadMonitorCounters("/d/a", "/tmp/QV2", b, a), Acquisition::Acquired);
  EXPECT_EQ(b, 70);
  EXPECT_EQ(a, 1);
  // Setting replaces where updating adds: 250 becomes 0 and 5 becomes 9.
  SetMonitorCounters("/d/a", "/tmp/QV1", 0, 9);
  ReadMonitorCounters("/d/a", "/tmp/QV1", b, a);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 9);
  // No such record: zeros, and setting changes no other record.
  SetMonitorCounters("/d/b", "/tmp/QV1", 5, 5);
  ReadMonitorCounters("/d/b", "/tmp/QV1", b, a);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(snapshot().records[1].counterB, 70);
  CloseMonitor();
  // Values other than 0 show that the call writes both outputs even when there is no table to
  // read.
  b = a = -1;
  EXPECT_EQ(ReadMonitorCounters("/d/a", "/tmp/QV2", b, a), Acquisition::NoTable);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(a, 0);
}

TEST_F(MonitorRules, RemovalPacksTheRest) {
  for (const char* p : {"r1", "r2", "r3", "r4", "r5"}) UpdateMonitorRecord(1, p, "Jwr", "k", 0, 0);
  RemoveMonitorRecord("r3", "k");
  EXPECT_EQ(paths(), (std::vector<std::string>{"r1", "r2", "r4", "r5"}));
  RemoveMonitorRecord("r3", "k");  // gone already: nothing
  RemoveMonitorRecord("r4", "");   // the key differs: nothing
  EXPECT_EQ(paths().size(), 4u);
  // The first of two matching records goes.
  AddFinishedRecord("r1", "m", StepFailed);
  // The finished r1 at index 4 has an empty key, while the r1 at index 0 has "k". The empty key
  // therefore selects the finished one, and the count goes from 5 back to 4.
  RemoveMonitorRecord("r1", "");
  const MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, 4);
  EXPECT_EQ(field_text(s.records[0].key), "k");
  // Taking out the finished record does not clear the flag that adding it set.
  EXPECT_EQ(s.header.changed, 1);
}

TEST_F(MonitorRules, FullTableDropsRecordsAndLetsTheJobRun) {
  // Fills all 30 slots with molecule records. State 0 is not finished, so AddFinishedRecord finds
  // nothing it may give up.
  for (int i = 0; i < kRecordSlots; ++i) UpdateMonitorRecord(1, "doc" + std::to_string(i), "Jwr", "k", 0, 0);
  UpdateMonitorRecord(1, "extra", "Jwr", "k", 0, 0);
  AddFinishedRecord("extra", "m", StepCompleted);
  max_jobs(1);
  EXPECT_EQ(WaitForJobSlot(me, "queued"), Acquisition::Acquired);  // at once, without a record
  const MonitorSnapshot s = snapshot();
  EXPECT_EQ(s.header.count, kRecordSlots);
  // The flag stays 0 because the finished record was not stored.
  EXPECT_EQ(s.header.changed, 0);
  for (const MonitorRecord& r : s.records) EXPECT_EQ(field_text(r.path).substr(0, 3), "doc");
  UpdateMonitorRecord(2, "doc29", "Orbitalis", "k", 0, 0);  // an existing record still updates
  EXPECT_EQ(snapshot().records[29].pid, 2);
}

TEST_F(MonitorRules, MoveQueuedJobToFront) {
  struct Case {
    const char* what;
    int32_t pid;
    // Expected paths after the move; the records that are passed over keep their relative order.
    std::vector<std::string> order;
  };
  // Records: q0 (pid 100, queued), r1 (101, running), j2 (102, molecule), q3 (103, queued).
  const Case cases[] = {
      {"already at index 0", 100, {"q0", "r1", "j2", "q3"}},
      {"running, not queued", 101, {"q0", "r1", "j2", "q3"}},
      {"molecule record", 102, {"q0", "r1", "j2", "q3"}},
      {"pid 0", 0, {"q0", "r1", "j2", "q3"}},
      {"unknown pid", 999, {"q0", "r1", "j2", "q3"}},
      {"queued at index 3", 103, {"q3", "q0", "r1", "j2"}},
  };
  for (const Case& c : cases) {
    // Dropping the count to 0 empties the table, since slots beyond the count are not in use.
    AccessMonitor(kUpdateWaitMs, [](MonitorTable& t) { t.header.count = 0; });
    put(100, "q0", "Queued", StateQueued);
    put(101, "r1", "Running", StateRunning);
    put(102, "j2", "Jwr", StateJob);
    put(103, "q3", "Queued", StateQueued);
    // The result tells only how the wait for the mutex ended, so a call that moves nothing also
    // reports Acquired.
    EXPECT_EQ(MoveQueuedJobToFront(c.pid), Acquisition::Acquired) << c.what;
    EXPECT_EQ(paths(), c.order) << c.what;
  }
  // Looks at the table the last case left, so the case that really moves a record has to stay
  // last.
  const MonitorSnapshot s = snapshot();
  EXPECT_EQ(s.records[0].pid, 103);
  EXPECT_EQ(s.records[0].state, StateQueued);  // moved, not started
}

TEST_F(MonitorRules, QueueStartsAtOnceWithoutLimitOrForTheSameDocument) {
  // No registry file: no limit.
  put(me, "other", "Running", StateRunning);
  EXPECT_EQ(WaitForJobSlot(me, "/d/a.orvane"), Acquisition::Acquired);
  MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(field_text(s.records[1].label), "Running");
  EXPECT_EQ(s.records[1].state, StateRunning);
  EXPECT_EQ(field_text(s.records[1].key), "");
  EXPECT_EQ(s.records[1].pid, me);

  // MaxJobs 1 and "other" running: a second submission of /d/a.orvane finds
  // the first one's record ahead of every other document's and starts at once.
  max_jobs(1);
  // Puts /d/a.orvane at index 0 and "other" at index 1, both running.
  AccessMonitor(kUpdateWaitMs, [](MonitorTable& t) { std::swap(t.records[0], t.records[1]); });
  // The pid must belong to a running process, or the poll could sweep the record out before it is
  // checked.
  const int32_t second = static_cast<int32_t>(getppid());  // another live process
  EXPECT_EQ(WaitForJobSlot(second, "/d/a.orvane"), Acquisition::Acquired);
  s = snapshot();
  ASSERT_EQ(s.header.count, 3);
  EXPECT_EQ(s.records[2].pid, second);
  // The wait looks at the first active record of the path, index 0, with no other document ahead:
  // 0 is below 1, so it returns. That record is the one marked running, and the new one at index 2
  // keeps its queued state.
  EXPECT_EQ(s.records[2].state, StateQueued);  // its own record still waits
  // Its removal by document and empty key takes out the first match.
  RemoveMonitorRecord("/d/a.orvane", "");
  EXPECT_EQ(paths(), (std::vector<std::string>{"other", "/d/a.orvane"}));
  EXPECT_EQ(snapshot().records[1].pid, second);
}

TEST_F(MonitorRules, ParametersReadAsInt32) {
  EXPECT_EQ(ReadParameter("MaxJobs"), 0);
  max_jobs(0xFFFFFFFFu);
  // The same 32 bits read as signed: 4294967295 becomes -1.
  EXPECT_EQ(ReadParameter("MaxJobs"), -1);
  max_jobs(3);
  EXPECT_EQ(ReadParameter("MaxJobs"), 3);
  EXPECT_EQ(ReadParameter("JobDisk"), 0);
}

TEST_F(MonitorRules, DamagedCountIsResetAfterAnAbandonedAcquisition) {
  put(me, "a", "Jwr", StateJob);
  const pid_t child = fork();
  if (child == 0) {
    // Dies holding the mutex, with the count damaged.
    auto m = ov::platform::NamedMutex::open_or_create(names.mutex);
    // Locks through a NamedMutex of its own because AccessMonitor would release the mutex on
    // return. The exit codes 1 and 2 tell the parent which step failed.
    if (!m || m->lock(1000) != ov::platform::LockResult::Acquired) _exit(1);
    auto t = ov::platform::SharedTable::open_or_create(names.buffer, sizeof(MonitorTable));
    if (!t) _exit(2);
    // One more than the 30 slots, the smallest count that is too large.
    static_cast<MonitorTable*>(t->data())->header.count = 31;
    // _exit runs no destructors, so the mutex is still locked when the process ends and the next
    // locker learns that its holder died.
    _exit(0);
  }
  int w = 0;
  ASSERT_EQ(waitpid(child, &w, 0), child);
  ASSERT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0);
  Acquisition how{};
  const auto s = SnapshotMonitor(kRefreshWaitMs, &how);
  EXPECT_EQ(how, Acquisition::Abandoned);
  ASSERT_TRUE(s.has_value());
  // A count out of range becomes 0 rather than being cut to 30, so the record "a" is given up as
  // well.
  EXPECT_EQ(s->header.count, 0);
  // Any acquisition checks it, and a negative count too.
  AccessMonitor(kUpdateWaitMs, [](MonitorTable& t) { t.header.count = -4; });
  EXPECT_EQ(snapshot().header.count, 0);
}

TEST_F(MonitorRules, WithoutTheTableEveryOperationDoesNothing) {
  CloseMonitor();
  EXPECT_FALSE(HasMonitor());
  EXPECT_EQ(UpdateMonitorRecord(1, "a", "Jwr", "k", 0, 0), Acquisition::NoTable);
  EXPECT_EQ(AddFinishedRecord("a", "m", StepCompleted), Acquisition::NoTable);
  EXPECT_EQ(RemoveMonitorRecord("a", "k"), Acquisition::NoTable);
  EXPECT_EQ(SetMonitorCounters("a", "k", 1, 1), Acquisition::NoTable);
  // Returns at once instead of polling, so a job without a table is not held back.
  EXPECT_EQ(WaitForJobSlot(me, "a"), Acquisition::NoTable);
  EXPECT_EQ(MoveQueuedJobToFront(1), Acquisition::NoTable);
  EXPECT_FALSE(SnapshotMonitor().has_value());
  ASSERT_EQ(OpenMonitor(), Acquisition::Acquired);
  // CloseMonitor left the shared objects in place, so a count of 0 shows that none of the calls
  // above reached them.
  EXPECT_EQ(snapshot().header.count, 0);
}

TEST_F(MonitorRules, TagHoldingSlashIsAFailedOpen) {
  CloseMonitor();
  setenv("ORVANE_MONITOR_TAG", "a/b", 1);
  EXPECT_FALSE(monitor_names().has_value());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenMonitor(), Acquisition::Failed);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Monitor table not used: ORVANE_MONITOR_TAG holds '/'\n");
  EXPECT_FALSE(HasMonitor());
  // Puts back the tag that this test's objects are named with.
  setenv("ORVANE_MONITOR_TAG", ("test" + std::to_string(getpid())).c_str(), 1);
}

TEST_F(MonitorRules, ObjectOpenToOthersIsRefused) {
  CloseMonitor();
  // Linux shows shared memory objects as files under /dev/shm, and the name already begins with
  // the slash the path needs.
  ASSERT_EQ(chmod(("/dev/shm" + names.buffer).c_str(), 0666), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OpenMonitor(), Acquisition::Failed);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Monitor table not used: " + names.buffer + " is open to other users (mode 0666); not used\n");
  EXPECT_FALSE(HasMonitor());
  EXPECT_EQ(UpdateMonitorRecord(1, "a", "Jwr", "k", 0, 0), Acquisition::NoTable);
}

TEST_F(MonitorRules, LayoutAsSeenFromOutside) {
  UpdateMonitorRecord(4242, "/d/My Docs/a.orvane", "Orbitalis", "/tmp/QV77", 1234, 9);
  // The state is 64 | 128 = 192, which the decoded table shows as a plain number.
  AddFinishedRecord("/d/b.orvane", "Step 2 failed", StepCompleted | StepFailed);
  // A negative pid checks that the field is read as signed, and 1023 characters fill the label up
  // to its closing NUL.
  put(-7, "q", std::string(1023, 'L'), StateQueued);
  const ov::testing::CommandRun st = ov::testing::run_command("stat -c '%s %a' /dev/shm" + names.buffer);
  ASSERT_EQ(st.lines.size(), 1u);
  // 8 bytes of header and 30 records of 3088 bytes: 8 + 92640 = 92648.
  EXPECT_EQ(st.lines[0], "92648 600");
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const ov::testing::CommandRun py = ov::testing::run_command(
      "PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 " MONITOR_TESTDATA "/decode_table.py /dev/shm" + names.buffer);
  EXPECT_EQ(py.status, 0);
  // The columns are index, pid, path, key, label, state, counterA and counterB, following the
  // struct, so 9 stands before 1234.
  EXPECT_EQ(py.lines, (std::vector<std::string>{
                          "header|1|3",
                          "0|4242|/d/My Docs/a.orvane|/tmp/QV77|Orbitalis|0|9|1234",
                          "1|0|/d/b.orvane||Step 2 failed|192|0|0",
                          "2|-7|q||" + std::string(1023, 'L') + "|256|0|0",
                      }));
}

// A job's end takes out its queue record, never the finished record an
// earlier run of the document left before it, nor a molecule record.
TEST_F(MonitorRules, TheQueueRecordOfADocumentIsTakenOutNeverAFinishedOne) {
  const int32_t other = static_cast<int32_t>(getppid());
  AddFinishedRecord("/d/a", "first run", StepCompleted);
  UpdateMonitorRecord(other, "/d/a", "Jwr", "/t/QV1", 0, 0);
  put(other, "/d/b", "Running", StateRunning);
  put(other, "/d/a", "Running", StateRunning);
  put(other, "/d/a", "Queued", StateQueued);
  // Index 0 is finished, index 1 has a key and index 2 is another document's, so the running
  // record at index 3 goes and the queued one moves into its place.
  EXPECT_EQ(RemoveQueueRecord("/d/a"), Acquisition::Acquired);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/d/a", "/d/a", "/d/b", "/d/a"}));
  EXPECT_EQ(field_text(snapshot().records[3].label), "Queued");
  RemoveQueueRecord("/d/a");
  RemoveQueueRecord("/d/a");  // none left: nothing
  const MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, 3);
  EXPECT_EQ(field_text(s.records[0].label), "first run");
  EXPECT_EQ(field_text(s.records[1].key), "/t/QV1");
  EXPECT_EQ(field_text(s.records[2].path), "/d/b");
}

// A full table keeps the newest finished record by giving up the oldest
// finished one, and says so; a table of records none of which is finished
// cannot keep it, and says that.
TEST_F(MonitorRules, AFullTableGivesUpItsOldestFinishedRecord) {
  // 27 unfinished records leave room for exactly three finished ones, f1 to f3 at indexes 27 to
  // 29.
  for (int i = 0; i < kRecordSlots - 3; ++i) UpdateMonitorRecord(1, "job" + std::to_string(i), "Jwr", "k", 0, 0);
  for (const char* p : {"f1", "f2", "f3"}) AddFinishedRecord(p, p, StepCompleted);
  // Cleared so that the 1 seen below can only come from adding f4.
  AccessMonitor(kUpdateWaitMs, [](MonitorTable& t) { t.header.changed = 0; });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AddFinishedRecord("f4", "newest", StepCompleted | StepFailed), Acquisition::Acquired);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Monitor table full: the finished record of f1 was dropped to keep the one of f4\n");
  MonitorSnapshot s = snapshot();
  ASSERT_EQ(s.header.count, kRecordSlots);
  EXPECT_EQ(s.header.changed, 1);
  // f1 left index 27, f2 and f3 moved down by one, and f4 took index 29.
  EXPECT_EQ(field_text(s.records[kRecordSlots - 3].path), "f2");
  EXPECT_EQ(field_text(s.records[kRecordSlots - 1].label), "newest");
  EXPECT_EQ(s.records[kRecordSlots - 1].state, 192);
  AccessMonitor(kUpdateWaitMs, [](MonitorTable& t) {
    // State 0 turns the last three into unfinished records, so nothing can be given up for f5.
    for (int i = kRecordSlots - 3; i < kRecordSlots; ++i) t.records[i].state = StateJob;
  });
  ::testing::internal::CaptureStderr();
  AddFinishedRecord("f5", "", StepCompleted);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Monitor table full: the finished record of f5 was not kept\n");
  s = snapshot();
  EXPECT_EQ(s.header.count, kRecordSlots);
  EXPECT_EQ(field_text(s.records[kRecordSlots - 1].path), "f4");
}
