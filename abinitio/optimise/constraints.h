// Constraint values, their Cartesian derivatives and the curvature they add:
// what the Lagrange optimiser needs of the constraint tables (readcon.h).
//
// Sizes: n = 3 natoms coordinates, m constraints, nt = n + m unknowns.  The
// variable vector x holds the coordinates in bohr (x, y, z of atom 1
// first) and then the multipliers lambda_1..lambda_m.  Atom numbers are
// 1-based engine numbers.  With the Lagrangian L = E - sum lambda_k (q_k -
// t_k):
//   B   nt x m, column order (leading dimension nt): B(., k) = -dq_k/dx over
//       the n coordinates, rows n+1..nt zero;
//   g   nt: dE/dx_i + sum_k lambda_k B(i, k), then t_k - q_k per constraint;
//   H   n x n, column order: the energy Hessian, to which modhess_ adds
//       -lambda d2q/dx2.
// Angles are in 0..pi, dihedrals in (-pi, pi], positive when, seen along
// j -> k, the bond k-l is turned clockwise from the bond j-i.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abinitio/optimise/readcon.h"

// Atoms a constraint kind involves: 2, 3 or 4, and 0 for other kinds.
inline int constraint_atom_count(int32_t kind) {
  return kind == kConDistance ? 2 : kind == kConAngle ? 3 : kind == kConDihedral ? 4 : 0;
}

// Word index (0-based) of coordinate c (0..2) of atom a (1-based) in x.
inline size_t atom_coord(int32_t a, int c) { return 3 * static_cast<size_t>(a - 1) + static_cast<size_t>(c); }

// The sixteen arguments of the Lagrangian gradient, in their order.
struct CongradArgs {
  int32_t n = 0;                     //  1 coordinates
  int32_t m = 0;                     //  2 constraints
  int32_t nt = 0;                    //  3 n + m
  const int32_t* ICTYP = nullptr;    //  4
  const double* RCON = nullptr;      //  5 targets, bohr or radians
  const double* SIGMA = nullptr;     //  6 not read
  const int32_t* IC1 = nullptr;      //  7
  const int32_t* IC2 = nullptr;      //  8
  const int32_t* IC3 = nullptr;      //  9
  const int32_t* IC4 = nullptr;      // 10
  const double* x = nullptr;         // 11 variable vector (nt)
  double* g = nullptr;               // 12 in: dE/dx in the first n words; out: the Lagrangian gradient
  double* B = nullptr;               // 13 out: nt x m
  int32_t natoms = 0;                // 14
  int32_t partial = 0;               // 15 option word 87: 1 when frozen atoms are in use
  const int32_t* frozen = nullptr;   // 16 per atom, 1 free, 0 frozen; read only with partial 1
};

// Fills B and the multiplier part of g and adds the multiplier terms to the
// coordinates of g (with partial 1 only at atoms flagged 1).  A dihedral's
// deviation is brought into [-pi, pi] by one turn.  Kinds other than 1-3
// leave their column and deviation 0.  With partial 1, a constraint whose
// atoms are all frozen ends the run (code 1) after "  Constraint involving
// stationary atoms - terminating".
void congrad_(const CongradArgs& a);

// The columns -dq_k/dx of every constraint into B (leading dimension ld,
// cleared by the caller) and t_k - q_k into deviation (a dihedral's brought
// into [-pi, pi] by one turn; 0 for kinds other than 1-3), with the
// stationary-atom check of congrad_.  Shared by the Lagrangian and the
// penalty gradient.
void constraint_columns(int32_t n, int64_t ld, int32_t m, const int32_t* ICTYP, const double* RCON,
                        const int32_t* IC1, const int32_t* IC2, const int32_t* IC3, const int32_t* IC4,
                        const double* x, double* B, double* deviation, int32_t partial, const int32_t* frozen);

// The angle i-j-k at the vertex j (radians) and its column -dtheta/dx
// (n words, cleared first).  With |sin theta| below 1e-6 the column stays
// zero: a linear angle has no direction to move in.
void anggrad_(const int32_t& n, const int32_t& i, const int32_t& j, const int32_t& k, const double* x,
              double& angle, double* column);

// The dihedral i-j-k-l about j-k (radians) and its column -dphi/dx (n words,
// cleared first; its four atom blocks add to zero).  When a bond angle of
// the dihedral has |sin| below 1e-6 (three atoms in a line) the dihedral is
// undefined: the run ends (code 1) after "  Dihedral constraint " (4I4)
// " undefined: three of its atoms are collinear".
void dihgrad_(const int32_t& n, const int32_t& i, const int32_t& j, const int32_t& k, const int32_t& l,
              const double* x, double& dihedral, double* column);

// H <- H - lambda_k d2q_k/dx2 for every constraint with lambda_k = x(n+k)
// not 0: analytic for a distance, central differences (0.005 bohr) of the
// analytic columns for angles and dihedrals, made symmetric so that each
// element changes once and H stays exactly symmetric.  The displaced
// coordinates of x are put back exactly; col1 and col2 are n words of
// scratch.  nt is not read.
void modhess_(const int32_t& nt, const int32_t& n, const int32_t& m, const int32_t* ICTYP, const int32_t* IC1,
              const int32_t* IC2, const int32_t* IC3, const int32_t* IC4, double* x, double* col1, double* col2,
              double* H);

// The bordered Hessian W (nt x nt): H in the upper left n x n block,
// B(i, k) at (i, n+k) and (n+k, i), zeros in the lower right m x m block.
void conhess_(const int32_t& nt, const int32_t& n, const int32_t& m, const double* H, const double* B, double* W);
