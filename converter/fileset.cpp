#include "converter/fileset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "graphics/common/graphic_tags.h"
#include "platform/paths/atomic_file.h"
#include "platform/paths/paths.h"

namespace ov::converter {

namespace {

using ov::platform::AtomicFile;
using ov::platform::join_path;

constexpr const char* kBeginProperties = "BEGINPROPIN";
constexpr const char* kEndProperties = "ENDPROPIN";
constexpr const char* kGraphicSuffix = ".ovgraphic";
constexpr size_t kCopyBlock = 65536;

// The four files that are copied unchanged both ways: Unix name, PC extension.
struct CopiedFile {
  const char* unix_name;
  const char* pc_extension;
};
constexpr CopiedFile kCopied[] = {
    {"output", ".txt"}, {"archive", ".ovarchive"}, {"parchive", ".ovprevarc"}, {"proparc", ".ovproparc"}};

std::string stars() { return std::string(66, '*') + "\n"; }

std::string marker_text() {
  return stars() + " This file must be present for orvane to recognize this directory\n" +
         " as containing valid orvane input and output data.\n" + stars();
}

bool is_folder(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A regular file open for reading, closed with the object; a folder or
// anything else that is not a file reads as missing.
class Source {
 public:
  explicit Source(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {
    struct stat st{};
    if (m_file && (fstat(fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode))) {
      std::fclose(m_file);
      m_file = nullptr;
    }
  }
  ~Source() {
    if (m_file) std::fclose(m_file);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  bool open() const { return m_file != nullptr; }

  // Up to n bytes; fewer only at the end of the file or on an error.
  std::string read(size_t n) {
    std::string bytes(n, '\0');
    bytes.resize(std::fread(bytes.data(), 1, n, m_file));
    return bytes;
  }
  // Copies the rest of the file; false on a read or write error.
  bool copy_rest(AtomicFile& out) {
    std::vector<char> block(kCopyBlock);
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), m_file)) > 0;)
      if (!out.write(block.data(), n)) return false;
    return !std::ferror(m_file);
  }
  bool failed() const { return std::ferror(m_file) != 0; }

 private:
  FILE* m_file;
};

// The whole of a regular file, or nothing when it cannot be read.
std::optional<std::string> read_whole(const std::string& path) {
  Source in(path);
  if (!in.open()) return std::nullopt;
  std::string text;
  for (std::string block; !(block = in.read(kCopyBlock)).empty();) text += block;
  if (in.failed()) return std::nullopt;
  return text;
}

bool copy_file(const std::string& from, const std::string& to) {
  Source in(from);
  if (!in.open()) return false;
  AtomicFile out(to);
  return out.ok() && in.copy_rest(out) && out.commit();
}

bool write_file(const std::string& path, std::string_view text) {
  AtomicFile out(path);
  return out.write(text) && out.commit();
}

// The lines of a text, each with its line end ("\n"; a last line may have
// none), read whole whatever their length.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

bool begins_with(std::string_view line, const char* word) { return line.substr(0, std::strlen(word)) == word; }

// A text that is not empty and does not end its last line.
bool open_last_line(const std::string& text) { return !text.empty() && text.back() != '\n'; }

std::string_view without_trailing_space(std::string_view line) {
  const size_t end = line.find_last_not_of(" \t\r\n");
  return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// A name from info that stays inside U: a plain file name, since a '/' or
// ".." would read outside it.
bool safe_unix_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

std::string pc_file(const std::string& P, const std::string& N, const std::string& extension) {
  return join_path(P, N + extension);
}

// One graphics file, header and title exchanged, the rest copied; false
// (and no target) when the source is missing or shorter than its header.
bool convert_graphic(const std::string& from, const std::string& to, size_t from_header, char kind8, char kind9,
                     std::string_view after_header, std::string* title = nullptr) {
  Source in(from);
  if (!in.open()) return false;
  std::string header = in.read(from_header);
  if (header.size() < from_header) return false;
  if (title) *title = header.substr(kGraphicHeaderBytes);
  header[8] = kind8;
  header[9] = kind9;
  AtomicFile out(to);
  return out.write(std::string_view(header).substr(0, kGraphicHeaderBytes)) && out.write(after_header) &&
         in.copy_rest(out) && out.commit();
}

// The title stored in a PC graphics file, as one line of info: up to its
// first zero byte, and up to a line end, since a line end inside it would
// break info's pairs of lines.
std::string info_title(const std::string& stored) {
  return stored.substr(0, std::min(stored.find('\0'), stored.find_first_of("\r\n")));
}

// The PC graphics files of the molecule, ordered by their number.
std::vector<std::string> pc_graphics(const std::string& P, const std::string& N) {
  std::vector<std::string> names = ov::platform::find_files(P, N + "_", kGraphicSuffix);
  const size_t prefix = N.size() + 1, suffix = std::strlen(kGraphicSuffix);
  const auto tag = [&](const std::string& name) { return name.substr(prefix, name.size() - prefix - suffix); };
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return ov::graphics::graphic_tag_before(tag(a), tag(b));
  });
  return names;
}

}  // namespace

std::string fieldError(const std::string& U, const std::string& P, const std::string& N) {
  if (!is_folder(U)) return "Directory does not exist: " + U;
  if (!is_folder(P)) return "Directory does not exist: " + P;
  if (N.empty() || N.find('/') != std::string::npos) return "Specify the PC molecule name.";
  return {};
}

int unixToPc(const std::string& U, const std::string& P, const std::string& N) {
  if (!fieldError(U, P, N).empty()) return 0;
  int placed = 0;
  for (const CopiedFile& f : kCopied) placed += copy_file(join_path(U, f.unix_name), pc_file(P, N, f.pc_extension));

  // The input, with the property lines appended as their block when there
  // are any; without an input of its own the block goes after the PC input
  // already there.
  const std::string pc_input = pc_file(P, N, ".ovinput");
  const std::optional<std::string> input = read_whole(join_path(U, "input"));
  const std::optional<std::string> properties = read_whole(join_path(U, "propin"));
  std::optional<std::string> text = input;
  if (!text && properties) {
    struct stat st{};
    if (stat(pc_input.c_str(), &st) != 0)
      text.emplace();
    else
      text = read_whole(pc_input);
  }
  if (text && properties) {
    if (open_last_line(*text)) *text += '\n';
    *text += std::string(kBeginProperties) + "\n" + *properties;
    if (open_last_line(*properties)) *text += '\n';
    *text += std::string(kEndProperties) + "\n";
  }
  if (text && write_file(pc_input, *text) && input) ++placed;

  // Graphics: info holds a title line and a file name line per graphic.
  if (const std::optional<std::string> info = read_whole(join_path(U, "info"))) {
    const std::vector<std::string_view> lines = lines_of(*info);
    for (size_t i = 0, k = 1; i + 1 < lines.size(); i += 2, ++k) {
      const std::string_view title = without_trailing_space(lines[i]), name = without_trailing_space(lines[i + 1]);
      if (!safe_unix_name(name)) continue;
      std::string stored(title.substr(0, kGraphicTitleBytes));
      stored.resize(kGraphicTitleBytes, '\0');
      placed += convert_graphic(join_path(U, std::string(name)), pc_file(P, N, "_" + std::to_string(k) + kGraphicSuffix),
                                kGraphicHeaderBytes + kUnixGapBytes, 'P', 'C', stored);
    }
  }
  return placed;
}

int pcToUnix(const std::string& U, const std::string& P, const std::string& N) {
  if (!fieldError(U, P, N).empty()) return 0;
  int placed = 0;
  for (const CopiedFile& f : kCopied) placed += copy_file(pc_file(P, N, f.pc_extension), join_path(U, f.unix_name));
  placed += write_file(join_path(U, "_orvane"), marker_text());

  // The input splits at its property block; lines after the block are left.
  if (const std::optional<std::string> text = read_whole(pc_file(P, N, ".ovinput"))) {
    AtomicFile input(join_path(U, "input")), properties(join_path(U, "propin"));
    enum { kInput, kProperties, kAfter } part = kInput;
    for (std::string_view line : lines_of(*text)) {
      if (part == kInput && begins_with(line, kBeginProperties))
        part = kProperties;
      else if (part == kProperties && begins_with(line, kEndProperties))
        part = kAfter;
      else if (part != kAfter)
        (part == kInput ? input : properties).write(line);
    }
    if (input.ok() && properties.ok()) placed += input.commit() + properties.commit();
  }

  // Graphics: each PC graphic becomes gr_request.k, its title a line of info.
  AtomicFile info(join_path(U, "info"));
  if (!info.ok()) return placed;
  int k = 0;
  for (const std::string& name : pc_graphics(P, N)) {
    const std::string unix_name = "gr_request." + std::to_string(++k);
    std::string title;
    if (convert_graphic(join_path(P, name), join_path(U, unix_name), kGraphicHeaderBytes + kGraphicTitleBytes, 0, 0,
                        std::string(kUnixGapBytes, '\0'), &title)) {
      info.write(info_title(title) + "\n" + unix_name + "\n");
      ++placed;
    }
  }
  placed += info.commit();
  return placed;
}

}  // namespace ov::converter
