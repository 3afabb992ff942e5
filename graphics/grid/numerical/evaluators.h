// Electron density, density gradient, orbital values and orbital gradients
// of a numerical-basis wave function on lists of points.
//
// Basis function f of atom A, with entry {L, m, ib} of the iso numbering
// (setup.h), is phi_f(p) = u_ib(r)/r Y(L, m)(d/r), d = p - A, r = |d|: the
// radial function's spline times a real harmonic.  Points run in batches of
// 128; per atom and batch each harmonic (L, m) and each radial function is
// evaluated once however many basis functions share it.
//
// The argument lists are those of the Gaussian kernels (gaussian.h); the
// Gaussian-basis arrays (shells, exponents, coefficients, atom_shells) are
// not read.  Work rows hold basis_count x 128 floats.  The set-up must be
// done (switch 2) and basis_count must be Norbs.
//
// Near a nucleus: a point closer to a centre than the element grid's first
// point r0 takes the radial factors at r0 (R = u(r0)/r0, which is the limit
// for s functions), and on the centre itself the harmonics are taken at
// (0, 0, 1).  Gradient evaluators return the unit vector along +grad, like
// the Gaussian kernels, and the length; a zero gradient gives length 0 and
// direction (0, 0, 0).
#pragma once

#include <cstdint>

namespace ov::graphics::grid {

// Adds the density of the packed lower triangle (D11, D21, D22, ...) at the
// points into values.  Each stored element counts once on the diagonal and
// twice off it, as in the Gaussian kernels.
void dft_density(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                 const float* py, const float* pz, float* values, const int* basis_count, const float* density,
                 const int32_t* shells, const float* exponents, const float* coefficients, const int32_t* atom_shells,
                 float* basis_values);

// The density gradient: gx, gy, gz (zero on entry) receive the unit vector
// along +grad rho and magnitude its length.
void dft_density_gradient(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                          const float* py, const float* pz, float* gx, float* gy, float* gz, const int* basis_count,
                          const float* density, const int32_t* shells, const float* exponents,
                          const float* coefficients, const int32_t* atom_shells, float* basis_dx, float* basis_dy,
                          float* basis_dz, float* basis_values, float* magnitude);

// Adds orbital *mo_number (from 1; basis_count coefficients per orbital) at
// the points into values.
void dft_mo_value(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                  const float* py, const float* pz, float* values, const int* basis_count, const int* mo_number,
                  const float* mo_coefficients, const int32_t* shells, const float* exponents,
                  const float* coefficients, const int32_t* atom_shells, float* basis_values);

// The gradient of orbital *mo_number: unit vector along +grad psi in gx, gy,
// gz (zero on entry), its length in magnitude.
void dft_mo_gradient(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                     const float* py, const float* pz, float* gx, float* gy, float* gz, const int* basis_count,
                     const int* mo_number, const float* mo_coefficients, const int32_t* shells,
                     const float* exponents, const float* coefficients, const int32_t* atom_shells, float* basis_dx,
                     float* basis_dy, float* basis_dz, float* magnitude);

// values[p] += w D_k phi_i[p] phi_j[p] for p < n over the packed pairs
// j <= i, w = 1 on the diagonal and 2 off it.  rows: basis_count rows of 128.
void accumulate_density(int n, int basis_count, const float* density, float* values, const float* rows);
// g_a[p] += w D_k (phi_j da phi_i + phi_i da phi_j) in the same pair order.
void accumulate_density_gradient(int n, int basis_count, const float* density, float* gx, float* gy, float* gz,
                                 const float* x_rows, const float* y_rows, const float* z_rows, const float* rows);

namespace testing {
// Radial-spline and harmonic evaluations (slot fills) since the last reset.
struct EvaluatorCounts {
  int64_t radial = 0, harmonic = 0, batches = 0;
};
EvaluatorCounts evaluator_counts();
void reset_evaluator_counts();
}  // namespace testing

}  // namespace ov::graphics::grid
