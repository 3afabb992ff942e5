/*
 * Writes a flat gradient, x, y, z for each atom in turn, through the shared output unit.
 */
#include "tools/gradparts/gradient_block.h"

#include <cstdio>
#include <string>

#include "utils/format.h"
#include "utils/output.h"

namespace ov::tools {

void print_gradient_block(const char* title, const std::vector<double>& g) {
  ov::out::write_line(std::string(" ") + title);
  // With g of 12 values, at runs 0 to 3 and atoms are numbered 1 to 4.
  for (size_t at = 0; at < g.size() / 3; ++at) {
    char number[16];
    std::snprintf(number, sizeof number, "%5d", static_cast<int>(at + 1));
    std::string row = number;
    for (size_t q = 0; q < 3; ++q) row += ov::fmt::F(g[3 * at + q], 18, 10);
    ov::out::write_line(row);
  }
}

}  // namespace ov::tools
