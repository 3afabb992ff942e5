/*
 * Turns the outcome of a rule into the characters a cell shows. Format chooses between a text, a
 * formatted number and the message of a code, and hands the choice to CopyFormulaText, which cuts
 * and terminates it. The caller owns the output buffer, and no state is kept between calls.
 */
#include "benchtop/sheet/formula/formulavalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/common/text.h"
#include "outside/davizo/services.h"

namespace ov::benchtop {

const char* FormulaMessage(int code) {
  // Codes 13 and 14 are never raised and have no message.
  static const char* const kMessages[] = {
      "",           "Bad formula", "Bad formula", "Function?",   "Pending",        "Label?",        " ",
      "Recursive!", "Domain!",     "Huge!",       "Bad Number!", "Failed!",        "Not Displayed", "",
      "",           "Undefined!",  "Truncated",   "DOF!",        "Type Conflict!", "Element?",
  };
  if (code < 0 || code >= static_cast<int>(sizeof kMessages / sizeof kMessages[0])) return "";
  return kMessages[code];
}

std::string FormatFormulaNumber(double number) {
  char buffer[64];
  // The scope must open before snprintf runs, or another locale could write a decimal comma.
  ov::graphics::c_locale_scope c;
  std::snprintf(buffer, sizeof buffer, "%#.9g", number);
  return buffer;
}

bool SameName(const std::string& a, const std::string& b) { return ov::davizo::EqualNoCase(a, b); }

void CopyFormulaText(const std::string& text, char* out) {
  const size_t n = std::min(text.size(), kFormulaOutputSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

int CFormulaValue::Format(char* out) const {
  if (kind == kText) {
    CopyFormulaText(text, out);
    return kFormulaOk;
  }
  int code = kFormulaOk;
  // Tested before formatting, so printf's own spellings of NaN and infinity do not reach the cell.
  if (std::isnan(number))
    code = kFormulaBadNumber;
  else if (std::isinf(number))
    code = kFormulaHuge;
  CopyFormulaText(code == kFormulaOk ? FormatFormulaNumber(number) : FormulaMessage(code), out);
  return code;
}

}  // namespace ov::benchtop
