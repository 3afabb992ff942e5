// The in-core MP2 driver: the closed-shell MP2 correlation energy, and on
// request the MP2 density correction, from the plain in-core store that the
// SCF used.  The driver owns no memory: every intermediate is laid out in
// the caller's work array, whose need is checked before anything is written.
#pragma once

#include <cstdint>

namespace ov::mp2 {

// The driver's inputs.  Orbitals ascend in energy; arrays are the caller's.
struct Mp2Request {
  int32_t mode = 1;        // 2 energy and density; any other value energy only
  int32_t print = 0;       // above 0: the summary line
  int32_t store_kind = 1;  // 0 square store, 1 packed store (transform.h)
  int32_t open_shell = 0;  // bit 0 set: unrestricted orbitals, three spin cases
  int32_t ncore = 0;       // frozen orbitals (ncore_, or 0 for all electrons)
  int32_t nalpha = 0;      // occupied alpha orbitals; restricted: doubly occupied
  int32_t nbeta = 0;       // occupied beta orbitals; restricted: 0
  int32_t nbf = 0;
  const double* eps_a = nullptr;  // alpha orbital energies (nbf)
  const double* eps_b = nullptr;  // beta orbital energies, unrestricted only
  const double* C_a = nullptr;    // alpha coefficients (nbf x nbf, column p = orbital p)
  const double* C_b = nullptr;    // beta coefficients, unrestricted only
  const int32_t* ia = nullptr;    // pair index table (nbf x nbf)
  const int32_t* lists = nullptr; // pair lists (2 npair: larger, then smaller index)
  int64_t npair = 0;
  const double* store = nullptr;  // plain (ij|kl) in the layout of store_kind
  double* work = nullptr;         // work array of 8-byte words
  int64_t work_words = 0;         // its usable length
};

// The driver's results.  The density arrays are the caller's (npair words
// each, packed lower triangle by rows, AO basis) and are written on the
// density path only.
struct Mp2Result {
  double energy = 0.0;        // correlation energy (negative)
  double* dens_a = nullptr;   // alpha (restricted: the whole) density correction
  double* dens_b = nullptr;   // beta correction, unrestricted only
  int64_t status = 0;         // -1 too little work space; else the words of the layout used
                              // (the unrestricted density path leaves it as it was)
};

// Words the driver needs for a job: the larger of the planning formula and
// the extent of the layout of its path (saturating, never wrapping);
// open_shell: the unrestricted layouts.
int64_t requirement(int32_t mode, int32_t ncore, int32_t nalpha, int32_t nbeta, int32_t nbf, bool open_shell = false);

}  // namespace ov::mp2

// Checks on entry that every virtual orbital lies above every correlated
// occupied one, per spin for open shells (else the job ends with code 1:
// the denominators would vanish or change sign); reports too little work space as status -1 with its message,
// whatever the print level, leaving the energy and densities unwritten.
void drvmp2_(const ov::mp2::Mp2Request& r, ov::mp2::Mp2Result& out);
