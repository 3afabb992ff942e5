// monitor_client: a small look into the monitor table, for tests and for
// finding out what the job programs see.
//   monitor_client list          header, then one line per record: index, pid,
//                                state, label, path, key, counterB (tab-separated)
//   monitor_client queue PATH    wait for a job slot as Jobwright does, print
//                                "slot", wait for standard input to close, then
//                                take the queue record out again
//   monitor_client hold          lock the mutex, print "locked", sleep
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "jobs/monitor/monitor.h"
#include "platform/shm/shm.h"

using namespace ov::monitor;

namespace {
int usage() {
  std::fprintf(stderr, "usage: monitor_client list | queue PATH | hold\n");
  return 2;
}

bool open_table() {
  const Acquisition a = OpenMonitor();
  if (HasMonitor()) return true;
  std::fprintf(stderr, "monitor_client: no monitor table (%s)\n", acquisition_name(a));
  return false;
}

int list() {
  if (!open_table()) return 1;
  Acquisition a{};
  const std::optional<MonitorSnapshot> snap = SnapshotMonitor(kRefreshWaitMs, &a);
  if (!snap) {
    std::fprintf(stderr, "monitor_client: the table could not be read (%s)\n", acquisition_name(a));
    return 1;
  }
  std::printf("changed %d\ncount %d\n", snap->header.changed, snap->header.count);
  for (size_t i = 0; i < snap->records.size(); ++i) {
    const MonitorRecord& r = snap->records[i];
    const std::string label(field_text(r.label)), path(field_text(r.path)), key(field_text(r.key));
    std::printf("%zu\t%d\t0x%X\t%s\t%s\t%s\t%d\n", i, r.pid, static_cast<unsigned>(r.state), label.c_str(),
                path.c_str(), key.c_str(), r.counterB);
  }
  return 0;
}

int queue(const std::string& path) {
  if (!open_table()) return 1;
  WaitForJobSlot(static_cast<int32_t>(getpid()), path);
  std::printf("slot\n");
  std::fflush(stdout);
  char buf[256];
  while (read(0, buf, sizeof buf) > 0) {
  }
  RemoveQueueRecord(path);
  return 0;
}

int hold() {
  if (!open_table()) return 1;
  const std::optional<MonitorNames> names = monitor_names();
  std::optional<ov::platform::NamedMutex> m = ov::platform::NamedMutex::open_or_create(names->mutex);
  if (!m || !ov::platform::holds(m->lock(kOpenWaitMs))) {
    std::fprintf(stderr, "monitor_client: the mutex could not be locked\n");
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  for (;;) pause();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "list") == 0) return list();
  if (argc == 3 && std::strcmp(argv[1], "queue") == 0) return queue(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "hold") == 0) return hold();
  return usage();
}
