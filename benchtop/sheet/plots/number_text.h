// Numbers as printf writes them in the "C" locale whatever the process's
// locale (std::to_chars): labels, coefficients and equations of the plots.
#pragma once

#include <string>

namespace ov::benchtop {

// "%.<precision>g", or "%+.<precision>g" with `sign`.
std::string FormatGeneral(double value, int precision, bool sign = false);
// "%.<precision>f".
std::string FormatFixed(double value, int precision);

}  // namespace ov::benchtop
