// bondrot_probe FILE.mol: builds the Bondrot record of a V2000 molfile through
// the library's C interface, prints the proposal of molToBR (one line per
// rotatable bond and per ring corner, atoms 1-based) and, after BRToMol has
// stored it, the two conformer counts and the method.
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "libraries/bondrot/bondrot.h"
#include "tools/bondrot/molfile.h"

namespace {
constexpr const char* kUsage =
    "usage: bondrot_probe FILE.mol\n"
    "  FILE.mol: an MDL V2000 molfile (coordinates in Angstrom; bond types 1-3 and\n"
    "            4 aromatic)\n"
    "  prints, atoms numbered from 1 in the file's order:\n"
    "    \"bond i-j rotamers n\"  a proposed rotatable bond and its number of rotamers\n"
    "    \"corner i\"             a proposed flippable ring corner\n"
    "    \"cycles s m method k\"  s conformers of a systematic search over them (the\n"
    "                           product of the counts; two opposite corners of a\n"
    "                           six-ring count once, as 2), m Monte Carlo cycles (the\n"
    "                           square of the counts' sum), both at most 1000000, and\n"
    "                           the search chosen: 1 systematic, 2 Monte Carlo (m < s)\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  ov::tools::Molfile file;
  try {
    file = ov::tools::read_molfile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bondrot_probe: %s\n", e.what());
    return 1;
  }
  // The molecule starts empty and is filled by the setters below. The deleter calls
  // BR_freeMolecule on every return from here on, and is not called if creation gave null.
  std::unique_ptr<BRMolecule, decltype(&BR_freeMolecule)> mol(BR_createMolecule(0, 0, 0),
                                                              &BR_freeMolecule);
  // Each later step runs only while ok holds, so a null molecule is never handed to the library
  // and the first refusal ends the filling.
  bool ok = mol != nullptr;
  for (size_t i = 0; ok && i < file.atoms.size(); ++i) {
    const auto& a = file.atoms[i];
    ok = BR_setAtom(mol.get(), static_cast<int>(i), a.atomicNumber, 0, nullptr, a.x, a.y, a.z) ==
         BR_OK;
  }
  // The atom indices are already 0-based and within the atom list, since read_molfile checks them;
  // the bonds come after the atoms they refer to.
  for (size_t i = 0; ok && i < file.bonds.size(); ++i) {
    const auto& b = file.bonds[i];
    ok = BR_setBond(mol.get(), static_cast<int>(i), b.atom1, b.atom2, b.order) == BR_OK;
  }
  // One zeroed slot per bond and per atom, in file order, so index i of a result is also index i
  // in file.
  std::vector<int> bondValue(file.bonds.size()), atomValue(file.atoms.size());
  ok = ok && molToBR(mol.get(), bondValue.data(), atomValue.data()) == BR_OK;
  if (!ok) {
    std::fprintf(stderr, "bondrot_probe: %s: the library refused the molecule\n", argv[1]);
    return 1;
  }
  // Zero marks a bond that is not proposed. Adding 1 returns to the file's numbering: butane's
  // bond stored as 1 and 2 prints as "bond 2-3 rotamers 3".
  for (size_t i = 0; i < bondValue.size(); ++i)
    if (bondValue[i] != 0)
      std::printf("bond %d-%d rotamers %d\n", file.bonds[i].atom1 + 1, file.bonds[i].atom2 + 1,
                  bondValue[i]);
  for (size_t i = 0; i < atomValue.size(); ++i)
    if (atomValue[i] != 0) std::printf("corner %d\n", static_cast<int>(i) + 1);
  if (BRToMol(mol.get(), bondValue.data(), atomValue.data()) != BR_OK) {
    std::fprintf(stderr, "bondrot_probe: %s: the library refused the selection\n", argv[1]);
    return 1;
  }
  // Two bonds of 3 rotamers give 3*3 = 9 and (3+3)^2 = 36, so method 1. With nothing proposed the
  // counts are 1 and 0, and 0 < 1 gives method 2.
  std::printf("cycles %d %d method %d\n", getCycles(mol.get(), 1), getCycles(mol.get(), 2),
              getMethodBR(mol.get()));
  return 0;
}
