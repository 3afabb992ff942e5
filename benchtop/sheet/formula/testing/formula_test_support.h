// Helpers of the formula engine's tests: a fixture document from its text,
// and one rule evaluated into (text, code).
#pragma once

#include <gtest/gtest.h>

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
inline std::ostream& operator<<(std::ostream& os, const Cell& c) { return os << "(\"" << c.text << "\", " << c.code << ")"; }

inline Cell evaluate(Document& doc, const std::string& rule, int row = 1, const std::string& label = "v",
                     int column = 1) {
  ov::benchtop::CFormulaEvaluator evaluator;
  char out[ov::benchtop::kFormulaOutputSize];
  const int code = evaluator.Evaluate(&doc, row, column, label.c_str(), rule.c_str(), out);
  return {out, code};
}

}  // namespace formula_test
