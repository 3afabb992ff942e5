// Plug-in libraries, loaded only by absolute path and only when no other
// user could have put them there or changed them: a library found through
// the search path, or one that another user may write, would run that user's
// code in every program that loads it.
#pragma once

#include <string>

namespace ov::platform {

// A loaded library (never unloaded: its functions stay callable for the rest
// of the program), or why it was not loaded.
class Plugin {
 public:
  Plugin() = default;
  bool loaded() const { return m_handle != nullptr; }
  // Why the library was not loaded; empty when it was.
  const std::string& reason() const { return m_reason; }
  // The address of an entry point; null when the library is not loaded or
  // has no such entry.
  void* symbol(const char* name) const;

 private:
  friend Plugin load_plugin(const std::string& path);
  void* m_handle = nullptr;
  std::string m_reason;
};

// Loads the library at `path` (dlopen, RTLD_NOW | RTLD_LOCAL) after these
// checks on the file it names (symlinks resolved), each refusal with its
// reason: "not an absolute path"; "not a regular file"; "not owned by the
// user or root"; "writable by group or others"; "in a folder writable by
// others" (its own folder, or a folder above it without the sticky bit).
// A file the loader refuses gives dlerror's reason.
Plugin load_plugin(const std::string& path);

}  // namespace ov::platform
