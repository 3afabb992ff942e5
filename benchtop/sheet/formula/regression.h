// A linear-regression fit of the document: one spreadsheet column (the
// dependent column) fitted as a constant plus a linear combination of other
// columns (the variables), optionally weighted by an error column.
//
// The fit keeps only its definition (names); its values and results are
// filled by CFormulaEvaluator::EvaluateRegression, which gathers the columns
// and calls Fit.  It is stale after construction, after reading, after a
// failed fit and whenever the document says so; the fit keywords refit a
// stale fit first.
//
// Codes are the formula language's (formulavalue.h): 0, 6 (a blank: the
// column plays no part), 8, 17.
#pragma once

#include <string>
#include <vector>

#include "outside/davizo/card.h"
#include "outside/davizo/entity.h"
#include "outside/davizo/stream.h"

namespace ov::benchtop {

class CRegression : public ov::davizo::CEntity {
 public:
  static constexpr uint32_t kCardTag = 0xBD000190;

  struct Variable {
    std::string column;
    std::vector<double> values;  // one per molecule row
  };

  explicit CRegression(const std::string& name);

  // Appends a variable unless one of that column exists (false then).
  // Either change drops the results: the fit is stale.
  bool AddVariable(const std::string& column);
  // Removes it, closing the gap; false when there is none.
  bool RemoveVariable(const std::string& column);
  int NumberOfVariables() const { return static_cast<int>(m_variables.size()); }
  const std::string& GetVariableName(int j) const { return m_variables[static_cast<size_t>(j)].column; }
  bool IsVariable(const std::string& column) const { return find_variable(column) >= 0; }

  const std::string& GetDependent() const { return m_dependent; }
  void SetDependent(const std::string& column) {
    m_dependent = column;
    m_stale = true;
  }
  bool IsDependent(const std::string& column) const;
  // Empty: unweighted.  The column holds standard deviations.
  const std::string& GetWeightColumn() const { return m_weightColumn; }
  void SetWeightColumn(const std::string& column) {
    m_weightColumn = column;
    m_stale = true;
  }

  bool IsStale() const { return m_stale; }
  void SetStale(bool stale) { m_stale = stale; }

  // The value arrays the evaluator fills, one entry per molecule row (NaN
  // for an empty entry).  SizeValues makes every array and the row map
  // `rows` long, filled with 0.
  void SizeValues(int rows);
  std::vector<double>& VariableValues(int j) { return m_variables[static_cast<size_t>(j)].values; }
  std::vector<double>& DependentValues() { return m_dependentValues; }
  std::vector<double>& WeightValues() { return m_weightValues; }

  // Least squares over the rows whose dependent and variable values are all
  // there.  0; 8 with no variables or a singular system (a variable that is
  // 0 in every row used) or results that are not finite; 17 with fewer than
  // n + 2 rows for n variables.
  int Fit();

  // Coefficient (or its standard error) of a variable's column; the
  // constant term's for the dependent column; else 6 with out = 0.
  int GetCoefficient(const std::string& column, double* out) const;
  int GetCoefficientError(const std::string& column, double* out) const;
  // constant + sum of coefficient x value for molecule row `row` (1-based):
  // 8 outside the rows of the last fit, 6 for a row left out of it.
  int GetFittedValue(int row, double* out) const;
  // Over the rows of the last fit: RSS = sum (y - yfit)^2, TSS = sum
  // (y - mean y)^2, both unweighted.
  int GetResidualSum(double* out) const;
  int GetTotalSum(double* out) const;
  // sqrt(RSS / (observations - n - 1)); 8 when observations - n < 2.
  int GetStandardError(double* out) const;
  int GetRSquared(double* out) const;  // 1 - RSS / TSS
  // (observations - n - 1) TSS / RSS.  This is not the textbook F statistic
  // ((TSS - RSS) / n) / (RSS / (observations - n - 1)), which equals
  // GetF x R^2 / n; the keyword @fitf shows this one.
  int GetF(double* out) const;
  int GetObservations() const { return m_observations; }

  // The card 0xBD000190: name, dependent column, number of variables, each
  // variable's column, weight column.  PutToCard writes it at the stream's
  // position (false when the stream refused it).  GetFromCard reads the
  // fields of a card whose tag the caller has read; false when a field is
  // missing or the count is negative (the fields read so far stay).  A read
  // fit is stale.
  bool PutToCard(ov::davizo::CStream& stream) const;
  bool GetFromCard(ov::davizo::CCard& card);

 private:
  // Drops the results of the last fit and marks the fit stale.
  void discard();
  int find_variable(const std::string& column) const;
  int coefficient_index(const std::string& column) const;
  double fitted(size_t row) const;

  bool m_stale = true;
  std::vector<int> m_rowMap;  // observation number from 0, or -1 for a row left out
  std::string m_weightColumn;
  std::vector<double> m_weightValues;
  std::string m_dependent;
  std::vector<double> m_dependentValues;
  std::vector<Variable> m_variables;
  std::vector<double> m_coefficients;  // constant first
  std::vector<double> m_errors;
  int m_observations = 0;
};

}  // namespace ov::benchtop
