/*
 * Finds the request files belonging to one job, keeps a tag and title text for each in a shared
 * slot list, then applies graphics and property keywords from the job's input file.
 * read_graphics_requests drives this: it clears the list, scans the folder, fills and sorts the
 * slots, and only then reads the input. That order matters because a RENAME keyword edits slot
 * texts that must already be loaded. The other keywords change the shared settings.
 */
#include "graphics/isosurf/requestfiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "graphics/common/exit.h"
#include "graphics/common/graphic_tags.h"
#include "graphics/common/text.h"
#include "utils/cmdline.h"

namespace ov::graphics {

namespace {
constexpr const char* kGraphicSuffix = ".ovgraphic";
// Must equal the length of kGraphicSuffix, since tags are cut out of file names by this count
// alone.
constexpr size_t kGraphicSuffixLength = 10;
constexpr int kHeaderBytes = 30;
constexpr int kTitleBytes = 120;

bool tag_before(const request_slot& a, const request_slot& b) { return graphic_tag_before(a.tag, b.tag); }

bool begins_nocase(const std::string& s, const char* word) {
  const size_t n = std::strlen(word);
  return s.size() >= n && compare_prefix_nocase(s.c_str(), word, static_cast<int>(n)) == 0;
}

std::vector<std::string> split_tokens(const char* line) {
  std::vector<std::string> tokens;
  std::string current;
  for (const char* p = line; *p; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

// Expects a token that already begins with "RENAME=" and has the form old~new; without a '~'
// directly after the old name, nothing changes. An empty selector applies the rename to every
// slot, otherwise the slot tag must equal it.
void rename_in_slots(const std::string& token, const std::string& selector) {
  const std::string body = token.substr(7);  // after "RENAME="
  const size_t old_end = std::min(body.find_first_of(" ~"), body.size());
  if (old_end >= body.size() || body[old_end] != '~') return;
  const std::string old_name = body.substr(0, std::min<size_t>(old_end, 31));
  const std::string rest = body.substr(old_end + 1);
  const std::string new_name = rest.substr(0, std::min<size_t>(rest.find(' '), 32));
  if (old_name.empty()) return;
  for (request_slot& slot : request_slots()) {
    if (!selector.empty() && selector != slot.tag) continue;
    std::string& text = slot.text;
    size_t i = 0;
    while (i < text.size()) {
      // Text from the first '#' reached is left alone.
      if (text[i] == '#') break;
      if (text[i] != '=') {
        ++i;
        continue;
      }
      const std::string after = text.substr(i + 1);
      // Only the start of the value is compared, so a longer value that begins with the old name
      // matches too, and its remainder is kept.
      if (begins_nocase(after, old_name.c_str())) {
        // With RENAME=abc~xyz, "S=abc" becomes "S=xyz #RENAME=abc~xyz", and i moves from 1 to 6,
        // the '#', where the scan ends.
        text = text.substr(0, i + 1) + new_name + after.substr(old_name.size()) + " #" + token;
        i += old_name.size() + 2;
      } else {
        i += 2;
      }
    }
  }
}

// Reads one section's lines up to a line beginning "END" (any case) or the
// end of the file.
template <class Handler>
void read_section(FILE* in, Handler handle) {
  char line[256];
  while (get_text_line(line, sizeof line, in)) {
    if (compare_prefix_nocase(line, "END", 3) == 0) return;
    handle(line);
  }
}
}  // namespace

std::vector<request_slot>& request_slots() {
  static std::vector<request_slot> slots;
  return slots;
}

// Takes what lies between the last underscore and the suffix: "job_2.ovgraphic" leaves 11
// characters after the underscore, minus 10 gives "2". Without an underscore the tag keeps its
// previous value.
void request_file_tag(const std::string& file_name, std::string& tag) {
  const size_t underscore = file_name.rfind('_');
  if (underscore == std::string::npos) return;
  const std::string after = file_name.substr(underscore + 1);
  tag = after.size() > kGraphicSuffixLength ? after.substr(0, after.size() - kGraphicSuffixLength) : std::string();
}

void read_request_text(const std::string& path, std::string& text) {
  // Stays a single space if the file cannot be opened, is shorter than 150 bytes or lacks the
  // marker bytes.
  text = " ";
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  char bytes[kHeaderBytes + kTitleBytes];
  in.read(bytes, sizeof bytes);
  if (in.gcount() < static_cast<std::streamsize>(sizeof bytes)) return;
  if (bytes[8] != 'P' || bytes[9] != 'C') return;
  std::string title;
  for (int i = kHeaderBytes; i < kHeaderBytes + kTitleBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // A zero byte, a newline or a non-ASCII byte ends the title; other control characters become
    // spaces.
    if (c == 0 || c == 10 || c >= 128) break;
    title.push_back(c < 32 ? ' ' : static_cast<char>(c));
  }
  text = title;
}

void handle_graphics_token(std::string token) {
  std::string selector;
  if (begins_nocase(token, "GRAPH:")) token.erase(0, 6);
  if (token.size() >= 2 && token[1] == ':') {
    // Only a digit becomes a selector; another character before the colon is dropped, and a rename
    // then reaches every slot. "GRAPH:2:RENAME=a~b" gives selector "2".
    if (std::isdigit(static_cast<unsigned char>(token[0]))) selector.assign(1, token[0]);
    token.erase(0, 2);
  }
  graphics_settings& s = settings();
  if (compare_nocase(token.c_str(), "DUMPVOLUME") == 0) {
    s.dump_volume = 1;
  } else if (compare_nocase(token.c_str(), "C") == 0) {
  } else if (begins_nocase(token, "SOLVENT_RADIUS=")) {
    c_locale_scope c_locale;
    const double r = leading_number(std::string_view(token).substr(15));
    if (r >= 0) s.solvent_radius = static_cast<float>(r);
  } else if (begins_nocase(token, "PRINTLEV=")) {
    const int32_t n = leading_int(std::string_view(token).substr(9));
    // Values below 1 are ignored, so the level keeps its earlier setting.
    if (n >= 1) s.print_level = n;
  } else if (begins_nocase(token, "RENAME=")) {
    rename_in_slots(token, selector);
  } else if (s.print_level >= 1) {
    output_printf(" Unknown graphics keyword '%s'\n", token.c_str());
  }
}

void handle_property_line(const char* line) {
  for (const std::string& token : split_tokens(line))
    if (compare_nocase(token.c_str(), "NOPOSTHF") == 0) settings().no_post_hf = 1;
}

// Returns 17 when more than kMaxRequestSlots files match, leaving the list empty and the count
// unset. A missing input file still returns 0 with the slots found.
int read_graphics_requests(const std::string& base_path, int* request_count) {
  namespace fs = std::filesystem;
  std::vector<request_slot>& slots = request_slots();
  slots.clear();
  const fs::path base(base_path);
  const std::string prefix = base.filename().string() + "_";
  fs::path folder = base.parent_path();
  // A bare base name has no parent path, and an empty path cannot be iterated.
  if (folder.empty()) folder = ".";
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads end the scan on a directory error instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test stops prefix and suffix from overlapping and keeps the subtraction below
    // from wrapping.
    if (name.size() >= prefix.size() + kGraphicSuffixLength && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - kGraphicSuffixLength, kGraphicSuffixLength, kGraphicSuffix) == 0) {
      if (names.size() == static_cast<size_t>(kMaxRequestSlots)) return 17;
      names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    request_slot slot;
    request_file_tag(name, slot.tag);
    read_request_text(base_path + "_" + slot.tag + kGraphicSuffix, slot.text);
    slots.push_back(std::move(slot));
  }
  // Directory order is unspecified, so sorting by tag settles the slot order.
  std::stable_sort(slots.begin(), slots.end(), tag_before);
  *request_count = static_cast<int>(slots.size());

  char input_path[1024];
  int length = 0;
  getfilename2_("INPUT", input_path, &length, -1, sizeof input_path);
  FILE* in = std::fopen(input_path, "rb");
  if (!in) return 0;
  reset_text_line_state();
  char line[256];
  bool seen_endcart = false;
  while (get_text_line(line, sizeof line, in)) {
    if (compare_prefix_nocase(line, "ENDCART", 7) == 0) {
      seen_endcart = true;
      break;
    }
  }
  // Sections count only after ENDCART; without that line none are read.
  while (seen_endcart && get_text_line(line, sizeof line, in)) {
    if (compare_prefix_nocase(line, "BEGINGRAPH", 10) == 0) {
      read_section(in, [](const char* l) {
        for (const std::string& token : split_tokens(l)) handle_graphics_token(token);
      });
    } else if (compare_prefix_nocase(line, "BEGINPROPI", 10) == 0) {
      read_section(in, handle_property_line);
    }
  }
  std::fclose(in);
  return 0;
}

}  // namespace ov::graphics
