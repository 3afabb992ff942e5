// Input file reader: case folding and word splitting of the collected
// 80-column input lines.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kInputLineWidth = 80;

// Case-folds n lines of 80 characters in place: a-z to A-Z, tab to blank.
void caplines_(int32_t n, char (*lines)[kInputLineWidth]);

// Next word of an 80-column line from the 1-based column pos.  fndkey_
// separates words by blanks, getstr_ by blanks and commas.  len is the word's
// length (0 with eol 1 when only separators remain); pos moves past the word,
// or back to 1 when eol is 1 (the word reached column 80).
void fndkey_(const char* line, int32_t& pos, int32_t& len, std::string& word, int32_t& eol);
void getstr_(const char* line, int32_t& pos, int32_t& len, std::string& word, int32_t& eol);
