/*
 * Joins the process arguments into one line, finds values in it by their markers, and turns
 * logical descriptors into file paths. set_args stores the arguments; the first reader after it
 * triggers getCmdLine, which builds two joins, one limited in length and one complete. find_token
 * searches the complete join but takes its text from the limited one, which works because the
 * limited join is a prefix of the other. file_for puts the base found that way before a suffix
 * from kTable, or goes to the installation directory, and make_job_argument writes the text that
 * the readers take apart.
 */
#include "utils/cmdline.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "utils/output.h"

namespace ov::cmdline {
namespace {
std::vector<std::string> g_args;
std::string g_joined;
std::string g_full;  // the same join without the length limit
bool g_joined_built = false;

constexpr size_t kJoinedMax = 2998;

// find_row takes the first matching key from the top and stops at the first empty one, so a new
// row goes above the last and needs its key in capitals, because file_for upper-cases what it
// looks up.
const Descriptor kTable[] = {
    {"INPUT", "input.cur", ".ovinput", "input", 0},
    {"OUT", "output", ".txt", "output", 0},
    {"VOUT", "voutput", ".verbose", "voutput", 0},
    {"LOG", "log", ".log", "log", 0},
    {"VOUT2", "log2", ".log2", "log2", 0},
    {"ARCHIVE", "archive", ".ovarchive", "archive", 0},
    {"INFO", "info", "._*.ovgraphic", "info", 0},
    {"PREVARC", "fort.11", ".ovprevarc", "parchive", 0},
    {"PROPARC", "proparc", ".ovproparc", "proparc", 0},
    {"TMPPARC", "save.props", ".ovoldprop", "oldprop", 0},
    {"QCINPUT", "input.q", ".in", "input.q", 0},
    {"FCHK", "QC.FChk", ".fchk", "QC.FChk", 0},
    {"FCHK2", "tmp.FChk", ".fchk_tmp", "tmp.FChk", 0},
    {"TMPGIN", "input.g", "_g.ovinput", "input.g", 0},
    {"QCGRAD", "grads.xyz", "_g.xyz", "grads.xyz", 0},
    {"JBGRAD", "GRADov", "_g.jb", "GRADov", 0},
    {"PREFS", "preferences", "preferences", "preferences", 0},
    {"BONDLEN", "bondlengths", "bondlengths", "bondlengths", 3},
    {"MMFF94", "params.MMFF94", "MMFF94.ovp", "params.MMFF94", 2},
    {"SYBYL", "params.SYB", "SYBYL.ovp", "params.SYB", 1},
    {"CHARMM", "params.CHARMM", "CHARMM.ovp", "params.CHARMM", 0},
    {"MASS", "params.MASS", "MASS.ovp", "params.MASS", 110},
    {"MNDO", "params.MNDO", "MNDO.ovp", "params.MNDO", 50},
    {"PM3", "params.PM3", "PM3.ovp", "params.PM3", 51},
    {"AM1", "params.AM1", "AM1.ovp", "params.AM1", 52},
    {"MNDOD", "params.MNDOD", "MNDOD.ovp", "params.MNDOD", 53},
    {"PM3D", "params.PM3D", "PM3D.ovp", "params.PM3D", 54},
    {"DFT99", "BASIS.99au", "DFT99.ovp", "DFT99.ovp", 70},
    {"TSDB", "ts.DB", "ts.DB", "ts.DB", 0},
    {"BASE", "", "", "", 0},
    {"", "", "", "", 0},
};

enum class Found { Absent, Value, Dropped };
// value is filled only when found is Value, and can be empty even then, as for a marker directly
// followed by '?'.
struct Token {
  Found found = Found::Absent;
  std::string value;
};

// The one marker search of every reader: the value runs from the end of the
// first occurrence of the marker to the next '?' or the end of the line, '*'
// read as blank.  The search runs over the arguments joined without limit so
// that a marker or value crossing into what the joined line dropped is
// reported instead of read as absent or cut.
Token find_token(const char* marker) {
  // Called for its side effect of building both joins; the returned pointer is not needed.
  GetCommandLine();
  const size_t at = g_full.find(marker);
  if (at == std::string::npos) return {};
  const size_t start = at + std::strlen(marker);
  size_t end = g_full.find('?', start);
  if (end == std::string::npos) end = g_full.size();
  // Offsets in g_full are valid in g_joined up to its length. With 1519 characters kept, a value
  // ending at 3021 is Dropped even if it began in the kept part.
  if (end > g_joined.size()) return {Found::Dropped, {}};
  Token t{Found::Value, g_joined.substr(start, end - start)};
  // Done on the copied value after the search, because the marker "*PATH*" itself contains
  // asterisks.
  for (char& c : t.value)
    if (c == '*') c = ' ';
  return t;
}

std::string token_value(const char* marker) { return find_token(marker).value; }

ArgumentStatus copy_token(const char* marker, char* text, int* length, int capacity) {
  const Token t = find_token(marker);
  // Cleared before any return, so a caller that ignores the status finds an empty text and not the
  // old contents.
  if (capacity > 0) text[0] = '\0';
  *length = 0;
  if (t.found == Found::Dropped) return ArgumentStatus::Dropped;
  // The capacity test comes first because a negative capacity cast to size_t would be huge and let
  // the value through. One byte goes to the terminator: with capacity 1024, 1023 characters fit
  // and 1024 do not.
  if (capacity <= 0 || t.value.size() >= static_cast<size_t>(capacity)) {
    *length = static_cast<int>(t.value.size());
    return ArgumentStatus::TooLong;
  }
  std::memcpy(text, t.value.c_str(), t.value.size() + 1);
  *length = static_cast<int>(t.value.size());
  return ArgumentStatus::Ok;
}

// The comparison is exact. file_for upper-cases its key first, FileName does not.
const Descriptor* find_row(const std::string& key) {
  for (const Descriptor* d = kTable; d->key[0]; ++d)
    if (key == d->key) return d;
  return nullptr;
}
}  // namespace

void set_args(int argc, char** argv) {
  std::vector<std::string> v;
  for (int i = 0; i < argc; ++i) v.emplace_back(argv[i]);
  set_args(v);
}

void set_args(const std::vector<std::string>& a) {
  g_args = a;
  g_joined.clear();
  // Makes the next GetCommandLine rebuild. Until then g_full still holds the earlier arguments, so
  // it must not be read without that call.
  g_joined_built = false;
}

const std::vector<std::string>& args() { return g_args; }

const Descriptor* descriptor_table() { return kTable; }

std::string file_for(std::string_view descriptor) {
  std::string key;
  for (char c : descriptor) {
    if (c == ' ' || c == '\0' || key.size() >= 1023) break;
    // std::toupper is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes; hence the cast.
    key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  const Descriptor* d = find_row(key);
  if (!d) {
    QV_printf("WARNING: Illegal file descriptor '%s'\n", key.c_str());
    return {};
  }
  // Just zero or nonzero counts here: ARCHIVE has 0 and gets the work base, MMFF94 has 2 and gets
  // the installation directory.
  if (d->install_code == 0) {
    std::string base;
    getpathname_(base);
    // Without a base the path stays empty; adding the suffix anyway would name a file such as
    // ".ovinput" in the current directory.
    return base.empty() ? base : base + d->suffix;
  }
  std::string dir;
  getinstallpath_(dir);
  return dir.empty() ? dir : ov::platform::join_path(dir, d->suffix);
}

}  // namespace ov::cmdline

// Rebuilds on each call, whereas GetCommandLine reuses a join that is still current.
int getCmdLine() {
  using namespace ov::cmdline;
  g_joined.clear();
  g_full.clear();
  bool dropped = false;
  for (const std::string& a : g_args) {
    // g_joined already ends in a blank here, so the sum is the length with this argument added:
    // after 2007 characters, one of 1000 gives 3007 and is left out. The flag stays set, so a
    // shorter argument later on is dropped too; otherwise g_joined would no longer be a prefix of
    // g_full.
    if (a.size() + g_joined.size() > kJoinedMax) dropped = true;
    if (!dropped) g_joined += a + ' ';
    g_full += a + ' ';
  }
  // Removes the blank added after the last argument. The lone blank that a single empty argument
  // leaves is kept.
  if (g_joined.size() >= 2 && g_joined.back() == ' ') g_joined.pop_back();
  if (g_full.size() >= 2 && g_full.back() == ' ') g_full.pop_back();
  g_joined_built = true;
  return static_cast<int>(g_joined.size());
}

// The pointer leads into g_joined and holds only until the next set_args or getCmdLine.
const char* GetCommandLine() {
  using namespace ov::cmdline;
  if (!g_joined_built) getCmdLine();
  return g_joined.c_str();
}

int getpathname_(std::string& path) {
  path = ov::cmdline::token_value("*PATH*");
  return static_cast<int>(path.size());
}

int getdescname_(std::string& name) {
  name = ov::cmdline::token_value("?NAME?");
  return static_cast<int>(name.size());
}

int getinstallpath_(std::string& path) {
  path = ov::platform::install_dir();
  return static_cast<int>(path.size());
}

void getfilename2_(const char* descriptor, char* path, int* len, int desclen, int pathlen) {
  std::string_view desc = desclen >= 1 ? std::string_view(descriptor, static_cast<size_t>(desclen))
                                       : std::string_view(descriptor);
  const std::string p = ov::cmdline::file_for(desc);
  // The terminator counts: a pathlen of 10 takes at most 9 characters.
  if (p.size() + 1 > static_cast<size_t>(pathlen)) {
    // A cut path would name another file: refuse it.
    QV_printf("\n  The path of file %.*s is longer than %d characters:\n  %s\n\n",
              static_cast<int>(desc.size()), desc.data(), pathlen - 1, p.c_str());
    // The memcpy below has no limit of its own, so this branch must not run on into it.
    FORT_EXIT(1);
    pc_exit(1, ov::platform::program_tag());
  }
  std::memcpy(path, p.c_str(), p.size() + 1);
  *len = static_cast<int>(p.size());
}

// The caller owns the returned stream and has to close it.
FILE* openCascadingFile(const char* descriptor) {
  const std::string p = ov::cmdline::file_for(descriptor);
  if (p.size() < 2) return nullptr;
  return std::fopen(p.c_str(), "rb");
}

std::optional<std::string> FileName(const char* directory, const char* key) {
  if (!directory) return std::nullopt;
  std::string text = std::string(directory) + "/";
  const size_t at = text.find("/input.cur");
  // For "/tmp/job/input.cur" the text is 19 characters with its added slash and the match is at 8;
  // 8 + 10 equals 18, so the name ends the directory and the text is cut to "/tmp/job/".
  if (at != std::string::npos && at + 10 == text.size() - 1) text.resize(at + 1);
  const ov::cmdline::Descriptor* d = ov::cmdline::find_row(key);
  text += d ? d->short_name : key;
  return text;
}

ArgumentStatus GetPathArgument(char* text, int* length, int capacity) {
  return ov::cmdline::copy_token("*PATH*", text, length, capacity);
}

ArgumentStatus GetNameArgument(char* text, int* length, int capacity) {
  return ov::cmdline::copy_token("?NAME?", text, length, capacity);
}

ArgumentStatus GetProductArgument(int* edition) {
  using namespace ov::cmdline;
  *edition = 0;
  const Token t = find_token("?PROD?");
  if (t.found == Found::Dropped) return ArgumentStatus::Dropped;
  // A '*' is already a blank here, so "?PROD?*12" is read as 12.
  const char* p = t.value.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  // std::from_chars accepts a minus sign but no plus.
  if (*p == '+') ++p;
  // A number out of the int range is no edition: 0, as for a value that is not a number.
  const char* end = t.value.c_str() + t.value.size();
  int v = 0;
  // Text after the digits is ignored, so "3 PATH /second" gives 3. On failure *edition keeps its
  // 0.
  if (std::from_chars(p, end, v).ec == std::errc()) *edition = v;
  return ArgumentStatus::Ok;
}

int GetProductArgument() {
  int edition = 0;
  GetProductArgument(&edition);
  return edition;
}

namespace ov::cmdline {
std::optional<std::string> make_job_argument(const std::string& base, const std::string& document,
                                             int edition) {
  constexpr size_t kValueMax = 1023;
  auto refused = [&](const std::string& v) {
    return v.size() > kValueMax || v.find_first_of("?*") != std::string::npos;
  };
  // The check needs the raw values, since the finished text holds the '?' and '*' of the markers
  // themselves.
  if (base.empty() || refused(base) || refused(document)) return std::nullopt;
  std::string text = "*PATH*" + base;
  if (!document.empty()) text += "?NAME?" + document;
  text += "?PROD?" + std::to_string(edition);
  for (char& c : text)
    if (c == ' ') c = '*';
  return text;
}
}  // namespace ov::cmdline
