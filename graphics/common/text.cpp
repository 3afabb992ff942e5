/*
 * Reads, scans, compares and prints text so that decimal points and letter case do not depend on
 * the process locale. Input flows from get_text_line, whose state outlives a call, through
 * scan_numbers into read_number_block; leading_number uses the same scanner with a limit of one.
 * Output is formatted by output_printf under a thread-wide switch to the "C" locale and then goes
 * to QVGenericStdout.
 */
#include "graphics/common/text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "utils/output.h"

namespace ov::graphics {
namespace {

int lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Created once, on first use, and never freed, since a thread may still have it installed.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

c_locale_scope::c_locale_scope() : m_previous(uselocale(c_locale())) {}
c_locale_scope::~c_locale_scope() { uselocale(m_previous); }

void zero_bytes(void* buffer, int n) {
  if (n > 0 && buffer) std::memset(buffer, 0, static_cast<size_t>(n));
}

void zero_bytes_f(const int* n, void* buffer) {
  if (n) zero_bytes(buffer, *n);
}

void copy_byte_run(const void* source, void* destination, int n) {
  const auto* s = static_cast<const unsigned char*>(source);
  auto* d = static_cast<unsigned char*>(destination);
  for (int i = 0; i < n; ++i) d[i] = s[i];
}

// Null counts as an empty string. The loop ends at a terminator both strings share, so n may
// exceed their lengths; "ab" against "abc" gives 0 - 'c', which is negative.
int compare_prefix_nocase(const char* a, const char* b, int n) {
  if (!a) a = "";
  if (!b) b = "";
  for (int i = 0; i < n; ++i) {
    const int ca = lower(static_cast<unsigned char>(a[i])), cb = lower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

int compare_nocase(const char* a, const char* b) {
  return compare_prefix_nocase(a, b, std::numeric_limits<int>::max());
}

void no_operation() {}

int output_printf(const char* format, ...) {
  char text[kOutputPrintfMax + 1];
  va_list ap;
  va_start(ap, format);
  int n;
  {
    // The scope ends before the text is passed on, so the call-back runs under the caller's
    // locale.
    c_locale_scope c;
    n = std::vsnprintf(text, sizeof text, format, ap);
  }
  va_end(ap);
  if (n < 0) return n;
  QVGenericStdout(text);
  // n is the length of the uncut text: 3000 characters send 2046 and return -1.
  return n > kOutputPrintfMax ? -1 : n;
}

long stream_position(FILE* stream) { return gFTELL(stream); }

char* get_text_line(char* buffer, int size, FILE* stream) { return gFGETS(buffer, size, stream); }

void reset_text_line_state() { gFGETS_reset(); }

int read_number_block(FILE* stream, float* values, int capacity) {
  int stored = 0;
  char line[256];
  while (get_text_line(line, sizeof line, stream)) {
    if (compare_prefix_nocase(line, "END", 3) == 0) break;
    double v[10];
    const int n = scan_numbers(line, 10, v);
    if (n == 0) {
      bool empty = true;
      for (const char* p = line; *p; ++p) empty = empty && blank(*p);
      if (empty) continue;
      break;
    }
    // Once values is full, lines are still read and dropped, so the stream ends up past the block.
    for (int i = 0; i < n && stored < capacity; ++i) values[stored++] = static_cast<float>(v[i]);
  }
  return stored;
}

int scan_numbers(std::string_view text, int max, double* out, size_t* rest) {
  size_t i = 0;
  int count = 0;
  while (count < max) {
    size_t j = i;
    while (j < text.size() && blank(text[j])) ++j;
    // Digits, a sign or a point only: no "inf", "nan" or hexadecimal forms.
    size_t k = j + (j < text.size() && text[j] == '+' ? 1 : 0);
    if (k >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[k])) || text[k] == '-' || text[k] == '.'))
      break;
    // from_chars would accept "-inf", so a minus must be followed by a digit or a point.
    if (text[k] == '-' && k + 1 < text.size() && !(std::isdigit(static_cast<unsigned char>(text[k + 1])) || text[k + 1] == '.'))
      break;
    double v = 0;
    const auto r = std::from_chars(text.data() + k, text.data() + text.size(), v, std::chars_format::general);
    if (r.ec != std::errc()) break;
    out[count++] = v;
    // i moves only after a success, so rest excludes trailing blanks. Blanks are skipped but not
    // required: "1-2" gives 1 and -2.
    i = static_cast<size_t>(r.ptr - text.data());
  }
  if (rest) *rest = i;
  return count;
}

int32_t leading_int(std::string_view word, int base) {
  // strtoll needs a terminator, which a string_view may lack.
  std::string w(word);
  errno = 0;
  const long long v = std::strtoll(w.c_str(), nullptr, base);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double leading_number(std::string_view text) {
  double v = 0;
  return scan_numbers(text, 1, &v) == 1 ? v : 0.0;
}

}  // namespace ov::graphics
