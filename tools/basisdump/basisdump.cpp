// Probe: builds the basis of a molecule and prints the shell tables.
//
//   basisdump file.xyz NAME [PURED] [SONLY]
//
// NAME is a built-in basis name (any case) or XBASIS, which reads the basis
// file of the current directory.  Printed: nshell, nprim, nbf, then per shell
// its type, primitive count, atom and pure mark, and per primitive EXX and
// the four CXX slots to 10 significant digits.
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/genbasis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/frame/exit.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {
int usage() {
  std::fprintf(stderr, "usage: basisdump file.xyz NAME [PURED] [SONLY]\n");
  return 2;
}

std::string e10(double v) { return ov::fmt::E(v, 17, 9, 1); }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  int32_t flags[2] = {0, 0};
  for (int k = 3; k < argc; ++k) {
    const std::string opt = ov::tools::upper(argv[k]);
    if (opt == "PURED") flags[0] = 1;
    else if (opt == "SONLY") flags[1] = 1;
    else return usage();
  }
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("basisdump", argv[1], mol)) return 2;
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);

  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  const std::string name = ov::tools::upper(argv[2]);
  maxorbs = ov::basis::estimate_basis_limits(natoms, mol.z.data(), false);
  BasisArrays b;
  b.allocate(maxorbs);
  if (name == "XBASIS")
    fndgbas_(natoms, mol.z.data(), flags, b.shell_capacity(), b.nshell, b.shell_info.data(), b.nbf,
             b.primitive_capacity(), b.nprim, b.EXX.data(), b.CXX.data());
  else
    getbas_(name, flags, natoms, mol.z.data(), b.nshell, b.shell_info.data(), b.nprim, b.EXX.data(), b.CXX.data(),
            b.nbf);

  using ov::fmt::I;
  using ov::out::write_line;
  write_line("nshell " + I(b.nshell, 6));
  write_line("nprim  " + I(b.nprim, 6));
  write_line("nbf    " + I(b.nbf, 6));
  for (int32_t i = 1; i <= b.nshell; ++i) {
    write_line("shell" + I(i, 5) + "  type" + I(b.type(i), 2) + "  nprim" + I(b.nprim_of(i), 3) + "  atom" +
               I(b.atom(i), 4) + "  pure" + I(b.pure(i), 2));
    for (int32_t k = b.first(i); k < b.first(i) + b.nprim_of(i); ++k)
      write_line(e10(b.exponent(k)) + e10(b.coef(k, 1)) + e10(b.coef(k, 2)) + e10(b.coef(k, 3)) +
                 e10(b.coef(k, 4)));
  }
  ov::out::flush_unit();
  return 0;
}
