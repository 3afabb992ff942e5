// Whole files as bytes, for tests that compare documents before and after.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ov::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes bytes to path (replacing it), creating its folders.
inline void write_file(const std::string& path, const std::string& bytes) {
  const auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace ov::testing
