// Pieces the restricted and unrestricted in-core loops share: the cycle
// limit, the symmetry hooks and the printed lines.  Private to the SCF
// sources.
#pragma once

#include <cstdint>
#include <string>

#include "abinitio/scf/scf_incore.h"

namespace ov::scf::incore {

// The point-group tables handed through to symgcl_ and fsymeig_ (scf_incore.h).
using SymmetryArgs = ov::scf::ScfSymmetry;

// Maximum cycles from control word 3 and the occupied count.
int32_t max_cycles(int32_t word3, int32_t nocc);

// Symmetrises the packed G (order n) when the flag asks for it; W: packed work.
void symmetrise(const SymmetryArgs& sym, double* G, double* W, const int32_t& n, const int32_t* IA);

// The density step before every skeleton Fock build: when two-electron
// matrices are symmetrised, a density that is not totally symmetric is
// replaced by its group average (symden_).  T, W: packed work.
void symmetric_density(const SymmetryArgs& sym, double* P, double* T, double* W, const int32_t& n,
                       const int32_t* IA);

// Expands the packed Fock matrix into C and diagonalises it in the basis X:
// C receives the orbitals, eps the ascending orbital energies.
void diagonalise(const SymmetryArgs& sym, const int32_t& n, const double* Fpacked, const double* X,
                 double* C, double* eps, double* Wsq);

// "  SCF converged to " g8.2 " in " i3 " cycles. ", after an empty line.
std::string converged_line(double rms, int32_t cycle);

}  // namespace ov::scf::incore
