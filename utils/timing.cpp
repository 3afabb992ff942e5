/*
 * Turns the process clock, the local date, the host name and the build texts into the fixed forms
 * that programs print. The time entries read clock_seconds, which a clock installed with set_clock
 * overrides, except the two NOP ones, which return zero. Final time lines go out through
 * QV_printf; the other texts are written into the caller's buffer with a length and no terminator.
 * Both version builders end in store_banner, which cuts and blank-fills the line.
 */
#include "utils/timing.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "utils/output.h"
#include "version.h"

const char* const _QV_ORVANE_PROD_NAME = "ORVANE 'Zenith Fast HF Program:  (PC/x86c)  ";
const char* const _QV_ORVANE_BUILD_NUM = ORVANE_BUILD_NUM_TEXT;
const char* const _QV_ORVANE_BUILD_DATE = ORVANE_BUILD_DATE_TEXT;

namespace {
// Zero point of the clock, taken when the statics are initialised, normally before main runs.
const auto g_start = std::chrono::steady_clock::now();
double (*g_clock)() = nullptr;

// Whole milliseconds since start, as the process clock counts them.
double clock_seconds() {
  if (g_clock) return g_clock();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - g_start)
                      .count();
  return static_cast<double>(ms) * 0.001;
}

// The engine prints the hours as "%3d", the graphics programs as "%03d".
void print_time_line(const char* name, const char* what, float t, bool zero_padded_hours) {
  // 4391.25 s gives n = 4391, h = 1, m = 791 / 60 = 13 and s = 11.25. Only the printing rounds s,
  // so 59.96 s shows as 0:00:60.0.
  const int n = static_cast<int>(t);
  const int h = n / 3600;
  const int m = (n - 3600 * h) / 60;
  const float s = t - static_cast<float>(3600 * h) - static_cast<float>(60 * m);
  QV_printf(zero_padded_hours ? "  %s %s: %03d:%02d:%04.1f\n" : "  %s %s: %3d:%02d:%04.1f\n", name, what, h, m,
            static_cast<double>(s));
}

// Stops at len, at 60 characters or at a terminator, whichever comes first, so a fixed-length name
// needs no terminator.
std::string time_label(const char* name, int len) {
  std::string n;
  for (int i = 0; i < len && i < 60 && name[i]; ++i) n.push_back(name[i]);
  return n;
}

// Fills text[capacity] with the line, blank-padded, and sets len.
void store_banner(std::string line, char* text, int* len, int capacity) {
  // Cutting first keeps the copy inside text and *len at most capacity.
  if (line.size() > static_cast<size_t>(capacity)) line.resize(static_cast<size_t>(capacity));
  std::memset(text, ' ', static_cast<size_t>(capacity));
  std::memcpy(text, line.data(), line.size());
  *len = static_cast<int>(line.size());
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

namespace ov::timing {
void set_clock(double (*clock)()) { g_clock = clock; }
}  // namespace ov::timing

float cputime_() { return static_cast<float>(clock_seconds()); }
float elaptim_() { return cputime_(); }
float elaptime_() { return cputime_(); }
// Passes through float, so its steps are no finer than those of cputime_: about 2 ms or more from
// 16384 s on.
double ovtim_() { return static_cast<double>(cputime_()); }
float cputimeNOP_() { return 0.0f; }
float elaptimNOP_() { return 0.0f; }

void printFinalTime(const char* name, int len) {
  const std::string n = time_label(name, len);
  print_time_line(n.c_str(), "CPU Time ", cputime_(), false);
  print_time_line(n.c_str(), "Wall Time", elaptime_(), false);
  QV_printf("\n");
}

void printFinalTimeRelease(const char* name, int len) {
  const std::string n = time_label(name, len);
  print_time_line(n.c_str(), "CPU Time ", cputime_(), true);
  print_time_line(n.c_str(), "Wall Time", elaptime_(), true);
}

void datestr_(char* text, int* len, int capacity) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Built by hand so the names stay English whatever the locale.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %04d", kDays[tm.tm_wday % 7],
                kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                tm.tm_year + 1900);
  int n = 0;
  while (buf[n] && n < capacity) {
    text[n] = buf[n];
    ++n;
  }
  *len = n;
}

void ovhostname_(char* text, int* len, int capacity) {
  char host[256] = {0};
  // The last byte stays zero, so a name cut by the call still ends. A failed call gives length 0
  // and a text of blanks.
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  int n = 0;
  while (host[n] && n < capacity) {
    text[n] = host[n];
    ++n;
  }
  *len = n;
  for (int i = n; i < capacity; ++i) text[i] = ' ';
}

void setban_(char* banner, int* len, int capacity) { versionstring_(banner, len, 72, 1, capacity); }

// The suffix is the build number, with "build " before it when width is positive. Mode 3 adds the
// full date, mode 2 or above 3 adds month/day, and other modes add no date.
void versionstring_(char* text, int* len, int width, int mode, int capacity) {
  // A capacity of zero or less counts as 128, so text must then hold 128 characters.
  if (capacity <= 0) capacity = 128;
  std::string line = _QV_ORVANE_PROD_NAME;
  std::string suffix = width > 0 ? std::string("build ") + _QV_ORVANE_BUILD_NUM : _QV_ORVANE_BUILD_NUM;
  const std::string date = _QV_ORVANE_BUILD_DATE;
  if (mode == 3) {
    suffix += "( " + date + " )";
  } else if (mode == 2 || mode > 3) {
    auto at = [&](size_t i) { return i < date.size() ? date[i] : ' '; };
    // 13 remains when no month fits. The order of the tests matters: Apr must be tried before the
    // bare A that means Aug.
    int month = 13;
    const char c0 = at(0), c1 = at(1), c2 = at(2);
    if (c0 == 'J' && c1 == 'a') month = 1;
    else if (c0 == 'F') month = 2;
    else if (c0 == 'M' && c2 == 'r') month = 3;
    else if (c0 == 'A' && c1 == 'p') month = 4;
    else if (c0 == 'M' && c2 == 'y') month = 5;
    else if (c0 == 'J' && c2 == 'n') month = 6;
    else if (c0 == 'J' && c2 == 'l') month = 7;
    else if (c0 == 'A') month = 8;
    else if (c0 == 'S') month = 9;
    else if (c0 == 'O') month = 10;
    else if (c0 == 'N') month = 11;
    else if (c0 == 'D') month = 12;
    // A date that starts with "Mar  5" gives " (3/ 5)".
    suffix += " (" + std::to_string(month) + "/" + at(4) + at(5) + ")";
  }
  // The blanks go between name and suffix: 44 + 18 + 10 = 72 with a four-character build number. A
  // longer line is not cut to width, only to capacity later.
  if (width > 0)
    while (line.size() + suffix.size() < static_cast<size_t>(width)) line.push_back(' ');
  line += suffix;
  store_banner(std::move(line), text, len, capacity);
}

void versionstring_release(const char* product, char* text, int* len, int width, int capacity) {
  if (capacity <= 0) capacity = 128;
  std::string line = product;
  const std::string suffix = std::string("Release ") + ORVANE_RELEASE_TEXT;
  // Without this guard a width of 0 would make width - 1 a huge size_t and the padding would run
  // on.
  if (width > 0)
    while (line.size() + suffix.size() < static_cast<size_t>(width - 1)) line.push_back(' ');
  line += suffix;
  store_banner(std::move(line), text, len, capacity);
}
