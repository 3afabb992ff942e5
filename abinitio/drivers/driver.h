// The argument list shared by the energy and gradient drivers of the
// in-core, direct and hybrid memory models, as one record.
//
// Arrays are the caller's and 1-based in their meaning; square matrices are
// column order.  Coordinates are bohr, 3 per atom.  The shell records hold 5
// words per shell (type 0 s, 1 sp, 2 d; primitives; first primitive; atom;
// pure mark), the shells of one atom together and the atoms in order.
#pragma once

#include <cstdint>

#include "abinitio/basis/basis_index.h"
#include "abinitio/frame/options.h"
#include "abinitio/symmetry/group_search.h"

namespace ov::twoint {
struct TwoElectronRequest;
}
namespace ov::scf {
struct DirectFockCounters;
}

struct DriverArgs {
  int32_t natoms = 0;                   //  1 atoms
  const int32_t* ian = nullptr;         //  2 atomic numbers (natoms)
  const double* coord = nullptr;        //  3 coordinates (3, natoms), bohr, standard orientation
  // 4-9: the basis, the job's record as it is: nbf functions, nshell shells
  // with their records (5, nshell), nprim primitives with exponents and
  // coefficients (4, nprim: s, p, d, spare).
  ov::basis::BasisView basis;
  // 10-15: the point group, the job's record as it is: symmetry in use, the
  // family (3 characters), the main-axis order, nops operations (at most
  // 48, the identity first) with image atoms (48, natoms) and matrices (48
  // slots of 9); only read.
  ov::symmetry::PointGroup point_group;
  int32_t charge = 0;                   // 16
  int32_t mult = 1;                     // 17
  const int32_t* iopt = nullptr;        // 18 integer options, words 0..99 (read only)
  const double* ropt = nullptr;         // 19 real options, words 0..99 (read only)
  double grad_cut = 1.0e-7;             // 20 handed to the d-shell derivative code
  double* work = nullptr;               // 21 work array of 8-byte words
  int64_t work_size = 0;                // 22 its length
  double energy = 0.0;                  // 23 out: total energy, hartree
  double energy2 = 0.0;                 // 23 out: with MP2, E(HF) + E2; else 0
  double* EIGA = nullptr;               // 24 alpha (or restricted) orbital energies (nbf)
  double* CMOA = nullptr;               // 25 alpha coefficients (nbf, nbf), one orbital per column
  double* EIGB = nullptr;               // 26 beta orbital energies (unrestricted only)
  double* CMOB = nullptr;               // 27 beta coefficients (unrestricted only)
  // 28: scratch of the one-electron integrals, at least 15 natoms + 9 words:
  // nine vectors of natoms + 1 words, then 5 natoms Boys values, then
  // 2 natoms integers.
  double* onee_scr = nullptr;
  int64_t onee_scr_words = 0;
  double* gradient = nullptr;           // 29 out: gradient (3, natoms), job kind 2 only
  int32_t status = 0;                   // 30 out: 0 success, -29 SCF not converged, -1 (-9 direct) MP2 short of work
  const int32_t* free_atoms = nullptr;  // 31 1 free, 0 frozen (natoms)
  int32_t job_kind = 1;                 // 32 1 energy, 2 energy and gradient
  // 33 in and out: the job's blocked orthogonalisation has failed; a call
  // that finds the blocks singular sets it, and no later call of the same
  // job builds symmetry-adapted orbitals.  Another job starts with false.
  bool formsv_failed = false;
  // Test hook: counts of the direct SCF's batches, handed to its Fock builds.
  ov::scf::DirectFockCounters* direct_counters = nullptr;
  // The MP2 density corrections (npair words each, AO basis, packed lower
  // triangle), written in MP2 mode 2; the caller's, or none.
  double* P2A = nullptr;
  double* P2B = nullptr;
};

// Words of the one-electron scratch (argument 28) for natoms atoms.
inline constexpr int64_t onee_scratch_words(int64_t natoms) { return 15 * natoms + 9; }

// Energy (job kind 1) of the job with every two-electron integral held in
// memory in double precision.  Carves its scratch from work, allocates the
// integral stores as labelled blocks ("OVEF ...") and frees them before it
// returns.  Results: energy, the orbitals and status; the option words are
// only read (scf_settings).  Ends the job with code 1 for an impossible
// electron split, 9 for too little work space and 66 for a numerically
// linearly dependent basis.  With MP2 (iopt[kOptMp2] not 0) a converged
// SCF is followed by the in-core MP2 step (mp2_step.h): energy2, P2A in
// mode 2, and status -1 when the work is short for it.
void orvaneincore_(DriverArgs& a);
// The same with the supermatrix filled by fill_store (the driver tests give
// a filler over fixture integrals).
void orvaneincore_(DriverArgs& a, void (*fill_store)(const ov::twoint::TwoElectronRequest&));

// The same energy with no integral stored: the direct SCF recomputes the
// screened integrals in every cycle.  Ends the job with code 9 when the
// free space left for the direct SCF is too small for its batches.  With
// MP2 a converged SCF is followed by the direct MP2 step
// (mp2_direct_step.h): energy2, and status -9 when not one orbital's batch
// fits the MEMORY limit.
void orvanedirect_(DriverArgs& a);

// The closed-shell energy with the integrals held in single precision for
// a first SCF, refined by the direct SCF from its orbitals.  An
// unrestricted job ends with code 1.  MP2 as in orvanedirect_.
void orvanehybrid_(DriverArgs& a);

// One energy-and-gradient call with the driver of the memory model: 1
// direct, 2 hybrid (direct for an unrestricted job), any other in core.
void ovef2_(int32_t model, int32_t job_kind, DriverArgs& a);

