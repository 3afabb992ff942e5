// The plot objects of the document (curves, plots, fits): the column values
// they show, their names, and their deletion from the scene.
#include <charconv>
#include <cmath>
#include <limits>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/document/document_formulas.h"
#include "benchtop/sheet/formula/evaluator.h"
#include "benchtop/sheet/formula/formulavalue.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace win = ov::platform::window;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A result text that is a number and nothing else, read in the "C" locale;
// NaN for anything else (a text is no point of a plot).
double number_of(const char* text) {
  const char* end = text + std::char_traits<char>::length(text);
  double value = kNaN;
  const auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && ptr != text ? value : kNaN;
}

}  // namespace

// ---- column values

std::vector<double> CArborDoc::GetColumnValues(const std::string& column) {
  const size_t n = m_molecules.size();
  std::vector<double> values(n, kNaN);
  if (column.empty()) {
    for (size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i + 1);
    return values;
  }
  const int index = m_sheet.m_titles.GetIndexByName(column);
  if (index < 0) return values;
  DocumentFormulas formulas(*this);
  CFormulaEvaluator evaluator;
  char out[kFormulaOutputSize];
  for (size_t i = 0; i < n; ++i) {
    std::string rule;
    if (!m_molecules[i]->GetCells().GetRule(column, rule)) rule = m_sheet.m_titles.GetRule(index);
    if (rule.empty()) continue;
    if (evaluator.Evaluate(&formulas, static_cast<int>(i + 1), index, column.c_str(), rule.c_str(), out) != 0)
      continue;
    values[i] = number_of(out);
  }
  return values;
}

std::vector<double> CArborDoc::GetErrorValues(const std::string& column) {
  if (column.empty()) return std::vector<double>(m_molecules.size(), 1.0);
  std::vector<double> values = GetColumnValues(column);
  double smallest = 0;
  for (double& v : values) {
    v = std::isnan(v) ? 0.0 : std::fabs(v);
    if (v > 0 && (smallest == 0 || v < smallest)) smallest = v;
  }
  for (double& v : values)
    if (v == 0) v = smallest > 0 ? smallest : 1.0;
  return values;
}

// ---- names

std::string CArborDoc::MakeUniquePlotObjectName(uint64_t kind) const {
  const char* stem = kind == dz::kKindCurve ? "Curve" : kind == dz::kKindPlot ? "Plot" : kind == dz::kKindRegression ? "Fit" : nullptr;
  if (!stem) return "Unknown";
  for (long n = 1;; ++n) {
    const std::string name = stem + std::to_string(n);
    if (!FindPlotObject(name)) return name;
  }
}

dz::CEntity* CArborDoc::FindPlotObject(const std::string& name) const {
  for (const auto& c : m_curves)
    if (EqualNoCase(c->GetName(), name)) return c.get();
  for (const auto& p : m_plots)
    if (EqualNoCase(p->GetName(), name)) return p.get();
  for (const auto& r : m_regressions)
    if (EqualNoCase(r->GetName(), name)) return r.get();
  return nullptr;
}

bool CArborDoc::RenamePlotObject(dz::CEntity* object, const std::string& name) {
  if (!object || name == object->GetName()) return false;
  // The object's own name in another case is no clash: that rename changes
  // only the case.
  const dz::CEntity* holder = FindPlotObject(name);
  if (holder && holder != object) {
    win::MessageBox("Label \"" + name + "\" already used in this document.", win::MB_ICONERROR);
    return false;
  }
  object->SetName(name);
  AddUpdateFlags(kUpdatePlotLabel);
  return true;
}

// ---- deletion from the scene

void CArborDoc::RemoveDeletedObjects(dz::CEntity* entity) {
  if (!entity) return;
  std::vector<dz::CEntity*> deleted;
  entity->Delete(deleted);
  for (auto& m : m_molecules) m->RemoveDeletedPickStack();
  RefreshFrame();
  const auto destroy = [](auto& list) {
    for (size_t i = list.size(); i-- > 0;)
      if (list[i]->IsDeleted()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  };
  destroy(m_plots);
  destroy(m_curves);
}

}  // namespace ov::benchtop
