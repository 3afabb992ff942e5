// Program services of the conformer search.
#include "conformers/torsifind/services.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/paths/paths.h"
#include "utils/cmdline.h"
#include "utils/output.h"
#include "utils/timing.h"

namespace ov::torsifind {

namespace {

// The whole job command line fits 1024 bytes, so no value is longer.
constexpr int kArgumentCapacity = 1024;

// Each row holds a key, a suffix and a code. With code 0 the suffix is appended to the job's path;
// with any other code it is a file name in the install directory. Keys must be in upper case,
// because findFileRow raises the wanted key before comparing.
constexpr FileRow kFiles[kFileRowCount] = {
    {"INPUT", ".ovinput", 0},      {"OUT", ".txt", 0},
    {"VOUT", ".verbose", 0},       {"LOG", ".log", 0},
    {"VOUT2", ".log2", 0},         {"ARCHIVE", ".ovarchive", 0},
    {"INFO", "._*.ovgraphic", 0},  {"PREVARC", ".ovprevarc", 0},
    {"PROPARC", ".ovproparc", 0},  {"TMPPARC", ".ovoldprop", 0},
    {"QCINPUT", ".in", 0},         {"FCHK", ".fchk", 0},
    {"FCHK2", ".fchk_tmp", 0},     {"TMPGIN", "_g.ovinput", 0},
    {"QCGRAD", "_g.xyz", 0},       {"JBGRAD", "_g.jb", 0},
    {"PREFS", "preferences", 0},   {"BONDLEN", "bondlengths", 3},
    {"MMFF94", "MMFF94.ovp", 2},   {"SYBYL", "SYBYL.ovp", 1},
    {"CHARMM", "CHARMM.ovp", 0},   {"MASS", "MASS.ovp", 110},
    {"MNDO", "MNDO.ovp", 50},      {"PM3", "PM3.ovp", 51},
    {"AM1", "AM1.ovp", 52},        {"MNDOD", "MNDOD.ovp", 53},
    {"PM3D", "PM3D.ovp", 54},      {"DFT99", "DFT99.ovp", 70},
    {"TSDB", "ts.DB", 0},          {"BASE", "", 0},
};

// When set, this replaces both the CPU and the wall clock; null selects the real ones.
double (*g_clock)() = nullptr;

std::string upper(std::string text) {
  // The cast matters: std::toupper is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string currentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it doubles and tries again. Other errors, such as a
    // removed directory, would never clear up and end the loop with ".".
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// The reader reports the length, and exactly that many characters are taken. A failed read gives
// an empty string, so callers cannot tell it from an empty argument.
std::string argument(ArgumentStatus (*reader)(char*, int*, int)) {
  char text[kArgumentCapacity];
  int length = 0;
  if (reader(text, &length, kArgumentCapacity) != ArgumentStatus::Ok) return {};
  return std::string(text, static_cast<size_t>(length));
}

// Without a frame the message goes out unchanged, line breaks being the caller's business. With
// one, the frame word gets a line of its own and a line break is added after the message.
void printVa(const char* frame, const char* format, va_list args) {
  const std::string message = formatText(format, args);
  if (frame == nullptr) {
    emitText(message.c_str());
    return;
  }
  emitText((std::string(frame) + "\n" + message + "\n").c_str());
}

// Seconds since the process started: the start time of /proc/self/stat
// (clock ticks since boot) against the boot-time clock.
double processWallSeconds() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!std::getline(in, line)) return 0.0;
  // The command name stands in parentheses and may itself contain blanks or a ')', so fields are
  // counted only from the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Fields after the command name start at the third; the start time is the 22nd.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return 0.0;
  const double ticks = std::strtod(field.c_str(), nullptr);
  const long perSecond = sysconf(_SC_CLK_TCK);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // Both times count from boot. A start at 250000 ticks with 100 ticks per second is 2500 s; at a
  // boot clock of 2512.5 s the process has run for 12.5 s.
  const double elapsed =
      static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec) -
      ticks / static_cast<double>(perSecond > 0 ? perSecond : 100);
  return elapsed > 0.0 ? elapsed : 0.0;
}

void printClockLine(const char* name, const char* what, double t) {
  const long s = static_cast<long>(std::trunc(t));
  const long hours = s / 3600;
  const long minutes = (s % 3600) / 60;
  const double seconds = t - 60.0 * static_cast<double>(minutes) - 3600.0 * static_cast<double>(hours);
  printText("  %s %s: %03ld:%02ld:%04.1f\n", name, what, hours, minutes, seconds);
}

}  // namespace

std::string readPathArgument() { return argument(GetPathArgument); }
std::string readNameArgument() { return argument(GetNameArgument); }
// The mask keeps two bits, so the result is 0, 4, 16 or 20.
int readEditionArgument() { return GetProductArgument() & 0x14; }

std::string installDirectory() { return ov::platform::install_dir(); }

const FileRow* fileTable() { return kFiles; }

// The result points into the static table and must not be freed; an unknown key gives null.
const FileRow* findFileRow(const std::string& key) {
  const std::string k = upper(key);
  for (const FileRow& row : kFiles)
    if (k == row.key) return &row;
  return nullptr;
}

// The key may be padded with blanks or lack a terminator within a positive keyLength: reading
// stops at a NUL, a blank or that length. Thus "log  " becomes LOG and yields the job path plus
// ".log", while MMFF94, with code 2, yields a file in the install directory. An unknown key prints
// a warning and leaves path untouched.
bool fileNameFor(const char* key, std::string& path, int keyLength) {
  std::string k;
  for (int i = 0; key[i] != '\0' && key[i] != ' ' && i < 1023; ++i) {
    if (keyLength > 0 && i >= keyLength) break;
    k += key[i];
  }
  k = upper(k);
  const FileRow* row = findFileRow(k);
  if (row == nullptr) {
    printText("WARNING: Illegal file descriptor '%s'\n", k.c_str());
    return false;
  }
  path = row->code != 0 ? ov::platform::join_path(installDirectory(), row->suffix)
                        : readPathArgument() + row->suffix;
  return true;
}

// A key missing from the table is appended literally: "job.ovinput" gives "job.log" for "LOG" but
// "job.bak" for ".bak".
std::string derivedFileName(const std::string& name, const std::string& key) {
  static const std::string kInput = ".ovinput";
  std::string base = name;
  if (base.size() >= kInput.size() && base.compare(base.size() - kInput.size(), kInput.size(), kInput) == 0)
    base.resize(base.size() - kInput.size());
  const FileRow* row = findFileRow(key);
  return base + (row != nullptr ? row->suffix : key);
}

// Purely textual: "." and ".." parts and links are not resolved. One trailing slash is dropped,
// except from the root itself.
std::string absolutePath(const std::string& name) {
  std::string path = !name.empty() && name[0] == '/' ? name : ov::platform::join_path(currentDirectory(), name);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string directoryOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ov::platform::join_path(currentDirectory(), "");
  return name.substr(0, slash + 1);
}

// Deletes the regular files named after the job's base and a dot. For "run/job" that takes
// "job.log" but leaves "job2.log" and "job_g.xyz". The result is 1 on every path, so it says
// nothing about success.
int deleteJobFiles(const std::string& name) {
  const std::string folder = directoryOf(name);
  const size_t slash = name.rfind('/');
  const std::string prefix = (slash == std::string::npos ? name : name.substr(slash + 1)) + ".";
  // An empty base would match every hidden file of the folder.
  if (prefix.size() < 2) return 1;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 1;
  // Names are collected first and deleted after closedir, because whether readdir still reports
  // entries changed during a scan is unspecified.
  std::vector<std::string> doomed;
  while (const dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0) doomed.push_back(file);
  }
  closedir(dir);
  for (const std::string& file : doomed) {
    const std::string path = ov::platform::join_path(folder, file);
    struct stat st{};
    // lstat does not follow links, so symbolic links stay in place, as do directories.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  return 1;
}

void emitText(const char* text) { QVGenericStdout(text); }

std::string formatText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures the text. It consumes its va_list, so it works on a copy and
  // leaves args intact for the second pass. The buffer has one extra byte for the terminator,
  // which the final resize cuts off.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

void printText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printVa(nullptr, format, args);
  va_end(args);
}

void printFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printVa(nullptr, format, args);
  va_end(args);
}

// Only prints, under an "ERROR" line; control returns to the caller, which must stop the work
// itself.
void printError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printVa("ERROR", format, args);
  va_end(args);
}

void printWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printVa("WARNING", format, args);
  va_end(args);
}

// User and system time added together, for the whole process with all its threads.
double cpuSeconds() {
  if (g_clock != nullptr) return g_clock();
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSeconds() { return g_clock != nullptr ? g_clock() : processWallSeconds(); }

void printTimes(const char* name, int length) {
  // The name is cut to 60 characters, and further to length when that is positive.
  size_t n = strnlen(name, 60);
  if (length > 0 && static_cast<size_t>(length) < n) n = static_cast<size_t>(length);
  const std::string cut(name, n);
  printClockLine(cut.c_str(), "CPU Time ", cpuSeconds());
  printClockLine(cut.c_str(), "Wall Time", wallSeconds());
}

std::string machineName() {
  char text[40];
  int length = 0;
  ovhostname_(text, &length, static_cast<int>(sizeof text));
  // The whole buffer is taken and the reported length is not used, so the call must fill all 40
  // characters, padding the name with blanks.
  std::string name(text, sizeof text);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

void setClockHook(double (*clock)()) { g_clock = clock; }

// uselocale changes the calling thread only, so other threads keep their number format. If
// newlocale fails, nothing is switched and the destructor does nothing.
CLocaleScope::CLocaleScope()
    : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))),
      m_previous(m_c != static_cast<locale_t>(nullptr) ? uselocale(m_c) : static_cast<locale_t>(nullptr)) {}

CLocaleScope::~CLocaleScope() {
  if (m_c == static_cast<locale_t>(nullptr)) return;
  // The earlier locale goes back before the "C" one is freed, since freeing a locale still in use
  // is undefined. The scope must therefore end on the thread that opened it, and nested scopes in
  // reverse order.
  uselocale(m_previous);
  freelocale(m_c);
}

}  // namespace ov::torsifind
