#include "platform/process/process.h"

#include <signal.h>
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
  if (end != buf + 10 || v > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<uint32_t>(v);
}

bool process_alive(int32_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  // kill() still reaches a zombie; its state letter in /proc tells.  The
  // letter follows the last ')' (the program name may hold one).
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(stat_path.c_str(), "r");
  if (!f) return true;
  char buf[512] = {0};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const char* close_paren = std::strrchr(buf, ')');
  if (n == 0 || !close_paren || close_paren[1] != ' ') return true;
  const char state = close_paren[2];
  return state != 'Z' && state != 'X';
}

void set_exit_hook(ExitHook hook) { hook_slot() = std::move(hook); }
bool has_exit_hook() { return static_cast<bool>(hook_slot()); }
void set_program_tag(uint32_t tag) { g_tag = tag; }
uint32_t program_tag() { return g_tag; }

}  // namespace ov::platform

void pc_exit(int32_t code, uint32_t tag) {
  using namespace ov::platform;
  const uint32_t status = full_status(code, tag);
  if (ExitHook& h = hook_slot(); h) h(code, status);
  if (const char* path = std::getenv("ORVANE_STATUS_FILE"); path && *path) {
    if (!write_status_file(path, status))
      std::fprintf(stderr, "Unable to write the exit status record %s\n", path);
  }
  std::exit(exit_status_for(code));
}
