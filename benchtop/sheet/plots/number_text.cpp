#include "benchtop/sheet/plots/number_text.h"

#include <charconv>
#include <cmath>

namespace ov::benchtop {

namespace {

std::string signed_text(double value, const char* begin, const char* end, bool sign) {
  std::string text(begin, end);
  // printf's '+' flag marks every value without a minus sign, NaN too.
  if (sign && !std::signbit(value)) text.insert(text.begin(), '+');
  return text;
}

}  // namespace

std::string FormatGeneral(double value, int precision, bool sign) {
  char text[400];  // 17 digits and an exponent, or "-nan"
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
  return signed_text(value, text, r.ptr, sign);
}

std::string FormatFixed(double value, int precision) {
  char text[400];  // the widest double in fixed form has 309 digits before the point
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
  return signed_text(value, text, r.ptr, false);
}

}  // namespace ov::benchtop
