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
#include "abinitio/intbase/primtab.h"
#include "abinitio/scf/bookkeeping.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

// The driver tables as the engine builds them: setdim_ for the first
// functions, getg1a_ for the pair index table, exgen_ for the coefficients.
ov::oneint::harness::DriverTables engine_tables(const BasisArrays& b, const std::vector<double>& xyz) {
  ov::oneint::harness::DriverTables t;
  t.first.resize(static_cast<size_t>(b.nshell));
  std::vector<int32_t> count(static_cast<size_t>(b.nshell));
  int32_t maxtype = 0;
  setdim_(b.nshell, b.shell_info.data(), maxtype, t.first.data(), count.data());
  t.pairs.resize(static_cast<size_t>(b.nbf) * static_cast<size_t>(b.nbf));
  getg1a_(b.nbf, t.pairs.data());
  int32_t nt = 0;
  for (int32_t k = 0; k < b.nshell; ++k) nt += b.shell_info[5 * static_cast<size_t>(k) + 1];
  const size_t n = static_cast<size_t>(nt);
  std::vector<double> exponents(n), pair_factors(n * n);
  std::vector<int32_t> atoms(n), offsets(static_cast<size_t>(b.nshell));
  t.coef.resize(4 * static_cast<size_t>(b.nprim));
  exgen_(b.nshell, b.shell_info.data(), b.nprim, b.EXX.data(), b.CXX.data(), static_cast<int32_t>(xyz.size() / 3),
         xyz.data(), exponents.data(), atoms.data(), nt, pair_factors.data(), offsets.data(), t.coef.data());
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pured = argc == 4 && ov::tools::upper(argv[3]) == "PURED";
  if (argc < 3 || argc > 4 || (argc == 4 && !pured)) {
    std::fputs("usage: oneint file.xyz BASIS [PURED]\n", stderr);
    return 2;
  }
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("oneint", argv[1], mol)) return 1;
  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  std::vector<double> xyz = mol.xyz;
  cvttoau_(natoms, xyz.data());

  const BasisArrays basis = ov::oneint::harness::build_basis(ov::tools::upper(argv[2]), mol.z, pured ? 1 : 0);
  const ov::oneint::harness::Result r = ov::oneint::harness::run(mol.z, xyz, basis, engine_tables(basis, xyz));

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
