// Start-up tables and conventions of the grid kernels: the exponential
// table every Gaussian kernel reads instead of calling exp, and the sign
// convention of the molecular orbitals.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/common/records.h"

namespace ov::graphics {

inline constexpr int kExpTableSize = 150001;
// exp(-0.0001 i) for i = 0..149999 and 0 at 150000, so an argument of 15 or
// more reads exactly 0.  Filled once by init_exp_table.
extern std::array<float, kExpTableSize> exp_table;
void init_exp_table();
bool exp_table_ready();

// Gives every orbital of one spin set a reproducible sign, in place: the
// first non-negligible (|c| >= 1e-5) s coefficient of the first heavy atom
// that has one becomes positive; an orbital without one gets its largest
// coefficient (the first within 0.01 of the largest magnitude) positive.
// Counts by reference; `coefficients` holds nbf values per orbital.  The
// atoms of the shell rows count from 1; `molecule` (may be null) bounds them.
void fix_mo_phase(const molecule_record* molecule, const int* shell_count, const int* orbital_count,
                  const int* basis_count, const int32_t* atomic_numbers, const int32_t* shells,
                  float* coefficients);

}  // namespace ov::graphics
