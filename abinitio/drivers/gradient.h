// The analytic Hartree-Fock gradient: the cartesian expansion of the
// orbitals, the energy-weighted density, the assembly of the one-electron,
// two-electron, symmetry and nuclear terms, and the gradient table.
//
// Everything here works over the cartesian basis (1, 4, 6 functions per s,
// sp, d shell; d as xx, yy, zz, xy, xz, yz) in which the derivative
// integrals are computed.  Packed matrices are lower triangles by rows,
// element (i, j), j <= i, at i(i-1)/2 + j (1-based).  Gradients are
// (3, natoms), dE/dX in hartree/bohr.
#pragma once

#include <cstdint>

#include "abinitio/intbase/packed_gamma.h"
#include "abinitio/intbase/primtab.h"

// C (nbf x nbf, one orbital per column, the job's basis) into Ccart (ncart x
// nbf): Ccart = T^T C with T the pure-to-cartesian table of getpt_, so a
// pure d function becomes its cartesian image (d0 = -0.5 xx - 0.5 yy + zz,
// d(x2-y2) = 0.86602540378444 (xx - yy), dxy, dxz, dyz) and a pure sp shell
// (p only) fills positions 2-4 with its s slot 0.  first and firstcart are
// each shell's first function in the two bases; T is nbf x ncart scratch,
// read only when some shell carries the pure flag (without one Ccart is a
// copy of C).
void expmos_(const int32_t& nshell, const int32_t* shell_info, const int32_t& nbf, const double* C,
             const int32_t* first, const int32_t& ncart, const int32_t* firstcart, double* Ccart, double* T);

// W (packed over n) = factor sum_{k <= nocc} eps(k) C(i, k) C(j, k); C has n
// rows.  nocc = 0 gives a zero matrix.
void buildewp_(const int32_t& nocc, const int32_t& n, const double& factor, double* W, const double* C,
               const double* eps);

// What grad_ reads, in the order the drivers hand it over.
struct GradArgs {
  bool uhf = false;
  int32_t natoms = 0;
  const int32_t* ian = nullptr;         // atomic numbers (natoms)
  const double* coord = nullptr;        // (3, natoms), bohr
  int32_t nshell = 0;
  const int32_t* shell_info = nullptr;  // (5, nshell)
  const int32_t* firstcart = nullptr;   // first cartesian function of every shell
  const double* EXX = nullptr;
  ov::intbase::PrimitiveTables prim;    // exgen_'s tables of this geometry
  bool use_sym = false;                 // the densities are totally symmetric under the operations below
  int32_t nunique = 1;                  // unique operations, the identity first
  const int32_t* umap = nullptr;        // their atom map (48, natoms)
  const int32_t* smap = nullptr;        // their shell map (48, nshell)
  const double* pmat = nullptr;         // their matrices (9 per operation, column order)
  int32_t ncart = 0;
  const int32_t* atom_shells = nullptr;  // (2, natoms): first shell, count - 1
  int64_t ncpair = 0;
  const double* Pa = nullptr;   // packed total (restricted) or alpha density
  const double* Pb = nullptr;   // packed beta density (unrestricted)
  double* Dsq = nullptr;        // ncart^2 scratch: square Pa
  double* Dbsq = nullptr;       // ncart^2 scratch: square Pb (unrestricted)
  const double* W = nullptr;    // packed energy-weighted density, both spins
  const int32_t* iac = nullptr;  // cartesian pair index table (ncart, ncart)
  int32_t* shell_pairs = nullptr;  // nshell^2 integers
  double* zreal = nullptr;         // natoms + 1
  int32_t* pair_atoms[2] = {nullptr, nullptr};  // d-shell pair list, natoms(natoms - 1) each
  int32_t* pair_cost = nullptr;                 // its estimates
  double grad_cut = 1.0e-7;  // handed to the d-shell terms
  double* scratch = nullptr;  // gradient scratch, grad_scratch_words
  int64_t scratch_words = 0;
  double* gradient = nullptr;  // out
  int32_t partial = 0;                  // 1: only the free atoms' gradient is wanted
  const int32_t* free_atoms = nullptr;  // 1 free, 0 frozen (natoms)
  double xfac = 1.0;                    // exchange weight of the two-electron terms
  // An optional non-separable Gamma over the cartesian pairs (iac), added to
  // the two-electron factors; its two-particle energy is 1/2 sum Gamma(mn,
  // ls) (mn|ls).  Null: the Hartree-Fock gradient.
  ov::intbase::PackedGamma gamma{};
};

namespace ov::drivers {

// Ordered atom pairs (I, J), I != J, whose d-shell two-electron terms are
// computed one block each: every such pair when some shell is a d shell
// (the frozen atoms' pairs too, since a pair files three- and four-centre
// quartets of other atoms under it), none otherwise.
int64_t dshell_pair_count(int32_t natoms, int32_t maxtype);

// Words of gradient scratch grad_ needs: one 3 natoms block per d-shell
// pair and the block of the s/sp and one-electron terms.
int64_t grad_scratch_words(int32_t natoms, int32_t maxtype);
// The d-shell pair list in the order it is worked: every ordered pair with
// its cost estimate (sum over the two atoms' shells of type + 1), sorted by
// decreasing estimate with the exchange sort the blocks are summed in.
// Returns the pair count.
int64_t dshell_pairs(int32_t natoms, const int32_t* shell_info, const int32_t* atom_shells, int32_t* I, int32_t* J,
                     int32_t* cost);

}  // namespace ov::drivers

// The gradient of a converged wave function into a.gradient: one-electron
// terms, d-shell and s/sp two-electron terms over the symmetry-unique
// pieces, their completion by the operations, then the nuclear repulsion
// derivative.  With partial set the frozen atoms' rows are 0 (their sums
// leave out the quartets of frozen atoms only).  Scratch short of
// grad_scratch_words ends the job with code 9 before anything is written.
void grad_(const GradArgs& a);

// The gradient table of natoms atoms (ian, gradient (3, natoms)).
void prgrad_(const int32_t& natoms, const int32_t* ian, const double* gradient);
