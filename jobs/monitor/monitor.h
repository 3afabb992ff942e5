// The monitor table: the one table in named shared memory where the job
// programs of a user meet.  Jobwright keeps a queue record per document it
// waits to run, a molecule record per job file set and a finished record per
// document done; Joblook lists it, Benchtop reports the finished records,
// Torsifind takes its conformer jobs' CPU time out of it.  It is also the
// queue that limits how many documents run at once ("MaxJobs").
//
// One robust mutex guards every read and write, held only for a copy or scan
// of a few records.  A process that cannot open both works without the table:
// every operation then does nothing and reports NoTable.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::monitor {

inline constexpr int kRecordSlots = 30;
inline constexpr int kTextBytes = 1024;  // a text field: at most 1023 characters and the NUL

// Little-endian, no padding: the layout every program of the system maps.
struct MonitorHeader {
  int32_t changed;  // 1 after a finished record was added
  int32_t count;    // records 0..count-1 in use, in queue order
};

struct MonitorRecord {
  int32_t pid;              // 0 in a finished record
  char path[kTextBytes];    // the document
  char key[kTextBytes];     // work base of the job file set; empty in queue and finished records.
                            // After its NUL (keys below 992 characters) the writer keeps its
                            // own pid and the start times of both processes, so a reused pid
                            // is told apart and a back end's record stays its driver's.
  char label[kTextBytes];   // step label, "Jwr", "Queued", "Running" or a finished record's message
  int32_t state;            // see the states below
  int32_t counterA;         // milliseconds Joblook adds to the elapsed time it shows
  int32_t counterB;         // CPU milliseconds of the back ends finished for this record
};

struct MonitorTable {
  MonitorHeader header;
  MonitorRecord records[kRecordSlots];
};

static_assert(std::endian::native == std::endian::little, "the table is little-endian");
static_assert(sizeof(MonitorHeader) == 8);
static_assert(offsetof(MonitorRecord, pid) == 0 && offsetof(MonitorRecord, path) == 4 &&
              offsetof(MonitorRecord, key) == 1028 && offsetof(MonitorRecord, label) == 2052 &&
              offsetof(MonitorRecord, state) == 3076 && offsetof(MonitorRecord, counterA) == 3080 &&
              offsetof(MonitorRecord, counterB) == 3084);
static_assert(sizeof(MonitorRecord) == 3088);
static_assert(offsetof(MonitorTable, records) == 8 && sizeof(MonitorTable) == 92648);

// Record states.  A record is finished when the low byte of its state is 16
// or more (the step results ORed over a document); a queue record is active
// while its state has a bit of StateActive.
inline constexpr int32_t StateJob = 0;
inline constexpr int32_t StateQueued = 0x100;
inline constexpr int32_t StateRunning = 0x200;
inline constexpr int32_t StateActive = 0x300;
inline constexpr int32_t StepStopped = 16;
inline constexpr int32_t StepCompleted = 64;
inline constexpr int32_t StepFailed = 128;
inline bool is_finished(int32_t state) { return (state & 0xFF) >= 16; }

// Mutex waits and the queue's poll, in milliseconds.
inline constexpr int kOpenWaitMs = 1000;
inline constexpr int kQueueWaitMs = 1000;
inline constexpr int kFrontWaitMs = 1000;
inline constexpr int kRefreshWaitMs = 2000;
inline constexpr int kUpdateWaitMs = 5000;
inline constexpr int kQueuePollMs = 3000;

// The registry key of "MaxJobs", "JobMemory" and "JobDisk" (backquote included).
inline constexpr const char* kParametersKey = "Software\\Calverin\\Orvane `Zenith\\Parameters";

// How an operation's wait for the mutex ended.
enum class Acquisition {
  Acquired,
  Abandoned,  // taken over from a holder that died; counts as acquired
  TimedOut,
  Failed,     // the wait failed
  NoTable,    // the process works without the table
};
inline bool acquired(Acquisition a) { return a == Acquisition::Acquired || a == Acquisition::Abandoned; }
const char* acquisition_name(Acquisition a);

// Object names: "/CALVERIN_MONITOR_BUFFER_V2.<uid>" and
// "/CALVERIN_MONITOR_MUTEX_V2.<uid>", each followed by "." and
// ORVANE_MONITOR_TAG when that is set and not empty (so parallel tests never
// share a table).  Nothing when the tag holds '/'.
struct MonitorNames {
  std::string buffer;
  std::string mutex;
};
std::optional<MonitorNames> monitor_names();

// Opens (or creates) the mutex and the table for this process: waits 1000 ms
// for the mutex; the creator of the table clears its header.  On any failure
// the process works without the table; every failure but a timeout (among
// them a refused object: another user's, open to group or others, of another
// size) is told in one line on standard error.
Acquisition OpenMonitor();
// Drops this process's mutex and mapping (the objects stay for the others).
void CloseMonitor();
bool HasMonitor();

// The first record of (path, key) gets pid, label and state 0, with addB and
// addA added to its counters; appended (counters 0) when there is none, unless
// the table is full, when nothing happens.  Waits 5000 ms.
Acquisition UpdateMonitorRecord(int32_t pid, const std::string& path, const std::string& label,
                                const std::string& key, int32_t addB, int32_t addA);
// Appends a finished record (pid 0, empty key, the message as label) and sets
// changed.  A full table gives up its oldest finished record for it; one
// line on standard error tells which, or that the record could not be kept
// (a table full of records that are not finished).  Waits 5000 ms.
Acquisition AddFinishedRecord(const std::string& path, const std::string& message, int32_t state);
// Removes the first record of (path, key), packing the later ones down.
// Waits 5000 ms.
Acquisition RemoveMonitorRecord(const std::string& path, const std::string& key);
// Takes out the first queue record (0x100 or 0x200, empty key) of path,
// whichever job of that document wrote it, as a job does at its end: never
// a finished record of an earlier run of the document, never a molecule
// record.  Nothing when there is none.  Waits 5000 ms.
Acquisition RemoveQueueRecord(const std::string& path);

// The two counters of the first record of (path, key), read or set under the
// mutex (5000 ms wait).  Reading gives 0 and 0 when there is no table, the
// wait did not succeed or there is no such record; setting then does nothing.
Acquisition ReadMonitorCounters(const std::string& path, const std::string& key, int32_t& counterB,
                                int32_t& counterA);
Acquisition SetMonitorCounters(const std::string& path, const std::string& key, int32_t counterB,
                               int32_t counterA);

// Joins the queue (label "Queued", state 0x100) and returns once fewer than
// MaxJobs active records of other documents stand before the first active
// record of `path`, which then reads "Running", 0x200.  Polls every 3000 ms,
// waiting 1000 ms for the mutex each time.  A full table lets the job run at
// once without a record.  Each poll first takes out the records of programs
// that have ended (no such pid, a zombie, or the pid now another process
// than the one stamped), unless the program that wrote the record for that
// one still runs (a job driver whose back end has just ended): queue
// records, and molecule records of a job file set in the user's temporary
// folder whose document no running program of the table works on (a killed
// run's), removed with their work bases; a direct-mode record stays while
// its starter's record of the document runs.  A job whose record has gone
// joins again at the end.  The result is the acquisition of the poll that
// returned.
Acquisition WaitForJobSlot(int32_t pid, const std::string& path);

// Joblook's "Start Selected": moves the first queued (0x100) record of pid
// from index 1 on to index 0.  Nothing for pid 0 (reported as Acquired when
// the table is open).  Waits 1000 ms.
Acquisition MoveQueuedJobToFront(int32_t pid);

// A value of the Parameters key read as int32 (a DWORD of 0x80000000 or more
// reads negative); 0 when missing.
int32_t ReadParameter(const std::string& name);

// Header and records in use, copied under the mutex.
struct MonitorSnapshot {
  MonitorHeader header{};
  std::vector<MonitorRecord> records;
};
std::optional<MonitorSnapshot> SnapshotMonitor(int wait_ms = kRefreshWaitMs, Acquisition* how = nullptr);

// Runs `work` on the table while holding the mutex (waiting wait_ms), for the
// readers of other programs (Benchtop's finished records, Torsifind's
// counters).  The count is already within 0..30.  `work` is not called when
// the mutex was not acquired.
Acquisition AccessMonitor(int wait_ms, const std::function<void(MonitorTable&)>& work);

// A text field up to its NUL, at most 1023 characters.
std::string_view field_text(const char (&field)[kTextBytes]);
// Stores text with its NUL, cut to 1023 characters.
void set_field_text(char (&field)[kTextBytes], std::string_view text);

}  // namespace ov::monitor
