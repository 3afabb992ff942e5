// The character values of the built-in tables, per class (chartab.cpp spreads
// them over the operations).  Only chartab.cpp reads this.
#pragma once

#include <cstdint>

namespace ov::symmetry::detail {

struct ClassTable {
  const char* family;  // 3 characters
  int32_t n;           // main-axis order; 0 where the family alone decides
  int32_t nclass;      // columns of chars (classes, or operations for DIH and CIV)
  int32_t nirrep;
  const char* labels[12];
  int8_t chars[12][12];  // [representation][class]
};

extern const ClassTable kClassTables[];
extern const int32_t kClassTableCount;

}  // namespace ov::symmetry::detail
