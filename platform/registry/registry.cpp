/*
 * Works on the file afresh in each call and caches no values between calls. A read splits the file
 * into lines, has locate find the value and then checks its type prefix before decoding it. A
 * write encodes the value first; write_raw then takes the lock, reads, changes or adds lines and
 * hands the whole list to replace_file. Lines that are not concerned are carried over with their
 * text intact, though CRLF ends become LF.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ov::platform::registry {
namespace {
// Returns a reference, so the setter and replace_file share the one object, which is built on
// first use.
std::function<void()>& before_rename_hook() {
  static std::function<void()> hook;
  return hook;
}

// Independent of the locale; bytes outside A-Z, such as those of UTF-8 letters, pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Tries an absolute XDG_CONFIG_HOME, then a non-empty HOME, then the home directory in the user
// database.
std::string config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config";
  const passwd* pw = getpwuid(getuid());
  return std::string(pw && pw->pw_dir ? pw->pw_dir : "") + "/.config";
}

// The file's lines without their ends (CRLF accepted); empty when it is missing.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return lines;
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  size_t at = 0;
  // A last line without a line end still counts, and a closing line end adds no empty line:
  // "a\r\nb" and "a\r\nb\n" both give "a" and "b".
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// Where a value stands: its line, the key's section line and the line after
// the last non-blank line of that section (where a new value goes).  Only the
// first section of the key counts.
struct Place {
  long section = -1;
  long value = -1;
  // Means something only when section is not -1.
  size_t insert = 0;
};

// For the lines "[K]", "A=1", "", "[L]" and key K, name A, section is 0, value is 1 and insert is
// 2, so a new value goes above the blank line.
Place locate(const std::vector<std::string>& lines, const std::string& key, const std::string& name) {
  Place p;
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A view, so trimming affects only the comparisons here; raw_value cuts from the full line and
    // keeps blanks at the end of a text.
    std::string_view line = lines[i];
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // Each header ends the section before it. Once the key has been found, a second section of
      // the same name is not entered.
      inside = p.section < 0 && same(line.substr(1, line.size() - 2), key);
      if (inside) {
        p.section = static_cast<long>(i);
        p.insert = i + 1;
      }
      continue;
    }
    if (!inside) continue;
    if (!line.empty()) p.insert = i + 1;
    // The first '=' divides name from value, so a value may hold more of them. The name must fit
    // exactly: "A =1" is not found as "A".
    const size_t eq = line.find('=');
    if (p.value < 0 && eq != std::string_view::npos && same(line.substr(0, eq), name))
      p.value = static_cast<long>(i);
  }
  return p;
}

std::optional<std::string> raw_value(const std::string& key, const std::string& name) {
  const std::vector<std::string> lines = read_lines(registry_file());
  const Place p = locate(lines, key, name);
  if (p.value < 0) return std::nullopt;
  const std::string& line = lines[static_cast<size_t>(p.value)];
  return line.substr(line.find('=') + 1);
}

// Turns away what locate could not find again: a '=' would end the name early, a leading '[' could
// make the line look like a header, and a line end would split it.
bool usable(const std::string& key, const std::string& name) {
  return !key.empty() && key.find_first_of("]\r\n") == std::string::npos && !name.empty() &&
         name.find_first_of("=\r\n") == std::string::npos && name[0] != '[';
}

bool make_dirs(const std::string& dir) {
  // For "/a/b" this makes "/a" and then "/a/b". Starting at 1 keeps the leading slash from being
  // taken as an empty part.
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  // write may accept only part of the text, so the loop goes on from what is done.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file with `lines` through a synced temporary file beside it.
bool replace_file(const std::string& path, const std::string& dir, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  // In the same directory, so the rename stays within one file system and swaps the file in one
  // step. mkostemp fills in the X's and creates the file with mode 0600, which the store thereby
  // gets.
  std::string tmp = path + ".XXXXXX";
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Synced before the rename, or a crash could leave the final name on contents that never reached
  // the disk.
  bool ok = write_all(fd, text) && fsync(fd) == 0;
  // close stands first so that it runs even after a failed write.
  ok = (close(fd) == 0) && ok;
  if (ok && before_rename_hook()) before_rename_hook()();
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  if (const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    // The result is not looked at: the new file is already in place, so the write counts as done.
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool write_raw(const std::string& key, const std::string& name, const std::string& raw) {
  if (!usable(key, name)) return false;
  const std::string path = registry_file();
  const std::string dir = path.substr(0, path.rfind('/'));
  if (!make_dirs(dir)) return false;
  // The lock has a file of its own because registry.ini is replaced by each write: a lock on it
  // would stay with the old file while the next writer locked the new one.
  const int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  int rc;
  while ((rc = flock(lock, LOCK_EX)) != 0 && errno == EINTR) {
  }
  bool ok = false;
  if (rc == 0) {
    // Must be read under the lock, so that the values of the writer before are in the list.
    std::vector<std::string> lines = read_lines(path);
    const Place p = locate(lines, key, name);
    if (p.value >= 0) {
      std::string& line = lines[static_cast<size_t>(p.value)];
      line = line.substr(0, line.find('=') + 1) + raw;  // the stored name keeps its case
    } else if (p.section >= 0) {
      lines.insert(lines.begin() + static_cast<long>(p.insert), name + "=" + raw);
    } else {
      // Sets the new section off with a blank line, unless the file is empty or already ends in
      // one.
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      lines.push_back("[" + key + "]");
      lines.push_back(name + "=" + raw);
    }
    ok = replace_file(path, dir, lines);
  }
  // Closing gives up the lock, after the rename; the lock file itself stays for the next writer.
  close(lock);
  return ok;
}

// Keeps a text on one line. Doubling the backslash tells a typed backslash and n apart from a line
// feed.
std::string escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\n') o += "\\n";
    else if (c == '\r') o += "\\r";
    else o.push_back(c);
  }
  return o;
}

std::string unescape(std::string_view s) {
  std::string o;
  for (size_t i = 0; i < s.size(); ++i) {
    // Takes the pair together, so a doubled backslash followed by n gives a backslash and an n.
    // Before other characters the backslash is dropped; a single one at the end is kept.
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      o.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      o.push_back(s[i]);
    }
  }
  return o;
}
}  // namespace

std::string registry_file() { return config_home() + "/orvane/registry.ini"; }

std::optional<uint32_t> read_dword(const std::string& key, const std::string& name) {
  const std::optional<std::string> raw = raw_value(key, name);
  if (!raw || raw->compare(0, 6, "dword:") != 0) return std::nullopt;
  const std::string digits = raw->substr(6);
  // Checked before strtoul, which would also take blanks, a sign or "0x". Eight hex digits are the
  // most that fit 32 bits; fewer are fine, so "dword:2" reads as 2.
  if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

std::optional<std::string> read_text(const std::string& key, const std::string& name) {
  const std::optional<std::string> raw = raw_value(key, name);
  if (!raw || raw->compare(0, 3, "sz:") != 0) return std::nullopt;
  return unescape(std::string_view(*raw).substr(3));
}

bool write_dword(const std::string& key, const std::string& name, uint32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "dword:%08x", value);
  return write_raw(key, name, buf);
}

bool write_text(const std::string& key, const std::string& name, const std::string& value) {
  return write_raw(key, name, "sz:" + escape(value));
}

// An empty function takes the hook away, since replace_file tests it before calling.
void set_before_rename_hook(std::function<void()> hook) { before_rename_hook() = std::move(hook); }

}  // namespace ov::platform::registry
