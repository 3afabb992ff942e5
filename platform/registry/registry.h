// The per-user key store: values by key path and name, as the programs keep
// their settings under "Software\Calverin\<product>\Parameters".
//
// One text file, $XDG_CONFIG_HOME/orvane/registry.ini (~/.config when the
// variable is unset or not absolute): a section "[<key path>]" per key, a line
// "<name>=dword:%08x" per number and "<name>=sz:<text>" per text (backslash,
// line feed and carriage return written as \\, \n, \r).  Key paths and names
// compare without regard to ASCII case, as registry keys do.  Readers take no
// lock (a write replaces the file by rename); writers hold an flock on
// "registry.ini.lock" beside it, re-read the file, change it and rename a
// fsynced temporary file into place, so two writers never lose each other's
// values and a writer killed part-way leaves the old file whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ov::platform::registry {

// The store's file.
std::string registry_file();

// Nothing when the file, the key or the value is missing, or the value is of
// the other kind.
std::optional<uint32_t> read_dword(const std::string& key, const std::string& name);
std::optional<std::string> read_text(const std::string& key, const std::string& name);

// False when the value could not be stored (the file is then unchanged), or
// when the key is empty or holds ']' or a line end, or the name is empty,
// begins with '[' or holds '=' or a line end.
bool write_dword(const std::string& key, const std::string& name, uint32_t value);
bool write_text(const std::string& key, const std::string& name, const std::string& value);

// Test hook, called after the temporary file is written and before it is
// renamed into place.
void set_before_rename_hook(std::function<void()> hook);

}  // namespace ov::platform::registry
