// Checked reads of the previous archive, shared by the basis reader of the
// job set-up (readprevarc_) and the guess from the archive: the forward
// record reader, the damage message, and the checks every record passes
// before anything downstream uses it.
//
// A damaged archive ends the job after the lines
// "  ***ERROR*** Cannot read previous archive at line N" and
// "  Expected <what>, found <what>", with code 5 (unreadable, cut short or
// out-of-range record) or 3 (a shell type other than s, sp, d).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ov::archive {

// The previous archive open for one forward read.
class Reader {
 public:
  explicit Reader(const std::string& path);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool is_open() const { return m_file != nullptr; }
  // The next record without its line end (a final CR dropped); false at the
  // end of the file.
  bool next(std::string& line);
  // Number of the record last read (1 = first line).
  int64_t line_number() const { return m_line; }
  void close();

 private:
  FILE* m_file = nullptr;
  int64_t m_line = 0;
};

// Ends the job with the two-line damage message for the given line.
[[noreturn]] void damaged(int64_t line, const std::string& expected, const std::string& found, int32_t code = 5);

// The record in double quotes, trailing blanks removed, for the "found" part.
std::string quoted(const std::string& line);
// A count without padding.
std::string num(int64_t v);

// The next record, or the damage message naming the line after the last one.
void next_or_damaged(Reader& arc, std::string& line, const std::string& expected);

// A record must reach the last column of the last field it holds: a shorter
// one was cut (a copy that stopped part-way, a hand edit) and its missing
// fields would read as blanks, that is as zeros.
void need_columns(const Reader& arc, const std::string& line, size_t columns, const std::string& expected);

// Columns every record kind must reach (the writer's fixed layouts).
inline constexpr size_t kJobLineColumns = 57;     // through the basis or model name
inline constexpr size_t kShellColumns = 20;       // 5I4
inline constexpr size_t kCentreColumns = 45;      // I3, 3F14.7
inline constexpr int kRealWidth = 19;             // D19.10, four to a record

// Reads one record of n reals (1..4, D19.10) into out: every field must be
// written (a blank one was cut or lost) and finite; with `whole` the record
// may hold nothing but blanks after them (a record of another row or list
// read in its place).  Ends the job with the damage message and `code`
// otherwise.
void read_real_record(const Reader& arc, const std::string& line, int n, double* out, const std::string& expected,
                      int32_t code = 5, bool whole = false);

// Checks shell record s (1-based, 5 words: type, primitives, first
// primitive, atom, pure mark) read on the reader's current line: type 0-2
// (code 3), at least one primitive, all within the nprim of the job line,
// an atom from last_atom to natoms (shells come atom by atom), a pure mark
// of 0 or 1.  last_atom moves on to the record's atom.
void check_shell_record(const Reader& arc, const std::string& line, const int32_t* rec, int32_t nprim,
                        int32_t natoms, int32_t& last_atom);

// Functions of the checked shell records (s 1, sp 4 or p 3, d 6 or 5).
int64_t shell_functions(int32_t nshell, const int32_t* shells);

}  // namespace ov::archive
