// The sheet view's edits of the document's sheet definition: column and
// summary-row headers, molecule cells and summary cells, each a text entry
// "name=rule".
#include <cstdio>

#include "benchtop/document/arbor_doc.h"
#include "outside/davizo/cell_list.h"

namespace ov::benchtop {

namespace dz = ov::davizo;

namespace {

// The four cases of a header entry on a definition list; `renamed` copies
// the cells of the old name to the new one.  True when the document changed.
template <typename Renamed>
bool set_definition(dz::CCellList& list, int index, const std::string& entry, Renamed renamed) {
  std::string name, rule;
  dz::Formula(entry, name, rule);
  const bool exists = index >= 0 && index < list.GetSize();
  if (name.empty()) {
    if (!exists) return false;
    if (rule.empty())
      list.Remove(index);
    else
      list.ReplaceRule(index, rule);
  } else if (!exists) {
    list.Add(name, rule);
  } else if (!rule.empty()) {
    list.ReplaceNameRule(index, name, rule);
  } else {
    const std::string old = list.GetName(index);
    list.ReplaceName(index, name);
    renamed(old, name);
  }
  return true;
}

// A typed value is a constant formula: "=" followed by it.
std::string cell_rule(const std::string& name, const std::string& rule) {
  return rule.empty() && !name.empty() ? "=" + name : rule;
}

}  // namespace

void CArborDoc::SetColumnDefinition(int columnIndex, const std::string& entry) {
  if (set_definition(m_sheet.m_titles, columnIndex, entry, [&](const std::string& old, const std::string& name) {
        for (auto& m : m_molecules) m->GetCells().CloneRule(old, name);
        for (int r = 0; r < m_sheet.m_labels.GetSize(); ++r)
          m_sheet.m_calculator.CloneRuleByTitle(m_sheet.m_labels.GetName(r), old, name);
      }))
    SetModifiedFlag();
}

void CArborDoc::SetSummaryDefinition(int rowIndex, const std::string& entry) {
  if (set_definition(m_sheet.m_labels, rowIndex, entry, [&](const std::string& old, const std::string& name) {
        for (int c = 0; c < m_sheet.m_titles.GetSize(); ++c)
          m_sheet.m_calculator.CloneRuleByLabel(m_sheet.m_titles.GetName(c), old, name);
      }))
    SetModifiedFlag();
}

void CArborDoc::SetCellEntry(int moleculeIndex, int columnIndex, const std::string& entry) {
  if (moleculeIndex < 0 || moleculeIndex >= static_cast<int>(m_molecules.size())) return;
  dz::CCellList& columns = m_sheet.m_titles;
  std::string name, rule;
  dz::Formula(entry, name, rule);
  std::string column;
  if (columnIndex >= 0 && columnIndex < columns.GetSize()) {
    column = columns.GetName(columnIndex);
  } else {
    if (name.empty()) return;
    for (long n = 0; column.empty(); ++n) {
      char text[32];
      std::snprintf(text, sizeof text, "Column %ld", n);
      if (columns.GetIndexByName(text) < 0) column = text;
    }
    columns.Add(column, "=");
  }
  m_molecules[static_cast<size_t>(moleculeIndex)]->GetCells().SetRule(column, cell_rule(name, rule));
  SetModifiedFlag();
}

void CArborDoc::SetSummaryCell(int rowIndex, int columnIndex, const std::string& entry) {
  const dz::CCellList& rows = m_sheet.m_labels;
  const dz::CCellList& columns = m_sheet.m_titles;
  if (rowIndex < 0 || rowIndex >= rows.GetSize() || columnIndex < 0 || columnIndex >= columns.GetSize()) return;
  std::string name, rule;
  dz::Formula(entry, name, rule);
  m_sheet.m_calculator.SetRule(columns.GetName(columnIndex), rows.GetName(rowIndex), cell_rule(name, rule));
  SetModifiedFlag();
}

}  // namespace ov::benchtop
