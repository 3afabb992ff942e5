#include "jobs/monitor/monitor.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/shm/shm.h"

namespace ov::monitor {
namespace {
using ov::platform::LockResult;
using ov::platform::NamedMutex;
using ov::platform::SharedTable;

// This process's handles; both present or neither.
struct Connection {
  std::optional<NamedMutex> mutex;
  std::optional<SharedTable> table;
  std::string mutex_name;
};
Connection& conn() {
  static Connection c;
  return c;
}
MonitorTable& table() { return *static_cast<MonitorTable*>(conn().table->data()); }

void say(const std::string& line) { std::fprintf(stderr, "Monitor table not used: %s\n", line.c_str()); }

// A damaged count would send every scan past the 30 slots.
void check_count(MonitorTable& t) {
  if (t.header.count < 0 || t.header.count > kRecordSlots) t.header.count = 0;
}

Acquisition from(LockResult r) {
  switch (r) {
    case LockResult::Acquired: return Acquisition::Acquired;
    case LockResult::Abandoned: return Acquisition::Abandoned;
    case LockResult::TimedOut: return Acquisition::TimedOut;
    case LockResult::Failed: break;
  }
  return Acquisition::Failed;
}

Acquisition lock(int ms) {
  if (!HasMonitor()) return Acquisition::NoTable;
  const Acquisition a = from(conn().mutex->lock(ms));
  if (acquired(a)) check_count(table());
  return a;
}
void unlock() { conn().mutex->unlock(); }

// After a failed wait: a fresh handle on the same name; without one the
// process goes on without the table.
void reopen_mutex() {
  Connection& c = conn();
  c.mutex.reset();
  std::string why;
  c.mutex = NamedMutex::open_or_create(c.mutex_name, &why);
  if (!c.mutex) {
    say(why);
    c.table.reset();
  }
}

// Texts are compared as they are stored, so an operation always finds what
// the same arguments wrote.
std::string_view stored(std::string_view s) { return s.substr(0, kTextBytes - 1); }

// Who a record stands for and who wrote it, kept after the NUL of its key
// (a queue record's key is empty, a work base short): each pid with its
// process's start time, so a pid the system has since given to another
// program keeps nothing alive.  The writer is the job driver when the
// record names its back end: it rewrites or removes the record once the
// back end has ended, so the record is its own while the writer runs.
constexpr size_t kStampAt = kTextBytes - 32;
constexpr char kStampTag[4] = {'O', 'V', 's', 't'};
struct Stamp {
  char tag[4];
  int32_t writer;
  uint64_t writer_ticks;
  int32_t pid;
  int32_t known;         // 1 when start_ticks was read
  uint64_t start_ticks;  // last: the record's own process
};
static_assert(sizeof(Stamp) == kTextBytes - kStampAt);

void stamp(MonitorRecord& r) {
  if (strnlen(r.key, kTextBytes) >= kStampAt) return;
  Stamp st{};
  if (const auto self = ov::platform::read_process(static_cast<int32_t>(getpid()))) {
    std::memcpy(st.tag, kStampTag, sizeof st.tag);
    st.writer = static_cast<int32_t>(getpid());
    st.writer_ticks = self->start_ticks;
    st.pid = r.pid;
    // A pid that has gone already has no start time to keep.
    if (const auto info = ov::platform::read_process(r.pid)) {
      st.known = 1;
      st.start_ticks = info->start_ticks;
    }
  }
  std::memcpy(r.key + kStampAt, &st, sizeof st);
}

// The record's stamp, when it was stamped for its present pid.
std::optional<Stamp> stamp_of(const MonitorRecord& r) {
  if (strnlen(r.key, kTextBytes) >= kStampAt) return std::nullopt;
  Stamp st{};
  std::memcpy(&st, r.key + kStampAt, sizeof st);
  if (std::memcmp(st.tag, kStampTag, sizeof st.tag) != 0 || st.pid != r.pid) return std::nullopt;
  return st;
}

// True while pid exists (kill gives no ESRCH), is no zombie and, when its
// start time is known, is that process.
bool runs(int32_t pid, std::optional<uint64_t> start_ticks) {
  if (!ov::platform::process_alive(pid)) return false;
  if (!start_ticks) return true;
  const auto info = ov::platform::read_process(pid);
  return !info || info->start_ticks == *start_ticks;
}

// True while the record's program runs, or the program that wrote it for
// that one (a job driver between its back end's end and its next write).
bool record_alive(const MonitorRecord& r) {
  const std::optional<Stamp> st = stamp_of(r);
  if (runs(r.pid, st && st->known ? std::optional<uint64_t>(st->start_ticks) : std::nullopt)) return true;
  return st && st->writer != r.pid && runs(st->writer, st->writer_ticks);
}

int find_record(const MonitorTable& t, const std::string& path, const std::string& key) {
  for (int i = 0; i < t.header.count; ++i)
    if (field_text(t.records[i].path) == stored(path) && field_text(t.records[i].key) == stored(key)) return i;
  return -1;
}

MonitorRecord& append(MonitorTable& t, int32_t pid, std::string_view path, std::string_view label,
                      int32_t state) {
  MonitorRecord& r = t.records[t.header.count++];
  std::memset(&r, 0, sizeof r);
  r.pid = pid;
  set_field_text(r.path, path);
  set_field_text(r.label, label);
  r.state = state;
  if (pid != 0) stamp(r);
  return r;
}

void remove_at(MonitorTable& t, int i) {
  const int n = t.header.count;
  std::memmove(&t.records[i], &t.records[i + 1], sizeof(MonitorRecord) * static_cast<size_t>(n - 1 - i));
  std::memset(&t.records[n - 1], 0, sizeof(MonitorRecord));
  t.header.count = n - 1;
}

int32_t add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}


// Takes out the records whose program has ended and that nobody will take
// out: a queue record of a Jobwright that was killed, and a molecule record
// of a job file set in the user's temporary folder whose document no
// running program of the table works on any more (a killed run's; a
// direct-mode record stays while the program that started it, whose own
// record names the same document, still runs).  A record naming no such
// job file set is its writer's to take out.  The records of the walking job
// (pid) and of this process are left alone.  Returns the work bases of the
// molecule records taken out, to be removed once the mutex is released.
std::vector<std::string> sweep_ended(MonitorTable& t, int32_t pid) {
  const int32_t me = static_cast<int32_t>(getpid());
  const auto ours = [&](const MonitorRecord& r) { return r.pid == pid || r.pid == me; };
  std::vector<bool> alive(static_cast<size_t>(t.header.count));
  for (int i = 0; i < t.header.count; ++i)
    alive[i] = is_finished(t.records[i].state) || ours(t.records[i]) || record_alive(t.records[i]);
  std::vector<bool> gone(alive.size(), false);
  std::vector<std::string> bases;
  for (int i = 0; i < t.header.count; ++i) {
    const MonitorRecord& r = t.records[i];
    if (alive[i]) continue;
    const bool molecule = !(r.state & StateActive);
    bool owned = molecule && !ov::platform::is_work_base(std::string(field_text(r.key)));
    if (molecule)
      for (int j = 0; j < t.header.count && !owned; ++j)
        owned = j != i && alive[j] && !is_finished(t.records[j].state) && !ours(t.records[j]) &&
                field_text(t.records[j].path) == field_text(r.path);
    if (owned) continue;
    gone[i] = true;
    if (molecule) bases.emplace_back(field_text(r.key));
  }
  for (int i = t.header.count; i-- > 0;)
    if (gone[i]) remove_at(t, i);
  return bases;
}

// The queue walk: the first active record of `path` gets its slot when fewer
// than `limit` active records of other documents stand before it (limit 0 or
// negative: no limit).  Nothing when no active record of `path` is left.
std::optional<bool> queue_walk(MonitorTable& t, const std::string& path, int32_t limit) {
  int ahead = 0;
  for (int i = 0; i < t.header.count; ++i) {
    MonitorRecord& r = t.records[i];
    if (!(r.state & StateActive)) continue;
    if (field_text(r.path) == stored(path)) {
      if (limit > 0 && ahead >= limit) return false;
      set_field_text(r.label, "Running");
      r.state = StateRunning;
      return true;
    }
    ++ahead;
  }
  return std::nullopt;
}

// One poll of the queue with the mutex held: true when the job may run.
bool queue_poll(MonitorTable& t, int32_t pid, const std::string& path, bool first, std::vector<std::string>& bases) {
  const int32_t limit = ReadParameter("MaxJobs");
  for (std::string& b : sweep_ended(t, pid)) bases.push_back(std::move(b));
  if (first) {
    if (t.header.count == kRecordSlots) return true;
    append(t, pid, path, "Queued", StateQueued);
  }
  if (const std::optional<bool> go = queue_walk(t, path, limit)) return *go;
  // The record has gone (another job of the same document took it out): join
  // again at the end, or run at once when the table is full.
  if (t.header.count == kRecordSlots) return true;
  append(t, pid, path, "Queued", StateQueued);
  return queue_walk(t, path, limit).value_or(true);
}
}  // namespace

const char* acquisition_name(Acquisition a) {
  switch (a) {
    case Acquisition::Acquired: return "Acquired";
    case Acquisition::Abandoned: return "Abandoned";
    case Acquisition::TimedOut: return "TimedOut";
    case Acquisition::Failed: return "Failed";
    case Acquisition::NoTable: return "NoTable";
  }
  return "?";
}

std::optional<MonitorNames> monitor_names() {
  std::string suffix = "." + std::to_string(static_cast<unsigned long>(geteuid()));
  if (const char* tag = std::getenv("ORVANE_MONITOR_TAG"); tag && *tag) {
    if (std::strchr(tag, '/')) return std::nullopt;
    suffix += "." + std::string(tag);
  }
  return MonitorNames{"/CALVERIN_MONITOR_BUFFER_V2" + suffix, "/CALVERIN_MONITOR_MUTEX_V2" + suffix};
}

Acquisition OpenMonitor() {
  CloseMonitor();
  const std::optional<MonitorNames> names = monitor_names();
  if (!names) {
    say("ORVANE_MONITOR_TAG holds '/'");
    return Acquisition::Failed;
  }
  std::string why;
  std::optional<NamedMutex> mutex = NamedMutex::open_or_create(names->mutex, &why);
  if (!mutex) {
    say(why);
    return Acquisition::Failed;
  }
  const Acquisition a = from(mutex->lock(kOpenWaitMs));
  if (!acquired(a)) return a;
  std::optional<SharedTable> t = SharedTable::open_or_create(names->buffer, sizeof(MonitorTable), &why);
  if (!t) {
    mutex->unlock();
    say(why);
    return Acquisition::Failed;
  }
  MonitorTable& mt = *static_cast<MonitorTable*>(t->data());
  if (t->created()) mt.header = MonitorHeader{0, 0};
  check_count(mt);
  mutex->unlock();
  Connection& c = conn();
  c.mutex = std::move(mutex);
  c.table = std::move(t);
  c.mutex_name = names->mutex;
  return a;
}

void CloseMonitor() {
  conn().table.reset();
  conn().mutex.reset();
}

bool HasMonitor() { return conn().mutex.has_value() && conn().table.has_value(); }

Acquisition UpdateMonitorRecord(int32_t pid, const std::string& path, const std::string& label,
                                const std::string& key, int32_t addB, int32_t addA) {
  const Acquisition a = lock(kUpdateWaitMs);
  if (!acquired(a)) return a;
  MonitorTable& t = table();
  int i = find_record(t, path, key);
  if (i < 0 && t.header.count < kRecordSlots) {
    i = t.header.count;
    append(t, pid, path, label, StateJob);
  }
  if (i >= 0) {
    MonitorRecord& r = t.records[i];
    r.pid = pid;
    set_field_text(r.path, path);
    set_field_text(r.key, key);
    set_field_text(r.label, label);
    r.state = StateJob;
    stamp(r);
    r.counterA = add(r.counterA, addA);
    r.counterB = add(r.counterB, addB);
  }
  unlock();
  return a;
}

Acquisition AddFinishedRecord(const std::string& path, const std::string& message, int32_t state) {
  const Acquisition a = lock(kUpdateWaitMs);
  if (!acquired(a)) return a;
  MonitorTable& t = table();
  std::string dropped;
  bool kept = t.header.count < kRecordSlots;
  // A full table gives up its oldest finished record: the newest outcome is
  // the one its reader must not miss.
  for (int i = 0; !kept && i < t.header.count; ++i)
    if (is_finished(t.records[i].state)) {
      dropped = field_text(t.records[i].path);
      remove_at(t, i);
      kept = true;
    }
  if (kept) {
    append(t, 0, path, message, state);
    t.header.changed = 1;
  }
  unlock();
  if (!kept)
    std::fprintf(stderr, "Monitor table full: the finished record of %s was not kept\n", std::string(stored(path)).c_str());
  else if (!dropped.empty())
    std::fprintf(stderr, "Monitor table full: the finished record of %s was dropped to keep the one of %s\n",
                 dropped.c_str(), std::string(stored(path)).c_str());
  return a;
}

Acquisition RemoveMonitorRecord(const std::string& path, const std::string& key) {
  const Acquisition a = lock(kUpdateWaitMs);
  if (!acquired(a)) return a;
  MonitorTable& t = table();
  if (const int i = find_record(t, path, key); i >= 0) remove_at(t, i);
  unlock();
  return a;
}

Acquisition RemoveQueueRecord(const std::string& path) {
  const Acquisition a = lock(kUpdateWaitMs);
  if (!acquired(a)) return a;
  MonitorTable& t = table();
  for (int i = 0; i < t.header.count; ++i)
    if ((t.records[i].state & StateActive) && !is_finished(t.records[i].state) &&
        field_text(t.records[i].path) == stored(path) && field_text(t.records[i].key).empty()) {
      remove_at(t, i);
      break;
    }
  unlock();
  return a;
}

Acquisition ReadMonitorCounters(const std::string& path, const std::string& key, int32_t& counterB,
                                int32_t& counterA) {
  counterB = counterA = 0;
  const Acquisition a = lock(kUpdateWaitMs);
  if (!acquired(a)) return a;
  MonitorTable& t = table();
  if (const int i = find_record(t, path, key); i >= 0) {
    counterB = t.records[i].counterB;
    counterA = t.records[i].counterA;
  }
  unlock();
  return a;
}

Acquisition SetMonitorCounters(const std::string& path, const std::string& key, int32_t counterB,
                               int32_t counterA) {
  const Acquisition a = lock(kUpdateWaitMs);
  if (!acquired(a)) return a;
  MonitorTable& t = table();
  if (const int i = find_record(t, path, key); i >= 0) {
    t.records[i].counterB = counterB;
    t.records[i].counterA = counterA;
  }
  unlock();
  return a;
}

Acquisition WaitForJobSlot(int32_t pid, const std::string& path) {
  bool first = true;
  for (;;) {
    const Acquisition a = lock(kQueueWaitMs);
    if (a == Acquisition::NoTable) return a;
    if (acquired(a)) {
      std::vector<std::string> bases;
      const bool go = queue_poll(table(), pid, path, first, bases);
      first = false;
      unlock();
      // The job files of a killed run go with its record.
      for (const std::string& b : bases) ov::platform::remove_work_base(b);
      if (go) return a;
    } else if (a == Acquisition::Failed) {
      reopen_mutex();
      if (!HasMonitor()) return Acquisition::NoTable;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kQueuePollMs));  // steady clock
  }
}

Acquisition MoveQueuedJobToFront(int32_t pid) {
  if (pid == 0) return HasMonitor() ? Acquisition::Acquired : Acquisition::NoTable;
  const Acquisition a = lock(kFrontWaitMs);
  if (a == Acquisition::Failed) reopen_mutex();
  if (!acquired(a)) return a;
  MonitorTable& t = table();
  for (int i = 1; i < t.header.count; ++i) {
    if (t.records[i].pid == pid && t.records[i].state == StateQueued) {
      const MonitorRecord moved = t.records[i];
      std::memmove(&t.records[1], &t.records[0], sizeof(MonitorRecord) * static_cast<size_t>(i));
      t.records[0] = moved;
      break;
    }
  }
  unlock();
  return a;
}

int32_t ReadParameter(const std::string& name) {
  return static_cast<int32_t>(ov::platform::registry::read_dword(kParametersKey, name).value_or(0));
}

std::optional<MonitorSnapshot> SnapshotMonitor(int wait_ms, Acquisition* how) {
  std::optional<MonitorSnapshot> snap;
  const Acquisition a = AccessMonitor(wait_ms, [&](MonitorTable& t) {
    snap.emplace();
    snap->header = t.header;
    snap->records.assign(t.records, t.records + t.header.count);
  });
  if (how) *how = a;
  return snap;
}

Acquisition AccessMonitor(int wait_ms, const std::function<void(MonitorTable&)>& work) {
  const Acquisition a = lock(wait_ms);
  if (!acquired(a)) return a;
  work(table());
  check_count(table());
  unlock();
  return a;
}

std::string_view field_text(const char (&field)[kTextBytes]) {
  return std::string_view(field, strnlen(field, kTextBytes - 1));
}

void set_field_text(char (&field)[kTextBytes], std::string_view text) {
  text = stored(text);
  std::memmove(field, text.data(), text.size());
  field[text.size()] = '\0';
}

}  // namespace ov::monitor
