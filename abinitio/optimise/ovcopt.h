// The unconstrained geometry optimisation (ovcopt_): minimum or transition
// state in Cartesian coordinates, cycle after cycle the point group, one
// energy and gradient driver call, the Hessian update and decomposition, an
// eigenvector-following, GDIIS or line-search step, the convergence test, a
// checkpoint archive and the listing.  do_grad_mod_ zeroes frozen gradients.
//
// Coordinates: 3 per atom (x, y, z of atom 1 first), bohr on entry and on
// return; gradients hartree/bohr; the Hessian n x n, column order,
// hartree/bohr^2.  Logicals are int32, true -1, only bit 0 tested.  Working
// values live in static storage: not re-entrant.
#pragma once

#include <cstdint>
#include <string_view>

#include "abinitio/basis/basis_index.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/optimise/gdiis.h"

// The energy call of one geometry (a driver of abinitio/drivers, or a test's
// model), and the gradient at the geometry whose SCF it has just converged
// (scfgrad_), with the partial-minimisation word.
using OptimiserDriver = void (*)(DriverArgs& a);
using OptimiserGradient = void (*)(DriverArgs& a, int32_t partial);

// The optimiser's argument list as one record; the arrays are the caller's.
// The constrained optimisers take the same record.
struct OptimiserArgs {
  int32_t natoms = 0;                 //  1 atoms N
  int32_t n = 0;                      //  2 coordinates, 3N
  const int32_t* ian = nullptr;       //  3 atomic numbers (N)
  double* coord = nullptr;            //  4 in/out: bohr; the last evaluated geometry on return
  std::string_view basis_name;        //  5 for the archive (15 characters)
  ov::basis::BasisView basis;         //  6-11, passed through
  int32_t usesym = -1;                // 12 in/out: symmetry in use; cleared on loss of symmetry
  int32_t charge = 0;                 // 13
  int32_t mult = 1;                   // 14
  int32_t* iopt = nullptr;            // 15 in/out: only word 6 is written back
  double* ropt = nullptr;             // 16 in/out: penopt_ may set real word 8
  double* work = nullptr;             // 17 work ("OV SCR")
  int64_t work_size = 0;              // 18 its words
  double energies[2] = {0.0, 0.0};    // 19 out: E(HF), E(MP2)
  double rmsg = 1.0;                  // 20 out: RMS gradient of the last cycle
  int32_t symcheck = -1;              // 21 in/out: the symmetry-check flag of gethes_
  double* hess = nullptr;             // 22 in/out: n x n ("OV HESS")
  double* EIGA = nullptr;             // 23-26 in/out: orbitals, the drivers' guess and result
  double* CMOA = nullptr;
  double* EIGB = nullptr;
  double* CMOB = nullptr;
  double* onee_scr = nullptr;         // 27 one-electron scratch of the drivers
  int64_t onee_scr_words = 0;
  int32_t status = 0;                 // 28 out: 0, -2 cycle limit, -29 SCF failure; 99 / -99
  const int32_t* frozen = nullptr;    // 29 per atom, 0 frozen (with kOptPartial)
  const int32_t* label_list = nullptr;  // 30 label numbers of proptl_
  const char* labels = nullptr;       // 31 8 characters per atom
  int32_t model = 3;                  // 32 memory model: 1 direct, 2 hybrid, else in core

  // The UNITS=AU mark of the listings, and the job's blocked
  // orthogonalisation failure (DriverArgs::formsv_failed), in and out.
  int32_t print_fix = 0;
  bool formsv_failed = false;
  // The energy and gradient calls; null picks the driver of the memory
  // model and scfgrad_ (tests give a model surface).
  OptimiserDriver driver = nullptr;
  OptimiserGradient gradient = nullptr;
};

// Words of the optimiser's own blocks for n coordinates, N atoms and k GDIIS
// points: the fixed blocks, the GDIIS stores and the symmetry blocks.  The
// drivers get the rest of the work array.
int64_t ovcopt_words(int32_t natoms, int32_t n, int32_t k);

// One whole optimisation.  Ends the job with code 1 for a followed mode
// beyond n, atoms too close, numerical gradients, an energy rise that
// looks like an excited state or STEP=REDUCE / STEP=LINE with analytic MP2
// gradients; 68 when an MP2 run's energy rise would switch the automatic
// line search on; 9 when the work array cannot hold its own blocks
// ("Insufficient memory for optimization in OVCOPT").  Everything else is
// a status.  With MP2 (kOptMp2 > 0) E(MP2) is the energy optimised.
void ovcopt_(OptimiserArgs& a);

// The GDIIS points of an optimiser: (n - 6)/2 + 1 with GDIIS asked for
// (option word 25 = 1), a minimum search and n at least 4, else 0.
int32_t gdiis_points(int32_t n, bool ts, const int32_t* iopt);

// The driver of the memory model into a.driver and scfgrad_ into
// a.gradient unless they are given.
void pick_optimiser_driver(OptimiserArgs& a);

// The driver record of a cycle with what the optimiser's record gives: the
// molecule, basis, symmetry use, orbitals, scratch and frozen atoms.  The
// caller adds the point group, option records, threshold, work, gradient
// block and job kind.
DriverArgs optimiser_driver_record(const OptimiserArgs& a);

// The cycle's point group becomes the one remembered for the next cycle;
// the listing shows it above print level 1.
void keep_cycle_group(int32_t print, const char* group, int32_t order, int32_t nops, int32_t ndof, char* prev_group,
                      int32_t& prev_order, int32_t& prev_nops, int32_t& prev_ndof);

// The cycle's geometry: the run ends when two atoms are too close, else the
// coordinates go to bohr.
void check_cycle_geometry(int32_t natoms, double* coord);

// Blocks of a work array laid one after the other: take(words) gives the
// 0-based word offset of the next block; next is the first word not taken.
struct WorkBlocks {
  int64_t next = 0;
  int64_t take(int64_t words) {
    const int64_t first = next;
    next += words;
    return first;
  }
};

// The GDIIS stores of k points in a work array, as word offsets: the
// geometries, the gradients, the DIIS matrix and the error vectors (whose
// storage also returns the coefficients).  Without GDIIS (k = 0) nothing
// is taken.
struct GdiisStores {
  int64_t geoms = 0, grads = 0, B = 0, errors = 0;
  void take(WorkBlocks& blocks, int64_t n, int32_t k) {
    if (k <= 0) return;
    geoms = blocks.take(n * k + 1);
    grads = blocks.take(n * k + 1);
    B = blocks.take((int64_t{k} + 1) * (k + 1) + 1);
    errors = blocks.take(n * k + 1);
  }
  void attach(GdiisArgs& gd, double* w) const {
    gd.geoms = w + geoms;
    gd.grads = w + grads;
    gd.B = w + B;
    gd.errors = w + errors;
    gd.coeffs = w + errors;
  }
};

// What differs between the optimisers' checkpoint archives: the second
// title, the option record written, the archive status mark, the point
// group and the cycle's RMS displacement.  The rest comes from the record.
struct OptimiserCheckpoint {
  std::string_view title2;
  const int32_t* iopt = nullptr;
  int32_t mark = -1;
  const char* group = nullptr;  // 3 characters
  int32_t order = 1;
  int32_t cycle = 0;
  double rmsd = 0.0;
};
// The checkpoint archive of one cycle ("  INTERMEDIATE ARCHIVE FILE").
void write_optimiser_checkpoint(const OptimiserArgs& a, const OptimiserCheckpoint& cp);

// For each atom whose flag is 0 its three gradient components become 0.
void do_grad_mod_(const int32_t& natoms, double* g, const int32_t* frozen);

// The line-search state and the uphill mark, which last for the process.
struct OvcoptWork {
  int32_t line_state = 0;
  int32_t uphill = 0;
};
extern OvcoptWork ovcopt_work;
void reset_ovcopt_();
