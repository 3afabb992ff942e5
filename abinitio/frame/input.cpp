#include "abinitio/frame/input.h"

namespace {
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
