// The codes of the formula language and its values.
//
// Every failure of a rule is a code 1-19; the cell then shows the code's
// message in place of a value.  A value is a number or a text; a fresh one
// is the number 0, and making it a text leaves its number as it was (a text
// row still contributes that number to a row iteration).
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace ov::benchtop {

enum FormulaCode : int {
  kFormulaOk = 0,
  kFormulaBad = 1,            // syntax error, trailing characters, over-long name
  kFormulaIncomplete = 2,     // the text ends inside an expression
  kFormulaFunction = 3,       // keyword not in the table
  kFormulaPending = 4,        // not (yet) available for this molecule
  kFormulaLabel = 5,          // no column, entity, surface or object of that name
  kFormulaEmpty = 6,          // empty rule: the cell is blank
  kFormulaRecursive = 7,      // a name already being resolved
  kFormulaDomain = 8,         // argument outside the domain, row out of range
  kFormulaHuge = 9,           // infinite result
  kFormulaBadNumber = 10,     // NaN result
  kFormulaFailed = 11,        // the core reports a failed value
  kFormulaNotDisplayed = 12,  // surface hidden
  kFormulaUndefined = 15,     // geometry the core reports as undefined
  kFormulaTruncated = 16,     // truncated surface volume
  kFormulaDOF = 17,           // regression with too few observations
  kFormulaTypeConflict = 18,  // an operator applied to text
  kFormulaElement = 19,       // element symbol not in the table
};

// The message a cell shows for a code ("" for 0 and for codes without one).
const char* FormulaMessage(int code);

// Bytes of a displayed text, its terminator included; longer texts are cut.
inline constexpr size_t kFormulaOutputSize = 1024;

// Numbers are written "%#.9g" in the "C" locale: 1 as 1.00000000.
std::string FormatFormulaNumber(double number);

class CFormulaValue {
 public:
  enum Kind { kNumber = 1, kText = 2 };

  int kind = kNumber;
  double number = 0.0;
  std::string text;

  void SetNumber(double value) {
    kind = kNumber;
    number = value;
  }
  // The number stays as it was.
  void SetText(std::string value) {
    kind = kText;
    text = std::move(value);
  }
  bool IsText() const { return kind == kText; }

  // The displayed text into out[kFormulaOutputSize]: a text as it is (cut
  // to fit), a number "%#.9g"; an infinity gives "Huge!" (9), a NaN "Bad
  // Number!" (10), else 0.
  int Format(char* out) const;
};

// ASCII case-insensitive equality: how every name of the language compares
// (columns, keywords, fits, molecules, labels).
bool SameName(const std::string& a, const std::string& b);

// Copies text into out[kFormulaOutputSize], cut to fit and terminated.
void CopyFormulaText(const std::string& text, char* out);

}  // namespace ov::benchtop
