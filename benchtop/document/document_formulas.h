// The document as the formula engine reads it: its molecules (each through
// the engine's CoreMolecule view), their own cell rules, the column rules of
// the sheet's "Titles", and its fits found among the plot objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "benchtop/sheet/formula/coremolecule.h"
#include "benchtop/sheet/formula/formulasource.h"

namespace ov::benchtop {

class CArborDoc;

class DocumentFormulas : public FormulaDocument {
 public:
  // The document must outlive this view, and keep its molecules while the
  // view is in use (the molecule views are made once, in order).
  explicit DocumentFormulas(CArborDoc& document);

  int GetMoleculeCount() const override;
  FormulaMolecule* GetFormulaMolecule(int row) override;
  bool GetMoleculeRule(int row, const std::string& name, std::string& rule) const override;
  bool GetColumnRule(const std::string& name, std::string& rule) const override;
  CRegression* FindRegression(const std::string& name) override;

 private:
  CArborDoc& m_document;
  std::vector<std::unique_ptr<CoreMolecule>> m_molecules;
};

}  // namespace ov::benchtop
