// Named one-particle density matrices of a molecule: the standard ones the
// archive reader makes ("total"; for open shells also "alpha", "beta",
// "spin"; each with "_mp2" from a post-HF density), those of a DENMAT
// definition (changed occupations, or an expression over existing
// matrices) and the "DMAT#nn" matrices of an EADD/EDEL bracket.
//
// Matrices are packed lower triangles row by row in single precision
// (records.h); orbital numbers count from 1.
#pragma once

#include <array>
#include <string>

#include "graphics/common/records.h"

namespace ov::graphics {

inline constexpr int kMaxOrbitalChanges = 10;
// Orbital numbers from 1; 0 marks an unused place.
using orbital_changes = std::array<int, kMaxOrbitalChanges>;

// Builds one matrix and appends it to the molecule: 0, 17 (bad changes, bad
// expression, unknown name) or 2 (memory).  `name` and `definition` may be
// null; the definition is "total", or "x=expr" with expr operands and
// operators joined by ".".
int build_density_matrix(const char* name, const char* definition, molecule_record& molecule, int mp2,
                         int changes, const orbital_changes& filled_alpha, const orbital_changes& emptied_alpha,
                         const orbital_changes& filled_beta, const orbital_changes& emptied_beta);

// P(i, j) = scale * sum over the first `occupied` orbitals of C(i, k) C(j, k),
// j <= i; then, with the MP2 flag, the correction added element by element.
// `orbital_count` bounds k: the orbitals the coefficient array holds.
void density_from_occupations(int occupied, int nbf, float scale, float* matrix, const float* coefficients,
                              int orbital_count, int mp2, const float* correction);
// P(i, j) = sum over the orbitals of occ(k) C(i, k) C(j, k); then the
// correction as above.
void density_from_occupation_vector(const float* occupations, int nbf, float* matrix, const float* coefficients,
                                    int orbital_count, int mp2, const float* correction);

// The EADD/EDEL items of a bracket text (items separated by ","): a new
// matrix named "DMAT#" + a two-digit counter (DMAT#01, DMAT#02, ...); the
// name goes to `name`.  0 or 17.
int excited_density_matrix(const std::string& bracket, std::string& name, molecule_record& molecule);

// An orbital word (mo12, homo, homo-1, lumo+2, bhomo, somo, final "g" for a
// gradient): 0 with the orbital, 1 not an orbital word, 2 wrong spin.
// spin: 1 alpha, 2 beta.
int parse_mo_word(const std::string& word, const molecule_record& molecule, int& orbital, int& spin,
                  bool& gradient);

namespace testing {
void reset_density_counter();
}  // namespace testing

}  // namespace ov::graphics
