// Molecules of the search tests: the committed butane and chair-cyclohexane
// jobs, read through the job reader with their neighbour lists and rings.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "conformers/torsifind/jobinput.h"
#include "libraries/bondrot/perception.h"
#include "libraries/bondrot/vecgeom.h"

namespace ov::torsifind::testing {

using MolPtr = std::unique_ptr<BRMolecule, decltype(&BR_freeMolecule)>;

inline MolPtr loadJob(const std::string& base) {
  MolPtr mol(readJob(base.c_str()), &BR_freeMolecule);
  if (mol) {
    EXPECT_EQ(ov::bondrot::ensurePerceived(*mol), BR_OK);
  }
  return mol;
}

// A record from atoms {Z, x, y, z} and bonds {a, b} (0-based, single).
struct AtomSpec {
  int element;
  double x, y, z;
};
inline MolPtr makeRecord(const std::vector<AtomSpec>& atoms, const std::vector<std::pair<int, int>>& bonds) {
  MolPtr mol(BR_createMolecule(0, 0, 0), &BR_freeMolecule);
  for (size_t i = 0; i < atoms.size(); ++i)
    BR_setAtom(mol.get(), static_cast<int>(i), atoms[i].element, 0, nullptr, atoms[i].x, atoms[i].y, atoms[i].z);
  for (size_t i = 0; i < bonds.size(); ++i)
    BR_setBond(mol.get(), static_cast<int>(i), bonds[i].first, bonds[i].second, 1);
  EXPECT_EQ(ov::bondrot::ensurePerceived(*mol), BR_OK);
  return mol;
}

inline std::vector<double> coordinates(const BRMolecule& mol) {
  std::vector<double> xyz;
  for (int i = 0; i < mol.atomCount; ++i) {
    xyz.push_back(mol.atoms[i].x);
    xyz.push_back(mol.atoms[i].y);
    xyz.push_back(mol.atoms[i].z);
  }
  return xyz;
}

inline void setCoordinates(BRMolecule& mol, const std::vector<double>& xyz) {
  for (int i = 0; i < mol.atomCount; ++i) {
    mol.atoms[i].x = xyz[3 * i];
    mol.atoms[i].y = xyz[3 * i + 1];
    mol.atoms[i].z = xyz[3 * i + 2];
  }
}

inline double largestShift(const std::vector<double>& a, const std::vector<double>& b) {
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::fmax(worst, std::fabs(a[i] - b[i]));
  return worst;
}

inline const BRBond* bondBetween(const BRMolecule& mol, int a, int b) {
  for (int i = 0; i < mol.bondCount; ++i) {
    const BRBond* bond = mol.bonds[i];
    if ((bond->atom1 == a && bond->atom2 == b) || (bond->atom1 == b && bond->atom2 == a)) return bond;
  }
  return nullptr;
}

inline double torsion(const BRMolecule& mol, int a, int b, int c, int d) {
  return ov::bondrot::torsionAngle(mol.atoms[a], mol.atoms[b], mol.atoms[c], mol.atoms[d]);
}

// The ring record that starts at an atom.
inline const BRRing* ringAt(const BRMolecule& mol, int atom) {
  for (int r = 0; r < mol.ringCount; ++r)
    if (mol.rings[r]->atoms[0] == atom) return mol.rings[r];
  return nullptr;
}

// An angle difference wrapped into (-pi, pi].
inline double wrapped(double d) {
  while (d > M_PI) d -= 2 * M_PI;
  while (d <= -M_PI) d += 2 * M_PI;
  return d;
}

}  // namespace ov::torsifind::testing
