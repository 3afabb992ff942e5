// The generic import plug-in (libqvext.so in the installation folder): an
// optional library that recognises molecule files the program does not
// know and hands each molecule over as job-input text.  It is loaded once
// at start-up and never unloaded; without it, or without one of its three
// entries, every call gives 0 and files are typed by the program alone.
#pragma once

#include <string>

#include "platform/plugin/plugin.h"

namespace ov::benchtop {

class CImportPlugin {
 public:
  // Loads the library at `path` (platform/plugin's checks) and looks up
  // GenericRead, GenericType and GenericClose; a missing entry sets the
  // error flag.
  explicit CImportPlugin(const std::string& path);

  // The library is loaded and has all three entries.
  bool IsValid() const { return m_library.loaded() && !m_bError; }
  // Non-zero when the plug-in reads this file.
  int GetType(const std::string& path) const;
  // The next molecule of the file: its input text into buffer (size bytes)
  // and its name into name (nameSize bytes); non-zero when there was one.
  // Both buffers are zeroed first and their last bytes are zero after the
  // call, whatever the plug-in wrote, so that they always end as text.
  int Read(const std::string& path, char* buffer, int size, char* name, int nameSize) const;
  // Ends the reading of the current file.
  void Close() const;

  // Set when the library lacks one of its entries.
  bool m_bError = false;

 private:
  using ReadEntry = int (*)(const char*, char*, int, char*, int);
  using TypeEntry = int (*)(const char*);
  using CloseEntry = void (*)();
  ov::platform::Plugin m_library;
  ReadEntry m_read = nullptr;
  TypeEntry m_type = nullptr;
  CloseEntry m_close = nullptr;
};

// The program's plug-in, made on the first call (start-up makes it) from
// the installation folder + "/libqvext.so".
const CImportPlugin& GetImportPlugin();
// Replaces the program's plug-in by the library at `path` (tests).
void UseImportPlugin(const std::string& path);

}  // namespace ov::benchtop
