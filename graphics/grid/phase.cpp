/*
 * Fills the exponential lookup table and fixes the arbitrary sign of molecular orbitals in place.
 * The table is all zeros until init_exp_table runs, which then raises the ready flag. For each
 * orbital, fix_mo_phase first asks heavy_atom_s_sign for a verdict and searches for the largest
 * coefficient only when that returns 0.
 */
#include "graphics/grid/phase.h"

#include <cmath>

#include "abinitio/basis/basis.h"

extern "C" void sscal_(const int* n, const float* a, float* x, const int* incx);

namespace ov::graphics {

std::array<float, kExpTableSize> exp_table{};

namespace {
bool g_exp_ready = false;

void negate(int n, float* c) {
  const float minus_one = -1.0f;
  const int one = 1;
  sscal_(&n, &minus_one, c, &one);
}

// The first rule: +1 keep, -1 negate, 0 no heavy-atom s coefficient decided.
int heavy_atom_s_sign(const molecule_record* molecule, int nshell, int nbf, const int32_t* z,
                      const int32_t* shells, const float* c) {
  int64_t f = 0;  // running function number, from 0
  // Last heavy atom whose first s shell was negligible; its directly following s shells are
  // skipped, so the next heavy atom decides.
  int32_t passed_atom = 0;
  for (int s = 0; s < nshell && f < nbf; ++s) {
    const int32_t* row = shells + 5 * s;
    const int32_t kind = row[0], atom = row[3];
    const bool known_atom = atom >= 1 && (!molecule || atom <= molecule->atom_count);
    if (known_atom && atom != passed_atom && z[atom - 1] != 1 && kind == 0) {
      if (c[f] <= -0.00001f) return -1;
      if (c[f] >= 0.00001f) return 1;
      passed_atom = atom;
    }
    // Skipped shells must advance f too, or later coefficients would be read at the wrong offset.
    f += ov::basis::functions_per_shell(kind, row[4]);
  }
  return 0;
}
}  // namespace

void init_exp_table() {
  // The step is the single-precision constant; product and exponential in
  // extended precision, stored rounded to single.
  const long double step = static_cast<long double>(0.0001f);
  for (int i = 0; i < kExpTableSize - 1; ++i)
    exp_table[static_cast<size_t>(i)] = static_cast<float>(std::exp(-(static_cast<long double>(i) * step)));
  // Set apart from the loop, since exp(-15) is about 3.1e-7, not 0.
  exp_table[kExpTableSize - 1] = 0.0f;
  g_exp_ready = true;
}

bool exp_table_ready() { return g_exp_ready; }

void fix_mo_phase(const molecule_record* molecule, const int* shell_count, const int* orbital_count,
                  const int* basis_count, const int32_t* atomic_numbers, const int32_t* shells,
                  float* coefficients) {
  const int nbf = *basis_count;
  if (nbf < 1) return;
  for (int m = 0; m < *orbital_count; ++m) {
    // Widened before multiplying, so large orbital sets cannot overflow int.
    float* c = coefficients + static_cast<int64_t>(m) * nbf;
    const int sign = heavy_atom_s_sign(molecule, *shell_count, nbf, atomic_numbers, shells, c);
    if (sign < 0) negate(nbf, c);
    if (sign != 0) continue;
    float largest = -100000.0f;
    for (int k = 0; k < nbf; ++k) largest = std::fmax(largest, std::fabs(c[k]));
    for (int k = 0; k < nbf; ++k) {
      // With 0.69 ahead of -0.695, the difference 0.005 lets 0.69 decide and the orbital stays
      // unchanged.
      if (std::fabs(std::fabs(c[k]) - largest) <= 0.01f) {
        if (c[k] < 0.0f) negate(nbf, c);
        break;
      }
    }
  }
}

}  // namespace ov::graphics
