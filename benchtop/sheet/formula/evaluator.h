// The formula language: one rule ("=" and an expression) turned into one
// displayed text for one molecule row of a document.  Parsing and
// evaluation are one pass; nothing is cached, so every refresh, sort, plot
// and fit evaluates its rules again.
//
// Grammar, lowest precedence first, every two-operand level left-
// associative, no blanks anywhere outside quotes:
//   ||   &&   == !=   < <= > >=   + -   * /   ^   unary -   primary
// A primary is a number (strtod in the "C" locale), a column name (a letter
// then letters, digits and '_', or "double quoted" with \" for a quote), a
// 'text' (\' for a quote), a parenthesised expression, or "@" and a keyword
// (keywords.cpp).  A name reads that column's rule in the row being
// evaluated: the molecule's own entry, else the column rule.
//
// Capacities: names, texts, labels and keywords over 1023 bytes, and
// nesting deeper than 256 levels (parentheses, unary minus, names reached
// through names), give code 1 rather than overrun a buffer or the stack.
//
// One evaluator serves many cells of one document; it is not shared between
// threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "benchtop/sheet/formula/formulasource.h"
#include "benchtop/sheet/formula/formulavalue.h"

namespace ov::benchtop {

class CRegression;
struct FormulaKeywords;

class CFormulaEvaluator {
 public:
  static constexpr size_t kMaxName = 1023;
  static constexpr int kMaxDepth = 256;

  CFormulaEvaluator();

  // The document the fits read (before EvaluateRegression from outside an
  // Evaluate).
  void SetDocument(FormulaDocument* document) { m_document = document; }

  // The displayed text of `rule` for molecule `row` (1-based) of the
  // document into out[kFormulaOutputSize].  `column` is the number @col
  // reports; `label` is the cell's column name, which aggregates without an
  // argument and the fit keywords read.  Returns 0, or a code 1-19 with its
  // message in out (8 for a row outside 1..count).
  int Evaluate(FormulaDocument* document, int row, int column, const char* label, const char* rule, char* out);

  // One complete rule into value (also every rule reached through a name):
  // 6 for "" and "=", 1 for a rule not starting with "=" or with characters
  // left over.  The cursor of the rule being parsed is kept.
  int ParseFormula(const char* rule, CFormulaValue& value);
  // The value of column `name` in the current row: 7 when the name is being
  // resolved already, 5 when neither the molecule nor the column list has a
  // rule for it.
  int ResolveName(CFormulaValue& value, const std::string& name);

  // One number per molecule row (index 0 first) of the expression at the
  // cursor, or of column `name`: each row's molecule is made current in
  // turn.  An empty entry (6) gives NaN and the iteration goes on; any other
  // code ends it, and so do an infinite (9) or NaN (10) value.  A text
  // contributes the number its value holds.  The current row and molecule
  // are those of the caller afterwards; the expression form leaves the
  // cursor after the expression.
  int EvaluateOverRows(std::vector<double>& values);
  int EvaluateOverRows(const std::string& name, std::vector<double>& values);

  // Gathers the fit's columns over all rows and fits them: 0 (the fit is no
  // longer stale), 8 without variables, 7 for a fit reached again while it
  // is being fitted, a column's code, or Fit's.
  int EvaluateRegression(CRegression* fit);

 private:
  friend struct FormulaKeywords;
  class DepthGuard;

  // An expression one level deeper (in parentheses, an argument list).
  int parse_expression(CFormulaValue& value);
  int parse_or(CFormulaValue& value);
  int parse_and(CFormulaValue& value);
  int parse_equality(CFormulaValue& value);
  int parse_relational(CFormulaValue& value);
  int parse_additive(CFormulaValue& value);
  int parse_multiplicative(CFormulaValue& value);
  int parse_power(CFormulaValue& value);
  int parse_unary(CFormulaValue& value);
  int parse_primary(CFormulaValue& value);
  int parse_keyword(CFormulaValue& value);

  // At the cursor: a name (unquoted or double-quoted), a quoted run.
  int read_name(std::string& name);
  int read_quoted(char quote, std::string& text);
  // Steps over `c`: 0, else 2 at the end of the text and 1 otherwise.
  int expect(char c);
  // 2 at the end of the text, else 1: what a missing piece gives.
  int missing() const { return *m_cursor ? kFormulaBad : kFormulaIncomplete; }
  // Where an expression starting at `p` ends (its closing ')' or ',', or the
  // end), by its quotes and parentheses alone.
  static const char* skip_expression(const char* p);
  int over_rows(const std::string* name, std::vector<double>& values);

  FormulaDocument* m_document = nullptr;
  FormulaMolecule* m_molecule = nullptr;
  int m_row = 1;
  int m_column = 0;
  std::string m_label;
  std::vector<std::string> m_stack;  // names being resolved
  const char* m_cursor = "";
  int m_depth = 0;
  std::vector<const CRegression*> m_fitting;  // fits being gathered
};

}  // namespace ov::benchtop
