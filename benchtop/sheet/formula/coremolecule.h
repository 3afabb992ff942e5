// The formula engine's view of one molecule of the core library: what the
// molecule model holds today (its name, its atoms' labels, positions and
// charges) answers the keywords; every other query gives the core's "not
// there" answer, so its cell shows "Pending", "Failed!" or "Label?" until
// the model carries that quantity:
//   energies, dipole, property set (undefined)   -> Pending
//   space-filling volume and area                -> Failed!
//   polar areas and volumes                      -> Pending
//   surfaces, planes, bonds and constraints by label -> Label?
//   molecular weight, isotope numbers            -> NaN (Bad Number!)
// Entities found by label are the atoms (kind 4), by their label without
// regard to ASCII case.
#pragma once

#include "benchtop/sheet/formula/formulasource.h"
#include "outside/davizo/molecule.h"

namespace ov::benchtop {

class CoreMolecule : public FormulaMolecule {
 public:
  // The molecule must outlive this view.
  explicit CoreMolecule(const ov::davizo::CMolecule& molecule) : m_molecule(molecule) {}

  std::string GetName() const override { return m_molecule.GetName(); }

  bool GetEnergy(double&, int) override { return false; }
  bool GetDipole(double[3]) override { return false; }
  bool GetCPKVolumeArea(double&, double&) override { return false; }
  bool GetPolarCPKArea(int, double&, int) override { return false; }
  bool GetPolarCPKVolume(int, double&, int) override { return false; }
  double MolecularWeight() override;

  bool PropertiesDefined() override { return false; }
  bool GetPropertyValue(const std::string&, int, int, double&) override { return false; }
  bool GetPropertyString(const std::string&, int, int, std::string&) override { return false; }

  bool EntityByName(const std::string& label, FormulaEntity& entity) override;
  // Between atoms only (-1 for anything else).  Distance in Angstrom; the
  // angle a-b-c at b and the dihedral a-b-c-d in degrees, the dihedral
  // positive when, seen from b towards c, a turns clockwise onto d; -1 when
  // the atoms are too few or lie so that the angle has no direction.
  int Distance(const FormulaEntity& a, const FormulaEntity& b, double& out) override;
  int Angle(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, double& out) override;
  int Dihedral(const FormulaEntity* a, const FormulaEntity* b, const FormulaEntity* c, const FormulaEntity* d,
               double& out) override;
  int Constraint(const FormulaEntity&, double&) override { return -1; }
  double GetPlaneArea(int) override;
  double GetLinkLength(int) override;
  bool GetConstraintLength(int, double&) override { return false; }
  double GetAtomElectrostatic(int atom) override { return m_molecule.GetAtomElectrostatic(atom); }
  double GetAtomMulliken(int atom) override { return m_molecule.GetAtomMulliken(atom); }
  double GetAtomNPA(int atom) override { return m_molecule.GetAtomNPA(atom); }
  double GetAtomIsotope(int atom) override;

  int NumberOfSurfaces() override { return 0; }
  std::string GetSurfaceLabel(int) override { return {}; }
  int GetSurfaceStatus(int) override { return 0; }
  int GetSurfaceDisplay(int) override { return 0; }
  int CalcAreaVolume(int, double&, double&) override { return 0; }

 private:
  // The position of an atom entity, null for anything else.
  const double* position(const FormulaEntity* entity) const;

  const ov::davizo::CMolecule& m_molecule;
};

}  // namespace ov::benchtop
