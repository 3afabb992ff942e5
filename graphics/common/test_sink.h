// Test helper: collects everything handed to the output call-back, as is.
#pragma once

#include <string>

#include "utils/output.h"

namespace ov::graphics::testing {

class OutputSink {
 public:
  OutputSink() : m_saved(OVGetOutputCB()) {
    text().clear();
    OVSetOutputCB([](const char* t) { text() += t; });
  }
  ~OutputSink() { OVSetOutputCB(m_saved); }
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  static std::string& text() {
    static std::string s;
    return s;
  }

 private:
  OVOutputFn m_saved;
};

}  // namespace ov::graphics::testing
