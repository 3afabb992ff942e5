// Test support: records built through the C interface from small tables.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "libraries/bondrot/bondrot.h"

namespace ov::bondrot::testing {

using MolPtr = std::unique_ptr<BRMolecule, decltype(&BR_freeMolecule)>;

struct Atom {
  int element;
  double x = 0, y = 0, z = 0;  // Angstrom
};

// Bonds are {first atom, second atom, order}, 0-based.
inline MolPtr makeMolecule(const std::vector<Atom>& atoms,
                           const std::vector<std::array<int, 3>>& bonds) {
  MolPtr mol(BR_createMolecule(0, 0, 0), &BR_freeMolecule);
  for (size_t i = 0; i < atoms.size(); ++i)
    BR_setAtom(mol.get(), static_cast<int>(i), atoms[i].element, 0, nullptr, atoms[i].x, atoms[i].y,
               atoms[i].z);
  for (size_t i = 0; i < bonds.size(); ++i)
    BR_setBond(mol.get(), static_cast<int>(i), bonds[i][0], bonds[i][1], bonds[i][2]);
  return mol;
}

// A chain of n carbons joined by single bonds, without geometry.
inline MolPtr makeChain(int n) {
  std::vector<Atom> atoms(n, Atom{6});
  std::vector<std::array<int, 3>> bonds;
  for (int i = 0; i + 1 < n; ++i) bonds.push_back({i, i + 1, 1});
  return makeMolecule(atoms, bonds);
}

}  // namespace ov::bondrot::testing
