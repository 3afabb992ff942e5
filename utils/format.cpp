#include "utils/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

// Conversions go through std::to_chars/std::from_chars only: they are exact
// (round-half-even on the binary value, like glibc printf, which is what
// gfortran uses) and ignore the locale, so the decimal point is always '.'.

namespace ov::fmt {
namespace {

std::string stars(int w) { return std::string(static_cast<size_t>(std::max(w, 0)), '*'); }

// Right-aligns s in w columns, asterisks when it does not fit.  A width of 0
// is the Fortran minimal width (I0, F0.d): the text as it stands.
std::string fit(const std::string& s, int w) {
  if (w <= 0) return s;
  const size_t width = static_cast<size_t>(w);
  if (s.size() > width) return stars(w);
  return std::string(width - s.size(), ' ') + s;
}

// True when text of this length needs the optional zero before the point
// dropped: always for the minimal width (gfortran writes F0.2 of 0.5 as ".50").
bool too_long(size_t len, int w) { return w <= 0 || len > static_cast<size_t>(w); }

// gfortran spells infinity in full only when the whole word, with its sign,
// fits; NaN never has a sign.
std::string inf_nan(double v, int w) {
  if (std::isnan(v)) return fit("NaN", w);
  const std::string sign = std::signbit(v) ? "-" : "";
  const std::string word = sign + "Infinity";
  return fit(w > 0 && static_cast<size_t>(w) >= word.size() ? word : sign + "Inf", w);
}

// E/D editing with scale factor k: k > 0 gives k digits before the point and
// d-k+1 after; k <= 0 gives "0." then -k zeros and d+k significant digits.
std::string scientific(double v, int w, int d, int k, char letter) {
  if (!std::isfinite(v)) return inf_nan(v, w);
  // The range Fortran allows for the scale factor with E editing.
  if (d < 0 || k <= -d || k >= d + 2) return stars(w);
  const int nsig = k > 0 ? d + 1 : d + k;
  if (w > 0 && nsig > w) return stars(w);  // also bounds the buffer below

  std::string buf(static_cast<size_t>(nsig) + 16, '\0');
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v),
                                 std::chars_format::scientific, nsig - 1);
  const std::string_view sv(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
  const size_t epos = sv.find('e');
  std::string digits;
  for (char c : sv.substr(0, epos)) {
    if (c != '.') digits += c;
  }
  const char* ep = sv.data() + epos + 1;
  if (*ep == '+') ++ep;
  int e10 = 0;
  std::from_chars(ep, sv.data() + sv.size(), e10);

  // Rounding has already carried into e10 (9.99999 -> "1.0e+01"); zero has
  // exponent 0 whatever the scale.
  const int exp = v == 0.0 ? 0 : e10 + 1 - k;
  const int aexp = std::abs(exp);
  if (aexp > 999) return stars(w);
  std::string ex(1, exp < 0 ? '-' : '+');
  if (aexp <= 99) {
    ex.insert(ex.begin(), letter);
    ex += static_cast<char>('0' + aexp / 10);
  } else {
    // Three exponent digits take the place of the letter.
    ex += static_cast<char>('0' + aexp / 100);
    ex += static_cast<char>('0' + aexp / 10 % 10);
  }
  ex += static_cast<char>('0' + aexp % 10);

  const std::string sign = std::signbit(v) ? "-" : "";
  std::string body;
  if (k > 0) {
    body = digits.substr(0, static_cast<size_t>(k)) + "." + digits.substr(static_cast<size_t>(k)) + ex;
  } else {
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on
    // "literal" + std::string temporaries here.
    body.assign(1, '.');
    body.append(static_cast<size_t>(-k), '0');
    body += digits;
    body += ex;
    if (!too_long(sign.size() + 1 + body.size(), w)) body.insert(body.begin(), '0');
  }
  return fit(sign + body, w);
}

std::string squeeze_blanks(std::string_view field) {
  std::string s;
  for (char c : field) {
    if (c != ' ') s += c;
  }
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Iw input: optional sign and digits once blanks are removed; a blank field
// is 0.
bool parse_integer(std::string_view field, bool& neg, uint64_t& mag) {
  const std::string s = squeeze_blanks(field);
  neg = false;
  mag = 0;
  if (s.empty()) return true;
  size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  // Unsigned from_chars takes no sign and fails on no digits, so "-", "+"
  // and "+-1" are errors, as in gfortran.
  const char* end = s.data() + s.size();
  const auto res = std::from_chars(s.data() + i, end, mag);
  return res.ec == std::errc() && res.ptr == end;
}

}  // namespace

std::string I(int64_t v, int w) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return fit(std::string(buf, res.ptr), w);
}

std::string F(double v, int w, int d) {
  if (!std::isfinite(v)) return inf_nan(v, w);
  d = std::max(d, 0);
  if (w > 0 && d >= w) return stars(w);  // the point and d digits alone do not fit

  // 309 integer digits at most for a double, then the point and d decimals.
  std::string digits(static_cast<size_t>(d) + 320, '\0');
  const auto res = std::to_chars(digits.data(), digits.data() + digits.size(), std::fabs(v),
                                 std::chars_format::fixed, d);
  digits.resize(static_cast<size_t>(res.ptr - digits.data()));
  if (d == 0) digits += '.';
  // The sign of the value is kept even when it rounds to zero ("-0.00"), as
  // gfortran does by default.
  const std::string sign = std::signbit(v) ? "-" : "";
  // With d == 0 the zero is the only digit and stays ("0.", never ".").
  if (d > 0 && digits[0] == '0' && too_long(sign.size() + digits.size(), w)) digits.erase(0, 1);
  return fit(sign + digits, w);
}

std::string D(double v, int w, int d, int scale) { return scientific(v, w, d, scale, 'D'); }

std::string E(double v, int w, int d, int scale) { return scientific(v, w, d, scale, 'E'); }

namespace {

// The Gw.d choice between fixed and exponent form: true with the decimals of
// the fixed form when the magnitude m falls in the fixed range.  The ranges of
// the standard, 10^(e-1) (1 - r 10^-d) <= m < 10^e (1 - r 10^-d) with r = 1/2
// for rounding to nearest, are evaluated in double with 10^k formed by
// repeated multiplication or division, as the Fortran runtime does: a value
// that converts onto a boundary (0.995 for d = 2) goes the way gfortran sends
// it.  Zero is fixed with one digit before the point.
bool g_fixed(double m, int d, int& decimals) {
  auto pow10 = [](int k) {
    double r = 1.0;
    for (int i = 0; i < k; ++i) r *= 10.0;
    for (int i = 0; i > k; --i) r /= 10.0;
    return r;
  };
  decimals = d - 1;
  if (m == 0.0) return true;
  const double exp_d = pow10(d);
  const double r_sc = 1.0 - 0.5 / exp_d;
  if (m < 0.1 * r_sc || 0.5 >= exp_d - m) return false;
  int e = 0;
  while (e < d && !(m < pow10(e) * r_sc)) ++e;
  decimals = d - e;
  return true;
}

}  // namespace

std::string G(double v, int w, int d) {
  if (!std::isfinite(v)) return inf_nan(v, w);
  constexpr int kTrail = 4;  // the blanks that stand for the exponent part
  if (d < 1) return stars(w);
  int decimals = 0;
  if (!g_fixed(std::fabs(v), d, decimals)) return E(v, w, d);
  if (w - kTrail < 1) return stars(w);
  const std::string fixed = F(v, w - kTrail, decimals);
  if (fixed.find('*') != std::string::npos) return stars(w);
  return fixed + std::string(kTrail, ' ');
}

std::string list_real(double v) {
  // gfortran writes a REAL(8) list item as 1PG25.17E3: 17 significant
  // digits, fixed form followed by five blanks in the G range, otherwise one
  // digit before the point and a signed three-digit exponent after the E.
  constexpr int kWidth = 25;
  constexpr int kDigits = 17;
  constexpr int kTrail = 5;
  if (!std::isfinite(v)) return inf_nan(v, kWidth);
  int decimals = 0;
  if (g_fixed(std::fabs(v), kDigits, decimals))
    return F(v, kWidth - kTrail, decimals) + std::string(kTrail, ' ');
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, kDigits - 1);
  const std::string_view sv(buf, static_cast<size_t>(res.ptr - buf));
  const size_t epos = sv.find('e');
  int e10 = 0;
  const char* ep = sv.data() + epos + 1;
  if (*ep == '+') ++ep;
  std::from_chars(ep, sv.data() + sv.size(), e10);
  const int aexp = std::abs(e10);
  std::string ex = "E";
  ex += e10 < 0 ? '-' : '+';
  ex += static_cast<char>('0' + aexp / 100);
  ex += static_cast<char>('0' + aexp / 10 % 10);
  ex += static_cast<char>('0' + aexp % 10);
  std::string out = std::signbit(v) ? "-" : "";
  out.append(sv.substr(0, epos));
  out += ex;
  return fit(out, kWidth);
}

std::string A(std::string_view s, int n) {
  std::string out(s.substr(0, static_cast<size_t>(std::max(n, 0))));
  out.resize(static_cast<size_t>(std::max(n, 0)), ' ');
  return out;
}

std::string Aw(std::string_view s, int w) {
  const size_t width = static_cast<size_t>(std::max(w, 0));
  if (s.size() >= width) return std::string(s.substr(0, width));
  return std::string(width - s.size(), ' ') + std::string(s);
}

std::string X(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

std::string rtrim(std::string_view s) {
  const size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

FreeLine& FreeLine::text(std::string_view s) {
  m_line += s;
  return *this;
}

FreeLine& FreeLine::real(double v) {
  // The record's leading blank is the separator of a first item.
  if (m_line.size() > 1) m_line += ' ';
  m_line += list_real(v);
  return *this;
}

FreeLine& FreeLine::integer(int64_t v) {
  m_line += ' ';
  m_line += ov::fmt::I(v, 0);
  return *this;
}

std::string FreeLine::str() const { return rtrim(m_line); }

ReadStatus read_I(std::string_view field, int32_t& v) {
  bool neg = false;
  uint64_t mag = 0;
  if (!parse_integer(field, neg, mag) || mag > (neg ? 2147483648u : 2147483647u)) return ReadStatus::bad_field;
  v = static_cast<int32_t>(neg ? 0 - mag : mag);  // modular, so INT32_MIN comes out right
  return ReadStatus::ok;
}

ReadStatus read_I64(std::string_view field, int64_t& v) {
  bool neg = false;
  uint64_t mag = 0;
  constexpr uint64_t max_pos = 9223372036854775807u;
  if (!parse_integer(field, neg, mag) || mag > (neg ? max_pos + 1 : max_pos)) return ReadStatus::bad_field;
  v = static_cast<int64_t>(neg ? 0 - mag : mag);
  return ReadStatus::ok;
}

// Fw.d/Ew.d/Dw.d input: [sign] digits [. digits] [exponent], exponent being
// E or D (either case) with an optional sign, or a sign alone, then digits.
// Like gfortran, a mantissa without digits ("." or "-.") reads as zero.
ReadStatus read_F(std::string_view field, int d, double& v) {
  const std::string s = squeeze_blanks(field);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  if (i == s.size()) {  // blank field, or a sign alone: gfortran reads +0
    v = 0.0;
    return ReadStatus::ok;
  }

  std::string mant;
  bool point = false;
  int64_t frac_digits = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      // Leading zeros carry no value; dropping them keeps the string short.
      if (!(mant.empty() && c == '0')) mant += c;
      if (point) ++frac_digits;
    } else if (c == '.') {
      if (point) return ReadStatus::bad_field;
      point = true;
    } else {
      break;
    }
  }

  int64_t exp = 0;
  if (i < s.size()) {
    const char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd')
      ++i;
    else if (c != '+' && c != '-')
      return ReadStatus::bad_field;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      eneg = s[i] == '-';
      ++i;
    }
    if (i == s.size()) return ReadStatus::bad_field;
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) return ReadStatus::bad_field;
      // Saturate: far beyond any double, so the result is still inf or 0.
      exp = std::min<int64_t>(exp * 10 + (s[i] - '0'), 1000000000);
    }
    if (eneg) exp = -exp;
  }

  // Without a written point the last d digits are the fraction.  Only the
  // digits after the first nonzero one were kept in mant.
  const int64_t scale = exp - (point ? frac_digits : std::max(d, 0));
  double x = 0.0;
  if (!mant.empty()) {
    // x = 0.mant * 10^mag10; far outside the double range the answer is
    // known without parsing.
    const int64_t mag10 = scale + static_cast<int64_t>(mant.size());
    if (mag10 > 400) {
      x = HUGE_VAL;
    } else if (mag10 >= -400) {
      std::string num = mant + "e" + std::to_string(scale);
      const auto res = std::from_chars(num.data(), num.data() + num.size(), x);
      // Out of range: overflow gives infinity, underflow zero, as in gfortran.
      if (res.ec == std::errc::result_out_of_range) x = mag10 > 0 ? HUGE_VAL : 0.0;
    }
  }
  v = neg ? -x : x;
  return ReadStatus::ok;
}

// A bad field marks the reader but later edits still take their columns and
// store what they read, so one call chain reads the whole record.
ColumnReader& ColumnReader::I(int w, int32_t& v) {
  const size_t start = m_pos;
  if (read_I(take(w), v) != ReadStatus::ok && m_ok) {
    m_ok = false;
    m_bad_col = static_cast<int>(start) + 1;
  }
  return *this;
}

ColumnReader& ColumnReader::F(int w, int d, double& v) {
  const size_t start = m_pos;
  if (read_F(take(w), d, v) != ReadStatus::ok && m_ok) {
    m_ok = false;
    m_bad_col = static_cast<int>(start) + 1;
  }
  return *this;
}

ColumnReader& ColumnReader::A(int w, std::string& s) {
  s = std::string(take(w));
  s.resize(static_cast<size_t>(std::max(w, 0)), ' ');
  return *this;
}

ColumnReader& ColumnReader::X(int n) {
  m_pos += static_cast<size_t>(std::max(n, 0));
  return *this;
}

ColumnReader& ColumnReader::T(int column) {
  m_pos = static_cast<size_t>(std::max(column, 1) - 1);
  return *this;
}

// Columns past the end of the record are blanks, which read as nothing.
std::string_view ColumnReader::take(int w) {
  const size_t n = static_cast<size_t>(std::max(w, 0));
  const std::string_view field = m_pos < m_rec.size() ? m_rec.substr(m_pos, n) : std::string_view();
  m_pos += n;
  return field;
}

}  // namespace ov::fmt
