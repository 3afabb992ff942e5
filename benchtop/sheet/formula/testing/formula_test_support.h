// Helpers of the formula engine's tests: a fixture document from its text,
// and one rule evaluated into (text, code).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "benchtop/sheet/formula/evaluator.h"
#include "benchtop/sheet/formula/testing/fixturesheet.h"

namespace formula_test {

using ov::benchtop::fixture::Document;

inline std::unique_ptr<Document> sheet(const std::string& text) {
  auto doc = std::make_unique<Document>();
  int line;
  std::string reason;
  EXPECT_TRUE(ov::benchtop::fixture::ReadFixtureSheet(text, *doc, line, reason)) << "line " << line << ": " << reason;
  return doc;
}

struct Cell {
  std::string text;
  int code;
  bool operator==(const Cell&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Cell& c) {
  return os << "(\"" << c.text << "\", " << c.code << ")";
}

inline Cell evaluate(ov::benchtop::FormulaDocument& doc, const std::string& rule, int row = 1,
                     const std::string& label = "v", int column = 1) {
  ov::benchtop::CFormulaEvaluator evaluator;
  char out[ov::benchtop::kFormulaOutputSize];
  const int code = evaluator.Evaluate(&doc, row, column, label.c_str(), rule.c_str(), out);
  return {out, code};
}

// One rule of a table: its text and code when evaluated in `row` under the
// column `label`.
struct Case {
  const char* rule;
  const char* text;
  int code;
  int row = 1;
  const char* label = "v";
};

template <size_t N>
void check(ov::benchtop::FormulaDocument& doc, const Case (&cases)[N]) {
  for (const Case& c : cases) {
    EXPECT_EQ(evaluate(doc, c.rule, c.row, c.label), (Cell{c.text, c.code}))
        << c.rule << " in row " << c.row << " under " << c.label;
  }
}

}  // namespace formula_test
