// Path name functions of the window program: a path's extension, its file
// name without folder and extension, the path without its extension, and
// its folder.
// Only GetFullPathNoExtension looks at anything outside the text (the
// current folder, to make the path full).
#pragma once

#include <filesystem>
#include <string>

#include "outside/davizo/services.h"

namespace ov::benchtop {

// From the last '.' to the end, the dot included, after trailing blanks are
// cut; empty without a '.'.
inline std::string GetExtension(const std::string& path) {
  const std::string p = ov::davizo::TrimTrailingBlanks(path);
  const size_t dot = p.rfind('.');
  return dot == std::string::npos ? std::string() : p.substr(dot);
}

// The file name of the full path (the text after its last '/'), cut before
// its last '.'; the whole name without one; empty for a path ending in '/'.
inline std::string GetFullPathNoExtension(const std::string& path) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(path, ec).string();
  if (ec) full = path;
  const size_t slash = full.rfind('/');
  std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The path trimmed at both ends and cut before its last '.' (the whole path
// without one: only the last dot counts, even one in a folder's name).
inline std::string StripExtension(const std::string& path) {
  const std::string p = ov::davizo::TrimBlanks(path);
  const size_t dot = p.rfind('.');
  return dot == std::string::npos ? p : p.substr(0, dot);
}

// The path trimmed at both ends, up to its last '/' (not included; "/" for
// a file in the root folder); empty for a bare file name.  Paths use '/'
// here, never backslashes.
inline std::string GetFolder(const std::string& path) {
  const std::string p = ov::davizo::TrimBlanks(path);
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace ov::benchtop
