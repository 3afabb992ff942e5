// Line reading of the job input and archive files.
#include "conformers/torsifind/lines.h"

#include <cctype>
#include <cstring>

namespace ov::torsifind {

bool readLine(std::string& line, FILE* file, bool* ended) {
  line.clear();
  int c = 0;
  bool any = false, closed = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n' || c == '\f') {
      closed = true;
      break;
    }
    // A carriage return needs one character of look-ahead. A following "\n" belongs to the same
    // line end and is swallowed; anything else starts the next line and is pushed back.
    if (c == '\r') {
      const int next = std::fgetc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      closed = true;
      break;
    }
    line += static_cast<char>(c);
  }
  if (ended != nullptr) *ended = closed;
  // Tells a blank line from the end of the file: "\n" gives true with "\n" stored, while an
  // exhausted file gives false.
  if (!any) return false;
  line += '\n';
  return true;
}

bool beginsWithKeyword(const std::string& line, const char* keyword) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const size_t n = std::strlen(keyword);
  // The scan stops at line.size() at the latest, so this unsigned subtraction cannot wrap.
  if (line.size() - i < n) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::toupper(static_cast<unsigned char>(line[i + k])) != std::toupper(static_cast<unsigned char>(keyword[k])))
      return false;
  return true;
}

int readUntil(FILE* file, std::string& line, const char* endKeyword) {
  if (!readLine(line, file)) return -1;
  return beginsWithKeyword(line, endKeyword) ? 1 : 0;
}

int findSection(FILE* file, std::string& line, const char* label) {
  // Rewinding makes the order of sections irrelevant. On success the file stands just after the
  // label line, ready for readUntil.
  std::rewind(file);
  while (readLine(line, file))
    if (beginsWithKeyword(line, label)) return 1;
  return 0;
}

std::string withoutLineEnd(const std::string& line) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace ov::torsifind

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ov::torsifind {

bool scanInt(const char*& p, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(p, &end, 10);
  // The int limits matter where long is wider: 99999999999 fits a 64-bit long without ERANGE, yet
  // is rejected here.
  if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  p = end;
  return true;
}

bool scanDouble(const char*& p, double& value) {
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  if (end == p) return false;
  value = v;
  p = end;
  return true;
}

int scanInts(const char* p, int* values, int count) {
  // The pointer is a local copy, so the caller's stays put; values after the first failure keep
  // their old contents.
  int n = 0;
  while (n < count && scanInt(p, values[n])) ++n;
  return n;
}

}  // namespace ov::torsifind
