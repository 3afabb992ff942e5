// The constrained geometry optimisation by Lagrange multipliers (conopt_):
// the unknowns are the 3N coordinates and one multiplier per constraint of
// readcon_'s tables; each cycle takes the Lagrangian gradient and the
// bordered Hessian (congrad_, modhess_, conhess_), a partitioned RFO step
// that maximises along the constraint modes (condiagh_, conef_), the
// convergence test and the oscillation watch (chkcon_, chkoscil_).  Gradients
// are analytic or, with OPT=NUMERICAL, finite differences (numgrad_).
//
// Units and layouts as in ovcopt.h; the variable vector is the coordinates
// in bohr and then the m multipliers.  Working values live in static
// storage: not re-entrant.
#pragma once

#include <cstdint>

#include "abinitio/optimise/constraints_check.h"
#include "abinitio/optimise/ovcopt.h"
#include "abinitio/optimise/penopt.h"

// Values of the optimiser kept in static storage.  found_neg survives from
// run to run; the oscillation watch is reset at each entry.
struct ConoptWork {
  int32_t found_neg = 0;   // non-positive eigenvalues of the last decomposition
  ChkoscilArgs osc;        // call count, oscillation count and flag
  double osc_energies[3] = {0.0, 0.0, 0.0};
};
extern ConoptWork conopt_work;
void reset_conopt_();

// Words conopt_ needs of the work array for N atoms and m constraints
// (nt = 3N + m): 1 + 2nt + 3m + 2n + 4nt + 2nt^2 + 2nt + 2n^2 + m nt + 24N +
// 432 + N.  The drivers get what lies beyond (possibly 0 words).
int64_t conopt_words(int32_t natoms, int32_t m);

// The cycle limit: nt + 20 for a minimum, 3 nt for a transition state;
// option word 15 replaces it when positive and triples it when negative.
int32_t conopt_max_cycles(int32_t nt, const int32_t* iopt);

// One whole optimisation over the caller's option records (words 6 and 8
// and real word 8 may be written).  Ends the job with code 9 when the work
// array is short of conopt_words, 1 for a followed mode (m + MODE) beyond n,
// a loss of symmetry while the symmetry check is on, a symmetry error of
// the first Hessian, atoms too close or a constraint on frozen atoms; 22
// when an SCF of a numerical gradient fails.  Status: 0 converged, -2 cycle
// limit or persistent oscillation, -29 SCF failure; 99 / -99 replace 0 /
// -2 with the symmetry check off and archives on.  The final constraint
// values are always reported.
void conopt_(OptimiserArgs& a, const ConstraintTables& c);
