/*
 * Turns a snapshot of the monitor table into the window's rows and lets the selection act on the
 * processes behind them. Refresh hands the records to Apply, which merges them into items_ by
 * document and work base, then sweeps out items whose process has gone. The pid and start_ticks
 * stored by the merge are what the sweep and the kill check later compare with /proc.
 */
#include "jobs/joblook/job_list.h"

#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process/process.h"

namespace ov::joblook {

namespace {

int64_t ticks_per_second() {
  static const long hz = sysconf(_SC_CLK_TCK);
  return hz > 0 ? hz : 100;
}

// Milliseconds since boot, the clock /proc's start times count on.
int64_t boot_ms() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string format_ms(int64_t t) {
  if (t < 0) t = 0;
  char out[64];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d.%02d", int(t / 3600000), int((t / 1000 % 3600) / 60),
                int(t / 1000 % 60), int(t / 10 % 100));
  return out;
}

}  // namespace

std::optional<ProcessInfo> read_process(int32_t pid) {
  const std::optional<ProcessInfo> info = ov::platform::read_process(pid);
  // A zombie of this user still comes back, so callers that need a live process test the flag
  // themselves.
  if (!info || info->uid != getuid()) return std::nullopt;
  return info;
}

std::string process_exe_dir(int32_t pid) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

std::string FormatCpuTime(int64_t ms) { return format_ms(ms); }
std::string FormatWallClock(int64_t ms) { return format_ms(ms); }

JobList::JobList(std::string install_dir) {
  // Compared with the resolved /proc/<pid>/exe, so resolve it the same way.
  std::error_code ec;
  // If resolving fails the path stays empty, and killable then refuses every item.
  if (!install_dir.empty()) install_dir_ = std::filesystem::weakly_canonical(install_dir, ec).string();
}

std::string JobList::Refresh() {
  auto snap = ov::monitor::SnapshotMonitor(ov::monitor::kRefreshWaitMs);
  // Leaving before Apply means a busy table counts no misses; the text is then empty even if an
  // item is selected.
  if (!snap) return {};
  return Apply(snap->records);
}

std::string JobList::Apply(const std::vector<ov::monitor::MonitorRecord>& records) {
  using ov::monitor::field_text;
  for (const auto& r : records) {
    if (r.pid == 0) continue;
    const std::string path(field_text(r.path)), key(field_text(r.key)), label(field_text(r.label));
    // A queue record matches only the item of its own pid, so two waiting
    // runs of one document never make the list grow on every refresh.
    JobItem* found = nullptr;
    for (auto& item : items_) {
      if (strcasecmp(item.path.c_str(), path.c_str()) == 0 && item.key == key &&
          (!key.empty() || item.pid == r.pid)) {
        found = &item;
        break;
      }
    }
    if (found && !key.empty()) {
      // Another pid under the same document and work base is a new process, so its start time is
      // read afresh. If that fails, the sweep below drops the item in this same call.
      if (found->pid != r.pid) {
        const auto info = read_process(r.pid);
        found->has_record = info.has_value();
        if (info) {
          found->start_ticks = info->start_ticks;
          found->counterB = r.counterB;
          found->counterA = r.counterA;
          found->misses = 0;
        }
        found->pid = r.pid;
      } else {
        // start_ticks stays as first read; rereading it would make a reused pid pass for the same
        // job.
        found->counterB = r.counterB;
        found->counterA = r.counterA;
      }
      found->label = label;
    } else if (found) {
      if (r.state == ov::monitor::StateRunning) found->has_record = false;  // swept below
    } else if (r.state != ov::monitor::StateRunning) {
      const auto info = read_process(r.pid);
      if (!info) continue;
      JobItem item;
      item.path = path;
      item.key = key;
      item.label = label;
      item.pid = r.pid;
      item.has_record = true;
      item.start_ticks = info->start_ticks;
      item.counterB = r.counterB;
      item.counterA = r.counterA;
      items_.push_back(std::move(item));
    }
  }
  // Sweep from the last item: at most one dead item goes per refresh.
  const int64_t now = boot_ms();
  const int64_t hz = ticks_per_second();
  for (size_t i = items_.size(); i-- > 0;) {
    JobItem& item = items_[i];
    if (!item.has_record) {
      items_.erase(items_.begin() + i);
      continue;
    }
    const auto info = read_process(item.pid);
    if (info && !info->zombie && info->start_ticks == item.start_ticks) {
      item.cpu = FormatCpuTime(info->cpu_ms + item.counterB);
      // At 100 ticks a second, start_ticks 12345 is 123450 ms; with now at 200000 and counterA 0
      // the item shows 76550 ms, 00:01:16.55.
      item.wall = FormatWallClock(now - int64_t(item.start_ticks) * 1000 / hz + item.counterA);
    } else if (item.misses >= 1) {
      items_.erase(items_.begin() + i);
      // Items before this one get neither new times nor a miss until the next refresh.
      break;
    } else {
      ++item.misses;
    }
  }
  return selected_key();
}

bool JobList::running(const JobItem& item) const {
  if (!item.has_record) return false;
  const auto info = read_process(item.pid);
  return info && !info->zombie && info->start_ticks == item.start_ticks;
}

bool JobList::killable(const JobItem& item) const {
  // A failed lookup also gives an empty directory, so without the empty test two unknown
  // directories would count as a match.
  return running(item) && !install_dir_.empty() && process_exe_dir(item.pid) == install_dir_;
}

int JobList::KillSelected() {
  int ended = 0;
  for (const auto& item : items_) {
    if (!item.selected || !killable(item)) continue;
    // When terminate fails, the record stays in the table and nothing is counted.
    if (!ov::platform::terminate(item.pid, kKillExitCode)) continue;
    ++ended;
    if (beep_) beep_();
    // A queue item (no work base) takes out a queue record, never a finished one.
    if (item.key.empty())
      ov::monitor::RemoveQueueRecord(item.path);
    else
      ov::monitor::RemoveMonitorRecord(item.path, item.key);
  }
  return ended;
}

void JobList::StartSelected() {
  int32_t pid = 0;
  for (auto& item : items_) {
    if (item.selected) pid = item.pid;
    item.selected = false;
  }
  if (pid != 0) ov::monitor::MoveQueuedJobToFront(pid);
}

// Reads /proc at each call; a queued item counts as running while its waiting process lives.
bool JobList::IsSelectedJobRunning() const {
  for (const auto& item : items_)
    if (item.selected && running(item)) return true;
  return false;
}

// An empty text means either no selection or a selected queue item, whose key is empty.
std::string JobList::selected_key() const {
  for (const auto& item : items_)
    if (item.selected) return item.key;
  return {};
}

}  // namespace ov::joblook
