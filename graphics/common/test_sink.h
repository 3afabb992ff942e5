// Test helpers: everything handed to the output call-back, as is, and a
// comma-decimal locale.
#pragma once

#include <clocale>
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

// Switches LC_NUMERIC to a comma-decimal locale when one is installed (run
// with LOCPATH naming a folder made by localedef to get one); false when none.
inline bool use_comma_locale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) return true;
  return false;
}

}  // namespace ov::graphics::testing
