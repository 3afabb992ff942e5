// Helpers of the core library's tests: scratch folders, whole files, shell
// commands and the error log's text.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "outside/davizo/stream.h"

namespace davizo_test {

// A fresh folder under the test's temporary folder, ending without '/'.
inline std::string scratch_folder() {
  std::string pattern = testing::TempDir() + "davizoXXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return pattern;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Standard output of a shell command; its exit status in *status.
inline std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int s = pclose(p);
  if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

inline std::string error_log_text() {
  const ov::davizo::CStream& log = ov::davizo::errorLog;
  return std::string(log.GetStringPtr(), static_cast<size_t>(log.GetSize()));
}

}  // namespace davizo_test
