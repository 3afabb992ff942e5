// geomtables: prints the distance, bond-angle and dihedral-angle tables of a
// molecule, as the engine prints them at PRINTLEV 3 and above.
//
//   geomtables file.xyz
//
// Coordinates are read in Angstrom.  Exit status: 0, 1 for unusable input,
// 2 when some atoms are too close (the tables are printed all the same).
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "abinitio/matrix/printing.h"
#include "tools/xyz/xyz.h"
#include "utils/output.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: geomtables file.xyz\n"
               "  prints the interatomic distances, bond angles and dihedral angles\n"
               "  of the molecule in file.xyz (coordinates in Angstrom)\n",
               stderr);
    return 1;
  }
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("geomtables", argv[1], mol)) return 1;
  const int32_t n = static_cast<int32_t>(mol.z.size());
  std::vector<int32_t> list(n);
  std::vector<double> R(static_cast<size_t>(n) * n);
  int32_t bad = 0;
  prntgeom_(n, mol.xyz.data(), list.data(), R.data(), bad);
  ov::out::flush_unit();
  return bad ? 2 : 0;
}
