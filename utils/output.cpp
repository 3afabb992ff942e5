/*
 * Carries text out by two separate routes and reads lines in. Formatted text is built in memory
 * and handed to a replaceable callback, which starts out as stdout. Record text is gathered until
 * a newline and then written to a capture string, an opened file or stdout, in that order of
 * preference. The line reader accepts LF, CR, CRLF and form feed as line ends. All state is
 * file-wide, so pending text, callbacks and the last line end carry over between calls.
 */
#include "utils/output.h"

#include <cassert>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {
OVOutputFn g_output = unixPrintOut;
OVExitFn g_exit = nullptr;

// fortparse's pending record.
constexpr int kLineCap = 1024;
char g_line[kLineCap];
int g_line_count = 0;

FILE* g_unit = nullptr;  // nullptr: standard output
bool g_unit_owned = false;
std::string* g_capture = nullptr;

// gFGETS state: the last character read and its stream.
int g_pcar = 0;
FILE* g_pfile = nullptr;

constexpr int kPrinterCap = 135;

// Copies the printable prefix of a fixed-length text and drops trailing
// blanks and controls, keeping at least `keep` characters of what was copied.
std::string fixed_text(const char* text, int len, int keep) {
  // Stops at the first byte outside 32..126, so a NUL ends the text before len does. With keep 2,
  // "a" plus four blanks becomes "a" and one blank.
  std::string s;
  const int cap = len < kPrinterCap ? len : kPrinterCap;
  for (int i = 0; i < cap && text; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c > 126) break;
    s.push_back(static_cast<char>(c));
  }
  size_t n = s.size();
  while (n > static_cast<size_t>(keep) && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  s.resize(n);
  return s;
}

// Counts printf conversions; `kind` receives the conversion letter of the last.
int count_conversions(const std::string& f, char& kind) {
  int n = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    // "%%" prints a percent sign and takes no argument, so both characters are skipped.
    if (i + 1 < f.size() && f[i + 1] == '%') { ++i; continue; }
    size_t j = i + 1;
    while (j < f.size() && std::strchr("-+ #0123456789.l", f[j])) ++j;
    kind = j < f.size() ? f[j] : '\0';
    ++n;
    i = j;
  }
  return n;
}
}  // namespace

void OVSetOutputCB(OVOutputFn fn) { g_output = fn; }
void OVSetExitCB(OVExitFn fn) { g_exit = fn; }
int isOVOutputSet() { return g_output ? 1 : 0; }
OVOutputFn OVGetOutputCB() { return g_output; }
OVExitFn OVGetExitCB() { return g_exit; }

void QVGenericStdout(const char* text) {
  // A null callback discards the text silently.
  if (g_output && text) g_output(text);
}

void FORT_EXIT(int code) {
  // Without a callback this returns, and the caller carries on.
  if (g_exit) g_exit(code);
}
void OV_GLB_EXIT(int code) { FORT_EXIT(code); }

void unixPrintOut(const char* text) {
  std::fputs(text, stdout);
  // Flushes after a single nonblank character, a lone newline included, so progress marks show at
  // once.
  if (text[0] != '\0' && text[0] != ' ' && text[1] == '\0') std::fflush(stdout);
}

int QV_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The measuring pass uses up ap, so the writing pass needs its own copy.
  va_list ap2;
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return n;
  }
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, ap2);
  va_end(ap2);
  QVGenericStdout(buf.data());
  return n;
}

void println_(const char* text, int len) { QV_printf("%s\n", fixed_text(text, len, 2).c_str()); }
void prints_(const char* text, int len) { QV_printf("%s", fixed_text(text, len, 2).c_str()); }

void printd_(const char* format, double x, int len) {
  const std::string f = fixed_text(format, len, 1);
  char kind = 0;
  const int n = count_conversions(f, kind);
  assert(n == 1 && std::strchr("fFeEgG", kind) && "printd_ takes one double conversion");
  (void)n;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  QV_printf(f.c_str(), x);
#pragma GCC diagnostic pop
}

void printi_(const char* format, int i, int len) {
  const std::string f = fixed_text(format, len, 1);
  char kind = 0;
  const int n = count_conversions(f, kind);
  assert(n == 1 && std::strchr("di", kind) && "printi_ takes one integer conversion");
  (void)n;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  QV_printf(f.c_str(), i);
#pragma GCC diagnostic pop
}

// Text without a newline stays pending: "ab" and then "c\n" give one record, "abc".
void fortparse(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      fortio_(g_line, g_line_count);
      g_line_count = 0;
      continue;
    }
    g_line[g_line_count++] = *p;
    // Emptying the buffer as soon as it fills keeps the next index in range. A line of 1500
    // characters comes out as records of 1024 and 476.
    if (g_line_count == kLineCap) {
      fortio_(g_line, g_line_count);
      g_line_count = 0;
    }
  }
}

void fortio_(const char* text, int len) { ov::out::write_line(std::string_view(text, static_cast<size_t>(len))); }

void set_line_buf_() {}
void setsavefileflag_() {}

char* gFGETS(char* buf, int len, FILE* stream) {
  int n = 0;
  int c = 0;
  // A CR that ended the previous line of this stream swallows the LFs after it.
  bool skip_lf = (g_pfile == stream && g_pcar == '\r');
  // Two bytes stay free for the newline and the terminator: len 10 takes at most 8 characters, and
  // the next call continues the line. Nothing is read unless len is at least 3.
  while (n < len - 2) {
    c = std::fgetc(stream);
    if (c == EOF) break;
    if (c == '\n' && skip_lf) continue;
    skip_lf = false;
    g_pcar = c;
    if (c == '\n' || c == '\r' || c == '\f') {
      buf[n++] = '\n';
      buf[n] = '\0';
      g_pfile = stream;
      return buf;
    }
    buf[n++] = static_cast<char>(c);
  }
  if (c == EOF && n == 0) {
    // No line: the stream of the last line returned stays the one to match.
    buf[0] = '\0';
    return nullptr;
  }
  // A last line without a line end, or a piece of a long one, still gets a newline.
  buf[n++] = '\n';
  buf[n] = '\0';
  g_pfile = stream;
  return buf;
}

// A newly opened stream may reuse an old FILE address; clearing the state keeps an earlier CR from
// swallowing its first LF.
void gFGETS_reset() {
  g_pcar = 0;
  g_pfile = nullptr;
}

long gFTELL(FILE* stream) { return std::ftell(stream); }

namespace ov::out {

bool open_unit(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  // The old unit is closed only after the new one has opened, so a failure leaves output where it
  // was.
  close_unit();
  g_unit = f;
  g_unit_owned = true;
  return true;
}

void close_unit() {
  if (g_unit && g_unit_owned) std::fclose(g_unit);
  g_unit = nullptr;
  g_unit_owned = false;
}

void write_line(std::string_view line) {
  if (g_capture) {
    g_capture->append(line);
    g_capture->push_back('\n');
    return;
  }
  FILE* f = g_unit ? g_unit : stdout;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
}

void flush_unit() {
  if (!g_capture) std::fflush(g_unit ? g_unit : stdout);
}

// The sink is borrowed and must outlive the capture; nullptr ends it.
void capture_unit(std::string* sink) { g_capture = sink; }

// Drops the pending record without writing it.
void reset_line_buffer() { g_line_count = 0; }

}  // namespace ov::out
