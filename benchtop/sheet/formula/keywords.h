// The keyword table of the formula language: 76 keywords after "@", found
// without regard to ASCII case, each reading its own arguments from the
// rule (keywords.cpp); the unit constants among them; and the element
// symbols that @parea and @pvolume read.
#pragma once

#include <string>

#include "benchtop/sheet/formula/formulavalue.h"

namespace ov::benchtop {

class CFormulaEvaluator;

// Reads the keyword's arguments at the evaluator's cursor and gives its
// value, or a code.
using FormulaKeywordHandler = int (*)(CFormulaEvaluator& evaluator, CFormulaValue& value);

inline constexpr int kFormulaKeywordCount = 76;
// The keyword names in table order (upper case).
const char* FormulaKeywordName(int i);
// The handler of keyword `name`, null when it is not in the table.
FormulaKeywordHandler FindFormulaKeyword(const std::string& name);

// The atomic number of an element symbol (any case, at most two
// characters, no blank) by the table of three-character cells " *  H  HE
// ... LR RF HA": "*" 0, H 1 to Lr 103, "RF" 104, "HA" 105; -1 when not in
// the table.
int ElementNumber(const std::string& symbol);

}  // namespace ov::benchtop
