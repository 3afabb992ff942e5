/*
 * Evaluates a molecule's electrostatic potential at points from tables that are loaded once and
 * kept in one process-wide state. The first dft_elpot call runs aspace to size the per-atom
 * entries, tpotlsp to fill grids and density components from the archive, and poisson to integrate
 * those into potential components; each step needs the results of the one before. Later calls go
 * straight to evaluation, which works through the points in batches and adds up, atom by atom, the
 * splined components times harmonics and the element's spherical table. Bad input ends the run
 * rather than returning an error.
 */
#include "graphics/grid/numerical/potential.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>

#include "graphics/common/exit.h"
#include "graphics/common/text.h"
#include "graphics/grid/numerical/setup.h"
#include "graphics/grid/numerical/splines.h"
#include "graphics/grid/numerical/support.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace ov::graphics::grid {

namespace {

constexpr double kFourPi = 12.566370614359172;
constexpr double kKcalPerHartree = 627.51;
constexpr double kGridTolerance = 1e-8;
constexpr int kKeywordLine = 81;
constexpr int kGaussPoints = 3;
constexpr const char* kCountsRead = "in reading POTENTIAL 1";

// Grids and arrays run parallel, one entry per atom in the same order. allocated means the entries
// exist with their component ranges; loaded is set only after poisson has finished, so a load that
// breaks off is not taken for complete.
struct PotentialState {
  bool allocated = false;
  bool loaded = false;
  int reads = 0;
  std::vector<PoissonGrid> grids;
  std::vector<ExpansionArrays> arrays;
};

PotentialState& state() {
  static PotentialState s;
  return s;
}

// A zero-filled vector of n values; the run ends as calloc1 says when the
// memory cannot be had.
template <class T>
void size_or_fail(std::vector<T>& v, int64_t n) {
  try {
    v.assign(static_cast<size_t>(n), T{});
  } catch (const std::bad_alloc&) {
    output_printf("NULL value is returned by calloc(%lld,%lld)", static_cast<long long>(n),
                  static_cast<long long>(sizeof(T)));
    dft_fatal("in calloc1");
  }
}

// The reciprocal spacings of n points, stored after them.
void store_spacings(double* x, int n) {
  // Fills n - 1 slots, so x must have room for 2n values; the last slot is left as it was. Points
  // must differ from their neighbours, since their difference is the divisor.
  for (int k = 0; k + 1 < n; ++k) x[n + k] = 1.0 / (x[k + 1] - x[k]);
}

// The mapping's point j of nused and its Jacobian.
void mapping_point(int j, int nused, double alpha, double& R, double& J) {
  // j must stay below nused: at j = nused, x is 1 and the division by 1 - x fails. For nused = 20,
  // j = 10: x = 0.5, t = 1, v = 2.5, and with alpha 2.7 R = 2.7002 / 2.5 = 1.08008.
  const double x = static_cast<double>(j) / nused;
  const double t = std::sqrt(x / (1.0 - x));
  const double v = t * t * t + 1.5;
  R = (alpha * t * t * t * t + 0.0002) / v;
  J = (1.0 / nused) * ((1.0 + 4.5 / v) * R - 0.0008 / v) / (2.0 * (1.0 - x));
}

// One atom of the section: its grid, its Poisson grid and its components.
void read_atom(FILE* stream, PoissonGrid& pg, ExpansionArrays& ea) {
  // Relies on aspace having set ea.count, which sizes the arrays below; the section's own ncomp
  // only says how many components to read.
  int32_t counts[3] = {0, 0, 0};
  read_reals(counts, 3, 1, stream);
  const int ncomp = counts[0], npts = counts[1], nused = counts[2];
  if (ncomp < 0 || npts < 2 || nused < 2 || nused > npts) dft_fatal(kCountsRead);
  std::vector<double> grid, component, second;
  // Twice npts, because the reciprocal spacings go behind the points.
  size_or_fail(grid, 2 * int64_t{npts});
  size_or_fail(component, npts);
  size_or_fail(second, npts);
  read_reals(grid.data(), npts, 3, stream);
  store_spacings(grid.data(), npts);

  pg.count = nused;
  size_or_fail(pg.J, nused);
  size_or_fail(pg.points, 2 * int64_t{nused});
  std::copy(grid.begin(), grid.begin() + nused, pg.points.begin());
  // The spacings move because their offset is the point count. With npts = 24 and nused = 20, the
  // 19 values at 24 to 42 land at 20 to 38.
  std::copy(grid.begin() + npts, grid.begin() + npts + (nused - 1), pg.points.begin() + nused);

  const double alpha = potential_grid_alpha(nused);
  for (int j = 1; j < nused; ++j) {
    double R, J;
    mapping_point(j, nused, alpha, R, J);
    // A NaN makes the comparison with the tolerance false, so the isfinite test is what catches
    // it. Point 0 is not compared.
    if (std::fabs(pg.points[static_cast<size_t>(j)] - R) > kGridTolerance ||
        !std::isfinite(pg.points[static_cast<size_t>(j)])) {
      QVGenericStdout("tpotlio: the archive needs to be regenerated for consistency\n");
      graphics_exit(1, "Internal DFT error; archive inconsistent\n", 0);
    }
    pg.J[static_cast<size_t>(j)] = J;
  }

  const size_t block = 2 * static_cast<size_t>(nused);
  // Both arrays are sized here, although only density is filled now: poisson writes into potential
  // without resizing it.
  size_or_fail(ea.density, static_cast<int64_t>(block) * ea.count);
  size_or_fail(ea.potential, static_cast<int64_t>(block) * ea.count);
  for (int k = 0; k < ncomp; ++k) {
    read_reals(component.data(), npts, 3, stream);
    // The skip comes after the read on purpose: the surplus numbers must be consumed, or the next
    // atom's counts would be read from the middle of this one's data.
    if (k >= ea.count) continue;  // beyond the atom's expansion: dropped
    spline_setup(grid.data(), component.data(), second.data(), npts);
    double* values = &ea.density[block * static_cast<size_t>(k)];
    // The component carries a factor r^2, so it is set to vanish at the first point.
    values[0] = 0;
    for (int j = 1; j < nused; ++j)
      spline_eval_point(grid.data(), component.data(), second.data(), npts, pg.points[static_cast<size_t>(j)],
                        values[j]);
    // A second spline is needed because the first one belongs to all npts points, while later
    // evaluation uses only the nused points and second derivatives fitted to them.
    spline_setup(pg.points.data(), values, values + nused, nused);
  }
  // Components the section does not hold stay zero.
}

}  // namespace

// Expects nused, not npts. With 20 of 24 points used alpha is 2.7, whereas passing 24 would give
// 2.65 and the grid check in read_atom would reject the archive.
double potential_grid_alpha(int nused) {
  if (nused < 20) return 2.7;
  if (nused > 60) return 2.2;
  return 2.7 - 0.0125 * (nused - 20);
}

int read_reals(void* array, int count, int kind, FILE* stream) {
  if (count == 0) return 0;
  if (kind != 1 && kind != 3) dft_fatal("in reading archive");
  for (int k = 0; k < count; ++k) {
    // Both formats skip leading white space, so line breaks between numbers do not matter. kind
    // also decides the type array is cast to and must match the caller's buffer.
    const int got = kind == 3 ? std::fscanf(stream, "%le", static_cast<double*>(array) + k)
                              : std::fscanf(stream, "%d", static_cast<int32_t*>(array) + k);
    if (got != 1) dft_fatal("in reading archive");
  }
  return count;
}

void gauss_legendre(double a, double b, double* abscissas, double* weights, int n) {
  // Newton's iteration on the Legendre polynomial P_n from the usual first
  // guesses; the roots are symmetric, so half of them are found.
  const int half = (n + 1) / 2;
  const double mid = 0.5 * (b + a), half_width = 0.5 * (b - a);
  for (int i = 0; i < half; ++i) {
    // P_n(z) and its slope by the three-term recurrence.
    auto legendre = [n](double z, double& p, double& slope) {
      double p1 = 1, p2 = 0;
      for (int k = 1; k <= n; ++k) {
        const double p3 = p2;
        p2 = p1;
        p1 = ((2.0 * k - 1.0) * z * p2 - (k - 1.0) * p3) / k;
      }
      p = p1;
      slope = n * (z * p1 - p2) / (z * z - 1.0);
    };
    // Guesses start at the largest root. For n = 3, i = 0 this gives cos(0.673) = 0.782, close to
    // the root 0.7746.
    double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    double p = 0, dp = 0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      legendre(z, p, dp);
      const double previous = z;
      z = previous - p / dp;
      if (std::fabs(z - previous) < 1e-15) break;
    }
    // dp still belongs to the previous z, and the weight needs the slope at the final root.
    legendre(z, p, dp);
    // z falls as i grows, so the abscissas come out ascending. For odd n the last pass writes the
    // middle entry twice, with z near 0.
    abscissas[i] = mid - half_width * z;
    abscissas[n - 1 - i] = mid + half_width * z;
    weights[i] = weights[n - 1 - i] = 2.0 * half_width / ((1.0 - z * z) * dp * dp);
  }
}

double npow(double x, int n) {
  // Tested before n is looked at, so x = 0 ends the run even for n = 0.
  if (x == 0) dft_fatal("x=0 in npow");
  double v = 1;
  if (n > 0)
    for (int k = 0; k < n; ++k) v *= x;
  else
    for (int k = 0; k < -n; ++k) v /= x;
  return v;
}

void aspace(const char* word) {
  if (!word || (word[0] != 'A' && word[0] != 'a')) return;
  PotentialState& s = state();
  if (s.allocated) return;
  const NumericalBasisTables& t = dft_tables();
  s.grids.assign(static_cast<size_t>(t.Natoms), PoissonGrid{});
  s.arrays.assign(static_cast<size_t>(t.Natoms), ExpansionArrays{});
  for (int a = 0; a < t.Natoms; ++a) {
    ExpansionArrays& e = s.arrays[static_cast<size_t>(a)];
    e.first = t.first_component[static_cast<size_t>(a)];
    // Relies on first_component holding one entry more than there are atoms. Starts of 0, 4, 13
    // give counts 4 and 9.
    e.count = t.first_component[static_cast<size_t>(a) + 1] - e.first;
  }
  s.allocated = true;
}

void tpotlsp(FILE* stream) {
  PotentialState& s = state();
  // Counted before the keyword search, so a read that fails is counted too.
  ++s.reads;
  reset_text_line_state();
  char line[kKeywordLine];
  for (;;) {
    if (!get_text_line(line, kKeywordLine, stream))
      dft_fatal("tpotlsp: keyword POTENTIAL not found in archive file");
    // Only the first seven characters are compared, at the start of the line and with case.
    if (std::strncmp(line, "POTENTI", 7) == 0) break;
  }
  int second_set = 0, atoms = 0;
  if (std::fscanf(stream, "%d %d ", &second_set, &atoms) != 2) dft_fatal(kCountsRead);
  // The second comparison also fails when aspace has not run, since grids is then empty; it keeps
  // the loop below within both vectors.
  if (atoms != dft_tables().Natoms || atoms != static_cast<int>(s.grids.size())) dft_fatal(kCountsRead);
  for (int a = 0; a < atoms; ++a) read_atom(stream, s.grids[static_cast<size_t>(a)], s.arrays[static_cast<size_t>(a)]);
}

// Solves the radial equation by direct integration. For each component the density is sampled once
// at three Gauss points per interval, and those samples then serve every radius r_j: charge inside
// r_j is weighted by (s/r_j)^l, charge outside by (r_j/s)^(l+1). Needs the grids and densities
// from tpotlsp.
void poisson() {
  PotentialState& s = state();
  const NumericalBasisTables& t = dft_tables();
  double xg[kGaussPoints], wg[kGaussPoints];
  gauss_legendre(-1.0, 1.0, xg, wg, kGaussPoints);
  std::vector<double> samples, powers, weights;
  for (size_t a = 0; a < s.grids.size(); ++a) {
    const PoissonGrid& pg = s.grids[a];
    ExpansionArrays& ea = s.arrays[a];
    const int h = pg.count;
    const double* r = pg.points.data();
    // One component takes values and then second derivatives. With 20 points, component 2 starts
    // at 80 and its derivatives at 100.
    const size_t block = 2 * static_cast<size_t>(h);
    const size_t nsamples = static_cast<size_t>(kGaussPoints) * static_cast<size_t>(std::max(h - 1, 0));
    samples.assign(nsamples, 0), powers.assign(nsamples, 0), weights.assign(nsamples, 0);
    for (int k = 0; k < ea.count; ++k) {
      const int l = t.expansion[static_cast<size_t>(ea.first + k)].l;
      const double* f = &ea.density[block * static_cast<size_t>(k)];
      double* Q = &ea.potential[block * static_cast<size_t>(k)];
      if (h > 1) {
        for (int i = 1; i < h; ++i)
          for (int g = 0; g < kGaussPoints; ++g) {
            const size_t n = static_cast<size_t>(kGaussPoints * (i - 1) + g);
            const double sv = ((1 - xg[g]) * r[i - 1] + (1 + xg[g]) * r[i]) / 2;
            // Written as a negated comparison so that NaN is stopped as well as zero and negative
            // radii, which would break the divisions below.
            if (!(sv > 0)) dft_fatal("s out of range in poisson");
            double fs = 0;
            spline_eval_point(r, f, f + h, h, sv, fs);
            samples[n] = sv;
            powers[n] = npow(sv, l);
            // The interval's half width and the density are folded into the weight, so the sums
            // below need only the powers of s.
            weights[n] = (r[i] - r[i - 1]) * wg[g] * fs / 2;
          }
        for (int j = 1; j < h; ++j) {
          const double rj = r[j];
          if (!(rj > 0)) dft_fatal("b out of range in poisson");
          const double rjl = npow(rj, l), rjl1 = rjl * rj;
          double inner = 0, outer = 0;
          // Samples are stored interval by interval, so the first 3j lie below r_j. For j = 2,
          // samples 0 to 5 are inside and the rest outside.
          const size_t split = static_cast<size_t>(kGaussPoints * j);
          for (size_t n = 0; n < split; ++n) inner += weights[n] * powers[n] / rjl;
          for (size_t n = split; n < nsamples; ++n) outer += rjl1 * weights[n] / (powers[n] * samples[n]);
          const double tail = npow(rj / r[h - 1], l + 1) * pg.J[static_cast<size_t>(h - 1)] * f[h - 1] / 2;
          Q[j] = kFourPi * (inner + outer + tail);
        }
      }
      // Q is r times the potential, hence zero at the first point; it must be set before the
      // spline is fitted through it.
      Q[0] = 0;
      spline_setup(r, Q, Q + h, h);
    }
  }
}

void dft_elpot(const int32_t* atom_count, const int32_t*, const float* atom_xyz, const int32_t*, const int32_t*,
               const int32_t*, const float*, const float*, elpot_workspace*, const int64_t*, const float*,
               const float*, const int32_t* point_count, const float* px, const float* py, const float* pz,
               float* values, const int32_t*, const int32_t* potential_kind, const float*, const float*,
               const int32_t*) {
  if (*potential_kind > 3) {
    QVGenericStdout("Sorry, only elpot is available to DFT with DN(*) basis.\n");
    const int code = 1;
    graphics_exit_f(&code);
  }
  PotentialState& s = state();
  if (!s.loaded) {
    aspace("allocate");
    char path[1024];
    int length = 0;
    getfilename2_("ARCHIVE", path, &length, 7, sizeof path);
    FILE* f = std::fopen(path, "r");
    if (!f) {
      QVGenericStdout("  Unable to find DFT archive\n");
      const int code = 2;
      graphics_exit_f(&code);
    }
    {
      // fscanf takes its decimal separator from the locale, so the section is read entirely inside
      // this scope.
      c_locale_scope c_locale;
      tpotlsp(f);
    }
    std::fclose(f);
    poisson();
    s.loaded = true;
  }

  const NumericalBasisTables& t = dft_tables();
  // Takes the smaller count, so neither the caller's coordinates nor the loaded tables are read
  // past their end.
  const int atoms = std::min(*atom_count, static_cast<int>(s.grids.size()));
  std::vector<double> centres(atom_xyz, atom_xyz + 3 * static_cast<size_t>(std::max(atoms, 0)));
  double factor[kMaxHarmonicL + 1];
  // Scales each harmonic by its l: 3.545 for l = 0, 2.047 for l = 1. It multiplies the 4 pi that
  // poisson has already put into Q.
  for (int l = 0; l <= kMaxHarmonicL; ++l) factor[l] = std::sqrt(kFourPi / (2 * l + 1));

  PointRows geo;
  SplineRows spline;
  int intervals[kBatch];
  double points[3 * kBatch], V[kBatch], C[kBatch], Y[kBatch], W[kBatch], S[kBatch];
  bool on_nucleus[kBatch];
  const float missing = missing_value();
  for (int first = 0; first < *point_count; first += kBatch) {
    const int n = std::min(kBatch, *point_count - first);
    for (int p = 0; p < n; ++p) {
      points[3 * p] = px[first + p];
      points[3 * p + 1] = py[first + p];
      points[3 * p + 2] = pz[first + p];
      V[p] = 0;
      on_nucleus[p] = false;
    }
    for (int a = 0; a < atoms; ++a) {
      const PoissonGrid& pg = s.grids[static_cast<size_t>(a)];
      const ExpansionArrays& ea = s.arrays[static_cast<size_t>(a)];
      const ElementBasis& el = t.B[static_cast<size_t>(t.atom_element[static_cast<size_t>(a)])];
      point_geometry(n, points, &centres[static_cast<size_t>(3 * a)], geo);
      // Finds the intervals once per atom, and all its components reuse them. The element's table
      // further down has its own grid and overwrites spline and intervals, so the component loop
      // must finish first.
      spline_locate_batch(pg.points.data(), pg.count, geo.r, spline, intervals, n);
      std::fill(C, C + n, 0.0);
      const size_t block = 2 * static_cast<size_t>(pg.count);
      for (int k = 0; k < ea.count; ++k) {
        const ExpansionEntry& e = t.expansion[static_cast<size_t>(ea.first + k)];
        real_harmonics(e.l, e.m, geo.ux, geo.uy, geo.uz, Y, n);
        const double* Q = &ea.potential[block * static_cast<size_t>(k)];
        spline_eval_batch(Q, Q + pg.count, spline, intervals, W, n, 0);
        accumulate_scaled_product(n, factor[e.l], Y, W, C);
      }
      spline_locate_batch(el.r.data(), el.npts, geo.r, spline, intervals, n);
      spline_eval_batch(el.potential.data(), el.potential2.data(), spline, intervals, S, n, 0);
      for (int p = 0; p < n; ++p) {
        // The flag is kept across atoms: one nucleus within the guard makes the point missing
        // whatever the other atoms add. The guard also keeps the division by r below away from
        // zero.
        if (geo.r[p] <= kNucleusGuard) on_nucleus[p] = true;
        else V[p] += (S[p] + C[p]) / geo.r[p];
      }
    }
    for (int p = 0; p < n; ++p)
      values[first + p] = on_nucleus[p] ? missing : static_cast<float>(-kKcalPerHartree * V[p]);
  }
}

const std::vector<PoissonGrid>& poisson_grids() { return state().grids; }
const std::vector<ExpansionArrays>& expansion_arrays() { return state().arrays; }

namespace testing {
int potential_section_reads() { return state().reads; }
// Replacing the whole object clears allocated and loaded together, so the next dft_elpot call
// loads again. References from the two accessors above stay bound to the same vectors, which are
// then empty.
void reset_potential_state() { state() = PotentialState{}; }
}  // namespace testing

}  // namespace ov::graphics::grid
