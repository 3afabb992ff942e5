/*
 * Fits one column as a constant plus a weighted sum of other columns by solving the normal
 * equations. The caller sizes the arrays with SizeValues, fills them, then calls Fit, which
 * chooses the usable rows, factors the matrix once and reuses the factors for the standard errors.
 * The getters read what Fit left: m_rowMap says which rows took part, and m_coefficients and
 * m_errors hold the constant at 0 and variable j at j + 1. Changing the variable list shifts that
 * numbering, so it drops the results. Empty result vectors mean that there is no fit to show.
 */
#include "benchtop/sheet/formula/regression.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "benchtop/sheet/formula/formulavalue.h"
#include "benchtop/sheet/formula/lu.h"

namespace ov::benchtop {

namespace {
bool finite_all(const std::vector<double>& values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}
}  // namespace

CRegression::CRegression(const std::string& name) : CEntity(name, 0) { SetKind(ov::davizo::kKindRegression); }

// Names are compared by SameName, so the variable list holds no two names that it treats as the
// same. Returns the position in m_variables, or -1.
int CRegression::find_variable(const std::string& column) const {
  for (size_t j = 0; j < m_variables.size(); ++j) {
    if (SameName(m_variables[j].column, column)) return static_cast<int>(j);
  }
  return -1;
}

void CRegression::discard() {
  // The map keeps its length but marks each row as left out, so the sums over rows give 0 until
  // the next fit.
  m_rowMap.assign(m_rowMap.size(), -1);
  m_coefficients.clear();
  m_errors.clear();
  m_observations = 0;
  m_stale = true;
}

bool CRegression::AddVariable(const std::string& column) {
  if (find_variable(column) >= 0) return false;
  discard();
  // Until the evaluator gathers it, the new column has no entries.
  m_variables.push_back({column, std::vector<double>(m_rowMap.size(), std::numeric_limits<double>::quiet_NaN())});
  return true;
}

bool CRegression::RemoveVariable(const std::string& column) {
  const int j = find_variable(column);
  if (j < 0) return false;
  // Coefficients are stored by position, so erasing a variable would pair the later ones with the
  // wrong columns if the old results stayed.
  discard();
  m_variables.erase(m_variables.begin() + j);
  return true;
}

bool CRegression::IsDependent(const std::string& column) const { return SameName(m_dependent, column); }

// A negative row count is taken as 0. The map's zeros are placeholders that Fit replaces with
// observation numbers or -1.
void CRegression::SizeValues(int rows) {
  const size_t n = rows > 0 ? static_cast<size_t>(rows) : 0;
  m_rowMap.assign(n, 0);
  m_weightValues.assign(n, 0.0);
  m_dependentValues.assign(n, 0.0);
  for (Variable& v : m_variables) v.values.assign(n, 0.0);
}

// Needs one coefficient more than there are variables, and a row inside the value arrays. It does
// not look at m_rowMap, so callers must skip rows left out of the fit, whose values may be NaN.
double CRegression::fitted(size_t row) const {
  double y = m_coefficients[0];
  for (size_t j = 0; j < m_variables.size(); ++j) y += m_coefficients[j + 1] * m_variables[j].values[row];
  return y;
}

// Returns a formula code. A failure goes through fail, which also marks the fit stale; success
// leaves m_stale as it was, so clearing it is up to the caller.
int CRegression::Fit() {
  m_coefficients.clear();
  m_errors.clear();
  m_observations = 0;
  // A failed fit leaves no rows and no results behind.
  auto fail = [this](int code) {
    discard();
    return code;
  };
  const size_t n = m_variables.size();
  if (n == 0) return fail(kFormulaDomain);
  const size_t rows = m_rowMap.size();

  // Weights: the weight column holds standard deviations, so w is their
  // square (a variance).  An entry that is empty or 0 takes the smallest
  // positive one.
  std::vector<double> w(rows, 1.0);
  if (!m_weightColumn.empty()) {
    double smallest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < rows; ++i) {
      // Entries 0, empty, 2, -4 become 0, 0, 2, 4. The smallest positive is 2, so the deviations
      // are 2, 2, 2, 4 and w ends as 4, 4, 4, 16. The minimum is taken over all rows, including
      // those left out further down.
      const double e = std::isnan(m_weightValues[i]) ? 0.0 : std::fabs(m_weightValues[i]);
      w[i] = e;
      if (e > 0.0 && e < smallest) smallest = e;
    }
    // With no positive entry at all, every weight becomes 1 and the fit is unweighted.
    const double fill = std::isinf(smallest) ? 1.0 : smallest;
    for (size_t i = 0; i < rows; ++i) {
      if (std::isinf(smallest) || w[i] == 0.0) w[i] = fill;
      w[i] *= w[i];
    }
  }

  for (size_t i = 0; i < rows; ++i) {
    // One NaN among the dependent and variable values drops the row; the rows kept are numbered
    // from 0 without gaps. A missing weight does not drop a row, since it was filled above.
    bool used = !std::isnan(m_dependentValues[i]);
    for (size_t j = 0; used && j < n; ++j) used = !std::isnan(m_variables[j].values[i]);
    m_rowMap[i] = used ? m_observations++ : -1;
  }
  // Three usable rows with two variables give 3 - 2 - 1 = 0 and fail; with one variable they give
  // 1 and pass. This also keeps the divisor of s2 below at 1 or more.
  if (m_observations - static_cast<int>(n) - 1 < 1) return fail(kFormulaDOF);

  // Normal equations in k = n + 1 unknowns, the constant first; x_0 = 1.
  const size_t k = n + 1;
  auto x = [this](size_t j, size_t i) { return j == 0 ? 1.0 : m_variables[j - 1].values[i]; };
  std::vector<double> a(k * k, 0.0), b(k, 0.0);
  for (size_t i = 0; i < rows; ++i) {
    if (m_rowMap[i] < 0) continue;
    for (size_t j = 0; j < k; ++j) {
      // Dividing one factor by w gives a[j][l] = sum of x_j x_l / w and b[j] = sum of y x_j / w.
      const double xj = x(j, i) / w[i];
      for (size_t l = 0; l < k; ++l) a[j * k + l] += xj * x(l, i);
      b[j] += m_dependentValues[i] * xj;
    }
  }
  std::vector<int> pivots(k);
  double parity = 1.0;
  // A zero row (a variable 0 in every row used) has no solution; solving
  // would read pivots that were never formed.
  if (LUDecompose(a.data(), static_cast<int>(k), pivots.data(), &parity) != 0) return fail(kFormulaDomain);
  LUBackSubstitute(a.data(), static_cast<int>(k), pivots.data(), b.data());
  m_coefficients = b;

  double rss = 0.0;
  for (size_t i = 0; i < rows; ++i) {
    if (m_rowMap[i] < 0) continue;
    // The residuals are not divided by w, so s2 is unweighted even in a weighted fit.
    const double r = m_dependentValues[i] - fitted(i);
    rss += r * r;
  }
  const double s2 = rss / static_cast<double>(m_observations - static_cast<int>(k));

  // Each coefficient is linear in the y_i with weights z_i = A^-1 g_i,
  // g_i = (1, x_i1, ..., x_in) / w_i; its variance is s^2 sum z_i^2.
  std::vector<double> err2(k, 0.0), z(k);
  for (size_t i = 0; i < rows; ++i) {
    if (m_rowMap[i] < 0) continue;
    for (size_t j = 0; j < k; ++j) z[j] = x(j, i) / w[i];
    // `a` still holds the factors, so each row costs only a substitution and not a new
    // factorization.
    LUBackSubstitute(a.data(), static_cast<int>(k), pivots.data(), z.data());
    for (size_t m = 0; m < k; ++m) err2[m] += s2 * z[m] * z[m];
  }
  m_errors.resize(k);
  for (size_t m = 0; m < k; ++m) m_errors[m] = std::sqrt(err2[m]);
  // A tiny replacement pivot can make results overflow; infinities and NaN are turned into a
  // failure here.
  if (!finite_all(m_coefficients) || !finite_all(m_errors)) return fail(kFormulaDomain);
  return kFormulaOk;
}

// A column that is both variable and dependent counts as the variable.
int CRegression::coefficient_index(const std::string& column) const {
  const int j = find_variable(column);
  if (j >= 0) return j + 1;
  return IsDependent(column) ? 0 : -1;
}

int CRegression::GetCoefficient(const std::string& column, double* out) const {
  const int m = coefficient_index(column);
  // The size check also catches dropped results: the name is still known, but the vector is empty.
  if (m < 0 || static_cast<size_t>(m) >= m_coefficients.size()) {
    *out = 0.0;
    return kFormulaEmpty;
  }
  *out = m_coefficients[static_cast<size_t>(m)];
  return kFormulaOk;
}

int CRegression::GetCoefficientError(const std::string& column, double* out) const {
  const int m = coefficient_index(column);
  if (m < 0 || static_cast<size_t>(m) >= m_errors.size()) {
    *out = 0.0;
    return kFormulaEmpty;
  }
  *out = m_errors[static_cast<size_t>(m)];
  return kFormulaOk;
}

int CRegression::GetFittedValue(int row, double* out) const {
  if (row < 1 || static_cast<size_t>(row) > m_rowMap.size() || m_coefficients.empty()) return kFormulaDomain;
  const size_t i = static_cast<size_t>(row - 1);
  if (m_rowMap[i] < 0) return kFormulaEmpty;
  *out = fitted(i);
  return kFormulaOk;
}

int CRegression::GetResidualSum(double* out) const {
  double rss = 0.0;
  if (!m_coefficients.empty()) {
    for (size_t i = 0; i < m_rowMap.size(); ++i) {
      if (m_rowMap[i] < 0) continue;
      const double r = m_dependentValues[i] - fitted(i);
      rss += r * r;
    }
  }
  *out = rss;
  return kFormulaOk;
}

int CRegression::GetTotalSum(double* out) const {
  double sum = 0.0, tss = 0.0;
  for (size_t i = 0; i < m_rowMap.size(); ++i) {
    if (m_rowMap[i] >= 0) sum += m_dependentValues[i];
  }
  // With no observations the mean would be 0 / 0; both sums are then 0.
  const double mean = m_observations > 0 ? sum / m_observations : 0.0;
  for (size_t i = 0; i < m_rowMap.size(); ++i) {
    if (m_rowMap[i] < 0) continue;
    const double d = m_dependentValues[i] - mean;
    tss += d * d;
  }
  *out = tss;
  return kFormulaOk;
}

int CRegression::GetStandardError(double* out) const {
  const int dof = m_observations - NumberOfVariables() - 1;
  if (dof < 1) return kFormulaDomain;
  double rss;
  GetResidualSum(&rss);
  *out = std::sqrt(rss / dof);
  return kFormulaOk;
}

int CRegression::GetRSquared(double* out) const {
  double rss, tss;
  GetResidualSum(&rss);
  GetTotalSum(&tss);
  *out = 1.0 - rss / tss;
  return kFormulaOk;
}

int CRegression::GetF(double* out) const {
  double rss, tss;
  GetResidualSum(&rss);
  // An exact fit has RSS 0, so the quotient is infinite while the code is still kFormulaOk.
  GetTotalSum(&tss);
  *out = static_cast<double>(m_observations - NumberOfVariables() - 1) * tss / rss;
  return kFormulaOk;
}

bool CRegression::PutToCard(ov::davizo::CStream& stream) const {
  ov::davizo::CCard card;
  card.Start(kCardTag);
  card.PutString(GetName());
  card.PutString(m_dependent);
  card.PutInteger(static_cast<int32_t>(m_variables.size()));
  for (const Variable& v : m_variables) card.PutString(v.column);
  // An unweighted fit writes an empty string here, so the field is present in every card.
  card.PutString(m_weightColumn);
  return card.Write(stream);
}

bool CRegression::GetFromCard(ov::davizo::CCard& card) {
  // Set before the first read, so a card that breaks off also leaves the fit stale.
  m_stale = true;
  std::string name;
  if (card.GetString(name) != 0) return false;
  SetName(name);
  if (card.GetString(m_dependent) != 0) return false;
  int32_t count = 0;
  if (card.GetInteger(count) != 0 || count < 0) return false;
  m_variables.clear();
  // The count is not trusted for an allocation: each name must be there.
  for (int32_t j = 0; j < count; ++j) {
    std::string column;
    if (card.GetString(column) != 0) return false;
    // The values stay empty until SizeValues gives them their length.
    m_variables.push_back({column, {}});
  }
  return card.GetString(m_weightColumn) == 0;
}

}  // namespace ov::benchtop
