/*
 * Evaluates contracted Gaussian basis functions at points in batches of at most 128 and sums the
 * electron density from them. For each batch the rows are cleared, then each atom fills the shared
 * BatchGeometry with its distances, and each primitive overwrites the exponential row there before
 * its shell terms are added. That order matters, because the shell step reads whatever geometry
 * and exponentials were written last. The density step then combines the finished rows with the
 * packed density matrix and, on request, overwrites points inside atomic cores.
 */
#include "graphics/grid/gaussian.h"

#include <cmath>
#include <cstddef>

#include "abinitio/basis/basis.h"
#include "graphics/common/text.h"
#include "graphics/grid/phase.h"

namespace ov::graphics {

// Entry z - 1 belongs to atomic number z, and the runs cover 1 to 109 without a gap. Hydrogen and
// helium have 0, so the strict comparison with a squared distance never marks a point for them.
const std::array<float, kCoreRadiusCount> core_radius2 = [] {
  std::array<float, kCoreRadiusCount> t{};
  // Runs of atomic numbers sharing one squared radius.
  struct run {
    // Both ends are inclusive atomic numbers.
    int first, last;
    float value;
  };
  const run runs[] = {
      {1, 2, 0.0f},    {3, 4, 0.006f},  {5, 5, 0.01f},   {6, 12, 0.02f},   {13, 13, 0.15f},  {14, 14, 0.25f},
      {15, 16, 0.32f}, {17, 18, 0.35f}, {19, 22, 0.1f},  {23, 23, 0.09f},  {24, 24, 0.08f},  {25, 25, 0.07f},
      {26, 26, 0.06f}, {27, 30, 0.05f}, {31, 32, 1.3f},  {33, 34, 1.4f},   {35, 35, 1.432f}, {36, 36, 1.5f},
      {37, 37, 1.18f}, {38, 38, 0.98f}, {39, 39, 0.65f}, {40, 40, 0.5f},   {41, 42, 0.48f},  {43, 43, 0.39f},
      {44, 44, 0.49f}, {45, 48, 0.4f},  {49, 49, 2.48f}, {50, 51, 2.44f},  {52, 54, 2.4f},   {55, 57, 1.0f},
      {58, 66, 0.9f},  {67, 72, 0.8f},  {73, 74, 0.7f},  {75, 77, 0.63f},  {78, 78, 0.6f},   {79, 79, 0.5f},
      {80, 80, 0.7f},  {81, 85, 2.7f},  {86, 86, 2.6f},  {87, 89, 1.1f},   {90, 109, 0.9f},
  };
  for (const run& r : runs)
    for (int z = r.first; z <= r.last; ++z) t[static_cast<size_t>(z - 1)] = r.value;
  return t;
}();

namespace {
// Shared by every evaluation in the process, so a test that turns it on affects later calls until
// it is turned off.
bool g_exact_exponentials = false;
}  // namespace

namespace testing {
void set_exact_exponentials(bool on) { g_exact_exponentials = on; }
}  // namespace testing

// Input is read from index first on, but rows are written from 0. Entries at count and beyond keep
// old contents, so later loops must stop at g.count.
void fill_batch_geometry(BatchGeometry& g, const float* atom, const float* px, const float* py, const float* pz,
                         int first, int count) {
  g.count = count;
  const float ax = atom[0], ay = atom[1], az = atom[2];
  for (int p = 0; p < count; ++p) {
    const float x = px[first + p] - ax, y = py[first + p] - ay, z = pz[first + p] - az;
    g.x[p] = x;
    g.y[p] = y;
    g.z[p] = z;
    g.x2[p] = x * x;
    g.y2[p] = y * y;
    g.z2[p] = z * z;
    g.xy[p] = x * y;
    g.xz[p] = x * z;
    g.yz[p] = y * z;
    g.r2[p] = g.x2[p] + g.y2[p] + g.z2[p];
  }
}

// The table has a step of 0.0001 in alpha r2, and the small offset before truncation makes the
// lookup round nearly to the nearest step. For alpha 0.5 and r2 1 the product 0.5 becomes about
// 5000.49, so entry 5000 is read.
float table_exponential(float alpha, float r2) {
  if (g_exact_exponentials) return static_cast<float>(std::exp(-double{alpha} * double{r2}));
  constexpr float kLast = static_cast<float>(kExpTableSize - 1);
  float t = (alpha * r2 + 0.000049f) * 10000.0f;
  // The negated test also sends a NaN to the last entry, never past it.
  if (!(t <= kLast)) t = kLast;
  // A negative argument reads the first entry instead of indexing before the table.
  if (t < 0.0f) t = 0.0f;
  return exp_table[static_cast<size_t>(static_cast<int>(t))];
}

void primitive_exponentials(BatchGeometry& g, float alpha) {
  for (int p = 0; p < g.count; ++p) g.e[p] = table_exponential(alpha, g.r2[p]);
}

// Adds to the rows and never clears them, so calling it once per primitive builds the contraction.
// The caller must have cleared the rows and filled g.e for this primitive.
int add_shell_values(const BatchGeometry& g, int kind, int pure, const float* c, float* rows) {
  const int n = g.count;
  float* r0 = rows;
  float* r1 = rows + kBatchPoints;
  float* r2 = rows + 2 * kBatchPoints;
  float* r3 = rows + 3 * kBatchPoints;
  float* r4 = rows + 4 * kBatchPoints;
  float* r5 = rows + 5 * kBatchPoints;
  const float* e = g.e;
  constexpr float kSqrt3 = 1.7320508f;
  switch (kind) {
    case 0: {
      const float cs = c[0];
      for (int p = 0; p < n; ++p) r0[p] += cs * e[p];
      return 1;
    }
    case 1: {
      if (!pure) {
        const float cs = c[0];
        for (int p = 0; p < n; ++p) r0[p] += cs * e[p];
        // The s function has taken the first row, so the pointers move down one and the p loop
        // below serves both the L shell and the pure p shell.
        r0 = r1;
        r1 = r2;
        r2 = r3;
      }
      const float cp = c[1];
      for (int p = 0; p < n; ++p) {
        const float ce = cp * e[p];
        r0[p] += ce * g.x[p];
        r1[p] += ce * g.y[p];
        r2[p] += ce * g.z[p];
      }
      return pure ? 3 : 4;
    }
    case 2: {
      const float cd = c[2];
      const float c3 = kSqrt3 * cd;
      if (!pure) {
        for (int p = 0; p < n; ++p) {
          const float ce = cd * e[p], c3e = c3 * e[p];
          r0[p] += ce * g.x2[p];
          r1[p] += ce * g.y2[p];
          r2[p] += ce * g.z2[p];
          r3[p] += c3e * g.xy[p];
          r4[p] += c3e * g.xz[p];
          r5[p] += c3e * g.yz[p];
        }
        return 6;
      }
      // The factors are 1/2 and sqrt(3)/2. At (0, 0, 2) the first function's angular part is 0.5
      // (3 x 4 - 4) = 4, and the other four vanish.
      const float ch = 0.5f * cd, cq = 0.8660254f * cd;
      for (int p = 0; p < n; ++p) {
        const float c3e = c3 * e[p];
        r0[p] += ch * e[p] * (3.0f * g.z2[p] - g.r2[p]);
        r1[p] += cq * e[p] * (g.x2[p] - g.y2[p]);
        r2[p] += c3e * g.xy[p];
        r3[p] += c3e * g.xz[p];
        r4[p] += c3e * g.yz[p];
      }
      return 5;
    }
    default:
      // f shells are numbered but not evaluated; the drivers refuse them.
      return ov::basis::functions_per_shell(kind, pure);
  }
}

void batch_basis_values(BatchGeometry& g, int atom_count, const float* atom_xyz, const float* px, const float* py,
                        const float* pz, int first, int count, int basis_count, const int32_t* shells,
                        const float* exponents, const float* coefficients, const int32_t* atom_shells,
                        float* basis_values, const CoreMarking* core) {
  const int bytes_rows = basis_count * kBatchPoints * static_cast<int>(sizeof(float));
  // Whole rows are cleared, not just count entries, because the shells below only add to them.
  zero_bytes_f(&bytes_rows, basis_values);
  if (core) {
    const int bytes_mask = kBatchPoints * static_cast<int>(sizeof(float));
    zero_bytes_f(&bytes_mask, core->mask);
  }
  // Index of the next free row. It follows the order of atoms and their shells, which must match
  // the numbering of the density matrix.
  int f = 0;
  for (int a = 0; a < atom_count; ++a) {
    fill_batch_geometry(g, atom_xyz + 3 * a, px, py, pz, first, count);
    if (core) {
      const int z = core->atomic_numbers[a];
      if (z >= 1 && z <= kCoreRadiusCount) {
        // The mask accumulates over the atoms: a point inside any one core stays marked. Atomic
        // numbers outside 1 to 109 have no radius and mark nothing.
        const float limit = core->radius2[z - 1];
        for (int p = 0; p < count; ++p)
          if (g.r2[p] < limit) core->mask[p] = 1.0f;
      }
    }
    // The second entry is the shell count minus 1, so last_shell is inclusive: first 3 with entry
    // 1 means shells 3 and 4. A first shell of 0 means the atom has none, and the s >= 1 test
    // skips it.
    const int first_shell = atom_shells[2 * a], last_shell = first_shell + atom_shells[2 * a + 1];
    for (int s = first_shell; s <= last_shell && s >= 1; ++s) {
      const int32_t* row = shells + 5 * static_cast<ptrdiff_t>(s - 1);
      const int kind = row[0], primitives = row[1], first_primitive = row[2], pure = row[4];
      const int functions = ov::basis::functions_per_shell(kind, pure);
      // Tested before any primitive is added, so nothing is written past the last row.
      if (f + functions > basis_count) return;
      float* rows = basis_values + static_cast<ptrdiff_t>(f) * kBatchPoints;
      for (int k = 0; k < primitives; ++k) {
        const int prim = first_primitive - 1 + k;
        primitive_exponentials(g, exponents[prim]);
        add_shell_values(g, kind, pure, coefficients + 4 * static_cast<ptrdiff_t>(prim), rows);
      }
      f += functions;
    }
  }
}

void density_on_points(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                       const float* py, const float* pz, float* values, const int* basis_count,
                       const float* density, const int32_t* shells, const float* exponents,
                       const float* coefficients, const int32_t* atom_shells, const int* core_fill,
                       const float* core_radius2, const int32_t* atomic_numbers, float* core_mask,
                       float* basis_values, const int* diagonal_only) {
  BatchGeometry g;
  const int nbf = *basis_count;
  const CoreMarking marking{core_radius2, atomic_numbers, core_mask};
  const CoreMarking* core = *core_fill ? &marking : nullptr;
  // 300 points run as batches of 128, 128 and 44. The basis rows and the mask are reused by each
  // batch, while values continues at offset b.
  for (int b = 0, left = *point_count; left > 0;) {
    const int m = left < kBatchPoints ? left : kBatchPoints;
    batch_basis_values(g, *atom_count, atom_xyz, px, py, pz, b, m, nbf, shells, exponents, coefficients,
                       atom_shells, basis_values, core);
    float* out = values + b;
    if (*diagonal_only) {
      for (int i = 0; i < nbf; ++i) {
        // Position of D_ii in the packed triangle: for i = 2 it is 3 + 2 = 5, the sixth element.
        const float d = density[static_cast<ptrdiff_t>(i) * (i + 1) / 2 + i];
        const float* phi = basis_values + static_cast<ptrdiff_t>(i) * kBatchPoints;
        for (int p = 0; p < m; ++p) out[p] += d * phi[p] * phi[p];
      }
    } else {
      // Walks the triangle in storage order, so dk must advance once per pair. With D = 1, 0.3,
      // 0.8 and function values 0.5 and 0.2 the sum is 0.25 + 0.06 + 0.032 = 0.342.
      const float* dk = density;
      for (int i = 0; i < nbf; ++i) {
        const float* phi_i = basis_values + static_cast<ptrdiff_t>(i) * kBatchPoints;
        for (int j = 0; j <= i; ++j, ++dk) {
          // Doubling is exact, so folding the weight into D changes nothing.
          const float d = j < i ? 2.0f * *dk : *dk;
          const float* phi_j = basis_values + static_cast<ptrdiff_t>(j) * kBatchPoints;
          for (int p = 0; p < m; ++p) out[p] += d * phi_i[p] * phi_j[p];
        }
      }
    }
    // Must follow the summation: the 1.0 replaces the density and anything values held on entry,
    // so adding terms afterwards would spoil the fill.
    if (core)
      for (int p = 0; p < m; ++p)
        if (core_mask[p] != 0.0f) out[p] = 1.0f;
    b += m;
    left -= m;
  }
}

}  // namespace ov::graphics
