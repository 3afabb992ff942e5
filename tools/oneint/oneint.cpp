// oneint file.xyz BASIS [PURED]: the overlap S and core Hamiltonian H the
// engine computes for the atoms of an xyz file (Angstrom; 1 bohr =
// 0.529177249 Angstrom) in a built-in basis, without symmetry.  PURED makes
// the d shells that follow the keyword pure.  Prints "nbf n", then one line
// "i j S H" per packed element (i >= j), 10 decimals.
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pured = argc == 4 && upper(argv[3]) == "PURED";
  if (argc < 3 || argc > 4 || (argc == 4 && !pured)) {
    std::fputs("usage: oneint file.xyz BASIS [PURED]\n", stderr);
    return 2;
  }
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  try {
    mol = ov::tools::read_xyz(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oneint: %s\n", e.what());
    return 1;
  }
  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  std::vector<double> xyz = mol.xyz;
  cvttoau_(natoms, xyz.data());

  const BasisArrays basis = ov::oneint::harness::build_basis(upper(argv[2]), mol.z, pured ? 1 : 0);
  const ov::oneint::harness::Result r = ov::oneint::harness::run(mol.z, xyz, basis);

  ov::out::write_line(ov::fmt::FreeLine().text("nbf").integer(basis.nbf).str());
  for (int32_t i = 1; i <= basis.nbf; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      const int64_t k = ov::mat::packed_at(i, j);
      ov::out::write_line(ov::fmt::I(i, 5) + ov::fmt::I(j, 5) + ov::fmt::F(r.S[k], 20, 10) +
                          ov::fmt::F(r.H[k], 20, 10));
    }
  ov::out::flush_unit();
  return 0;
}
