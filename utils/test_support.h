// Helpers for tests of code that prints or ends the process.
//
// ExitTrap makes the process end throw ProcessEnd instead, so every fatal path
// can be tested in-process; CapturedOutput routes the job output unit and the
// output call-back (through fortparse, as in the engine) into a string.
#pragma once

#include <sys/wait.h>

#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "utils/output.h"

namespace ov::testing {

struct ProcessEnd {
  int32_t code;
  uint32_t status;
};

class ExitTrap {
 public:
  ExitTrap() {
    ov::platform::set_exit_hook([](int32_t code, uint32_t status) { throw ProcessEnd{code, status}; });
  }
  ~ExitTrap() { ov::platform::set_exit_hook(nullptr); }
  ExitTrap(const ExitTrap&) = delete;
  ExitTrap& operator=(const ExitTrap&) = delete;
};

class CapturedOutput {
 public:
  CapturedOutput() : m_saved(OVGetOutputCB()) {
    ov::out::reset_line_buffer();
    ov::out::capture_unit(&m_text);
    OVSetOutputCB(fortparse);
  }
  ~CapturedOutput() {
    OVSetOutputCB(m_saved);
    ov::out::capture_unit(nullptr);
    ov::out::reset_line_buffer();
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  const std::string& text() const { return m_text; }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(m_text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  void clear() { m_text.clear(); }

 private:
  std::string m_text;
  OVOutputFn m_saved;
};

// Exit status and standard-output lines of a shell command (-1 when it could
// not run or did not exit normally).
struct CommandRun {
  int status = -1;
  std::vector<std::string> lines;
};

inline CommandRun run_command(const std::string& cmd) {
  CommandRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int w = pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) r.lines.push_back(l);
  return r;
}

// The name of a locale whose decimal separator is a comma, for tests that
// check numbers stay in the "C" locale whatever the process's locale is: the
// system's de_DE.UTF-8 when it is installed, else one compiled once by
// localedef (Debian's locales package) into a private folder that LOCPATH
// names, since glibc reads LOCPATH at every setlocale and newlocale.  Null
// when neither can be had.  The folder is removed when the process ends.
inline const char* comma_locale() {
  static constexpr const char* kName = "de_DE.UTF-8";
  struct Compiled {
    std::filesystem::path folder;
    bool ok = false;
    Compiled() {
      if (locale_t l = newlocale(LC_NUMERIC_MASK, kName, static_cast<locale_t>(nullptr))) {
        freelocale(l);
        ok = true;
        return;
      }
      std::error_code ec;
      folder = std::filesystem::temp_directory_path(ec) / ("orvane-locale-" + std::to_string(getpid()));
      if (ec || !std::filesystem::create_directories(folder, ec)) return;
      const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (folder / kName).string() + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) return;
      setenv("LOCPATH", folder.c_str(), 1);
      // Not checked with newlocale: under LOCPATH glibc's newlocale keeps
      // its copy of the path list, which LeakSanitizer reports at exit
      // (setlocale frees it).
      ok = std::filesystem::exists(folder / kName / "LC_NUMERIC", ec);
    }
    ~Compiled() {
      std::error_code ec;
      if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
  };
  static const Compiled compiled;
  return compiled.ok ? kName : nullptr;
}

}  // namespace ov::testing
