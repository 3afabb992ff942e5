// Small services of the core library: names compared as the program compares
// them, blanks trimmed, a name quoted for a formula, the colour word, the installation folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ov::davizo {

// Text compared without regard to ASCII case, as the program compares names
// (molecule, column, row and storage names).
bool EqualNoCase(const std::string& a, const std::string& b);
// The text without blanks (space, tab, line ends, vertical tab, form feed)
// at both ends, or at its end only.
std::string TrimBlanks(const std::string& text);
std::string TrimTrailingBlanks(const std::string& text);

// The text in double quotes, an inner double quote written as \" (how the
// formula language reads a quoted name).
std::string QuoteString(const std::string& text);

// Splits a colour word (red in the lowest byte, then green, then blue, 0xFF
// in the top byte for a colour that is set) into red, green and blue from 0
// to 1 and `set`: 1 for a set colour, 0 otherwise.
void UnpackColor(uint32_t color, float& red, float& green, float& blue, float& set);

// The call-back of a running minimisation: the minimiser calls
// NotifyMinimizeStep after each step, and the window program's handler
// (SetMinimizeStepHandler; empty for none) shows it.
void SetMinimizeStepHandler(std::function<void()> handler);
void NotifyMinimizeStep();

// The installation directory (the running program's folder), without a
// trailing '/'.
std::string GETINSTALLPATH();

}  // namespace ov::davizo
