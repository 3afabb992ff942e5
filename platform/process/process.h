// Process end and exit-status record.
//
// Linux keeps only 8 bits of an exit status, but the back ends speak 32-bit
// codes (their own code or-ed with a per-program tag).  The full code is
// therefore written to the file named by ORVANE_STATUS_FILE, when that is set,
// as one line "0x" + 8 upper-case hex digits, before the process exits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ov::platform {

// The 8-bit status the process exits with for an own code: the code when it is
// 1..255, 0 only for 0, 255 for anything larger or negative.
int exit_status_for(int32_t code);

// Full 32-bit status for an own code and a program tag (0xA3000000 for the engine).
inline uint32_t full_status(int32_t code, uint32_t tag) { return static_cast<uint32_t>(code) | tag; }

// Writes the status record for `status` to `path` through a temporary file
// beside it that is renamed into place.  Returns false when it could not.
bool write_status_file(const std::string& path, uint32_t status);

// Reads a status record; nothing when the file is missing or not a record.
std::optional<uint32_t> read_status_file(const std::string& path);

// Replaceable end of the process.  Tests install a hook that throws; the hook
// receives the own code and the full status.  A hook that returns falls
// through to the real end.
using ExitHook = std::function<void(int32_t code, uint32_t status)>;
void set_exit_hook(ExitHook hook);
bool has_exit_hook();
// The hook installed (empty for none), so that a caller can put it back.
ExitHook exit_hook();

// True while the process `pid` exists and has not ended: false for a pid that
// no longer runs and for a zombie waiting to be reaped (its program has
// ended).  pid <= 0 names no single process: false.
bool process_alive(int32_t pid);

// What /proc/<pid>/stat tells of a process.
struct ProcessInfo {
  uint64_t start_ticks = 0;  // start time in clock ticks after boot: with the
                             // pid it names one process, a reused pid another
  int64_t cpu_ms = 0;        // user + system time
  bool zombie = false;       // ended, not yet reaped
  uint32_t uid = 0;          // owner
};
// Nothing when pid <= 0 or its stat cannot be read.
std::optional<ProcessInfo> read_process(int32_t pid);

// Program tag used by library code that ends the process without knowing which
// program it is in (0 until the program sets it).
void set_program_tag(uint32_t tag);
uint32_t program_tag();

}  // namespace ov::platform

// The one process end: writes the status record (when ORVANE_STATUS_FILE is set)
// and exits through the normal exit handlers, so open files are flushed.
[[noreturn]] void pc_exit(int32_t code, uint32_t tag);

namespace ov::platform {

// A started back end: its pid, or the errno of the failed start (pid -1).
struct Spawned {
  int32_t pid = -1;
  int error = 0;
};

// Starts `program` with argv [program, args...] in a session of its own
// (no terminal shared with the caller), standard streams on /dev/null and no
// other descriptor, the caller's environment with ORVANE_STATUS_FILE set to
// `status_file` (replacing the caller's own), then lowers it to nice 19
// (Priority::Idle; Priority::Normal leaves the caller's).
// No shell is involved: the program path is used as it stands.
// Back ends run at idle priority; a program the user starts (the job
// monitor) at the normal one.
enum class Priority { Idle, Normal };
Spawned spawn_detached(const std::string& program, const std::vector<std::string>& args,
                       const std::string& status_file, Priority priority = Priority::Idle);

// How a waited-for child ended.
struct ChildEnd {
  bool waited = false;  // false: the wait failed, `error` holds its errno
  int error = 0;
  uint32_t code = 0;    // the status record's code; without one the 8-bit exit
                        // status, or 0x80 + n after signal n
  int signal = 0;       // the signal that ended it (0 when it exited)
  bool record = false;  // the code came from the status record
  int64_t cpu_ms = 0;   // user + system time in whole milliseconds
};

// Waits for the child `pid` (interrupted waits are retried), then reads and
// deletes the status record `status_file`.
ChildEnd wait_child(int32_t pid, const std::string& status_file);

// Ends `pid` as killed from the monitor: the process is stopped, `code` is
// written to the status record named by ORVANE_STATUS_FILE in its
// environment (when it has one), then it gets SIGKILL.  False when it could
// not be signalled.
bool terminate(int32_t pid, uint32_t code);

}  // namespace ov::platform
