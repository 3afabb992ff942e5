// File-system locations the programs need from the platform.
#pragma once

#include <string>

namespace ov::platform {

// Directory of the running program (from /proc/self/exe), without a trailing
// '/'; the case is kept as it is.  Empty when it cannot be found.
std::string install_dir();

// Joins a directory and a file name with '/'.
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace ov::platform
