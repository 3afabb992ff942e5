// Average local ionisation energy on point batches: the shells that matter
// at a batch's nearest point are evaluated, their functions, density
// elements and occupied coefficients packed, and negligible products skipped.
#include <cmath>
#include <cstddef>

#include "abinitio/basis/basis.h"
#include "graphics/common/text.h"
#include "graphics/grid/gaussian.h"

namespace ov::graphics {

namespace {
constexpr float kHartreeEv = 27.212f;
// This limit is compared with a shell's largest primitive exponential alone; contraction
// coefficients play no part in the screening.
constexpr float kShellBound = 5e-7f;
constexpr float kPairBound = 5e-7f;
constexpr float kDiagonalBound = 5e-8f;
constexpr float kDensityFloor = 2e-5f;

// Functions a shell occupies in the numbering; an undefined kind keeps one
// place so that the numbering goes on.
int shell_functions(int kind, int pure) {
  if (kind < 0 || kind > 3) return 1;
  return ov::basis::functions_per_shell(kind, pure);
}
}  // namespace

// `values` must come in zeroed, because orbital sums are added to it before the final division.
// The work arrays belong to the caller: `basis_values` needs nbf * kBatchPoints floats,
// `retained_coefficients` nbf * nbf, `retained_density` nbf * (nbf + 1) / 2. All but the orbital
// weights are refilled for each batch.
void local_ip_on_points(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                        const float* py, const float* pz, float* values, const int* basis_count,
                        const float* density, const float* mo_coefficients, const int32_t* shells,
                        const float* exponents, const float* coefficients, const int32_t* atom_shells,
                        float* basis_values, const int* semiempirical_code, const int* occupied_count,
                        const float* orbital_energies, float* orbital_weights, float* retained_coefficients,
                        int32_t* retained_flags, float* retained_density, const float* missing_value) {
  const int nbf = *basis_count, occ = *occupied_count;
  const bool ab_initio = *semiempirical_code == -1;
  // The 2 is the double occupation. An energy of -0.5 weighs 27.212 when the code is -1, and 1.0
  // for any other code, where no unit factor is applied.
  for (int q = 0; q < occ; ++q)
    orbital_weights[q] = ab_initio ? std::fabs(orbital_energies[q]) * 2.0f * kHartreeEv
                                   : std::fabs(orbital_energies[q]) * 2.0f;
  BatchGeometry g;
  float acc[kBatchPoints];
  for (int b = 0, left = *point_count; left > 0;) {
    const int m = left < kBatchPoints ? left : kBatchPoints;
    const int bytes_rows = nbf * kBatchPoints * static_cast<int>(sizeof(float));
    zero_bytes_f(&bytes_rows, basis_values);
    // -1 has its low bit set, so a function counts as retained until its shell is skipped and the
    // flag becomes 0.
    for (int i = 0; i < nbf; ++i) retained_flags[i] = -1;
    // K counts packed rows of retained functions, while f counts places in the full numbering.
    int K = 0, f = 0;
    for (int a = 0; a < *atom_count; ++a) {
      fill_batch_geometry(g, atom_xyz + 3 * a, px, py, pz, b, m);
      // Starting at 100 caps the distance used for screening at 10 bohr. Farther out, an exponent
      // of 0.14 still gives exp(-14) = 8.3e-7 and is kept, while 0.15 gives 3.1e-7 and is dropped.
      float rmin2 = 100.0f;
      for (int p = 0; p < m; ++p)
        if (g.r2[p] < rmin2) rmin2 = g.r2[p];
      // Shell numbers start at 1 and the second entry is the count less one, so the last shell is
      // included. A first shell of 0 means the loop does not run.
      const int first_shell = atom_shells[2 * a], last_shell = first_shell + atom_shells[2 * a + 1];
      for (int sh = first_shell; sh <= last_shell && sh >= 1; ++sh) {
        const int32_t* r = shells + 5 * static_cast<ptrdiff_t>(sh - 1);
        const int kind = r[0], primitives = r[1], first_primitive = r[2], pure = r[4];
        const int n = shell_functions(kind, pure);
        // Never past the rows and flags, as the value rows of the other kernels.
        if (f + n > nbf) break;
        float bound = 0.0f;
        for (int k = 0; k < primitives; ++k) {
          const float e = table_exponential(exponents[first_primitive - 1 + k], rmin2);
          if (e > bound) bound = e;
        }
        // Shells above s grow with distance before they decay. With exponent 3.7 at squared
        // distance 4, exp(-14.8) = 3.7e-7 would fail, but times 4 it is 1.5e-6 and passes.
        if (kind > 0 && rmin2 > 1.0f) bound *= rmin2;
        if (bound >= kShellBound) {
          float* rows = basis_values + static_cast<ptrdiff_t>(K) * kBatchPoints;
          for (int k = 0; k < primitives; ++k) {
            const int prim = first_primitive - 1 + k;
            primitive_exponentials(g, exponents[prim]);
            add_shell_values(g, kind, pure, coefficients + 4 * static_cast<ptrdiff_t>(prim), rows);
          }
          K += n;
        } else {
          for (int i = f; i < f + n; ++i) retained_flags[i] = 0;
        }
        f += n;
      }
    }
    for (int p = 0; p < m; ++p) acc[p] = 0.0f;

    // Compaction: the retained triangle and one row of occupied
    // coefficients per retained function.
    int r = 0;
    ptrdiff_t kept = 0;
    for (int i = 0; i < nbf; ++i) {
      if (!(retained_flags[i] & 1)) continue;
      // The density is a lower triangle packed by rows: row 2 starts at element 3.
      const float* row_i = density + static_cast<ptrdiff_t>(i) * (i + 1) / 2;
      for (int j = 0; j <= i; ++j)
        if (retained_flags[j] & 1) retained_density[kept++] = row_i[j];
      float* cr = retained_coefficients + static_cast<ptrdiff_t>(r) * nbf;
      for (int q = 0; q < occ; ++q) cr[q] = mo_coefficients[static_cast<ptrdiff_t>(q) * nbf + i];
      ++r;
    }

    float* out = values + b;
    if (ab_initio) {
      // dk steps once per pair, in the same i, j order in which the compaction wrote the elements.
      const float* dk = retained_density;
      for (int i = 0; i < K; ++i) {
        const float* phi_i = basis_values + static_cast<ptrdiff_t>(i) * kBatchPoints;
        const float* ci = retained_coefficients + static_cast<ptrdiff_t>(i) * nbf;
        for (int j = 0; j <= i; ++j, ++dk) {
          // Only half of the symmetric matrix is visited, so off-diagonal pairs count twice.
          const float w = j < i ? 2.0f : 1.0f;
          const float* phi_j = basis_values + static_cast<ptrdiff_t>(j) * kBatchPoints;
          const float* cj = retained_coefficients + static_cast<ptrdiff_t>(j) * nbf;
          for (int p = 0; p < m; ++p) {
            const float t = phi_i[p] * phi_j[p] * w;
            // A skipped pair is left out of both density and numerator, which keeps the ratio
            // consistent. The negated test also skips NaN.
            if (!(std::fabs(t) > kPairBound)) continue;
            acc[p] += *dk * t;
            float sum = 0.0f;
            for (int q = 0; q < occ; ++q) sum += t * ci[q] * cj[q] * orbital_weights[q];
            out[p] += sum;
          }
        }
      }
    } else {
      for (int i = 0; i < K; ++i) {
        // Only diagonal elements are used here; for i = 2 that is packed element 5.
        const float d = retained_density[static_cast<ptrdiff_t>(i) * (i + 1) / 2 + i];
        const float* phi = basis_values + static_cast<ptrdiff_t>(i) * kBatchPoints;
        const float* ci = retained_coefficients + static_cast<ptrdiff_t>(i) * nbf;
        for (int p = 0; p < m; ++p) {
          const float t = phi[p] * phi[p];
          if (!(std::fabs(t) > kDiagonalBound)) continue;
          acc[p] += d * t;
          float sum = 0.0f;
          for (int q = 0; q < occ; ++q) sum += t * ci[q] * ci[q] * orbital_weights[q];
          out[p] += sum;
        }
      }
    }
    // A NaN density fails this comparison too and yields the missing value.
    for (int p = 0; p < m; ++p) out[p] = acc[p] >= kDensityFloor ? out[p] / acc[p] : *missing_value;
    b += m;
    left -= m;
  }
}

}  // namespace ov::graphics
