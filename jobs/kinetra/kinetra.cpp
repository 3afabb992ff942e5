/*
 * Runs one energy profile job and reports its run times. kinetra_main reads the product number,
 * base path and document name from the command line, passes them to the profile library and turns
 * the library's result into a status. FinishProfileRun prints the wall and CPU lines and ends the
 * process, so nothing placed after a call to it runs.
 */
#include "jobs/kinetra/kinetra.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "outside/qvaux/qvaux.h"
#include "platform/process/process.h"
#include "utils/cmdline.h"

namespace ov::kinetra {
namespace {
constexpr int kCapacity = 1024;

void say(const std::string& text) {
  ov::qvaux::C_setOutput(text);
  ov::qvaux::C_flushOutput();
}
}  // namespace

std::string FormatRunTime(const char* format, int64_t seconds) {
  // An unknown time, -1, therefore prints as 000:00:00.
  if (seconds < 0) seconds = 0;
  const auto hours = static_cast<long long>(seconds / 3600);
  char text[96];
  // 3725 gives 3725 / 3600 = 1 hour, 125 / 60 = 2 minutes and 3725 % 60 = 5 seconds.
  std::snprintf(text, sizeof text, format, static_cast<int>(hours), static_cast<int>(seconds % 3600 / 60),
                static_cast<int>(seconds % 60));
  return text;
}

int64_t WallSeconds() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command name may hold blanks and parentheses: fields count from its end.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // After the name come state (field 3) ... starttime (field 22).
  for (int i = 3; i < 22; ++i) fields >> field;
  unsigned long long start_ticks = 0;
  if (!(fields >> start_ticks)) return -1;
  std::ifstream uptime_file("/proc/uptime");
  double uptime = 0;
  if (!(uptime_file >> uptime)) return -1;
  const long ticks = sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return -1;
  // Both terms count from boot: uptime 5000.5 and start tick 499000 at 100 ticks per second give
  // 10.5, returned as 10.
  const double since = uptime - static_cast<double>(start_ticks) / static_cast<double>(ticks);
  return since > 0 ? static_cast<int64_t>(since) : 0;
}

int64_t CpuSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  // Microseconds are added before dividing so their carry counts: 1.6 s user plus 2.7 s system
  // gives 3 + 1 = 4.
  return static_cast<int64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000000;
}

void FinishProfileRun(int status) {
  // Linux keeps per-process times, so the wall and CPU lines are the ones printed.
  const int64_t wall = WallSeconds(), cpu = CpuSeconds();
  say(" \n");
  say(FormatRunTime(" Wall Time: %03d:%02d:%02d", wall) + "\n");
  say(FormatRunTime(" CPU Time:  %03d:%02d:%02d", cpu) + "\n");
  ov::qvaux::C_setOutput(" \n");
  ov::qvaux::C_flushOutput();
  pc_exit(status, kProgramTag);
}

void kinetra_main() {
  // This exit carries tag 0 and prints no time lines.
  if (ov::cmdline::args().size() <= 1) pc_exit(1, 0);
  const int edition = GetProductArgument();
  char base[kCapacity] = {}, document[kCapacity] = {};
  int base_length = 0, document_length = 0;
  // A value that does not fit is never used cut: the run fails instead.
  if (GetPathArgument(base, &base_length, kCapacity) != ArgumentStatus::Ok || base_length == 0 ||
      GetNameArgument(document, &document_length, kCapacity) != ArgumentStatus::Ok)
    FinishProfileRun(1);
  const int r = ov::qvaux::C_startDyncon(base, document, edition);
  // The library's result is inverted here: 0 means failure and becomes status 1.
  FinishProfileRun(r == 0 ? 1 : 0);
}

}  // namespace ov::kinetra
