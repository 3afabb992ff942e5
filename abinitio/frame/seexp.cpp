/*
 * Fills the exponent arrays from text files of key and value lines. get_se_exp_ chooses one or two
 * descriptors for a method and runs readExp on each; readExp normalises a line with make_lower,
 * cuts it with split2 and stores the number under the current element. A valid zd line also sets
 * that element's flag in g_has_d, which fis_d_ reports, so fis_d_ is useful only after the reads.
 */
#include "abinitio/frame/seexp.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "utils/cmdline.h"
#include "utils/output.h"

namespace {
// d flags of atomic numbers 1..110; never cleared, so they hold the union over
// every file read in the run.
int32_t g_has_d[kSeMaxZ] = {};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first two white-space separated words of the line.
int split2(const char* line, std::string& w1, std::string& w2) {
  // Only the words found are assigned; the count returned tells which are valid.
  std::string* out[2] = {&w1, &w2};
  int n = 0;
  const char* p = line;
  while (n < 2) {
    while (*p && is_space(*p)) ++p;
    if (!*p) break;
    const char* s = p;
    while (*p && !is_space(*p)) ++p;
    out[n++]->assign(s, static_cast<size_t>(p - s));
  }
  return n;
}

// Whole-word numbers in the "C" locale.
bool to_int(const std::string& s, int32_t& v) {
  // The end-pointer test refuses trailing text: "1,5" or "6x" stops early and fails, as does a
  // number out of range.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool to_real(const std::string& s, double& v) {
  const char* b = s.data();
  if (!s.empty() && s[0] == '+') ++b;  // from_chars takes no plus sign
  const auto r = std::from_chars(b, s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

int fail(FILE* f, const char* message) {
  QVGenericStdout(message);
  std::fclose(f);
  return 1;
}
}  // namespace

void make_lower(char* line) {
  size_t n = std::strlen(line);
  size_t lead = 0;
  while (lead < n && is_space(line[lead])) ++lead;
  // The extra 1 moves the terminating null along with the text.
  std::memmove(line, line + lead, n - lead + 1);
  n -= lead;
  for (size_t i = 0; i < n; ++i) line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
  const bool lf = n > 0 && line[n - 1] == '\n';
  size_t end = lf ? n - 1 : n;
  while (end > 0 && line[end - 1] == ' ') --end;
  if (lf) line[end++] = '\n';
  line[end] = '\0';
}

int readExp(const char* descriptor, double* zs, double* zp, double* zd) {
  const std::string path = ov::cmdline::file_for(descriptor);
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
  if (!f) {
    QV_printf("Unable to find '%s' parameter file'\n", descriptor);
    return 1;
  }
  char buf[132];
  int32_t z = 1;  // before the first atnum line the element is hydrogen
  while (gFGETS(buf, sizeof buf, f)) {
    make_lower(buf);
    std::string key, value;
    const int nw = split2(buf, key, value);
    // Leading white space is already gone, so an indented comment is skipped too.
    if (nw == 0 || buf[0] == '#' || buf[0] == ';' || buf[0] == '\n') continue;
    if (nw == 1) return fail(f, "Error reading parameter file entry line \n");
    // "$ZD" has become "$zd" by now and is taken as "zd".
    if (key[0] == '$') key.erase(0, 1);
    if (key == "atnum") {
      int32_t n = 0;
      if (!to_int(value, n) || n < 1 || n > kSeMaxZ) return fail(f, "Invalid atomic number\n");
      z = n;
    } else if (key == "zs" || key == "zp" || key == "zd") {
      double x = 0;
      if (!to_real(value, x)) {
        const std::string m = "Invalid " + key + " value\n";
        return fail(f, m.c_str());
      }
      double* target = key == "zs" ? zs : key == "zp" ? zp : zd;
      // Stored at once, so a later bad line does not undo it.
      target[z - 1] = x;
      if (key == "zd") g_has_d[z - 1] = 1;
    }
  }
  std::fclose(f);
  return 0;
}

void get_se_exp_(int32_t method, double* zs, double* zp, double* zd, int32_t& status) {
  static const char* const kFiles[5][2] = {
      {"MNDO", nullptr}, {"PM3", nullptr}, {"AM1", nullptr}, {"MNDO", "MNDOD"}, {"PM3", "PM3D"}};
  status = 0;
  if (method < 0 || method > 4) return;
  // The d variant comes second, so its values replace the base file's, and its status does too: a
  // missing PM3 followed by a good PM3D ends with 0.
  for (const char* d : kFiles[method])
    if (d) status = readExp(d, zs, zp, zd);
}

int32_t fis_d_(int32_t z) { return z >= 1 && z <= kSeMaxZ ? g_has_d[z - 1] : 0; }
