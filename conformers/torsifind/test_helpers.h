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

// Whole files as bytes: the helpers every test shares.
using ov::testing::read_file;
using ov::testing::write_file;

}  // namespace ov::torsifind::testing
