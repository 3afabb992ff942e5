#include "utils/cmdline.h"

#include <cctype>
#include <cstring>

#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "utils/output.h"

namespace ov::cmdline {
namespace {
std::vector<std::string> g_args;
std::string g_joined;
bool g_joined_built = false;

constexpr size_t kJoinedMax = 2998;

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

// Value of a token: what follows it up to the next '?', '*' read as blank.
std::string token_value(const char* token) {
  const std::string& line = g_joined_built ? g_joined : std::string(GetCommandLine());
  const size_t at = line.find(token);
  if (at == std::string::npos) return {};
  std::string v = line.substr(at + 6);
  for (char& c : v)
    if (c == '*') c = ' ';
  const size_t q = v.find('?');
  if (q != std::string::npos) v.resize(q);
  return v;
}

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
  g_joined_built = false;
}

const std::vector<std::string>& args() { return g_args; }

const Descriptor* descriptor_table() { return kTable; }

std::string file_for(std::string_view descriptor) {
  std::string key;
  for (char c : descriptor) {
    if (c == ' ' || c == '\0' || key.size() >= 1023) break;
    key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  const Descriptor* d = find_row(key);
  if (!d) {
    QV_printf("WARNING: Illegal file descriptor '%s'\n", key.c_str());
    return {};
  }
  if (d->install_code == 0) {
    std::string base;
    getpathname_(base);
    return base.empty() ? base : base + d->suffix;
  }
  std::string dir;
  getinstallpath_(dir);
  return dir.empty() ? dir : ov::platform::join_path(dir, d->suffix);
}

}  // namespace ov::cmdline

int getCmdLine() {
  using namespace ov::cmdline;
  g_joined.clear();
  for (const std::string& a : g_args) {
    if (a.size() + g_joined.size() > kJoinedMax) break;
    g_joined += a;
    g_joined += ' ';
  }
  if (g_joined.size() >= 2 && g_joined.back() == ' ') g_joined.pop_back();
  g_joined_built = true;
  return static_cast<int>(g_joined.size());
}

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
  if (p.size() + 1 > static_cast<size_t>(pathlen)) {
    // A cut path would name another file: refuse it.
    QV_printf("\n  The path of file %.*s is longer than %d characters:\n  %s\n\n",
              static_cast<int>(desc.size()), desc.data(), pathlen - 1, p.c_str());
    FORT_EXIT(1);
    pc_exit(1, ov::platform::program_tag());
  }
  std::memcpy(path, p.c_str(), p.size() + 1);
  *len = static_cast<int>(p.size());
}

FILE* openCascadingFile(const char* descriptor) {
  const std::string p = ov::cmdline::file_for(descriptor);
  if (p.size() < 2) return nullptr;
  return std::fopen(p.c_str(), "rb");
}

std::optional<std::string> FileName(const char* directory, const char* key) {
  if (!directory) return std::nullopt;
  std::string text = std::string(directory) + "/";
  const size_t at = text.find("/input.cur");
  if (at != std::string::npos && at + 10 == text.size() - 1) text.resize(at + 1);
  const ov::cmdline::Descriptor* d = ov::cmdline::find_row(key);
  text += d ? d->short_name : key;
  return text;
}
