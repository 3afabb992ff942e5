// Helpers for tests of code that prints or ends the process.
//
// ExitTrap makes the process end throw ProcessEnd instead, so every fatal path
// can be tested in-process; CapturedOutput routes the job output unit and the
// output call-back (through fortparse, as in the engine) into a string.
#pragma once

#include <cstdint>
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

}  // namespace ov::testing
