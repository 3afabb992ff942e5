// The Cartesian energy gradient by finite differences of single-point
// energies (oveg_), for the constrained optimisers when the job asks for
// numerical derivatives (OPT=NUMERICAL).  With symmetry on only the
// symmetry-unique atoms are displaced and symgrad_ fills the others.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/drivers/single_point.h"
#include "abinitio/symmetry/group_search.h"

// Its argument list as one record, in the order of the callers' lists; the
// arrays are the caller's.
struct NumgradArgs {
  int32_t natoms = 0;                //  1
  int32_t n = 0;                     //  2 3 natoms
  const int32_t* ian = nullptr;      //  3 atomic numbers
  // 4 in/out: the reference geometry (3, natoms), bohr.  Each coordinate is
  // displaced and then put back bit for bit.
  double* coord = nullptr;
  // 5 out: every displaced geometry handed to oveg_; on return, with
  // symmetry on, the reference geometry as symtry_ leaves it.
  double* disp = nullptr;
  ov::basis::BasisView basis;        //  6-11 passed through to oveg_
  int32_t use_sym = 0;               // 12 logical (bit 0): point-group symmetry in use
  // 13, 14, 17, 19, 21 in/out: the point group (family, order, operations,
  // the 48 x natoms operation table and the matrices), the caller's arrays.
  // symtry_ overwrites them at each displaced geometry; they are restored
  // at the end.  use_sym of this record is not read.
  ov::symmetry::PointGroup group;
  int32_t nunique = 0;               // 15 symmetry-unique atoms (mmnumdof_)
  const int32_t* unique = nullptr;   // 16 the unique atoms, 1-based
  // 18, the rotation of each displaced geometry into its standard
  // orientation, is numgrad_'s own: the callers' frame rotation, which they
  // read again after the gradient, stays as it was.
  int32_t cycle = 1;                 // 22 optimisation cycle; 1 forces central differences
  int32_t charge = 0;                // 23
  int32_t mult = 1;                  // 24
  // 25: the caller's option words.  Word 6 (kOptSkipGuess) becomes 1 unless
  // it is 2; word 49 (kOptPrint) is changed during the call and put back.
  int32_t* iopt = nullptr;
  const double* ropt = nullptr;      // 26
  // 27, 28: work of 8-byte words.  Its front holds the saved operation
  // table (nops x natoms integers, two to a word); oveg_ gets the rest,
  // and symgrad_'s natoms integers of scratch come after the saved table.
  double* work = nullptr;
  int64_t work_size = 0;
  double energy = 0.0;               // 29 the energy at the reference geometry
  // 30-33: the orbitals of the reference geometry (nbf and nbf x nbf, the
  // beta ones read for an unrestricted job only).  Every displaced SCF
  // starts from them, turned into its geometry's frame; they come back
  // unchanged.
  double* EIGA = nullptr;
  double* CMOA = nullptr;
  double* EIGB = nullptr;
  double* CMOB = nullptr;
  double* mp2_density_a = nullptr;   // 34, 35 passed to oveg_ as its 27 and 28
  double* mp2_density_b = nullptr;
  double* onee_scr = nullptr;        // 36 one-electron scratch
  int64_t onee_scr_words = 0;
  const double* prev_step = nullptr; // 37 the optimiser's last step (n)
  const double* prev_grad = nullptr; // 38 its previous gradient (n)
  const double* hessian = nullptr;   // 39 not read
  double* grad = nullptr;            // 40 out: the gradient (3, natoms), hartree/bohr
  int32_t status = 0;                // 41 out: oveg_'s status
  int32_t partial = 0;               // 42 option word 87: frozen atoms in use when 1
  const int32_t* frozen = nullptr;   // 43 per atom, 0 frozen
  bool formsv_failed = false;        // in and out, as OvegArgs::formsv_failed
};

// oveg_'s record of the energy at a.coord with the point group of a, over
// the given work.
OvegArgs numgrad_energy_record(const NumgradArgs& a, double* work, int64_t words);

// Words of work numgrad_ keeps for itself in front of oveg_'s share.
int64_t numgrad_reserved_words(int32_t natoms, int32_t nops);

// Fills a.grad, in the frame of a.coord (the optimiser's): one forward
// energy per component when the cycle is not the first and both the
// previous gradient (at least 0.003) and the previous step (at least 0.001)
// are large there, two (central) otherwise.  With symmetry on, a component
// that the site symmetry of its atom makes vanish is 0.0 without an energy,
// and each displaced SCF runs in its geometry's standard orientation.
// Frozen atoms (partial 1, flag 0) are not displaced and their gradient is
// not written.  Ends the job with code 22 when an SCF at a displaced
// geometry fails, 9 when the work array cannot hold the reserved words.
void numgrad_(NumgradArgs& a);

// Expresses the orbitals C (nbf x nbf by columns, over the basis b) in a
// frame turned by R (3 x 3 by columns: a position x becomes R x, about any
// centre): per atom, the p components of each sp or p shell are turned as
// a vector and the d components of each d shell (cartesian xx, yy, zz, xy,
// xz, yz with xy, xz, yz normalised sqrt(3) apart; or pure d0, d(x2-y2),
// dxy, dxz, dyz) as a quadratic form; s functions stay.  False, with C
// unchanged, for a shell type outside 0..2 or a function count other than
// b.nbf.
bool turn_orbitals(const ov::basis::BasisView& b, const double* R, double* C);
