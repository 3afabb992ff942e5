// The job list of the monitor window without the window: the items kept in
// step with the monitor table, their processes' times, and the two job
// commands (kill, start).  The window's table widget only shows these items.
//
// Linux has no process handles.  An item "opens" its pid by reading
// /proc/<pid>/stat of a live process of this user and keeping its start
// time; the process is "still running" while the same pid has the same start
// time and is not a zombie, so a pid reused by another program is never
// taken for the job.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/monitor/monitor.h"
#include "platform/process/process.h"

namespace ov::joblook {

// Exit code a killed back end reports (read back as a stopped step).
inline constexpr uint32_t kKillExitCode = 12345;

using ov::platform::ProcessInfo;
// Nothing when the pid has no readable stat, or the process is another user's.
std::optional<ProcessInfo> read_process(int32_t pid);
// The directory of the process's executable; empty when it cannot be read.
std::string process_exe_dir(int32_t pid);

// "%02d:%02d:%02d.%02d" of a millisecond count.
std::string FormatCpuTime(int64_t ms);
std::string FormatWallClock(int64_t ms);

struct JobItem {
  std::string path;   // column 0: the document
  std::string key;    // column 1: the work base
  std::string label;  // column 2
  int32_t pid = 0;    // column 3
  std::string cpu;    // column 4
  std::string wall;   // column 5
  bool selected = false;
  // The item record: absent once the pid could not be opened.
  bool has_record = false;
  uint64_t start_ticks = 0;
  int32_t counterB = 0;
  int32_t counterA = 0;
  int32_t misses = 0;
};

class JobList {
 public:
  // install_dir: where the job programs lie; only processes whose executable
  // is there are ever killed.
  explicit JobList(std::string install_dir);

  // Reads the table (2000 ms wait) and applies it; a busy mutex or a missing
  // table leaves the list unchanged.  Returns the key of the first selected
  // item, or an empty text.
  std::string Refresh();
  // The refresh's work on one copy of the table's records (steps after the read).
  std::string Apply(const std::vector<ov::monitor::MonitorRecord>& records);

  // Ends every selected running job's process (code 12345), beeps once per
  // process and removes its record.  Returns how many were ended.
  int KillSelected();
  // Moves the last selected queued job to the front of the queue; clears the
  // selection.
  void StartSelected();
  bool IsSelectedJobRunning() const;

  std::vector<JobItem>& items() { return items_; }
  const std::vector<JobItem>& items() const { return items_; }
  void set_beep(std::function<void()> beep) { beep_ = std::move(beep); }

 private:
  bool running(const JobItem& item) const;
  bool killable(const JobItem& item) const;
  std::string selected_key() const;

  std::string install_dir_;
  std::vector<JobItem> items_;
  std::function<void()> beep_;
};

}  // namespace ov::joblook
