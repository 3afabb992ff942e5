// Gaussian basis functions on batches of up to 128 points, and the electron
// density built on them.
//
// Every Gaussian grid kernel starts from the values of all contracted basis
// functions at a batch of points: per atom the point-minus-atom rows, per
// primitive its exponential from exp_table (phase.h), per shell the angular
// factors, added into one row of 128 floats per basis function.  Functions
// are numbered atom by atom, each atom's shells in storage order, each shell
// giving its functions in this order:
//   kind 0            s                          1 function,  slot 0
//   kind 1, pure 0    s, px, py, pz (L shell)    4 functions, slots 0 and 1
//   kind 1, pure !=0  px, py, pz                 3 functions, slot 1
//   kind 2, pure 0    xx, yy, zz, sqrt3 xy, sqrt3 xz, sqrt3 yz    6, slot 2
//   kind 2, pure !=0  0.5(3zz - rr), 0.8660254(xx - yy), sqrt3 xy, xz, yz
//   kind 3            f: 10 Cartesian or 7 pure functions, counted only
// Density matrices and orbital coefficients use the same numbering.
//
// Values are floats and lengths bohr.  Arguments of the kernels are passed
// by address; shell rows are five ints (kind, primitives, first primitive
// from 1, atom from 1, pure flag), atom_shells two per atom (first shell
// from 1 or 0, shell count - 1), coefficients four per primitive.
#pragma once

#include <array>
#include <cstdint>

namespace ov::graphics {

inline constexpr int kBatchPoints = 128;

// The rows of the current atom and batch (X .. R2) and of the current
// primitive (E).  `count` is the batch's number of points.
struct BatchGeometry {
  int count = 0;
  float x[kBatchPoints], y[kBatchPoints], z[kBatchPoints];
  float x2[kBatchPoints], y2[kBatchPoints], z2[kBatchPoints];
  float xy[kBatchPoints], xz[kBatchPoints], yz[kBatchPoints];
  float r2[kBatchPoints];
  float e[kBatchPoints];
};

// X, Y, Z = point - atom for points first .. first + count - 1 (count at
// most 128), then their squares, products and R2 = X2 + Y2 + Z2.
void fill_batch_geometry(BatchGeometry& g, const float* atom, const float* px, const float* py, const float* pz,
                         int first, int count);

// E = exp(-alpha R2) from exp_table at index trunc((alpha R2 + 0.000049) *
// 10000), clamped at 150000 (so 15 or more reads 0).
void primitive_exponentials(BatchGeometry& g, float alpha);

// Adds one primitive (its four coefficients, E already filled) to the rows
// of its shell, the first at `rows` and the next every 128 floats; returns
// the shell's function count.  f shells add nothing; an undefined kind
// counts 0 functions.
int add_shell_values(const BatchGeometry& g, int kind, int pure, const float* coefficients, float* rows);

// Squared core radii (bohr^2) by atomic number - 1, for the core fill of
// density_on_points.
inline constexpr int kCoreRadiusCount = 109;
extern const std::array<float, kCoreRadiusCount> core_radius2;

// Points closer to a marked atom than its core radius; used by the density
// kernel only (nullptr elsewhere).
struct CoreMarking {
  const float* radius2;            // core_radius2
  const int32_t* atomic_numbers;   // one per atom
  float* mask;                     // 128 entries, set to 1.0 inside a core
};

// Clears the batch's basis_count rows (every entry) and fills them with the
// values of all functions at points first .. first + count - 1.  The shell
// rows are trusted as the archive reader checked them, except that a shell
// whose functions would pass basis_count is left out rather than written
// past the rows.  With `core` the mask is cleared and marked too.
void batch_basis_values(BatchGeometry& g, int atom_count, const float* atom_xyz, const float* px, const float* py,
                        const float* pz, int first, int count, int basis_count, const int32_t* shells,
                        const float* exponents, const float* coefficients, const int32_t* atom_shells,
                        float* basis_values, const CoreMarking* core);

// Adds the density of the packed lower triangle `density` (D11, D21, D22,
// ...) at the points into `values`.  Off-diagonal pairs count twice; with
// *diagonal_only only the D_ii phi_i^2 terms are kept.  With *core_fill a
// point inside the core radius of any atom (by its atomic number) reads
// exactly 1.0.  core_mask (128 floats) is needed only with the core fill;
// basis_values holds basis_count x 128 floats.
void density_on_points(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                       const float* py, const float* pz, float* values, const int* basis_count,
                       const float* density, const int32_t* shells, const float* exponents,
                       const float* coefficients, const int32_t* atom_shells, const int* core_fill,
                       const float* core_radius2, const int32_t* atomic_numbers, float* core_mask,
                       float* basis_values, const int* diagonal_only);

// The table exponential of alpha R2 by the rule of primitive_exponentials
// (exact with the test switch on).
float table_exponential(float alpha, float r2);

// Slope row of one primitive: D = -2 alpha E, beside the rows of
// BatchGeometry.
struct SlopeRow {
  float d[kBatchPoints];
};
void primitive_slopes(const BatchGeometry& g, float alpha, SlopeRow& s);

// Adds one primitive's derivatives of the functions of its shell along x, y
// and z (E and D filled) to the rows at dx, dy, dz (next function every 128
// floats); returns the shell's function count.  f shells add nothing.
int add_shell_gradients(const BatchGeometry& g, const SlopeRow& s, int kind, int pure, const float* coefficients,
                        float* dx, float* dy, float* dz);

// Clears the batch's derivative rows (and value rows when basis_values is
// not null) and fills them for points first .. first + count - 1.
void batch_basis_gradients(BatchGeometry& g, SlopeRow& s, int atom_count, const float* atom_xyz, const float* px,
                           const float* py, const float* pz, int first, int count, int basis_count,
                           const int32_t* shells, const float* exponents, const float* coefficients,
                           const int32_t* atom_shells, float* basis_dx, float* basis_dy, float* basis_dz,
                           float* basis_values);

// Gradient of the density of the packed triangle at the points: on return
// gx, gy, gz (zero on entry) hold the unit vector along +grad rho and
// magnitude its length.  Where the gradient is exactly zero the magnitude is
// 0 and the vector (0, 0, 0).
void density_gradient_on_points(const int* atom_count, const float* atom_xyz, const int* point_count,
                                const float* px, const float* py, const float* pz, float* gx, float* gy, float* gz,
                                const int* basis_count, const float* density, const int32_t* shells,
                                const float* exponents, const float* coefficients, const int32_t* atom_shells,
                                float* basis_dx, float* basis_dy, float* basis_dz, float* basis_values,
                                float* magnitude);

// Adds orbital *mo_number (from 1; coefficients basis_count per orbital) at
// the points into values.  The caller checks the orbital number.
void mo_on_points(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                  const float* py, const float* pz, float* values, const int* basis_count, const int* mo_number,
                  const float* mo_coefficients, const int32_t* shells, const float* exponents,
                  const float* coefficients, const int32_t* atom_shells, float* basis_values);

// Gradient of orbital *mo_number: unit vector along +grad psi in gx, gy, gz
// (zero on entry), length written to magnitude; (0, 0, 0) and 0 where the
// gradient is exactly zero.
void mo_gradient_on_points(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                           const float* py, const float* pz, float* gx, float* gy, float* gz,
                           const int* basis_count, const int* mo_number, const float* mo_coefficients,
                           const int32_t* shells, const float* exponents, const float* coefficients,
                           const int32_t* atom_shells, float* basis_dx, float* basis_dy, float* basis_dz,
                           float* magnitude);

// Average local ionisation energy: sum over the occupied orbitals of
// 2 |e_q| psi_q^2 (times 27.212 for ab initio wave functions, code -1) over
// the density of `density`, from the shells and pairs that survive the
// screening; *missing_value where the density is below 2e-5.  The four work
// arrays: occupied_count weights, nbf x nbf retained coefficients, nbf flags,
// nbf(nbf + 1)/2 retained density.
void local_ip_on_points(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                        const float* py, const float* pz, float* values, const int* basis_count,
                        const float* density, const float* mo_coefficients, const int32_t* shells,
                        const float* exponents, const float* coefficients, const int32_t* atom_shells,
                        float* basis_values, const int* semiempirical_code, const int* occupied_count,
                        const float* orbital_energies, float* orbital_weights, float* retained_coefficients,
                        int32_t* retained_flags, float* retained_density, const float* missing_value);

namespace testing {
// Test-only: with `on` the kernels take exp(-alpha R2) itself instead of the
// table, so values can be compared with another program at full single
// precision.
void set_exact_exponentials(bool on);
}  // namespace testing

}  // namespace ov::graphics
