/*
 * Turns one line of text into a plan and acts it out. standin_main gets the work base, records the
 * call in the .txt file, parses the first input line and then works through the plan: CPU time,
 * sleep, one ending. The endings are tried as signal, raw status, then pc_exit, and the first one
 * asked for wins. append closes the file on each call, so the text is written out before the
 * process ends itself.
 */
#include "outside/backends/standin.h"

#include <signal.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/process/process.h"
#include "utils/cmdline.h"

namespace ov::outside {
namespace {
// The value of WORD=<value> when `word` is one, read in `base`.
template <class T>
bool word_value(const std::string& word, const char* key, int base, T& value) {
  const size_t n = std::strlen(key);
  // The word must be longer than the key, so a bare "SPIN=" does not match.
  if (word.size() <= n || strncasecmp(word.c_str(), key, n) != 0) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(word.c_str() + n, &end, base);
  // strtoull accepts a minus sign and wraps the value, so SLEEP=-1 would become a huge number
  // without the last test. Overflow shows only in errno, which is why it is cleared before the
  // call.
  if (errno != 0 || *end != '\0' || word[n] == '-') return false;
  value = static_cast<T>(v);
  return true;
}

int64_t cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void append(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}
}  // namespace

StandinPlan parse_standin_line(const std::string& line) {
  StandinPlan plan;
  std::istringstream words(line);
  for (std::string w; words >> w;) {
    int n = 0;
    if (strcasecmp(w.c_str(), "STANDIN") == 0) plan.standin = true;
    else if (word_value(w, "SPIN=", 10, plan.spin_ms) || word_value(w, "SLEEP=", 10, plan.sleep_s) ||
             word_value(w, "EXIT=", 16, plan.exit)) {
    } else if (word_value(w, "SIGNAL=", 10, n)) plan.signal = n;
    else if (word_value(w, "RAW=", 10, n)) plan.raw = n;
  }
  return plan;
}

void standin_main(const char* name) {
  std::string base;
  getpathname_(base);
  const auto& args = ov::cmdline::args();
  const std::string argument = args.size() > 1 ? args[1] : std::string();
  std::string first;
  if (FILE* in = std::fopen((base + ".ovinput").c_str(), "r")) {
    char line[4096];
    if (std::fgets(line, sizeof line, in)) first = line;
    std::fclose(in);
  }
  while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
  const std::string out = base + ".txt";
  append(out, std::string("  ") + name + " " + argument + "\n  " + first + "\n");

  const StandinPlan plan = parse_standin_line(first);
  if (!plan.standin) {
    append(out, std::string("  ") + name + ": outside program, not part of this build\n");
    pc_exit(1, 0);
  }
  if (plan.spin_ms > 0) {
    const int64_t until = cpu_ms() + plan.spin_ms;
    volatile uint64_t sink = 0;
    while (cpu_ms() < until) sink = sink + 1;
  }
  if (plan.sleep_s > 0) {
    timespec t{static_cast<time_t>(plan.sleep_s), 0};
    // nanosleep leaves the unslept time in t, so an interrupted sleep continues with the rest
    // only.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
  if (plan.signal) {
    signal(*plan.signal, SIG_DFL);
    raise(*plan.signal);
    pc_exit(1, 0);  // a signal that does not end the process
  }
  // Presence is tested, not the value, so RAW=0 ends here too.
  if (plan.raw) _exit(*plan.raw);
  // EXIT=A3000009 becomes pc_exit(9, 0xA3000000).
  pc_exit(static_cast<int32_t>(plan.exit & 0xFFFFFFu), plan.exit & 0xFF000000u);
}

}  // namespace ov::outside
