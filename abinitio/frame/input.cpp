/*
 * Cuts fixed 80-column input lines into words, turns words into numbers, and ends the run with a
 * printed message when a conversion fails. A caller walks a line by passing the same pos back to a
 * splitter until eol is 1, then hands the words to the integer or real conversions. icnvt_ and
 * fcnvt_ first try their value-returning variants and work out the message only after those give
 * nothing. Case folding has to come before any matching, because block markers and symbols are
 * compared in upper case.
 */
#include "abinitio/frame/input.h"

#include <algorithm>
#include <cstdint>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/stdwords.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {
// Column i is line[i - 1]. With commas separating, "  6,0.0" from pos 1 gives i = 3, j = 4, the
// word "6" and pos 4; the next call skips the comma.
void next_word(const char* line, int32_t& pos, int32_t& len, std::string& word, int32_t& eol,
               bool comma_separates) {
  auto is_sep = [&](char c) { return c == ' ' || (comma_separates && c == ','); };
  int32_t i = pos < 1 ? 1 : pos;
  while (i <= kInputLineWidth && is_sep(line[i - 1])) ++i;
  word.clear();
  if (i > kInputLineWidth) {
    len = 0;
    eol = 1;
    pos = 1;
    return;
  }
  int32_t j = i;
  while (j <= kInputLineWidth && !is_sep(line[j - 1])) ++j;
  word.assign(line + (i - 1), static_cast<size_t>(j - i));
  len = j - i;
  // A word that touches column 80 sets eol with a non-zero len, so only len tells whether a word
  // was found.
  if (j > kInputLineWidth) {
    eol = 1;
    pos = 1;
  } else {
    eol = 0;
    pos = j;
  }
}
}  // namespace

void caplines_(int32_t n, char (*lines)[kInputLineWidth]) {
  for (int32_t l = 0; l < n; ++l)
    for (char& c : lines[l]) {
      // The splitters do not know tabs; one left in place would become part of a word.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      else if (c == '\t') c = ' ';
    }
}

void fndkey_(const char* line, int32_t& pos, int32_t& len, std::string& word, int32_t& eol) {
  next_word(line, pos, len, word, eol, false);
}

void getstr_(const char* line, int32_t& pos, int32_t& len, std::string& word, int32_t& eol) {
  next_word(line, pos, len, word, eol, true);
}

int32_t ifindc_(int32_t n, const char* text, char c) {
  for (int32_t i = 0; i < n; ++i)
    if (text[i] == c) return i + 1;
  return -1;
}

void input_fail(const std::string& message, bool blank_after) {
  ov::out::write_line("");
  ov::out::write_line("  " + message);
  if (blank_after) ov::out::write_line("");
  ovexit_(1);
}

std::optional<int32_t> icnvt_value(const std::string& text) {
  const std::string t = ov::fmt::rtrim(text);
  if (t.empty()) return 0;
  // A sign or leading blank counts towards the 10 characters.
  if (t.size() > 10) return std::nullopt;
  // Read through 64 bits so that a value beyond 32 bits is refused, not wrapped.
  int64_t v = 0;
  if (ov::fmt::read_I64(t, v) != ov::fmt::ReadStatus::ok || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

int32_t icnvt_(const std::string& text) {
  if (const auto v = icnvt_value(text)) return *v;
  // icnvt_value does not tell why it failed, so the length is tested again to choose the message.
  const std::string t = ov::fmt::rtrim(text);
  if (t.size() > 10) input_fail("String \"" + t + "\" is too long for integer conversion");
  input_fail("Error while attempting to convert \"" + t + "\" to an integer");
}

int64_t icnvt64_(const std::string& text) {
  const std::string t = ov::fmt::rtrim(text);
  if (t.empty()) return 0;
  if (t.size() > 20) input_fail("String \"" + t + "\" is too long for integer conversion");
  int64_t v = 0;
  if (ov::fmt::read_I64(t, v) != ov::fmt::ReadStatus::ok)
    input_fail("Error while attempting to convert \"" + t + "\" to an integer");
  return v;
}

namespace {
std::string real_field(int32_t n, const std::string& text) {
  std::string field = text.substr(0, static_cast<size_t>(std::max(n, 0)));
  field.resize(static_cast<size_t>(std::max(n, 0)), ' ');
  return field;
}
}  // namespace

std::optional<double> fcnvt_value(int32_t n, const std::string& text) {
  const std::string field = real_field(n, text);
  if (field.find('.') != std::string::npos) {
    // The whole field is read: cutting a long number to a 20-column field
    // would change its value without a word.
    double v = 0.0;
    if (ov::fmt::read_F(field, 0, v) != ov::fmt::ReadStatus::ok) return std::nullopt;
    return v;
  }
  // The lookup cuts its word to 8 characters, so a wider field could match on its beginning alone.
  if (n <= 8) {
    double v = 0.0;
    int32_t notfound = 1;
    chkstd_(field, v, notfound);
    if (notfound == 0) return v;
  }
  if (const auto i = icnvt_value(field)) return static_cast<double>(*i);
  return std::nullopt;
}

double fcnvt_(int32_t n, const std::string& text) {
  if (const auto v = fcnvt_value(n, text)) return *v;
  const std::string field = real_field(n, text);
  if (field.find('.') != std::string::npos)
    input_fail("Error while attempting to convert \"" + field + "\" to a floating point number ");
  // fcnvt_value has already failed on this field, so icnvt_ ends the run here with its integer
  // message.
  return static_cast<double>(icnvt_(field));
}

void chkstd_(const std::string& word8, double& value, int32_t& notfound) {
  const std::string key = ov::fmt::A(word8, 8);
  for (const StdWord& row : kStdWords)
    if (ov::fmt::A(row.word, 8) == key) {
      value = row.value;
      notfound = 0;
      return;
    }
  notfound = 1;
}

bool read_text_line(FILE* f, std::string& line) {
  line.clear();
  // Reading one character ahead separates the end of the file from an empty line, which returns
  // true with line empty.
  int c = std::fgetc(f);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::fgetc(f)) line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}
