/*
 * Reads an archive record by record and ends the job with a line-numbered message at the first
 * record that fails a check. Reader supplies the lines and their count; the checking functions
 * take that count from it, so they must be called before the next record is read. Length is tested
 * before fields are parsed, and shell records must pass check_shell_record before shell_functions
 * may count them.
 */
#include "abinitio/frame/archive_read.h"

#include <cmath>
#include <string_view>

#include "abinitio/frame/exit.h"
#include "utils/format.h"
#include "utils/output.h"

namespace ov::archive {

Reader::Reader(const std::string& path) {
  // An empty path is treated like a file that cannot be opened: the pointer stays null and
  // is_open() reports it.
  if (!path.empty()) m_file = std::fopen(path.c_str(), "rb");
}

Reader::~Reader() { close(); }

void Reader::close() {
  if (m_file) std::fclose(m_file);
  // Clearing the pointer makes a second close harmless, including the destructor's after an
  // explicit one.
  m_file = nullptr;
}

bool Reader::next(std::string& line) {
  line.clear();
  if (!m_file) return false;
  int c;
  while ((c = std::fgetc(m_file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // A last line without a newline still counts as a record, but nothing after a final newline
  // does. A blank line returns true with an empty string.
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The count moves only on success, so after a failed read it still names the last record
  // delivered.
  ++m_line;
  return true;
}

std::string num(int64_t v) {
  // Twenty columns hold any 64-bit value, including the longest negative one with 19 digits and a
  // sign.
  const std::string s = ov::fmt::I(v, 20);
  return s.substr(s.find_first_not_of(' '));
}

std::string quoted(const std::string& line) { return "\"" + ov::fmt::rtrim(line) + "\""; }

void damaged(int64_t line, const std::string& expected, const std::string& found, int32_t code) {
  ov::out::write_line("");
  ov::out::write_line("  ***ERROR*** Cannot read previous archive at line " + num(line));
  ov::out::write_line("  Expected " + expected + ", found " + found);
  ov::out::write_line("");
  ovexit_(code);
}

void next_or_damaged(Reader& arc, std::string& line, const std::string& expected) {
  if (!arc.next(line)) damaged(arc.line_number() + 1, expected, "the end of the file");
}

void need_columns(const Reader& arc, const std::string& line, size_t columns, const std::string& expected) {
  if (line.size() < columns)
    damaged(arc.line_number(), expected + " (" + num(static_cast<int64_t>(columns)) + " columns)",
            "a record cut short at column " + num(static_cast<int64_t>(line.size())) + ": " + quoted(line));
}

void read_real_record(const Reader& arc, const std::string& line, int n, double* out, const std::string& expected,
                      int32_t code, bool whole) {
  // Four reals need 76 columns. The check must come first, because the views below are cut at
  // these offsets.
  const size_t end = static_cast<size_t>(n) * kRealWidth;
  if (line.size() < end)
    damaged(arc.line_number(), expected + " (" + num(static_cast<int64_t>(end)) + " columns)",
            "a record cut short at column " + num(static_cast<int64_t>(line.size())) + ": " + quoted(line), code);
  const auto blank = [](std::string_view f) { return f.find_first_not_of(' ') == std::string_view::npos; };
  for (int k = 0; k < n; ++k) {
    const std::string_view f = std::string_view(line).substr(static_cast<size_t>(k) * kRealWidth, kRealWidth);
    double v = 0.0;
    if (blank(f) || ov::fmt::read_F(f, 10, v) != ov::fmt::ReadStatus::ok || !std::isfinite(v))
      damaged(arc.line_number(), expected, quoted(line), code);
    // A value is stored once its own field has passed, so fields before a bad one are already in
    // out when the job ends.
    out[k] = v;
  }
  if (whole && !blank(std::string_view(line).substr(end)))
    damaged(arc.line_number(), expected + " and nothing after them", quoted(line), code);
}

void check_shell_record(const Reader& arc, const std::string& line, const int32_t* rec, int32_t nprim,
                        int32_t natoms, int32_t& last_atom) {
  // The sum is taken in 64 bits: a count of 2147483647 with first primitive 2 would overflow 32
  // bits and could slip past the limit.
  const int64_t first = rec[2], np = rec[1];
  if (rec[0] < 0 || rec[0] > 2)
    damaged(arc.line_number(), "a shell type 0 (s), 1 (sp) or 2 (d)", quoted(line), 3);
  if (np < 1 || first < 1 || first + np - 1 > nprim)
    damaged(arc.line_number(), "one or more primitives within the " + num(nprim) + " of the job line", quoted(line));
  if (rec[3] < last_atom || rec[3] > natoms)
    damaged(arc.line_number(), "an atom from " + num(last_atom) + " to " + num(natoms), quoted(line));
  if (rec[4] != 0 && rec[4] != 1) damaged(arc.line_number(), "a pure mark 0 or 1", quoted(line));
  // Raising the lower bound makes the next shell belong to this atom or a later one.
  last_atom = rec[3];
}

int64_t shell_functions(int32_t nshell, const int32_t* shells) {
  // The pure mark drops one sp function (a p shell) or one d function; an s
  // shell has one function either way.
  static constexpr int32_t kCartesian[3] = {1, 4, 6};
  // Types must already be 0 to 2, since they index the table. Types 0, 1, 0, 0 without pure marks
  // give 1 + 4 + 1 + 1 = 7.
  int64_t n = 0;
  for (int64_t s = 0; s < nshell; ++s) {
    const int32_t type = shells[5 * s];
    n += kCartesian[type] - (type > 0 && shells[5 * s + 4] != 0 ? 1 : 0);
  }
  return n;
}

}  // namespace ov::archive
