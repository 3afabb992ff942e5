/*
 * Builds the new contents in a temporary next to the target and puts them in place with one
 * rename, which needs both names on the same file system. The constructor opens the temporary,
 * write() appends to it, and commit() sets the mode, flushes, closes and renames in that order.
 * Two members carry the state: m_fd is -1 once closed, and an empty m_temp means there is nothing
 * to remove. drop() relies on both, so it may run after any outcome.
 */
#include "platform/paths/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ov::platform {

namespace {

// One hook for the whole process, built on first use and returned by reference so that setting it
// and calling it reach the same object.
hooks::BeforeRenameHook& before_rename() {
  static hooks::BeforeRenameHook hook;
  return hook;
}

// The process's file-creation mask, read without changing it (umask() can
// only be read by setting it, which races with other threads).
mode_t current_umask() {
  FILE* f = std::fopen("/proc/self/status", "r");
  mode_t mask = 022;
  if (!f) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "Umask:", 6) == 0) {
      // The value is octal: "0027" becomes 027. Without such a line the mask stays 022.
      mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
      break;
    }
  std::fclose(f);
  return mask;
}

// "<folder>/.<stem>.XXXXXX<extension>" and the extension's length.
std::string temp_template(const std::string& target, size_t* extension_length) {
  // "/d/N_1.ovgraphic" gives "/d/.N_1.XXXXXX.ovgraphic" and length 10. A name whose only dot comes
  // first, such as ".rc", counts as having no extension.
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : std::string();
  *extension_length = extension.size();
  return folder + "." + stem + ".XXXXXX" + extension;
}

bool sync_folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : m_target(std::move(target)) {
  size_t extension_length = 0;
  m_temp = temp_template(m_target, &extension_length);
  m_fd = mkostemps(m_temp.data(), static_cast<int>(extension_length), O_CLOEXEC);
  // Without a file of its own, the object must not leave drop() a name to unlink.
  if (m_fd < 0) m_temp.clear();
}

AtomicFile::~AtomicFile() { drop(); }

void AtomicFile::drop() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_temp.clear();
}

bool AtomicFile::write(const void* data, size_t size) {
  if (!ok()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A short write goes round the loop for the rest; a zero result counts as failure, or the loop
    // might never end.
    if (n <= 0) {
      m_ok = false;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::commit() {
  if (!ok()) {
    drop();
    return false;
  }
  struct stat st{};
  // mkostemps() creates the file with mode 0600, so the final bits have to be set explicitly.
  const mode_t mode = stat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                               : (0666 & ~current_umask());
  bool done = fchmod(m_fd, mode) == 0 && fsync(m_fd) == 0;
  // close() stands first so that it runs even when an earlier step failed.
  done = close(m_fd) == 0 && done;
  m_fd = -1;
  if (done && before_rename()) done = before_rename()(m_temp, m_target);
  if (!done || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    drop();
    return false;
  }
  // The name is no longer ours, so the destructor must find nothing to remove.
  m_temp.clear();
  // The rename is in place; a failed flush of the folder only loses it to a
  // crash of the whole system, and the old bytes are then still there.
  sync_folder_of(m_target);
  return true;
}

namespace hooks {
void set_before_rename(BeforeRenameHook hook) { before_rename() = std::move(hook); }
}  // namespace hooks

}  // namespace ov::platform
