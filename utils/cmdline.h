// Job command line and logical file names.
//
// A back end never receives file names: the job driver passes one argument of
// tokens, "*PATH*" + work base, "?NAME?" + document name (blanks written as
// '*'), and every file is asked for by a logical descriptor (INPUT, OUT,
// ARCHIVE, ...) that maps to the work base + suffix or to a parameter file of
// the installation directory.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::cmdline {
// Sets the process arguments (program first).  main calls it once; tests may
// call it again, which rebuilds the joined line.
void set_args(int argc, char** argv);
void set_args(const std::vector<std::string>& args);
const std::vector<std::string>& args();

// One row of the descriptor table.
struct Descriptor {
  const char* key;
  const char* short_name;
  const char* suffix;   // or the file name in the installation directory
  const char* second_name;
  int install_code;     // 0: job file; otherwise an installation-directory file
};
// The table, ended by a row whose key is empty.
const Descriptor* descriptor_table();

// Full path of a descriptor (case-insensitive, ends at the first blank);
// empty after the warning line when there is no such descriptor.
std::string file_for(std::string_view descriptor);
}  // namespace ov::cmdline

// The joined command line (arguments separated by one blank, at most 2998
// characters: an argument that would cross that is dropped with all later).
const char* GetCommandLine();
int getCmdLine();

// Token values with '*' turned back into blanks; empty when absent, and empty
// when the value runs into arguments the joined line dropped.
int getpathname_(std::string& path);
int getdescname_(std::string& name);
int getinstallpath_(std::string& path);

// Maps a descriptor to a terminated path in path[pathlen].  desclen >= 1 for a
// blank-padded descriptor of that length, below 1 for a terminated one.  A
// path that does not fit ends the program with a message and code 1.
void getfilename2_(const char* descriptor, char* path, int* len, int desclen, int pathlen);

// Opens the file of a descriptor for binary reading; nullptr when the mapped
// path is shorter than 2 characters or cannot be opened.
FILE* openCascadingFile(const char* descriptor);

// directory + "/" + the short name of key (or key itself when it has no row);
// a directory ending in "/input.cur" stands for its own directory.
std::optional<std::string> FileName(const char* directory, const char* key);

// How reading a job command-line value ended.
enum class ArgumentStatus {
  Ok,       // copied; an absent marker gives the empty value
  TooLong,  // the value needs capacity characters or more: nothing copied
  Dropped,  // the marker or its value lies in arguments the joined line dropped
};

// The "*PATH*" and "?NAME?" values: the text after the first occurrence of the
// marker in the joined line, '*' read as blank, cut at the next '?'.  text
// holds capacity bytes and receives the terminated value, *length its length;
// on TooLong *length is the length the value would need and text is empty, so
// a caller never works on a cut path.
ArgumentStatus GetPathArgument(char* text, int* length, int capacity);
ArgumentStatus GetNameArgument(char* text, int* length, int capacity);

// The "?PROD?" edition: the decimal number the value begins with (blanks
// before it allowed), 0 when the marker is absent or no number begins it.  The
// second form also tells a dropped value from an absent one.
int GetProductArgument();
ArgumentStatus GetProductArgument(int* edition);

namespace ov::cmdline {
// The argument text that starts a job program: "*PATH*" + base, "?NAME?" +
// document when the document is not empty, "?PROD?" + edition, every blank
// written as '*'.  Nothing when a value holds '?' or '*' (it would read back
// as another value or switch the mode), is longer than 1023 characters, or the
// base is empty.
std::optional<std::string> make_job_argument(const std::string& base, const std::string& document,
                                             int edition);
}  // namespace ov::cmdline
