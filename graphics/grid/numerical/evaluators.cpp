/*
 * Evaluates densities, orbitals and their gradients at points from tabulated radial functions. An
 * evaluator copies the atom coordinates to double, then for each batch has fill_batch write basis
 * rows into the caller's work arrays and contracts those rows with the density or the orbital
 * coefficients. The rows hold just the current batch, so the contraction must finish before the
 * next fill, while results go to the batch's offset in the full list. The gradient evaluators
 * normalise once, after the last batch. Function numbering and radial data come from dft_tables(),
 * which must be filled beforehand.
 */
#include "graphics/grid/numerical/evaluators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/grid/numerical/setup.h"
#include "graphics/grid/numerical/splines.h"

namespace ov::graphics::grid {

namespace {

// Shared by the evaluators and running on across calls until reset_evaluator_counts().
testing::EvaluatorCounts g_counts;

// Harmonic slots L(L+1) + m for L <= 2 (setsym refuses larger L).
constexpr int kHarmonicSlots = 9;

// The basis rows of one batch that an evaluator asks for (null: not wanted).
struct BasisRows {
  float* values = nullptr;
  float* dx = nullptr;
  float* dy = nullptr;
  float* dz = nullptr;
  // Judged by dx alone, so dx, dy and dz must be set together or left null together.
  bool gradient() const { return dx != nullptr; }
};

// Per-atom caches of one batch: the harmonics Y and G = r grad Y of each
// (L, m), and per radial function R = u/r, dR/dr and R/r, each row of the
// batch's n points.  Filled flags are cleared when the atom changes.
struct AtomCache {
  double Y[kHarmonicSlots][kBatch];
  // Packed by the batch's n, not by kBatch: y starts at n and z at 2n, so a batch of 44 points has
  // them at 44 and 88.
  double G[kHarmonicSlots][3 * kBatch];  // three rows of n values (x, y, z)
  bool harmonic_filled[kHarmonicSlots];
  std::vector<double> R, dR, Rr;  // ndim rows of kBatch
  std::vector<char> radial_filled;
  double u[kBatch], slope[kBatch];

  // The vectors only grow, so one cache serves atoms of different ndim without reallocating for
  // the smaller ones. Old numbers stay in place; the cleared flags alone mark them stale.
  void start_atom(int ndim) {
    std::fill(std::begin(harmonic_filled), std::end(harmonic_filled), false);
    const size_t rows = static_cast<size_t>(ndim) * kBatch;
    if (R.size() < rows) R.resize(rows), dR.resize(rows), Rr.resize(rows);
    radial_filled.assign(static_cast<size_t>(ndim), 0);
  }
};

// Fills the basis rows for points first .. first + n - 1 (n <= 128).  The
// rows are cleared in full first, as a shorter batch leaves the tail alone.
void fill_batch(const std::vector<double>& atoms, int atom_count, const float* px, const float* py, const float* pz,
                int first, int n, int basis_count, const BasisRows& out, AtomCache& cache) {
  // Rows are addressed by the tables' function number further down, so basis_count must cover the
  // functions of the atoms passed or the writes run past the work arrays.
  const size_t row_floats = static_cast<size_t>(basis_count) * kBatch;
  for (float* rows : {out.values, out.dx, out.dy, out.dz})
    if (rows) std::memset(rows, 0, row_floats * sizeof(float));
  ++g_counts.batches;
  const NumericalBasisTables& t = dft_tables();
  double points[3 * kBatch];
  for (int p = 0; p < n; ++p) {
    points[3 * p] = px[first + p];
    points[3 * p + 1] = py[first + p];
    points[3 * p + 2] = pz[first + p];
  }
  PointRows geo;
  SplineRows spline;
  int intervals[kBatch];
  const bool gradient = out.gradient();
  for (int a = 0; a < atom_count; ++a) {
    const ElementBasis& el = t.B[static_cast<size_t>(t.atom_element[static_cast<size_t>(a)])];
    point_geometry(n, points, &atoms[static_cast<size_t>(3 * a)], geo);
    // The interval search depends on the distances and the element's grid alone, so one search per
    // atom serves the splines of all its radial functions.
    spline_locate_batch(el.r.data(), el.npts, geo.r, spline, intervals, n);
    cache.start_atom(el.ndim);
    // Closer than the grid's first point the radial factors are taken there.
    const double r0 = el.r[0];
    for (int f = t.first_function[static_cast<size_t>(a)]; f < t.first_function[static_cast<size_t>(a) + 1]; ++f) {
      const BasisFunctionEntry& e = t.functions[static_cast<size_t>(f)];
      // Maps (L, m) to consecutive slots: (0, 0) gives 0, (1, -1) gives 1, (2, -2) gives 4 and (2,
      // 2) gives 8, the last slot available.
      const int slot = e.L * (e.L + 1) + e.m;
      if (!cache.harmonic_filled[slot]) {
        real_harmonics(e.L, e.m, geo.ux, geo.uy, geo.uz, cache.Y[slot], n);
        if (gradient) real_harmonics_gradient(e.L, e.m, geo.ux, geo.uy, geo.uz, cache.G[slot], n);
        // One flag covers both Y and G. That holds because a cache lives within a single evaluator
        // call, where the gradient is wanted for every batch or for none.
        cache.harmonic_filled[slot] = true;
        ++g_counts.harmonic;
      }
      // These pointers are taken after start_atom, whose resize may move the storage.
      double* R = &cache.R[static_cast<size_t>(e.ib) * kBatch];
      double* dR = &cache.dR[static_cast<size_t>(e.ib) * kBatch];
      double* Rr = &cache.Rr[static_cast<size_t>(e.ib) * kBatch];
      if (!cache.radial_filled[static_cast<size_t>(e.ib)]) {
        const RadialFunction& rf = el.functions[static_cast<size_t>(e.ib)];
        spline_eval_batch(rf.u.data(), rf.u2.data(), spline, intervals, cache.u, n, 0);
        if (gradient) spline_eval_batch(rf.u.data(), rf.u2.data(), spline, intervals, cache.slope, n, 1);
        for (int p = 0; p < n; ++p) {
          // The clamp also keeps the divisions below finite on the nucleus, where r is 0, provided
          // r0 is positive.
          const double rc = std::max(geo.r[p], r0);
          R[p] = cache.u[p] / rc;
          if (gradient) {
            // Quotient rule for R = u/r: R' = (u' - u/r)/r. For u = r e^-r at r = 1, u' is 0 and R
            // is 0.368, giving -0.368, the slope of e^-r there.
            dR[p] = (cache.slope[p] - R[p]) / rc;
            Rr[p] = R[p] / rc;
          }
        }
        cache.radial_filled[static_cast<size_t>(e.ib)] = 1;
        ++g_counts.radial;
      }
      const double* Y = cache.Y[slot];
      const size_t row = static_cast<size_t>(f) * kBatch;
      if (out.values)
        for (int p = 0; p < n; ++p) out.values[row + static_cast<size_t>(p)] = static_cast<float>(R[p] * Y[p]);
      if (gradient) {
        const double* G = cache.G[slot];
        for (int p = 0; p < n; ++p) {
          // The gradient of R(r) Y splits into R' Y along the unit vector d/r and R grad Y across
          // it. G already carries a factor r, hence R/r as its multiplier.
          const double radial = dR[p] * Y[p];
          out.dx[row + static_cast<size_t>(p)] = static_cast<float>(radial * geo.ux[p] + Rr[p] * G[p]);
          out.dy[row + static_cast<size_t>(p)] = static_cast<float>(radial * geo.uy[p] + Rr[p] * G[n + p]);
          out.dz[row + static_cast<size_t>(p)] = static_cast<float>(radial * geo.uz[p] + Rr[p] * G[2 * n + p]);
        }
      }
    }
  }
}

// The batches of a point list: fill(first, n) for each.
template <class F>
void for_each_batch(int count, F&& fill) {
  // 300 points run as 128, 128 and 44; a count of zero or less runs nothing.
  for (int first = 0; first < count; first += kBatch) fill(first, std::min(kBatch, count - first));
}

std::vector<double> atoms_in_double(int atom_count, const float* atom_xyz) {
  return std::vector<double>(atom_xyz, atom_xyz + 3 * static_cast<size_t>(std::max(atom_count, 0)));
}

// Turns the summed gradients into unit vectors along +grad and lengths.
void to_unit_vectors(int count, float* gx, float* gy, float* gz, float* magnitude) {
  for (int p = 0; p < count; ++p) {
    const float length = std::sqrt(gx[p] * gx[p] + gy[p] * gy[p] + gz[p] * gz[p]);
    magnitude[p] = length;
    // A zero length gets scale 0 rather than a division by zero, which leaves the direction at (0,
    // 0, 0).
    const float scale = length > 0 ? 1.0f / length : 0.0f;
    gx[p] *= scale, gy[p] *= scale, gz[p] *= scale;
  }
}

}  // namespace

void accumulate_density(int n, int basis_count, const float* density, float* values, const float* rows) {
  size_t k = 0;
  for (int i = 0; i < basis_count; ++i) {
    const float* phi_i = rows + static_cast<size_t>(i) * kBatch;
    // k advances in the loop header, so the continue below still moves to the next packed element.
    // It equals i(i+1)/2 + j: row 2, column 1 is element 4.
    for (int j = 0; j <= i; ++j, ++k) {
      const float* phi_j = rows + static_cast<size_t>(j) * kBatch;
      // Doubling stands in for the unstored upper triangle. With D = (1, 0.5, 2) and phi = (2, 3)
      // the sum is 4 + 6 + 18 = 28.
      const float d = (i == j ? 1.0f : 2.0f) * density[k];
      if (d == 0.0f) continue;
      for (int p = 0; p < n; ++p) values[p] += d * phi_i[p] * phi_j[p];
    }
  }
}

void accumulate_density_gradient(int n, int basis_count, const float* density, float* gx, float* gy, float* gz,
                                 const float* x_rows, const float* y_rows, const float* z_rows, const float* rows) {
  size_t k = 0;
  float* g[3] = {gx, gy, gz};
  const float* d_rows[3] = {x_rows, y_rows, z_rows};
  for (int i = 0; i < basis_count; ++i) {
    const size_t ri = static_cast<size_t>(i) * kBatch;
    for (int j = 0; j <= i; ++j, ++k) {
      const size_t rj = static_cast<size_t>(j) * kBatch;
      const float d = (i == j ? 1.0f : 2.0f) * density[k];
      if (d == 0.0f) continue;
      for (int c = 0; c < 3; ++c)
        for (int p = 0; p < n; ++p)
          g[c][p] += d * (rows[rj + p] * d_rows[c][ri + p] + rows[ri + p] * d_rows[c][rj + p]);
    }
  }
}

void dft_density(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                 const float* py, const float* pz, float* values, const int* basis_count, const float* density,
                 const int32_t*, const float*, const float*, const int32_t*, float* basis_values) {
  const std::vector<double> atoms = atoms_in_double(*atom_count, atom_xyz);
  AtomCache cache;
  BasisRows rows;
  rows.values = basis_values;
  for_each_batch(*point_count, [&](int first, int n) {
    fill_batch(atoms, *atom_count, px, py, pz, first, n, *basis_count, rows, cache);
    // The rows start at the batch's first point, so only the output is shifted by first.
    accumulate_density(n, *basis_count, density, values + first, basis_values);
  });
}

void dft_density_gradient(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                          const float* py, const float* pz, float* gx, float* gy, float* gz, const int* basis_count,
                          const float* density, const int32_t*, const float*, const float*, const int32_t*,
                          float* basis_dx, float* basis_dy, float* basis_dz, float* basis_values, float* magnitude) {
  const std::vector<double> atoms = atoms_in_double(*atom_count, atom_xyz);
  AtomCache cache;
  const BasisRows rows{basis_values, basis_dx, basis_dy, basis_dz};
  for_each_batch(*point_count, [&](int first, int n) {
    fill_batch(atoms, *atom_count, px, py, pz, first, n, *basis_count, rows, cache);
    accumulate_density_gradient(n, *basis_count, density, gx + first, gy + first, gz + first, basis_dx, basis_dy,
                                basis_dz, basis_values);
  });
  // Must wait until all batches are summed. It overwrites the sums with directions, so the arrays
  // need zeroing before another call.
  to_unit_vectors(*point_count, gx, gy, gz, magnitude);
}

void dft_mo_value(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                  const float* py, const float* pz, float* values, const int* basis_count, const int* mo_number,
                  const float* mo_coefficients, const int32_t*, const float*, const float*, const int32_t*,
                  float* basis_values) {
  const std::vector<double> atoms = atoms_in_double(*atom_count, atom_xyz);
  // Orbitals lie one after another, basis_count coefficients each: with 7 functions, orbital 2
  // starts at element 7.
  const float* c = mo_coefficients + static_cast<size_t>(*basis_count) * static_cast<size_t>(*mo_number - 1);
  AtomCache cache;
  BasisRows rows;
  rows.values = basis_values;
  for_each_batch(*point_count, [&](int first, int n) {
    fill_batch(atoms, *atom_count, px, py, pz, first, n, *basis_count, rows, cache);
    for (int i = 0; i < *basis_count; ++i) {
      if (c[i] == 0.0f) continue;
      const float* phi = basis_values + static_cast<size_t>(i) * kBatch;
      for (int p = 0; p < n; ++p) values[first + p] += c[i] * phi[p];
    }
  });
}

void dft_mo_gradient(const int* atom_count, const float* atom_xyz, const int* point_count, const float* px,
                     const float* py, const float* pz, float* gx, float* gy, float* gz, const int* basis_count,
                     const int* mo_number, const float* mo_coefficients, const int32_t*, const float*, const float*,
                     const int32_t*, float* basis_dx, float* basis_dy, float* basis_dz, float* magnitude) {
  const std::vector<double> atoms = atoms_in_double(*atom_count, atom_xyz);
  const float* c = mo_coefficients + static_cast<size_t>(*basis_count) * static_cast<size_t>(*mo_number - 1);
  AtomCache cache;
  // An orbital is linear in the basis functions, so its gradient needs only their derivatives and
  // no value rows, unlike the density gradient.
  const BasisRows rows{nullptr, basis_dx, basis_dy, basis_dz};
  for_each_batch(*point_count, [&](int first, int n) {
    fill_batch(atoms, *atom_count, px, py, pz, first, n, *basis_count, rows, cache);
    float* g[3] = {gx + first, gy + first, gz + first};
    const float* d[3] = {basis_dx, basis_dy, basis_dz};
    for (int i = 0; i < *basis_count; ++i) {
      if (c[i] == 0.0f) continue;
      for (int k = 0; k < 3; ++k) {
        const float* row = d[k] + static_cast<size_t>(i) * kBatch;
        for (int p = 0; p < n; ++p) g[k][p] += c[i] * row[p];
      }
    }
  });
  to_unit_vectors(*point_count, gx, gy, gz, magnitude);
}

namespace testing {
EvaluatorCounts evaluator_counts() { return g_counts; }
void reset_evaluator_counts() { g_counts = {}; }
}  // namespace testing

}  // namespace ov::graphics::grid
