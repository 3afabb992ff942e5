/*
 * Evaluates a rule while reading it, by recursive descent: each precedence level reads its
 * operands from the next tighter one and folds them into value at once. All levels share one
 * cursor and return a code, where the first one that is not kFormulaOk ends the parse. A column
 * name leads back into ParseFormula with another rule text, so cursor, depth and the stack of
 * names are saved or unwound around each nested call. Aggregates and fits run the same parser once
 * per molecule row, exchanging the current row and molecule and putting them back afterwards.
 */
#include "benchtop/sheet/formula/evaluator.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "benchtop/sheet/formula/keywords.h"
#include "benchtop/sheet/formula/regression.h"
#include "graphics/common/text.h"

namespace ov::benchtop {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Plain ASCII ranges, so neither the locale nor a byte above 127 can change what counts as a
// letter.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// && and || read a number as true unless it is 0 or NaN.
bool truth(double x) { return x != 0.0 && !std::isnan(x); }

std::string text_of(const CFormulaValue& v) { return v.IsText() ? v.text : FormatFormulaNumber(v.number); }

enum class Compare { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// Two numbers compare numerically, NaN making ==, <= and < true and the
// others false; a text on either side compares the texts byte by byte.
double compare(Compare op, const CFormulaValue& a, const CFormulaValue& b) {
  int order;  // sign of a - b
  if (!a.IsText() && !b.IsText()) {
    if (std::isnan(a.number) || std::isnan(b.number)) {
      return op == Compare::Equal || op == Compare::LessEqual || op == Compare::Less ? 1.0 : 0.0;
    }
    order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  } else {
    // Just the sign of the result matters below, as with the numeric order above.
    order = text_of(a).compare(text_of(b));
  }
  bool result = false;
  switch (op) {
    case Compare::Equal:
      result = order == 0;
      break;
    case Compare::NotEqual:
      result = order != 0;
      break;
    case Compare::Less:
      result = order < 0;
      break;
    case Compare::LessEqual:
      result = order <= 0;
      break;
    case Compare::Greater:
      result = order > 0;
      break;
    case Compare::GreaterEqual:
      result = order >= 0;
      break;
  }
  return result ? 1.0 : 0.0;
}

}  // namespace

// Counts one level of nesting while it lives; past kMaxDepth the parse
// stops with code 1.
class CFormulaEvaluator::DepthGuard {
 public:
  // The level is counted even when it is one too many; the destructor takes it back on every
  // return path, so a refused parse leaves the depth balanced.
  explicit DepthGuard(CFormulaEvaluator& e) : m_e(e) { ++m_e.m_depth; }
  ~DepthGuard() { --m_e.m_depth; }
  bool ok() const { return m_e.m_depth <= kMaxDepth; }

 private:
  CFormulaEvaluator& m_e;
};

CFormulaEvaluator::CFormulaEvaluator() { m_stack.reserve(10); }

int CFormulaEvaluator::Evaluate(FormulaDocument* document, int row, int column, const char* label, const char* rule,
                                char* out) {
  m_document = document;
  m_column = column;
  m_stack.clear();
  m_depth = 0;
  // ParseFormula puts this cursor back when it ends, so no pointer into the caller's rule is kept
  // after the call.
  m_cursor = "";
  int code = kFormulaOk;
  // The row is checked first because GetFormulaMolecule is then asked for a row within 1..count.
  if (!document || row < 1 || row > document->GetMoleculeCount()) {
    code = kFormulaDomain;
  } else if (label && std::strlen(label) > kMaxName) {
    code = kFormulaBad;
  } else {
    m_label = label ? label : "";
    m_row = row;
    m_molecule = document->GetFormulaMolecule(row);
    CFormulaValue value;
    code = ParseFormula(rule ? rule : "", value);
    // Format fills out on this path and its code is passed on; the message below serves the failed
    // checks and parses.
    if (code == kFormulaOk) return value.Format(out);
  }
  CopyFormulaText(FormulaMessage(code), out);
  return code;
}

// Saving the cursor lets one rule be read in the middle of another. In "=A+1" with A as "=2*3",
// the cursor stands at "+1" when A is resolved, moves through A's text to give 6, and returns to
// "+1" for a result of 7.
int CFormulaEvaluator::ParseFormula(const char* rule, CFormulaValue& value) {
  const char* saved = m_cursor;
  value = CFormulaValue{};
  int code;
  if (rule[0] == '\0' || (rule[0] == '=' && rule[1] == '\0')) {
    code = kFormulaEmpty;
  } else if (rule[0] != '=') {
    code = kFormulaBad;
  } else {
    m_cursor = rule + 1;
    code = parse_or(value);
    // The levels stop quietly at a character they do not know, so leftovers show up here: "=1)"
    // reads 1, stops at ")" and gives code 1.
    if (code == kFormulaOk && *m_cursor != '\0') code = kFormulaBad;
  }
  m_cursor = saved;
  return code;
}

// The stack holds names reached through names, not the cell's own label. With A as "=B" and B as
// "=A", evaluating A's cell pushes B, then A, and meets B again: code 7.
int CFormulaEvaluator::ResolveName(CFormulaValue& value, const std::string& name) {
  for (const std::string& s : m_stack) {
    if (SameName(s, name)) return kFormulaRecursive;
  }
  std::string rule;
  const bool found =
      m_document && (m_document->GetMoleculeRule(m_row, name, rule) || m_document->GetColumnRule(name, rule));
  if (!found) return kFormulaLabel;
  DepthGuard depth(*this);
  if (!depth.ok()) return kFormulaBad;
  m_stack.push_back(name);
  // The cursor points into the local rule string during this call, so the string has to live until
  // it returns.
  const int code = ParseFormula(rule.c_str(), value);
  m_stack.pop_back();
  return code;
}

int CFormulaEvaluator::parse_expression(CFormulaValue& value) {
  DepthGuard depth(*this);
  if (!depth.ok()) return kFormulaBad;
  return parse_or(value);
}

// There is no short circuit: the right side has to be read to move the cursor, and reading
// evaluates it. An error there is returned even when the left side is already true.
int CFormulaEvaluator::parse_or(CFormulaValue& value) {
  int code = parse_and(value);
  while (code == kFormulaOk && *m_cursor == '|') {
    if (m_cursor[1] != '|') return kFormulaBad;
    m_cursor += 2;
    if (*m_cursor == '\0') return kFormulaIncomplete;
    CFormulaValue right;
    if ((code = parse_and(right)) != kFormulaOk) break;
    if (value.IsText() || right.IsText()) return kFormulaTypeConflict;
    value.SetNumber(truth(value.number) || truth(right.number) ? 1.0 : 0.0);
  }
  return code;
}

// Binds tighter than ||: in "1||0&&0" the right operand of || is the whole "0&&0", so the result
// is 1, where plain left-to-right reading would give 0.
int CFormulaEvaluator::parse_and(CFormulaValue& value) {
  int code = parse_equality(value);
  while (code == kFormulaOk && *m_cursor == '&') {
    if (m_cursor[1] != '&') return kFormulaBad;
    m_cursor += 2;
    if (*m_cursor == '\0') return kFormulaIncomplete;
    CFormulaValue right;
    if ((code = parse_equality(right)) != kFormulaOk) break;
    if (value.IsText() || right.IsText()) return kFormulaTypeConflict;
    value.SetNumber(truth(value.number) && truth(right.number) ? 1.0 : 0.0);
  }
  return code;
}

int CFormulaEvaluator::parse_equality(CFormulaValue& value) {
  int code = parse_relational(value);
  while (code == kFormulaOk && (*m_cursor == '=' || *m_cursor == '!')) {
    // A single "=" or "!" is no operator and gives code 1.
    if (m_cursor[1] != '=') return kFormulaBad;
    const Compare op = *m_cursor == '=' ? Compare::Equal : Compare::NotEqual;
    m_cursor += 2;
    if (*m_cursor == '\0') return kFormulaIncomplete;
    CFormulaValue right;
    if ((code = parse_relational(right)) != kFormulaOk) break;
    value.SetNumber(compare(op, value, right));
  }
  return code;
}

// A chain compares the earlier result, not a range: "3>2>1" becomes 1>1 and gives 0.
int CFormulaEvaluator::parse_relational(CFormulaValue& value) {
  int code = parse_additive(value);
  while (code == kFormulaOk && (*m_cursor == '<' || *m_cursor == '>')) {
    const bool less = *m_cursor == '<';
    const bool orEqual = m_cursor[1] == '=';
    m_cursor += orEqual ? 2 : 1;
    if (*m_cursor == '\0') return kFormulaIncomplete;
    CFormulaValue right;
    if ((code = parse_additive(right)) != kFormulaOk) break;
    const Compare op =
        less ? (orEqual ? Compare::LessEqual : Compare::Less) : (orEqual ? Compare::GreaterEqual : Compare::Greater);
    value.SetNumber(compare(op, value, right));
  }
  return code;
}

int CFormulaEvaluator::parse_additive(CFormulaValue& value) {
  int code = parse_multiplicative(value);
  while (code == kFormulaOk && (*m_cursor == '+' || *m_cursor == '-')) {
    const bool plus = *m_cursor == '+';
    ++m_cursor;
    if (*m_cursor == '\0') return kFormulaIncomplete;
    CFormulaValue right;
    if ((code = parse_multiplicative(right)) != kFormulaOk) break;
    if (plus && (value.IsText() || right.IsText())) {
      // A text on either side joins the two texts; the number stays.
      value.SetText(text_of(value) + text_of(right));
    } else if (value.IsText() || right.IsText()) {
      // Plus has taken its texts above, so a text gets here with minus alone.
      return kFormulaTypeConflict;
    } else {
      value.SetNumber(plus ? value.number + right.number : value.number - right.number);
    }
  }
  return code;
}

int CFormulaEvaluator::parse_multiplicative(CFormulaValue& value) {
  int code = parse_power(value);
  while (code == kFormulaOk && (*m_cursor == '*' || *m_cursor == '/')) {
    const bool times = *m_cursor == '*';
    ++m_cursor;
    if (*m_cursor == '\0') return kFormulaIncomplete;
    CFormulaValue right;
    if ((code = parse_power(right)) != kFormulaOk) break;
    if (value.IsText() || right.IsText()) return kFormulaTypeConflict;
    // Division by zero is not caught here: 1/0 gives infinity and 0/0 NaN, which go on as numbers.
    // over_rows turns them into codes 9 and 10.
    value.SetNumber(times ? value.number * right.number : value.number / right.number);
  }
  return code;
}

// Associates to the left, so "2^3^2" is 8^2 = 64, not 2^9. The operands are unary expressions, so
// the minus binds tighter: "-2^2" is (-2)^2 = 4, and "2^-1" is 0.5.
int CFormulaEvaluator::parse_power(CFormulaValue& value) {
  int code = parse_unary(value);
  while (code == kFormulaOk && *m_cursor == '^') {
    ++m_cursor;
    if (*m_cursor == '\0') return kFormulaIncomplete;
    CFormulaValue right;
    if ((code = parse_unary(right)) != kFormulaOk) break;
    if (value.IsText() || right.IsText()) return kFormulaTypeConflict;
    value.SetNumber(std::pow(value.number, right.number));
  }
  return code;
}

int CFormulaEvaluator::parse_unary(CFormulaValue& value) {
  if (*m_cursor != '-') return parse_primary(value);
  // Each further minus is a nested call, so a long run of them has to count against the depth
  // limit.
  DepthGuard depth(*this);
  if (!depth.ok()) return kFormulaBad;
  ++m_cursor;
  if (*m_cursor == '\0') return kFormulaIncomplete;
  const int code = parse_unary(value);
  if (code != kFormulaOk) return code;
  if (value.IsText()) return kFormulaTypeConflict;
  value.SetNumber(value.number * -1.0);
  return kFormulaOk;
}

int CFormulaEvaluator::parse_primary(CFormulaValue& value) {
  const char c = *m_cursor;
  if (c == '\0') return kFormulaIncomplete;
  if (c == '@') {
    ++m_cursor;
    return parse_keyword(value);
  }
  if (c == '.' || c == '+' || c == '-' || is_digit(c)) {
    char* end;
    double number;
    {
      // Keeps the decimal point a "." whatever locale the program runs in; the scope ends right
      // after the conversion.
      ov::graphics::c_locale_scope locale;
      number = std::strtod(m_cursor, &end);
    }
    // strtod read nothing, as for a lone sign or point. After a sign, the next character decides:
    // the end of the text gives 2, anything else 1. A lone point gives 1.
    if (end == m_cursor) {
      if (c == '+' || c == '-') ++m_cursor;
      return c == '+' || c == '-' ? missing() : kFormulaBad;
    }
    m_cursor = end;
    value.SetNumber(number);
    return kFormulaOk;
  }
  if (is_letter(c) || c == '"') {
    std::string name;
    const int code = read_name(name);
    return code != kFormulaOk ? code : ResolveName(value, name);
  }
  if (c == '\'') {
    std::string text;
    const int code = read_quoted('\'', text);
    if (code == kFormulaOk) value.SetText(std::move(text));
    return code;
  }
  if (c == '(') {
    ++m_cursor;
    const int code = parse_expression(value);
    // An error inside the parentheses takes precedence over a missing ")".
    return code != kFormulaOk ? code : expect(')');
  }
  return kFormulaBad;
}

// The handler takes over with the cursor just after the keyword and reads its own arguments from
// there.
int CFormulaEvaluator::parse_keyword(CFormulaValue& value) {
  if (*m_cursor == '\0') return kFormulaIncomplete;
  std::string name;
  if (is_letter(*m_cursor) || *m_cursor == '"') {
    const int code = read_name(name);
    if (code != kFormulaOk) return code;
  }
  const FormulaKeywordHandler handler = FindFormulaKeyword(name);
  // An unknown word at the very end counts as still being typed; with more text after it, it is an
  // unknown function.
  if (!handler) return *m_cursor ? kFormulaFunction : kFormulaIncomplete;
  return handler(*this, value);
}

// Callers check that the cursor is at a letter or a double quote; an unquoted run is not checked
// again for its first character.
int CFormulaEvaluator::read_name(std::string& name) {
  if (*m_cursor == '"') return read_quoted('"', name);
  name.clear();
  while (is_letter(*m_cursor) || is_digit(*m_cursor) || *m_cursor == '_') {
    // Tested before appending, so 1023 bytes pass and the next one gives code 1.
    if (name.size() == kMaxName) return kFormulaBad;
    name += *m_cursor++;
  }
  return kFormulaOk;
}

// A backslash escapes the enclosing quote and nothing else; before another character it stays in
// the text. 'a\'b' gives a'b. The closing quote is tested before the length, so a text of exactly
// 1023 bytes still ends properly.
int CFormulaEvaluator::read_quoted(char quote, std::string& text) {
  text.clear();
  ++m_cursor;  // the opening quote
  for (;;) {
    const char c = *m_cursor;
    if (c == '\0') return kFormulaIncomplete;
    if (c == quote) {
      ++m_cursor;
      return kFormulaOk;
    }
    if (text.size() == kMaxName) return kFormulaBad;
    if (c == '\\' && m_cursor[1] == quote) {
      text += quote;
      m_cursor += 2;
    } else {
      text += c;
      ++m_cursor;
    }
  }
}

int CFormulaEvaluator::expect(char c) {
  if (*m_cursor != c) return missing();
  ++m_cursor;
  return kFormulaOk;
}

// Commas and parentheses count as the end at depth 0 only. In "(1,2)+3)" the comma is at depth 1,
// the first ")" returns to depth 0, and the last one ends the expression. Quoted runs are stepped
// over whole, so a ")" inside them does not count.
const char* CFormulaEvaluator::skip_expression(const char* p) {
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '"' || *p == '\'') {
      const char quote = *p++;
      while (*p && *p != quote) p += (*p == '\\' && p[1] == quote) ? 2 : 1;
      // An unclosed quote leaves p on the terminator; without this break the loop's ++p would step
      // past it.
      if (!*p) break;
    } else if (*p == '(') {
      ++depth;
    } else if (*p == ')' || *p == ',') {
      if (depth == 0) break;
      if (*p == ')') --depth;
    }
  }
  return p;
}

int CFormulaEvaluator::EvaluateOverRows(std::vector<double>& values) { return over_rows(nullptr, values); }

int CFormulaEvaluator::EvaluateOverRows(const std::string& name, std::vector<double>& values) {
  return over_rows(&name, values);
}

// A null name selects the expression at the cursor, otherwise the column is resolved in each row.
// After an error, the rows not reached keep the NaN set at the start.
int CFormulaEvaluator::over_rows(const std::string* name, std::vector<double>& values) {
  const int count = m_document ? m_document->GetMoleculeCount() : 0;
  values.assign(static_cast<size_t>(count), kNaN);
  const char* start = m_cursor;
  const char* end = nullptr;  // after the expression of the last row that read it whole
  const int savedRow = m_row;
  FormulaMolecule* const savedMolecule = m_molecule;
  int code = kFormulaOk;
  for (int row = 1; row <= count; ++row) {
    // Every row reads the same expression again from its first character.
    m_cursor = start;
    m_row = row;
    m_molecule = m_document->GetFormulaMolecule(row);
    CFormulaValue value;
    const int rowCode = name ? ResolveName(value, *name) : parse_expression(value);
    // The NaN already in this row's slot stands for the empty entry.
    if (rowCode == kFormulaEmpty) continue;
    if (rowCode != kFormulaOk) {
      code = rowCode;
      break;
    }
    end = m_cursor;
    if (std::isinf(value.number))
      code = kFormulaHuge;
    else if (std::isnan(value.number))
      code = kFormulaBadNumber;
    if (code != kFormulaOk) break;
    values[static_cast<size_t>(row - 1)] = value.number;
  }
  // Reached after a break as well, so the caller's row and molecule come back on errors too.
  m_row = savedRow;
  m_molecule = savedMolecule;
  if (code == kFormulaOk && !name) {
    // A row whose entry was empty stopped inside the expression; every row
    // reads the same text, so its end is where any whole reading ended.
    // When no row read it whole, its end is found by its parentheses.
    m_cursor = end ? end : skip_expression(start);
  }
  return code;
}

int CFormulaEvaluator::EvaluateRegression(CRegression* fit) {
  assert(m_document && "CFormulaEvaluator::EvaluateRegression needs SetDocument first");
  // A column being gathered may itself use a fit keyword and lead back to this fit; without the
  // check that would recurse until the depth limit or the stack ended it.
  for (const CRegression* f : m_fitting) {
    if (f == fit) return kFormulaRecursive;
  }
  // Marked stale before any work, so each failure below leaves it stale; success at the end clears
  // the mark.
  fit->SetStale(true);
  if (fit->NumberOfVariables() == 0) return kFormulaDomain;
  fit->SizeValues(m_document->GetMoleculeCount());
  m_fitting.push_back(fit);
  int code = kFormulaOk;
  for (int j = 0; code == kFormulaOk && j < fit->NumberOfVariables(); ++j) {
    code = EvaluateOverRows(fit->GetVariableName(j), fit->VariableValues(j));
  }
  if (code == kFormulaOk) code = EvaluateOverRows(fit->GetDependent(), fit->DependentValues());
  if (code == kFormulaOk && !fit->GetWeightColumn().empty()) {
    code = EvaluateOverRows(fit->GetWeightColumn(), fit->WeightValues());
  }
  // No return lies between push and pop, so the entry goes away whatever code the columns gave.
  m_fitting.pop_back();
  if (code == kFormulaOk) code = fit->Fit();
  if (code == kFormulaOk) fit->SetStale(false);
  return code;
}

}  // namespace ov::benchtop
