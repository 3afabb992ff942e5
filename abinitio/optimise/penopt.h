// The constrained geometry optimisation by a quadratic penalty (penopt_):
// the optimiser follows the gradient of E + sum 1/2 SIGMA (q - RCON)^2, the
// constraint tables of readcon_, while the energy it prints, archives and
// tests stays the SCF (or MP2) energy alone.  Gradients are analytic or, with
// OPT=NUMERICAL, finite differences (numgrad_).
//
// Units and layouts as in ovcopt.h.  Working values live in static storage:
// not re-entrant.
#pragma once

#include <cstdint>

#include "abinitio/optimise/constraints_check.h"
#include "abinitio/optimise/ovcopt.h"

// The constraint tables (readcon.h): m constraints, kinds, targets (bohr or
// radians), force constants and the 1-based atoms.
struct ConstraintTables {
  int32_t m = 0;
  const int32_t* ICTYP = nullptr;
  const double* RCON = nullptr;
  const double* SIGMA = nullptr;
  const int32_t* IC1 = nullptr;
  const int32_t* IC2 = nullptr;
  const int32_t* IC3 = nullptr;
  const int32_t* IC4 = nullptr;
};

// The point group of a constrained cycle and the one remembered from the
// previous cycle, over the optimiser's own work blocks: the 48 x N
// operation table, the 48 matrices, the unique atoms and integer scratch
// (at least N).
struct ConstrainedCycleGroup {
  char group[4] = "C1 ";
  int32_t order = 1, nops = 1, ndof = 0, norbits = 0;
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // frame rotation of symtry_
  int32_t rotated = 0;                         // chkrot_'s flag
  char prev_group[4] = "   ";
  int32_t prev_order = 1, prev_nops = 99, prev_ndof = 0;
  int32_t* atmap = nullptr;
  double* ops = nullptr;
  int32_t* reps = nullptr;
  int32_t* iwork = nullptr;
};

// The start of a constrained cycle: the point group of geom (Angstrom) with
// a.coord the oriented and symmetrised geometry, the rotation flag, the
// listing, the loss-of-symmetry stop (code 1 while the symmetry check is
// on; a group that grows takes the previous one back), the orbital reuse
// of cycles 2 on, and the geometry check with a.coord to bohr.
void constrained_cycle_group(OptimiserArgs& a, int32_t cycle, int32_t print, const double* geom,
                             ConstrainedCycleGroup& g);

// One driver call at a.coord in the cycle's group (job kind 2, or 1 for
// numerical gradients) with the gradient into grad, the energies into a
// and the one optimised into E, listed above print level 1.  An SCF that
// fails prints "  SCF did not converge - abort optimization", sets a.status
// to -29 and returns false.
bool constrained_energy(OptimiserArgs& a, const ConstrainedCycleGroup& g, double grad_cut, double* work,
                        int64_t words, bool analytic, int32_t print, double* grad, double& E);

// numgrad_ at a.coord with the displaced geometries in disp, the previous
// step and gradient for its forward differences; the group it restores
// goes back into g.
void constrained_numgrad(OptimiserArgs& a, ConstrainedCycleGroup& g, int32_t cycle, double* disp, double* work,
                         int64_t words, double E, const double* step, const double* gprev, double* grad);

// The step and convergence settings of both constrained optimisers, from
// the option records: trust radius, eigenvalue bounds, gradient,
// displacement and energy tolerances.
struct ConstrainedSettings {
  double trust = 0.3, bmax = 25.0, bmin = 1.0e-4, tolg = 3.0e-4, told = 3.0e-4, tole = 5.0e-6;
};
ConstrainedSettings constrained_settings(const int32_t* iopt, const double* ropt);

// The records' side of the set-up: the SCF convergence default of a
// constrained search (1e-8 unless set), the symmetry check off without
// symmetry, and the archive mark that follows from it (-99 with the check
// off, -1 with it on).
int32_t constrained_records(OptimiserArgs& a);

// Ends the job with code 1 when the followed mode lies beyond the n
// variables.
void check_followed_mode(int32_t follow, int32_t n);

// The group blocks of a cycle over the optimiser's work: the atom map and
// the unique atoms hold integers, scratch is integer scratch of at least N.
ConstrainedCycleGroup constrained_group_blocks(double* atmap, double* ops, double* reps, double* scratch);

// The head of a cycle: the algorithm's banner above print level 1, the
// cycle count (false with status -2 once it passes maxcyc) and the step
// heading.
bool constrained_cycle_start(OptimiserArgs& a, int32_t& cycle, int32_t maxcyc, int32_t print,
                             const char* algorithm);

// The Cartesian gradient of the cycle after constrained_energy: numgrad_
// unless analytic, frozen atoms zeroed, symmetrised; then copied into g with
// the coordinates into x, and listed above print level 1.
void constrained_cycle_gradient(OptimiserArgs& a, ConstrainedCycleGroup& cg, int32_t cycle, bool analytic,
                                int32_t print, double* disp, double* work, int64_t words, double E,
                                const double* step, const double* gprev, double* gdrv, double* g, double* x);

// chkcon_ over nt variables with the settings' tolerances, energy E and the
// previous one; a.rmsg takes the RMS gradient.
ChkconArgs constrained_convergence(OptimiserArgs& a, const ConstrainedSettings& s, int32_t nt, int32_t print,
                                   double E, double previous, double* g, double* step, double* x);

// The end of a cycle's bookkeeping: the checkpoint archive when archives
// are on, and the next cycle's integral cut from the RMS gradient.
void constrained_cycle_record(OptimiserArgs& a, const ConstrainedCycleGroup& cg, int32_t mark, int32_t cycle,
                              double rmsd, double& grad_cut);

// The end of the search: 99 / -99 (success or not) replace the status with
// the symmetry check off and archives on, unless the SCF failed; then the
// final constraint values at geom (Angstrom), over scratch.
void constrained_finish(OptimiserArgs& a, const ConstraintTables& c, bool success, const double* geom,
                        double* scratch);

// The cycle's row at print level 1 (rmsg_label, the text before the RMS
// gradient, is each optimiser's own), then the listing flushed.
void constrained_cycle_row(int32_t print, int32_t cycle, double E, double rmsg, double rmsd, const char* rmsg_label);

// Words of penopt_'s own blocks (n coordinates, N atoms, m constraints, k
// GDIIS points): the drivers get the work array from the next word on.
int64_t penopt_words(int32_t natoms, int32_t n, int32_t m, int32_t k);

// The cycle limit: 3N + 20 for a minimum, 9N for a transition state;
// option word 15 replaces it when positive and triples it when negative.
int32_t penopt_max_cycles(int32_t natoms, const int32_t* iopt);

// One whole optimisation over the caller's option records (words 6 and 8
// and real word 8 may be written).  A transition-state search follows mode
// MODE of the penalised Hessian.  Ends the job with code 1 for a followed
// mode beyond n, a loss of symmetry while the symmetry check is on, atoms
// too close or a constraint on frozen atoms; 9 when the work array cannot
// hold its own blocks; 22 when an SCF of a numerical gradient fails.
// Status: 0, -2 cycle limit, -29 SCF failure; 99 / -99 with the symmetry
// check off and archives on.
void penopt_(OptimiserArgs& a, const ConstraintTables& c);
