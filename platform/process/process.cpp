/*
 * Ends the process with a 32-bit status that the 8-bit exit code cannot hold, reads such records
 * back, and tells from /proc whether a process still runs. pc_exit joins the parts: it merges code
 * and tag, lets the installed hook act first, writes the record and then exits. Hook and tag are
 * process-wide and have no lock, so set them before other threads use them.
 */
#include "platform/process/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ov::platform {
namespace {
ExitHook& hook_slot() {
  static ExitHook hook;
  return hook;
}
uint32_t g_tag = 0;
}  // namespace

// Passed on unchanged, 256 would keep only its low 8 bits and look like success; here it gives
// 255.
int exit_status_for(int32_t code) {
  if (code == 0) return 0;
  if (code >= 1 && code <= 255) return code;
  return 255;
}

bool write_status_file(const std::string& path, uint32_t status) {
  std::string tmp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  bool ok = std::fprintf(f, "0x%08X\n", status) > 0;
  // fclose runs even after a failed print, and its result counts because buffered data may fail
  // only when flushed.
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

std::optional<uint32_t> read_status_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return std::nullopt;
  char buf[32] = {0};
  bool got = std::fgets(buf, sizeof buf, f) != nullptr;
  std::fclose(f);
  if (!got || buf[0] != '0' || buf[1] != 'x') return std::nullopt;
  char* end = nullptr;
  unsigned long v = std::strtoul(buf + 2, &end, 16);
  // Demands eight digits: "0x1F" stops at buf + 4 and is refused.
  if (end != buf + 10 || v > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<uint32_t>(v);
}

bool process_alive(int32_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  // kill() still reaches a zombie; its state letter in /proc tells.
  const std::optional<ProcessInfo> info = read_process(pid);
  // A process whose stat cannot be read counts as alive.
  return !info || !info->zombie;
}

std::optional<ProcessInfo> read_process(int32_t pid) {
  if (pid <= 0) return std::nullopt;
  struct stat st{};
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return std::nullopt;
  char buf[1024] = {0};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  const bool owned = fstat(fileno(f), &st) == 0;
  std::fclose(f);
  // The program name may hold blanks and parentheses: the fields start
  // after the last ')', with the state (field 3).
  const char* close_paren = std::strrchr(buf, ')');
  if (n == 0 || !close_paren || close_paren[1] != ' ' || !owned) return std::nullopt;
  std::vector<std::string> f3;  // f3[0] is field 3
  for (const char* p = close_paren + 2; *p;) {
    const char* end = std::strchr(p, ' ');
    f3.emplace_back(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
    if (!end) break;
    p = end + 1;
  }
  // f3[i] is field i + 3, so the start time, field 22, is f3[19] and needs 20 entries.
  if (f3.size() < 20) return std::nullopt;
  static const long hz = sysconf(_SC_CLK_TCK);
  ProcessInfo info;
  info.zombie = f3[0] == "Z" || f3[0] == "X";
  const uint64_t utime = std::strtoull(f3[11].c_str(), nullptr, 10), stime = std::strtoull(f3[12].c_str(), nullptr, 10);
  // Multiplying first keeps parts of a second: 150 ticks at 100 per second give 1500 ms.
  info.cpu_ms = static_cast<int64_t>(utime + stime) * 1000 / (hz > 0 ? hz : 100);
  info.start_ticks = std::strtoull(f3[19].c_str(), nullptr, 10);
  info.uid = st.st_uid;
  return info;
}

void set_exit_hook(ExitHook hook) { hook_slot() = std::move(hook); }
bool has_exit_hook() { return static_cast<bool>(hook_slot()); }
ExitHook exit_hook() { return hook_slot(); }
void set_program_tag(uint32_t tag) { g_tag = tag; }
uint32_t program_tag() { return g_tag; }

}  // namespace ov::platform

void pc_exit(int32_t code, uint32_t tag) {
  using namespace ov::platform;
  const uint32_t status = full_status(code, tag);
  // A hook that throws leaves here, before any record is written.
  if (ExitHook& h = hook_slot(); h) h(code, status);
  if (const char* path = std::getenv("ORVANE_STATUS_FILE"); path && *path) {
    if (!write_status_file(path, status))
      std::fprintf(stderr, "Unable to write the exit status record %s\n", path);
  }
  std::exit(exit_status_for(code));
}
