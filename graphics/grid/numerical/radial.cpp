/*
 * Finishes the radial functions and free-atom tables of each element in place. A first pass
 * orthonormalises the unoccupied basis functions or eliminates them. A second pass relies on the
 * resulting values and statuses to find the largest L, sum the occupied functions into a density,
 * take the exchange-correlation part off the potential and set up the splines. Overlaps and norms
 * come from radial_integral, and the potential correction from lda_xc.
 */
#include "graphics/grid/numerical/radial.h"

#include <cmath>
#include <vector>

#include "graphics/common/text.h"
#include "graphics/grid/numerical/setup.h"
#include "graphics/grid/numerical/splines.h"

namespace ov::graphics::grid {

namespace {

constexpr double kOneOverFourPi = 0.07957747154594767;

// Gram-Schmidt of one pure basis function against the earlier functions of
// its L, overlaps taken with the function as read; then normalised or
// rejected.
void orthonormalise(ElementBasis& el, int i, std::vector<double>& work) {
  RadialFunction& fi = el.functions[static_cast<size_t>(i)];
  const int npts = el.npts;
  const double* r = el.r.data();
  std::vector<double> projected(fi.u.begin(), fi.u.begin() + npts);
  for (int j = 0; j < i; ++j) {
    const RadialFunction& fj = el.functions[static_cast<size_t>(j)];
    // The projection below does not divide by the norm of fj, so fj must be normalised already;
    // the caller's ascending i sees to that for the pure functions.
    if (fj.status == kEliminated || fj.L != fi.L) continue;
    for (int k = 0; k < npts; ++k) work[static_cast<size_t>(k)] = fi.u[static_cast<size_t>(k)] * fj.u[static_cast<size_t>(k)];
    // u starts as r^(L+1), so the product starts as r^(Li+Lj+2) and the exponent plus 1 is passed:
    // 5 for two p functions.
    const double s = radial_integral(r, work.data(), npts, el.diadl, fi.L + fj.L + 3);
    for (int k = 0; k < npts; ++k) projected[static_cast<size_t>(k)] -= s * fj.u[static_cast<size_t>(k)];
  }
  for (int k = 0; k < npts; ++k) work[static_cast<size_t>(k)] = projected[static_cast<size_t>(k)] * projected[static_cast<size_t>(k)];
  const double norm = radial_integral(r, work.data(), npts, el.diadl, 2 * fi.L + 3);
  std::copy(projected.begin(), projected.end(), fi.u.begin());
  // Returning here also avoids scaling by the root of a tiny or zero norm. The unscaled remainder
  // stays in u, and only the status keeps it out of later projections and splines.
  if (norm <= kRejectNorm) {
    output_printf(" rejected as basis function\n");
    fi.status = kEliminated;
    return;
  }
  const double scale = 1.0 / std::sqrt(norm);
  for (int k = 0; k < npts; ++k) fi.u[static_cast<size_t>(k)] *= scale;
}

}  // namespace

double radial_integral(const double* r, const double* f, int npts, double diadl, double x) {
  if (npts < 1) return 0;
  const double start = r[0] * f[0] / x;
  // With equal steps in ln r, dr = r d(ln r), hence the factor r[k] beside each f[k].
  double s = r[0] * f[0];
  for (int k = 1; k < npts; ++k) s += (k % 2 == 1 ? 4.0 : 2.0) * r[k] * f[k];
  return start + s / (3.0 * diadl);
}

void lda_xc(double density, double& energy, double& potential) {
  // A zero density would make rs infinite and turn the correlation terms into NaN.
  if (density <= 0) {
    energy = 0, potential = 0;
    return;
  }
  const double rs = 1.0 / std::cbrt(4.188790204786387 * density);  // 4 pi / 3
  const double ex = -0.458165293283143 / rs;
  // The exchange energy density goes as density^(4/3), so its derivative is 4/3 of ex: at density
  // 1, ex = -0.7386 gives vx = -0.9847.
  const double vx = 4.0 / 3.0 * ex;
  const double x = rs * 0.047619047619047616;  // rs / 21
  const double f = (1.0 + x * x * x) * std::log(1.0 + 1.0 / x) + x * (0.5 - x) - 1.0 / 3.0;
  const double ec = -0.0225 * f;
  const double vc = -0.0225 * std::log((1.0 + x) / x);
  energy = ex + ec;
  potential = vx + vc;
}

// Density is added to and potential subtracted from in place, so a second run on the same tables
// would count both corrections twice.
void prepare_radial_functions() {
  NumericalBasisTables& t = dft_tables();
  for (ElementBasis& el : t.B) {
    std::vector<double> work(static_cast<size_t>(el.npts));
    for (int i = 0; i < el.ndim; ++i) {
      const RadialFunction& f = el.functions[static_cast<size_t>(i)];
      if (f.status == kInBasis && f.occ <= 0) orthonormalise(el, i, work);
    }
  }
  for (ElementBasis& el : t.B) {
    const int npts = el.npts;
    const double* r = el.r.data();
    el.lmax = 0;
    for (RadialFunction& f : el.functions) {
      if (f.status == kEliminated) continue;
      if (f.L > el.lmax) el.lmax = f.L;
      spline_setup(r, f.u.data(), f.u2.data(), npts);
      if (f.occ > 0)
        for (int k = 0; k < npts; ++k)
          el.density[static_cast<size_t>(k)] += f.occ * kOneOverFourPi * f.u[static_cast<size_t>(k)] * f.u[static_cast<size_t>(k)];
    }
    spline_setup(r, el.density.data(), el.density2.data(), npts);
    for (int k = 0; k < npts; ++k) {
      // u is r R(r), so the sum holds density times r^2; lda_xc needs the plain density.
      const double rho = el.density[static_cast<size_t>(k)] / (r[k] * r[k]);
      double exc = 0, vxc = 0;
      lda_xc(rho, exc, vxc);
      el.potential[static_cast<size_t>(k)] -= vxc * r[k];
    }
    // Must follow the subtraction above, or the second derivatives would belong to the old values.
    spline_setup(r, el.potential.data(), el.potential2.data(), npts);
  }
}

}  // namespace ov::graphics::grid
