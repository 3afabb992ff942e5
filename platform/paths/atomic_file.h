// A file replaced whole or not at all.  The bytes go to a temporary file
// made exclusively beside the target (a hidden name with the target's
// extension, so it never passes for one of the target's siblings), which
// commit() flushes to disk and renames over the target.  Until then the
// target keeps its old bytes; a file dropped without commit() is removed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ov::platform {

class AtomicFile {
 public:
  // Makes the temporary; ok() is false when it cannot be made (a missing or
  // read-only folder).
  explicit AtomicFile(std::string target);
  // Removes the temporary when commit() has not replaced the target.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The temporary is open and every write so far succeeded.
  bool ok() const { return m_fd >= 0 && m_ok; }
  const std::string& target() const { return m_target; }

  // Appends bytes; false (and ok() false from then on) when a write fails.
  bool write(const void* data, size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }

  // Flushes the temporary to disk, gives it the target's permission bits (a
  // new target those of a file the user creates), renames it over the target
  // and flushes the folder.  False, with the target untouched and the
  // temporary removed, when anything failed before the rename.
  bool commit();

 private:
  void drop();
  std::string m_target, m_temp;
  int m_fd = -1;
  bool m_ok = true;
};

namespace hooks {
// Runs in commit() after the temporary is on disk, just before the rename;
// returning false fails the commit there.  Empty (the default) renames.
using BeforeRenameHook = std::function<bool(const std::string& temp, const std::string& target)>;
void set_before_rename(BeforeRenameHook hook);
}  // namespace hooks

}  // namespace ov::platform
