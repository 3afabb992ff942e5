// Shared pieces of the conformer-search tests: a fresh temporary folder, an
// output capture and whole-file reading and writing.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/storage/storage_test_support.h"
#include "utils/output.h"

namespace ov::torsifind::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torsifind.XXXXXX").string();
    m_path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(m_path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name = "") const { return name.empty() ? m_path : m_path + "/" + name; }

 private:
  std::string m_path;
};

// Collects everything handed to the output call-back, unsplit.
class Capture {
 public:
  Capture() : m_saved(OVGetOutputCB()) {
    buffer().clear();
    OVSetOutputCB([](const char* text) { buffer() += text; });
  }
  ~Capture() { OVSetOutputCB(m_saved); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  const std::string& text() const { return buffer(); }
  void clear() { buffer().clear(); }

 private:
  static std::string& buffer() {
    static std::string text;
    return text;
  }
  OVOutputFn m_saved;
};

// A stand-in for jobwright in the tests' installation folders (a shell
// script). Records its argument, appends the input it was given to $STUB_KEEP, leaves
// $STUB_ARCHIVE as the job's archive, then ends as told: exit 7 when the
// argument holds $STUB_FAIL, else the record $STUB_RECORD (none when empty),
// SIGKILL with $STUB_SIGNAL, or the exit status $STUB_EXIT.
inline constexpr const char* kStubJobwright = R"(#!/bin/sh
printf '%s\n' "$1" >> "$STUB_LOG"
base=${1#\*PATH\*}
base=$(printf '%s' "${base%%\?NAME\?*}" | tr '*' ' ')
[ -n "$STUB_KEEP" ] && cat "$base.ovinput" >> "$STUB_KEEP"
[ -n "$STUB_ARCHIVE" ] && cp "$STUB_ARCHIVE" "$base.ovarchive"
if [ -n "$STUB_FAIL" ]; then
  case "$1" in *"$STUB_FAIL"*) exit 7;; esac
fi
[ -n "$STUB_RECORD" ] && printf '%s\n' "$STUB_RECORD" > "$ORVANE_STATUS_FILE"
[ -n "$STUB_SIGNAL" ] && kill -9 $$
exit ${STUB_EXIT:-0}
)";

// The number of occurrences of `what` in `text`.
inline int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Whole files as bytes: the helpers every test shares.
using ov::testing::read_file;
using ov::testing::write_file;

}  // namespace ov::torsifind::testing
