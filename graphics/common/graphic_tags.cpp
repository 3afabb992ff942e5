/*
 * Orders tags by comparing digit strings as text, without converting them, so a long tag cannot
 * overflow.
 */
#include "graphics/common/graphic_tags.h"

#include <algorithm>
#include <cctype>

namespace ov::graphics {

namespace {
bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}
std::string without_leading_zeros(const std::string& s) {
  const size_t i = s.find_first_not_of('0');
  return i == std::string::npos ? std::string() : s.substr(i);
}
}  // namespace

bool graphic_tag_before(const std::string& a, const std::string& b) {
  const bool da = all_digits(a), db = all_digits(b);
  if (da != db) return da;
  if (da) {
    const std::string x = without_leading_zeros(a), y = without_leading_zeros(b);
    if (x.size() != y.size()) return x.size() < y.size();
    if (x != y) return x < y;
  }
  // Equal values fall through to byte order, "007" before "7", so two different tags never count
  // as equal, as a strict sort order needs.
  return a < b;
}

}  // namespace ov::graphics
