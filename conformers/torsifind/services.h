// Program services of the conformer search: its readers of the job command
// line, its own logical file table and file-name rules, its message forms
// and its processor and wall-clock times.
//
// Torsifind keeps this variant beside the shared utility layer because its
// rules differ in detail: derived names keep the job's folder, an unknown
// descriptor leaves the caller's text alone, and the times are the process's
// own.  Every text goes through the one output call-back of utils/output.
#pragma once

#include <locale.h>

#include <cstdarg>
#include <string>

namespace ov::torsifind {

// The "*PATH*" and "?NAME?" values of the job command line ('*' read as a
// blank, cut at the next '?'); empty when the marker is absent or the value
// does not fit the 1024-byte command-line buffer.
std::string readPathArgument();
std::string readNameArgument();
// The "?PROD?" edition number restricted to the bits the job driver passes
// on (0x14): 31 reads as 20, 8 as 0, 4 stays 4; no number reads 0.
int readEditionArgument();

// The directory of the running program (never upper-cased).
std::string installDirectory();

// One row of the program's logical file table.
struct FileRow {
  const char* key;
  const char* suffix;
  int code;  // non-zero: a file of the installation directory
};
constexpr int kFileRowCount = 30;
const FileRow* fileTable();
// The row of a key (case-insensitive); null when there is none.
const FileRow* findFileRow(const std::string& key);

// The path of a logical file of the current job into `path`: the key is
// upper-cased, cut at keyLength characters when that is positive and at the
// first blank.  An unknown key prints a warning, leaves `path` unchanged and
// gives false.
bool fileNameFor(const char* key, std::string& path, int keyLength = 0);
// The file of `key` for another job name: the name without a trailing
// ".ovinput", then the key's suffix (or the key itself when it has no row).
std::string derivedFileName(const std::string& name, const std::string& key);
// A name beginning with "/" as it is, any other behind the current directory;
// a trailing "/" is removed.
std::string absolutePath(const std::string& name);
// The name up to and including its last "/", else the current directory and "/".
std::string directoryOf(const std::string& name);
// Removes the regular files of the name's folder named exactly name + "." +
// an extension.  Characters such as '*' in the name stand for themselves.
int deleteJobFiles(const std::string& name);

// Output: emitText hands a text to the output call-back; the printers format
// the whole message (no length cut).  printError and printWarning frame it
// as "ERROR\n%s\n" and "WARNING\n%s\n".
void emitText(const char* text);
void printText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatText(const char* format, va_list args);

// Processor time (user + system) and wall-clock time since the process
// started, in seconds; "  %s CPU Time : ..." and "  %s Wall Time: ..." lines.
double cpuSeconds();
double wallSeconds();
void printTimes(const char* name, int length);
// The host name, at most 40 characters, trailing blanks removed.
std::string machineName();

// Test hook: replaces both clocks (null restores the real ones).
void setClockHook(double (*clock)());

// Formats and parses numbers in the "C" locale for its lifetime, whatever
// locale the program runs in.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_c;
  locale_t m_previous;
};

}  // namespace ov::torsifind
