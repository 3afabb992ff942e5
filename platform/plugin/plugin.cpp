#include "platform/plugin/plugin.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ov::platform {

namespace {
// The reason a resolved path may not be loaded, or "".
std::string refusal(const std::string& file) {
  struct stat st{};
  if (stat(file.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != geteuid() && st.st_uid != 0) return "not owned by the user or root";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by group or others";
  // Its folder, and every folder above, where another user could replace it
  // (a folder above with the sticky bit only lets others remove their own).
  bool own_folder = true;
  for (std::string folder = file; folder != "/";) {
    const auto slash = folder.rfind('/');
    folder = slash == 0 ? "/" : folder.substr(0, slash);
    struct stat d{};
    if (stat(folder.c_str(), &d) != 0) return std::strerror(errno);
    if ((d.st_mode & S_IWOTH) && (own_folder || !(d.st_mode & S_ISVTX))) return "in a folder writable by others";
    own_folder = false;
  }
  return "";
}
}  // namespace

void* Plugin::symbol(const char* name) const {
  if (!m_handle) return nullptr;
  dlerror();
  return dlsym(m_handle, name);
}

Plugin load_plugin(const std::string& path) {
  Plugin p;
  if (path.empty() || path[0] != '/') {
    p.m_reason = "not an absolute path";
    return p;
  }
  char* real = realpath(path.c_str(), nullptr);
  if (!real) {
    p.m_reason = std::strerror(errno);
    return p;
  }
  const std::string file(real);
  std::free(real);
  p.m_reason = refusal(file);
  if (!p.m_reason.empty()) return p;
  dlerror();
  p.m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!p.m_handle) {
    const char* why = dlerror();
    p.m_reason = why ? why : "the library could not be loaded";
  }
  return p;
}

}  // namespace ov::platform
