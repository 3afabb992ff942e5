// Fixed-width formatter and fixed-column reader with Fortran edit rules.
//
// Every printed number of the back ends goes through here so that field
// layouts are exact: numbers right-aligned, a value that does not fit printed
// as asterisks of the field width, "C" locale whatever the user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ov::fmt {

// Iw: integer right-aligned in w columns; "****" (w of them) when too wide.
std::string I(int64_t v, int w);

// Fw.d: fixed point.  The zero before the point is dropped only when that
// makes the value fit ("-.50" for F4.2).
std::string F(double v, int w, int d);

// Dw.d (scale 0) and 1PDw.d (scale 1): scientific with the letter D; an
// exponent of three digits replaces the letter ("1.0000000000-100").
std::string D(double v, int w, int d, int scale = 0);

// Ew.d, the same with the letter E.
std::string E(double v, int w, int d, int scale = 0);

// Gw.d (d >= 1): for 0.1 <= |v| < 10^d once rounded to d significant digits,
// fixed point F(w-4).(d-e) followed by four blanks, e the number of digits
// before the point; zero as F(w-4).(d-1) and four blanks (" 0.0    " for
// G8.2); otherwise Ew.d.  The range limits are those of the Fortran
// standard, evaluated in double as gfortran does.  A fixed part that does
// not fit gives w asterisks; so does d < 1, which gfortran refuses.
std::string G(double v, int w, int d);

// An: the text cut or blank-padded on the right to n characters.
std::string A(std::string_view s, int n);

// Aw on a text of length len > w is cut; with w > len the text is
// right-aligned (Fortran output rule for a character item wider than the field).
std::string Aw(std::string_view s, int w);

// nX: n blanks.
std::string X(int n);

// Removes trailing blanks (records of free-format writes end without them).
std::string rtrim(std::string_view s);

// REAL(8) list-directed item as gfortran 12 writes it, 25 columns:
// "  1.0000000000000000     ", "  -1.0000000000000000E-003".
std::string list_real(double v);

// Free-format (list-directed) record: one leading blank, texts as they stand,
// integers after one blank, reals in the 25 columns of list_real after one
// blank (none for a first item, as gfortran writes them), trailing blanks
// dropped.  No separator is added after a number: a text that follows one
// carries its own leading blank.
class FreeLine {
 public:
  FreeLine& text(std::string_view s);
  FreeLine& integer(int64_t v);
  FreeLine& real(double v);
  std::string str() const;

 private:
  std::string m_line = " ";
};

// ---- reading fixed columns ----

enum class ReadStatus { ok, bad_field };

// Field reads.  Blanks are ignored, an empty field is 0, an exponent is
// introduced by E, D or a bare sign, and when no point is written the last d
// digits are the fraction.  A field that is not a number is bad_field and the
// output is left alone, so the caller prints its own message.
ReadStatus read_I(std::string_view field, int32_t& v);
ReadStatus read_I64(std::string_view field, int64_t& v);
ReadStatus read_F(std::string_view field, int d, double& v);  // also Dw.d and Ew.d

// Sequential reader over one record, like a Fortran format list: each edit
// takes the next columns; a record shorter than the format reads as blanks.
class ColumnReader {
 public:
  explicit ColumnReader(std::string_view record) : m_rec(record) {}
  // The reader keeps a view: a temporary record would be gone before the reads.
  explicit ColumnReader(const char* record) : m_rec(record) {}
  explicit ColumnReader(std::string&&) = delete;

  ColumnReader& I(int w, int32_t& v);
  ColumnReader& F(int w, int d, double& v);
  ColumnReader& D(int w, int d, double& v) { return F(w, d, v); }
  ColumnReader& A(int w, std::string& s);  // blank-padded to w
  ColumnReader& X(int n);
  ColumnReader& T(int column);  // next read starts at this 1-based column

  bool ok() const { return m_ok; }
  // 1-based column of the first bad field, 0 when all were good.
  int bad_column() const { return m_bad_col; }

 private:
  std::string_view take(int w);
  std::string_view m_rec;
  size_t m_pos = 0;
  bool m_ok = true;
  int m_bad_col = 0;
};

}  // namespace ov::fmt
