// What the formula engine reads, as two interfaces: the document (its
// molecules, its rules and its fits) and one molecule (the core library's
// queries behind the keywords).  The window program's document implements
// them; the tests and tools/formulaprobe implement them over fixture sheets,
// so the engine runs without a window.
//
// The molecule's answers keep the core library's conventions, which the
// keywords turn into codes: false for a value not (yet) there, -1 for a
// failed geometry query and 0 for an undefined one, +infinity for a charge
// not computed, an undefined property set before any calculation.
#pragma once

#include <cstdint>
#include <string>

namespace ov::benchtop {

class CRegression;

// An entity of a molecule found by its label: its kind word (outside/davizo
// entity.h) and its index among the entities of that kind.
struct FormulaEntity {
  uint64_t kind = 0;
  int index = -1;
};

class FormulaMolecule {
 public:
  virtual ~FormulaMolecule() = default;

  virtual std::string GetName() const = 0;

  // Energy k (0 the molecule's energy, 1 and 2 the others the calculations
  // keep), hartree; false when there is none.
  virtual bool GetEnergy(double& energy, int k) = 0;
  // The dipole vector (debye); false while the molecule has none.
  virtual bool GetDipole(double dipole[3]) = 0;
  // Space-filling volume (cubic Angstrom) and area (square Angstrom); false
  // when they could not be computed.
  virtual bool GetCPKVolumeArea(double& volume, double& area) = 0;
  // Polar part of the space-filling area or volume of the atoms of atomic
  // number z (0: every atom), with the keyword's flag; false when not
  // available.
  virtual bool GetPolarCPKArea(int z, double& value, int flag) = 0;
  virtual bool GetPolarCPKVolume(int z, double& value, int flag) = 0;
  virtual double MolecularWeight() = 0;

  // The property set of the calculations: false before it is defined.
  // GetPropertyValue and GetPropertyString: property `name` at the 1-based
  // indices (i, j); false when it is not there as a number or as a text.
  virtual bool PropertiesDefined() = 0;
  virtual bool GetPropertyValue(const std::string& name, int i, int j, double& value) = 0;
  virtual bool GetPropertyString(const std::string& name, int i, int j, std::string& text) = 0;

  // The entity with that label; false when there is none.
  virtual bool EntityByName(const std::string& label, FormulaEntity& entity) = 0;
  // Geometry between entities (Angstrom, degrees).  Distance: -1 failed, 0
  // undefined, else defined.  Angle, Dihedral (missing entities null) and
  // Constraint: -1 failed, else defined.
  virtual int Distance(const FormulaEntity& a, const FormulaEntity& b, double& out) = 0;
  virtual int Angle(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, double& out) = 0;
  virtual int Dihedral(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, const FormulaEntity* d,
                       double& out) = 0;
  virtual int Constraint(const FormulaEntity& a, double& out) = 0;
  // By the index of a plane, a bond (link) or a constraint.  A constraint's
  // length is false when it is not available.
  virtual double GetPlaneArea(int plane) = 0;
  virtual double GetLinkLength(int bond) = 0;
  virtual bool GetConstraintLength(int constraint, double& length) = 0;
  // By atom index: the three kinds of atomic charge, +infinity when not
  // computed, and the isotope (mass) number.
  virtual double GetAtomElectrostatic(int atom) = 0;
  virtual double GetAtomMulliken(int atom) = 0;
  virtual double GetAtomNPA(int atom) = 0;
  virtual double GetAtomIsotope(int atom) = 0;

  // The surfaces, by index from 0.  Status 2: being computed.  Display 0:
  // hidden.  CalcAreaVolume: non-zero when the volume is truncated.
  virtual int NumberOfSurfaces() = 0;
  virtual std::string GetSurfaceLabel(int i) = 0;
  virtual int GetSurfaceStatus(int i) = 0;
  virtual int GetSurfaceDisplay(int i) = 0;
  virtual int CalcAreaVolume(int i, double& area, double& volume) = 0;
};

class FormulaDocument {
 public:
  virtual ~FormulaDocument() = default;

  virtual int GetMoleculeCount() const = 0;
  // Molecule `row` (1-based, 1..GetMoleculeCount).
  virtual FormulaMolecule* GetFormulaMolecule(int row) = 0;
  // The rule molecule `row` holds of its own for column `name`; false when
  // it has none.  Column names compare without regard to ASCII case.
  virtual bool GetMoleculeRule(int row, const std::string& name, std::string& rule) const = 0;
  // The rule of column `name` in the column list "Titles"; false when the
  // list has no such column.
  virtual bool GetColumnRule(const std::string& name, std::string& rule) const = 0;
  // The fit of that name (a plot object of kind 0x4000000000, found without
  // regard to case); null when the name is another object's or nobody's.
  virtual CRegression* FindRegression(const std::string& name) = 0;
};

}  // namespace ov::benchtop
