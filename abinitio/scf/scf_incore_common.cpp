/*
 * Wraps the matrix and symmetry kernels in the steps an SCF cycle takes around its Fock build:
 * density averaging before it, symmetrisation of the two-electron matrix after it, then
 * diagonalisation.
 */
#include "abinitio/scf/scf_incore_common.h"

#include <algorithm>

#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/density_symmetry.h"
#include "abinitio/symmetry/symgcl.h"
#include "utils/format.h"

namespace ov::scf::incore {

int32_t max_cycles(int32_t word3, int32_t nocc) {
  if (word3 > 0) return word3;
  // The count is raised to 50 before doubling: 5 occupied orbitals give 100 cycles, 60 give 120.
  if (word3 < 0) return 2 * std::max(nocc, 50);
  return 50;
}

void symmetrise(const SymmetryArgs& sym, double* G, double* W, const int32_t& n, const int32_t* IA) {
  // Returning here keeps the table pointers, null by default, out of the offset below.
  if (sym.symg % 2 == 0) return;
  // The pure d matrices of the operations follow their cartesian ones.
  const double* dmat_pure = sym.dmat + int64_t{36} * sym.nops;
  symgcl_(G, W, n, IA, sym.nshell, sym.nops, sym.shell_map, sym.inverse, sym.pmat, sym.dmat,
          dmat_pure, sym.first, sym.nfn);
}

// Must precede the density difference, so that the P later saved as Pold is the averaged one.
void symmetric_density(const SymmetryArgs& sym, double* P, double* T, double* W, const int32_t& n,
                       const int32_t* IA) {
  if (sym.symg % 2 == 0) return;
  symden_(P, T, W, n, IA, sym.nshell, sym.nops, sym.shell_map, sym.inverse, sym.pmat, sym.dmat, sym.first,
          sym.nfn);
}

void diagonalise(const SymmetryArgs& sym, const int32_t& n, const double* Fpacked, const double* X,
                 double* C, double* eps, double* Wsq) {
  // This overwrites the previous orbitals, so their density must already be built; Fpacked stays
  // intact for the next incremental build.
  expand_(n, Fpacked, C);
  if (sym.symeig % 2 != 0)
    fsymeig_(n, C, X, eps, Wsq, sym.eigwork, sym.nrep, sym.cnt, sym.deg);
  else
    fnsyeig_(n, C, X, eps, Wsq);
}

std::string converged_line(double rms, int32_t cycle) {
  return "  SCF converged to " + ov::fmt::G(rms, 8, 2) + " in " + ov::fmt::I(cycle, 3) + " cycles. ";
}

}  // namespace ov::scf::incore
