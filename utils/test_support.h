// Helpers for tests of code that prints or ends the process.
//
// ExitTrap makes the process end throw ProcessEnd instead, so every fatal path
// can be tested in-process; CapturedOutput routes the job output unit and the
// output call-back (through fortparse, as in the engine) into a string.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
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

}  // namespace ov::testing
