// Starting orbitals of the SCF: core-Hamiltonian and extended-Hueckel
// guesses, the HOMO/LUMO alteration after a guess, and the retired
// semi-empirical guess kind.
//
// n basis functions; H and S packed (lower triangle row by row); X the n x n
// orthogonalising transformation; C (n x n, column order) receives one
// orbital per column in ascending energy, E the n orbital energies.  An odd
// symmetry flag diagonalises per irreducible representation with fsymeig_
// (nrep, cnt1, cnt2 and work2 handed to it), an even one with fnsyeig_.
// work is n x n scratch.  Headers are printed above print level 1.
#pragma once

#include <cstdint>

void corguess_(const int32_t& n, const double* H, const double* X, double* C, double* E,
               double* work, const int32_t& symflag, const int32_t& nrep, const int32_t* cnt1,
               const int32_t* cnt2, double* work2, const int32_t& print);

// Extended Hueckel for the minimal basis: diagonal energies from the
// parameter table by atom (Z = 1..54) and period, off-diagonal
// 0.875 (e_i + e_j) S_ij.  minimal_flag 1 adds the five 3d functions of the
// STO-3G* basis (energy +Z) to the atoms Z = 11..18.  Ends the job with
// code 74 for an atom beyond the table and with code 1 when n is not the
// minimal-basis size of the molecule.
void huckel_(const int32_t& natoms, const int32_t* ian, const int32_t& n, const int32_t& minimal_flag,
             const double* S, const double* X, double* work, double* C, double* E,
             const int32_t& symflag, const int32_t& nrep, const int32_t* cnt1, const int32_t* cnt2,
             double* work2, const int32_t& print);

// Alters the guess orbitals, a and b being the alpha and beta HOMO columns:
// mode 1 swaps alpha columns a, a+1; 2 swaps beta columns b, b+1; 3 both;
// 4 sets alpha a = (a+1 + a) 0.707106781 and beta b = (b - (b+1))
// 0.707106781; other modes change nothing.  A restricted calculation
// (uhf_flag 0) with a mode other than 1 ends the job with code 1, and so
// does an action whose HOMO column has no LUMO column beside it or that
// names a HOMO of a spin without electrons.
void altmos_(const int32_t& uhf_flag, const int32_t& mode, const int32_t& a, const int32_t& b,
             const int32_t& n, const int32_t& print, double* Ca, double* Cb);

// The retired guess kind: one message, nothing else read or written.
void seguess_(const int32_t& n, const double* S, double* C, double* E);

#include "abinitio/basis/basis_index.h"
#include "abinitio/frame/options.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/symmetry/symmetry_tables.h"

namespace ov::scf {

// What the guess stage of a driver reads.
struct GuessRequest {
  int32_t kind = kGuessCore;  // a GuessKind (frame/options.h)
  int32_t alter = 0;          // HOMO/LUMO alteration mode (none below 1)
  int32_t minimal = 0;        // huckel_'s minimal-basis flag
  int32_t print = 0;
  bool uhf = false;
  int32_t nalpha = 0, nbeta = 0;
  int32_t natoms = 0;
  const int32_t* ian = nullptr;
  const double* coord = nullptr;  // (3, natoms), bohr
  ov::basis::BasisView basis;
  const int32_t* first = nullptr;  // first function of every shell
  const double* H = nullptr;       // packed core Hamiltonian
  const double* X = nullptr;       // orthogonaliser
  const double* S = nullptr;       // packed overlap
  int32_t symeig = 0;              // odd: diagonalise per representation
  const ov::symmetry::SymmetryTables* sym = nullptr;
  double* Wsq = nullptr;      // n x n work
  double* eigwork = nullptr;  // n x n work
  double *EIGA = nullptr, *CMOA = nullptr, *EIGB = nullptr, *CMOB = nullptr;  // out (beta: unrestricted)
  // The line of a failed archive guess (the single-point driver has its own).
  const char* fallback_text = " Initial Wavfunction failed. Using core guess";
};

// The starting orbitals of kind r.kind: the retired kind, or the previous
// archive's orbitals (a failed read falls back to the core guess, with the
// line r.fallback_text at print level 2 or more), the core or the Hueckel guess (copied to beta for an unrestricted
// job), then the alteration.  Returns the kind that was used.  Its work
// from w is handed back.
int32_t starting_orbitals(const GuessRequest& r, ov::frame::WorkArray& w);

}  // namespace ov::scf
