// Second-order polarization (induction) energy of a unit positive charge at
// points near a closed-shell molecule in a Gaussian basis:
//   pol(C) = 2 sum_i(occupied) sum_a(virtual) <i|1/|r - C||a>^2 / (e_i - e_a),
// in hartree (the caller converts to kcal/mol).  For every point the full
// matrix V of one-electron integrals of 1/|r - C| over the basis functions
// is built shell pair by shell pair (McMurchie-Davidson, one RYSPOL call per
// primitive pair), then transformed to occupied-virtual pairs.  Lengths
// bohr; V is single precision, the orbital sums long double.
//
// Shell rows are five ints (kind 0 s, 1 L or with the pure flag p, 2 d,
// 3 f; primitives; first primitive from 1; atom from 1; pure flag).  f
// shells are numbered but contribute nothing (the drivers refuse them).
// Needs polpot_boys_tables (boys.h), which the kernel rebuilds per batch.
#pragma once

#include <cstdint>

namespace ov::graphics {

// Adds pol(C) for each of the batch's points (1 to 128) into values.
// first_functions: number (from 1) of each shell's first function in the
// molecule's own basis.  coefficients: four per primitive (s, p, d, unread).
// semiempirical_code other than -1 keeps only pairs of shells on one atom
// (the others leave V at 0).  pure_switch bit 0: some shell carries the
// pure flag; a d shell is then transformed when its own flag is set, so a
// basis mixing Cartesian and pure d shells keeps its Cartesian blocks.
// mo_coefficients: nbf orbitals of nbf coefficients, one after the other;
// orbital_energies: nbf, hartree; occupied_count: doubly occupied orbitals.
// Pairs of exactly equal energies are skipped.  Uses the program-wide
// scratch (reserve_polarization_scratch); a scratch that cannot grow to the
// basis ends the program with code 2.
void polarization_potential_on_points(const float* atom_xyz, const int32_t* shell_count, const int32_t* shells,
                                      const float* exponents, const float* coefficients,
                                      const int32_t* first_functions, const int32_t* basis_count,
                                      const int32_t* batch_count, const float* px, const float* py, const float* pz,
                                      float* values, const int32_t* semiempirical_code, const int32_t* pure_switch,
                                      const float* mo_coefficients, const float* orbital_energies,
                                      const int32_t* occupied_count);

// V at one point C (nbf x nbf, symmetric, V[u * nbf + v] for functions u, v
// from 0): the integrals of -1/|r - C| over the basis functions, 0 for the
// pairs the semi-empirical restriction leaves out.  Needs
// polpot_boys_tables.
void polarization_integral_matrix(const float* atom_xyz, int32_t shell_count, const int32_t* shells,
                                  const float* exponents, const float* coefficients, const int32_t* first_functions,
                                  int64_t basis_count, int32_t semiempirical_code, const float* C, float* V);

// Grows the program-wide scratch (V, nbf x nbf floats, and the half
// transformation, nbf x nocc) to a basis; false when memory fails, with the
// scratch as it was.  release_polarization_scratch gives it back.
bool reserve_polarization_scratch(int32_t basis_count, int32_t occupied_count);
void release_polarization_scratch();

// One-dimensional Hermite expansion coefficients E(i, j)_t (i on A, j on B,
// both at most 2, t at most 4) of a primitive pair along one axis:
// E(0,0)_0 = 1, E(i+1,j)_t = E(i,j)_(t-1)/(2g) + PA E(i,j)_t + (t+1) E(i,j)_(t+1),
// likewise with PB for j.  Fills i <= la, j <= lb (entries beyond t = i + j
// are 0); the rest of E is left as it was.
void axis_factors(double pa, double pb, double half_over_gamma, int la, int lb, double E[3][3][5]);

// Hermite integrals R_tuv(gamma, P - C) for t + u + v <= L (L at most 4)
// from F_0..F_L (only those entries of R are written): R^n_000 = (-2 gamma)^n F_n,
// R^n_(t+1)uv = t R^(n+1)_(t-1)uv + X_PC R^(n+1)_tuv (likewise along y, z).
void cross_factors(int L, double two_gamma, const double* PC, const float* F, double R[5][5][5]);

// Adds, for every component u of the shell of kind kb (rows) and v of the
// shell of kind ka (columns), c_u c_v prefactor sum_tuv E^x E^y E^z R_tuv
// into J (10 x 10, J[u * 10 + v], components 1..10 at 0..9): the
// unnormalised Cartesian integrals of one primitive pair.  coef_a, coef_b:
// (s-or-d, p) coefficients of the two primitives; E[axis] from axis_factors
// with the first index on A.
void primitive_pair_integrals(int ka, int kb, const float* coef_a, const float* coef_b, double prefactor,
                              const double E[3][3][3][5], const double R[5][5][5], double* J);

}  // namespace ov::graphics
