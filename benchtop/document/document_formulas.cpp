/*
 * Answers the formula engine's look-ups for one document: molecule views are built once in the
 * constructor, while cell rules, column rules and fits are read from the document at each call.
 */
#include "benchtop/document/document_formulas.h"

#include "benchtop/document/arbor_doc.h"

namespace ov::benchtop {

DocumentFormulas::DocumentFormulas(CArborDoc& document) : m_document(document) {
  for (const auto& m : document.m_molecules) m_molecules.push_back(std::make_unique<CoreMolecule>(*m));
}

int DocumentFormulas::GetMoleculeCount() const { return static_cast<int>(m_molecules.size()); }

// Rows count from 1, so row 1 is element 0; row 0 or a row past the end gives null.
FormulaMolecule* DocumentFormulas::GetFormulaMolecule(int row) {
  return row >= 1 && row <= GetMoleculeCount() ? m_molecules[static_cast<size_t>(row - 1)].get() : nullptr;
}

bool DocumentFormulas::GetMoleculeRule(int row, const std::string& name, std::string& rule) const {
  if (row < 1 || row > static_cast<int>(m_document.m_molecules.size())) return false;
  return m_document.m_molecules[static_cast<size_t>(row - 1)]->GetCells().GetRule(name, rule);
}

bool DocumentFormulas::GetColumnRule(const std::string& name, std::string& rule) const {
  return m_document.m_sheet.m_titles.GetRule(name, rule);
}

// The name may belong to another kind of plot object, which gives null too.
CRegression* DocumentFormulas::FindRegression(const std::string& name) {
  ov::davizo::CEntity* object = m_document.FindPlotObject(name);
  return object && object->GetKind() == ov::davizo::kKindRegression ? dynamic_cast<CRegression*>(object) : nullptr;
}

}  // namespace ov::benchtop
