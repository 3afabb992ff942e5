// Electrostatic potential of a Gaussian wave function and of atomic point
// charges at lists of points, in kcal/mol (hartree x 627.51), lengths bohr.
//
// elpot_on_points prepares index tables, turns a density with pure shells
// into a Cartesian one, runs the points in batches of 128 through the
// electronic kernel (electron_potential_on_points, a McMurchie-Davidson
// expansion folded per primitive pair into at most 46 polynomial
// coefficients), adds the nuclei and converts the units.  Every value is the
// energy of a unit positive charge.  Needs RYSINIT (boys.h).
//
// Shells are five ints (kind 0 s, 1 L or with the pure flag p, 2 d, 3 f;
// primitives; first primitive from 1; atom from 1; pure flag); basis
// functions are numbered shell after shell.  Pure d functions are
// z2, x2-y2, xy, xz, yz; Cartesian d are xx, yy, zz, xy, xz, yz with sqrt3 on
// the last three.  f shells are counted but contribute nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace ov::graphics {

inline constexpr float kHartreeToKcal = 627.51f;
// Potential kinds of a term: wave-function potential, polarization
// potential, both.
inline constexpr int kPotentialElectrostatic = 3;
inline constexpr int kPotentialPolarization = 5;
inline constexpr int kPotentialBoth = 6;
// Points this close to a nucleus (bohr) get the missing value: the potential
// has no finite value there.
inline constexpr float kNucleusGuard = 1e-10f;

// The caller's scratch in typed parts (index tables and batch rows).
struct elpot_workspace {
  std::vector<int32_t> ints;
  std::vector<float> reals;
};

// Words the layout needs: ints (index tables, three evaluator rows) and
// reals (Cartesian density, T row, Boys rows, four evaluator rows).
struct elpot_layout {
  int64_t ints = 0, reals = 0;
  int64_t words() const { return ints + reals; }
};
elpot_layout elpot_layout_of(int32_t shell_count, const int32_t* shells, int32_t basis_count);
// The words the drivers give the kernel for nbf basis functions:
// n(n+1)/2 x 6 + 3 shells + n(4n+1) + 11664, more than the layout needs.
int64_t elpot_driver_words(int32_t basis_count, int32_t shell_count);

// Adds the potential of kind 3 (electrostatic), 5 (polarization, polpot.h:
// needs nbf orbitals of nbf coefficients, nbf energies and the count of
// doubly occupied ones) or 6 (both) in kcal/mol to values; other kinds give
// the nuclei alone.  Nuclei are left out for kind 5.  Values present on entry
// are scaled with the rest.  A workspace smaller than the layout ends the
// program ("Insufficient workspace", code 12).
void elpot_on_points(const int32_t* atom_count, const int32_t* nuclear_charges, const float* atom_xyz,
                     const int32_t* basis_count, const int32_t* shell_count, const int32_t* shells,
                     const float* exponents, const float* coefficients, elpot_workspace* workspace,
                     const int64_t* workspace_size, const float* density, const float* charge_scale,
                     const int32_t* point_count, const float* px, const float* py, const float* pz, float* values,
                     const int32_t* semiempirical_code, const int32_t* potential_kind, const float* mo_coefficients,
                     const float* orbital_energies, const int32_t* occupied_count);

// Index tables (functions counted from 1).
void shell_function_offsets(const int32_t* shell_count, const int32_t* shells, int32_t* first, int32_t* counts);
void pair_index_tables(const int32_t* n, int32_t* pair_index);
void cartesian_offsets(const int32_t* shell_count, const int32_t* shells, int32_t* nc, int32_t* first_cartesian);
void cartesian_density(const int32_t* shell_count, const int32_t* shells, const int32_t* nbf,
                       const int32_t* pair_index, const int32_t* first, const float* density, const int32_t* nc,
                       const int32_t* cartesian_pair_index, const int32_t* first_cartesian, float* cart_density);
// n x n matrices stored by columns: C = A B, C = A^T B.
void matmul_nn(const int32_t* n, float* C, const float* A, const float* B);
void matmul_tn(const int32_t* n, float* C, const float* A, const float* B);

// The electronic potential of a Cartesian density for one batch (1 to 128
// points), added into values.  Scratch: T row (128), Boys rows (5 x 128),
// evaluator rows (int 3 x 128, real 4 x 128).
void electron_potential_on_points(const float* atom_xyz, const int32_t* shell_count, const int32_t* shells,
                                  const float* exponents, const float* coefficients,
                                  const int32_t* first_cartesian, const int32_t* nc, const int32_t* pair_index,
                                  const float* density, const float* charge_scale, const int32_t* batch_count,
                                  const float* px, const float* py, const float* pz, float* values, float* t_row,
                                  float* boys_rows, int32_t* evaluator_ints, float* evaluator_reals,
                                  const int32_t* semiempirical_code);

// Record length of a pair class 1..6: 1, 4, 11, 11, 24, 46.
int pair_record_length(int pair_class);
// Fills Q (pair_record_length entries): for m = 0..K the coefficients of
// Q_m(C - P), degrees from m down to max(0, 2m - K), monomials of a degree
// in lexicographic order.  G is the 10 x 10 component block (row-major,
// components 1..10 at 0..9), w the four weighted coefficient products,
// h = (1/(2g), 1/(4g^2), 3/(4g^2)).
void hermite_pair_coefficients(const float* w, float two_gamma, const float* h, const float* PA, const float* PB,
                               int pair_class, const float* G, float* Q);
// values[i] += sum over m of F_m(T_i) Q_m(C_i - P).
void add_pair_potential(int pair_class, int batch_count, const float* px, const float* py, const float* pz,
                        float* values, const float* boys_rows, float Px, float Py, float Pz, const float* Q);

// 627.51 sum of charge_scale q_a / |r - R_a| (added into values, then the
// whole array scaled).
void charge_potential_on_points(const int32_t* atom_count, const float* atom_xyz, const float* charges,
                                const float* charge_scale, const int32_t* point_count, const float* px,
                                const float* py, const float* pz, float* values);
// Unit vector along +grad V into gx, gy, gz; values the gradient length in
// kcal/mol/bohr, negated where V > 0.  A zero gradient gives length 0 and
// direction (0, 0, 0).
void charge_potential_gradient_on_points(const int32_t* atom_count, const float* atom_xyz, const float* charges,
                                         const float* charge_scale, const int32_t* point_count, const float* px,
                                         const float* py, const float* pz, float* gx, float* gy, float* gz,
                                         float* values);

// The missing grid value (bit pattern 0x7FF00000).
float missing_value();

}  // namespace ov::graphics
