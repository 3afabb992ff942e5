// Line reading of the job input and archive files.
#pragma once

#include <cstdio>
#include <string>

namespace ov::torsifind {

// Reads one whole line into `line`, ended by "\n", "\f", "\r" or "\r\n" and
// stored with a single "\n".  False (line emptied) at the end of the file
// with nothing read.  `ended`, when given, says whether a line end closed the
// line: false for a last line that the end of the file cuts off.
bool readLine(std::string& line, FILE* file, bool* ended = nullptr);

// True when the line, after leading blanks and tabs, begins with the keyword
// (case ignored).
bool beginsWithKeyword(const std::string& line, const char* keyword);

// Reads a line: -1 at the end of the file, 1 when it begins with the end
// keyword, else 0.
int readUntil(FILE* file, std::string& line, const char* endKeyword);

// Reads from the start of the file up to the first line that begins with the
// label: 1 found (the line in `line`), 0 not.
int findSection(FILE* file, std::string& line, const char* label);

// The line without its line end.
std::string withoutLineEnd(const std::string& line);

}  // namespace ov::torsifind

namespace ov::torsifind {

// sscanf-like scanners over a text: skip white space, read one number and
// advance `p` past it.  False (p unchanged) when no number begins there or an
// int does not fit.  Reals follow the current locale: callers hold a
// CLocaleScope.
bool scanInt(const char*& p, int& value);
bool scanDouble(const char*& p, double& value);
// Reads up to `count` ints; the number read.
int scanInts(const char* p, int* values, int count);

}  // namespace ov::torsifind
