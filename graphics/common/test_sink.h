// Test helpers: everything handed to the output call-back, as is, and a
// comma-decimal locale.
#pragma once

#include <clocale>
#include <string>

#include "utils/output.h"
#include "utils/test_support.h"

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

// Switches LC_NUMERIC to a comma-decimal locale (ov::testing::comma_locale:
// the system's, or one compiled for the test); false when none can be had.
inline bool use_comma_locale() {
  const char* comma = ov::testing::comma_locale();
  return comma && std::setlocale(LC_NUMERIC, comma);
}

}  // namespace ov::graphics::testing
