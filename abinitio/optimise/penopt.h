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
