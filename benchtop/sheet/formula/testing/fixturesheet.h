// Fixture sheets: a document of molecules whose core answers are written
// out in a small text format, for the formula engine's tests and for
// tools/formulaprobe.  PrintSheet shows it as the spreadsheet's value
// display does.
//
// The format, one item a line ('#' starts a comment line; blank lines and a
// CR before the LF are ignored).  Words are separated by blanks; a word
// with blanks is written in double quotes (\" for a quote inside).  RULE
// (and the TEXT of a property) is the rest of the line after one blank, as
// it stands, quotes and all (it may be empty).
//
//   column NAME RULE              a column of "Titles"
//   summary NAME RULE             a summary row of "Labels" with its row rule
//   scell COLUMN ROW RULE         a summary cell of "Calculator"
//   fit NAME DEPENDENT [WEIGHT]   a fit (no weight column without WEIGHT)
//   variable FIT COLUMN           AddVariable
//   molecule NAME                 a molecule; the lines below describe it
//     entry COLUMN RULE           its own rule for the column
//     energy K VALUE              GetEnergy (K 0, 1 or 2); without: false
//     dipole X Y Z                without: no dipole
//     cpk VOLUME AREA             without: GetCPKVolumeArea false
//     polar Z AREA VOLUME         polar area and volume of element Z
//     weight VALUE                MolecularWeight (without: 0)
//     property NAME I J VALUE     a number of the property set
//     text NAME I J TEXT          a text of the property set (the rest of
//                                 the line); either makes the set defined
//     atom LABEL INDEX ELECTROSTATIC MULLIKEN NATURAL ISOTOPE   ("inf": none)
//     bond LABEL INDEX LENGTH
//     plane LABEL INDEX AREA
//     constraint LABEL INDEX VALUE [LENGTH]   (no LENGTH: not available)
//     distance A B RESULT VALUE          the core's return and value
//     angle A B C RESULT VALUE           ("-" for a missing label)
//     dihedral A B C D RESULT VALUE
//     surface LABEL STATUS DISPLAY AREA VOLUME TRUNCATED
// Numbers are read in the "C" locale; "inf" and "nan" are numbers too.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchtop/sheet/formula/formulasource.h"
#include "benchtop/sheet/formula/regression.h"

namespace ov::benchtop::fixture {

struct Entity {
  std::string label;
  FormulaEntity entity;
  double values[4] = {0, 0, 0, 0};  // charges and isotope; a length; an area
  bool hasLength = false;           // constraints
};

struct Surface {
  std::string label;
  int status = 0, display = 1, truncated = 0;
  double area = 0, volume = 0;
};

class Molecule : public FormulaMolecule {
 public:
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;  // column, rule
  bool hasEnergy[3] = {false, false, false};
  double energy[3] = {0, 0, 0};
  bool hasDipole = false;
  double dipole[3] = {0, 0, 0};
  bool hasCpk = false;
  double cpkVolume = 0, cpkArea = 0;
  std::map<int, std::pair<double, double>> polar;  // Z -> (area, volume)
  double weight = 0;
  bool propertiesDefined = false;
  std::map<std::string, double> numbers;     // "NAME i j"
  std::map<std::string, std::string> texts;  // "NAME i j"
  std::vector<Entity> entities;
  std::map<std::string, std::pair<int, double>> geometry;  // "distance A B" -> (return, value)
  std::vector<Surface> surfaces;

  std::string GetName() const override { return name; }
  bool GetEnergy(double& out, int k) override;
  bool GetDipole(double out[3]) override;
  bool GetCPKVolumeArea(double& volume, double& area) override;
  bool GetPolarCPKArea(int z, double& value, int flag) override;
  bool GetPolarCPKVolume(int z, double& value, int flag) override;
  double MolecularWeight() override { return weight; }
  bool PropertiesDefined() override { return propertiesDefined; }
  bool GetPropertyValue(const std::string& property, int i, int j, double& value) override;
  bool GetPropertyString(const std::string& property, int i, int j, std::string& text) override;
  bool EntityByName(const std::string& label, FormulaEntity& entity) override;
  int Distance(const FormulaEntity& a, const FormulaEntity& b, double& out) override;
  int Angle(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, double& out) override;
  int Dihedral(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, const FormulaEntity* d,
               double& out) override;
  int Constraint(const FormulaEntity& a, double& out) override;
  double GetPlaneArea(int plane) override;
  double GetLinkLength(int bond) override;
  bool GetConstraintLength(int constraint, double& length) override;
  double GetAtomElectrostatic(int atom) override { return atom_value(atom, 0); }
  double GetAtomMulliken(int atom) override { return atom_value(atom, 1); }
  double GetAtomNPA(int atom) override { return atom_value(atom, 2); }
  double GetAtomIsotope(int atom) override { return atom_value(atom, 3); }
  int NumberOfSurfaces() override { return static_cast<int>(surfaces.size()); }
  std::string GetSurfaceLabel(int i) override { return surfaces.at(static_cast<size_t>(i)).label; }
  int GetSurfaceStatus(int i) override { return surfaces.at(static_cast<size_t>(i)).status; }
  int GetSurfaceDisplay(int i) override { return surfaces.at(static_cast<size_t>(i)).display; }
  int CalcAreaVolume(int i, double& area, double& volume) override;

  // Calls made to the core, "parea 104 0" and the like, for tests that
  // check what was asked.
  std::vector<std::string> calls;

 private:
  bool polar_value(const char* what, int z, int flag, bool area, double& value);
  const Entity* find(uint64_t kind, int index) const;
  double atom_value(int atom, int slot) const;
  int scripted(const std::string& key, double& out) const;
  std::string label_of(const FormulaEntity* entity) const;
};

class Document : public FormulaDocument {
 public:
  std::vector<std::unique_ptr<Molecule>> molecules;
  std::vector<std::pair<std::string, std::string>> columns;    // "Titles"
  std::vector<std::pair<std::string, std::string>> summaries;  // "Labels"
  struct SummaryCell {
    std::string column, row, rule;
  };
  std::vector<SummaryCell> summaryCells;  // "Calculator"
  std::vector<std::unique_ptr<CRegression>> fits;

  int GetMoleculeCount() const override { return static_cast<int>(molecules.size()); }
  FormulaMolecule* GetFormulaMolecule(int row) override { return molecules.at(static_cast<size_t>(row - 1)).get(); }
  bool GetMoleculeRule(int row, const std::string& name, std::string& rule) const override;
  bool GetColumnRule(const std::string& name, std::string& rule) const override;
  CRegression* FindRegression(const std::string& name) override;
};

// Reads a fixture sheet into `document`; false with the 1-based line and
// the reason when a line is not understood.
bool ReadFixtureSheet(const std::string& text, Document& document, int& line, std::string& reason);

// The value display: marks every fit stale, then one line per row, the
// cells joined by tabs: the header ("Molecule Name" and the column names),
// the molecule rows, the summary rows and the fit rows, each row's first
// cell its name.  Summary and fit cells are " " without molecules.
std::string PrintSheet(Document& document);

}  // namespace ov::benchtop::fixture
