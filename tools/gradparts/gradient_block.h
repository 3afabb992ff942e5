// The printed gradient block of the gradient probes: a line " title", then
// per atom its number (5 columns) and x, y, z in F18.10 (hartree/bohr).
#pragma once

#include <vector>

namespace ov::tools {

void print_gradient_block(const char* title, const std::vector<double>& g);

}  // namespace ov::tools
