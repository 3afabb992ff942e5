// The numerical Hessian (ovfreq_): finite differences of analytic gradients
// over the symmetry-unique atoms, the rows of the equivalent atoms from the
// operations, symmetrised and, for groups that are not simple, averaged over
// the group.  A checkpoint archive follows every unique atom; a termination
// request ends the run there; RESTART resumes from such a checkpoint.
//
// Coordinates (3, natoms) bohr; gradients hartree/bohr; the Hessian n x n,
// column order, hartree/bohr^2, row c = d g / d x(c) while it is built and
// symmetric on return.  Logicals are int32, true -1, only bit 0 tested.
// Working values are set afresh on each call.
#pragma once

#include <cstdint>
#include <string_view>

#include "abinitio/basis/basis_index.h"
#include "abinitio/drivers/driver.h"

// One energy-and-gradient call (ovef2_, or a test's model surface): memory
// model, job kind, driver record.
using FreqGradientCall = void (*)(int32_t model, int32_t job_kind, DriverArgs& a);
// The gradient table of natoms atoms.
using FreqGradientPrint = void (*)(const int32_t& natoms, const int32_t* ian, const double* g);

// The argument list of ovfreq_ as one record; the arrays are the caller's.
struct FreqArgs {
  int32_t natoms = 0;               //  1 atoms N
  int32_t n = 0;                    //  2 coordinates, 3N
  const int32_t* ian = nullptr;     //  3 atomic numbers (N)
  double* coord = nullptr;          //  4 in/out (3, N) bohr: displaced in place, restored
  double* work_xyz = nullptr;       //  5 work (3, N): the driver's geometry, rotg_ scratch
  std::string_view basis_name;      //  6 for the checkpoint (15 characters)
  ov::basis::BasisView basis;       //  7-12 passed to the driver
  int32_t usesym = -1;              // 13 use point-group symmetry
  char group[4] = "C1 ";            // 14 in/out: generic group name
  int32_t order = 1;                // 15 in/out: main-axis order
  int32_t* unique = nullptr;        // 16 out (N): the unique atoms first
  int32_t nops = 1;                 // 17 in/out: operations
  double* Q = nullptr;              // 18 out (9): frame rotation, column order
  int32_t* atom_map = nullptr;      // 19 in/out (48, N)
  int32_t* saved_map = nullptr;     // 20 work (nops, N): the undisplaced atom map
  double* ops = nullptr;            // 21 in/out: 48 slots of 9
  int32_t charge = 0;               // 22
  int32_t mult = 1;                 // 23
  int32_t* iopt = nullptr;          // 24 in/out: word 6 may become 1
  const double* ropt = nullptr;     // 25
  double grad_cut = 1.0e-7;         // 26 passed to the driver
  double* work = nullptr;           // 27 work; symtrize_ takes 3 n^2 words of it
  int64_t work_size = 0;            // 28 its words
  double* EIGA = nullptr;           // 29-32 in/out: start orbitals, results of each call
  double* CMOA = nullptr;
  double* EIGB = nullptr;
  double* CMOB = nullptr;
  double* P2A = nullptr;            // 33, 34 not used
  double* P2B = nullptr;
  double* onee_scr = nullptr;       // 35 one-electron scratch of the driver
  int64_t onee_scr_words = 0;
  double* grad_fwd = nullptr;       // 36 work (n): forward or reference gradient
  double* grad_bwd = nullptr;       // 37 work (n): backward gradient
  double* hess = nullptr;           // 38 out (n, n)
  int32_t status = 0;               // 39 out: the last driver call's status
  const int32_t* free_atoms = nullptr;  // 40 passed to the driver
  int32_t model = 3;                // 41 memory model: 1 direct, 2 hybrid, else in core

  // The job's blocked-orthogonalisation failure (DriverArgs::formsv_failed).
  bool formsv_failed = false;
  // The gradient call and the gradient table; null picks ovef2_ and
  // prgrad_ (tests give a model surface).
  FreqGradientCall gradient_call = nullptr;
  FreqGradientPrint print_gradient = nullptr;
};

// Words of work the caller must give: symtrize_'s three n x n blocks.
inline int64_t ovfreq_words(int32_t n) { return 3 * int64_t{n} * n; }

// The whole Hessian estimate.  Ends the run with code 1 on a failed restart
// read, 9 when symmetrisation needs more work than given, 14 after a
// termination request (once that atom's checkpoint is written) and 22 when
// a displaced SCF fails (the last checkpoint stays).
void ovfreq_(FreqArgs& a);
