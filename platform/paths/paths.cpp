#include "platform/paths/paths.h"

#include <climits>
#include <unistd.h>

namespace ov::platform {

std::string install_dir() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  buf.resize(static_cast<size_t>(n));
  const auto slash = buf.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  buf.resize(slash);
  return buf;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace ov::platform
