// GDIIS step (Csaszar and Pulay, J. Mol. Struct. 114 (1984) 31) on the
// Newton error vectors of the stored points.
#include "abinitio/optimise/gdiis.h"

#include <cmath>
#include <cstring>
#include <string>

#include "abinitio/matrix/blas.h"
#include "abinitio/matrix/inverse.h"
#include "abinitio/optimise/efstep.h"
#include "abinitio/optimise/gethes.h"
#include "abinitio/optimise/hessupd.h"
#include "utils/format.h"
#include "utils/output.h"

GdiisWork gdiis_work;

void reset_gdiis_() { gdiis_work = GdiisWork{}; }

namespace {

namespace fmt = ov::fmt;

constexpr double kFarthest = 0.3;    // bohr: older points farther away are dropped
constexpr double kNearest = 0.0003;  // bohr: and so are points nearly at the current one

void say(const std::string& line) { ov::out::write_line(line); }

double* column(double* store, int64_t j, int32_t n) { return store + (j - 1) * static_cast<int64_t>(n); }

void copy(int32_t n, const double* from, double* to) { std::memmove(to, from, static_cast<size_t>(n) * sizeof(double)); }

// Removes stored column j of both stores (1-based), moving the later ones
// down; m is the count before.
void remove_column(int32_t n, int32_t m, int32_t j, double* geoms, double* grads) {
  for (int32_t c = j; c < m; ++c) {
    copy(n, column(geoms, c + 1, n), column(geoms, c, n));
    copy(n, column(grads, c + 1, n), column(grads, c, n));
  }
}

}  // namespace

void gdiis_(GdiisArgs& a) {
  const int32_t n = a.n;
  if (a.m <= 0) {
    copy(n, a.xyz, column(a.geoms, 1, n));
    copy(n, a.g, column(a.grads, 1, n));
    a.m = 1;
    return;
  }

  // The stores are of the old orientation; distances need the new one.
  if (a.rotated & 1)
    for (int32_t j = 1; j <= a.m; ++j)
      rotdg_(a.natoms, a.R, a.scratch1, a.scratch2, column(a.geoms, j, n), column(a.grads, j, n));

  int32_t m = a.m;
  for (int32_t j = 1; j < m;) {
    const double* x = column(a.geoms, j, n);
    double d2 = 0.0;
    for (int32_t u = 0; u < n; ++u) d2 += (x[u] - a.xyz[u]) * (x[u] - a.xyz[u]);
    const double d = std::sqrt(d2);
    if (d > kFarthest || d < kNearest) {
      remove_column(n, m, j, a.geoms, a.grads);
      --m;
    } else {
      ++j;
    }
  }
  if (m + 1 > a.k) {
    remove_column(n, m, 1, a.geoms, a.grads);
    m = a.k;
  } else {
    ++m;
  }
  copy(n, a.xyz, column(a.geoms, m, n));
  copy(n, a.g, column(a.grads, m, n));
  a.m = m;
  if (a.print > 1) say("  Minimizing using GDIIS.  Size of DIIS subspace " + fmt::I(m, 2));

  // H^-1 over the active modes.
  const int64_t nn = static_cast<int64_t>(n) * n;
  for (int64_t w = 0; w < nn; ++w) a.Hinv[w] = 0.0;
  for (int32_t l = 1; l <= a.nactive; ++l) {
    const double* v = a.V + (l - 1) * static_cast<int64_t>(n);
    const double r = 1.0 / a.b[l - 1];
    for (int32_t j = 0; j < n; ++j)
      for (int32_t i = 0; i < n; ++i) a.Hinv[i + j * static_cast<int64_t>(n)] += v[i] * v[j] * r;
  }

  for (int32_t i = 1; i <= m; ++i) dmmult_(n, a.Hinv, column(a.grads, i, n), column(a.errors, i, n));
  const int32_t order = m + 1;
  const int one = 1;
  auto B = [&](int32_t i, int32_t j) -> double& { return a.B[(i - 1) + (j - 1) * static_cast<int64_t>(order)]; };
  for (int32_t i = 1; i <= m; ++i) {
    for (int32_t j = 1; j <= i; ++j) {
      const double e = ddot_(&n, column(a.errors, i, n), &one, column(a.errors, j, n), &one);
      B(i, j) = e;
      B(j, i) = e;
    }
    B(i, order) = 1.0;
    B(order, i) = 1.0;
  }
  B(order, order) = 0.0;

  // The scratch vectors serve as the pivot lists of the inversion; they are
  // free again before the interpolation fills them.
  minv_(a.B, order, gdiis_work.determinant, reinterpret_cast<int32_t*>(a.scratch1),
        reinterpret_cast<int32_t*>(a.scratch2));
  if (gdiis_work.determinant == 0.0) {
    say("  Error matrix singular - switching off GDIIS");
    a.m = 0;
    return;
  }

  // The coefficients overwrite the error vectors, which are spent.
  gdiis_work.sum = 0.0;
  for (int32_t i = 1; i <= m; ++i) {
    a.coeffs[i - 1] = B(i, order);
    gdiis_work.sum += a.coeffs[i - 1];
  }
  if (a.print > 2) say("  Sum of DIIS coefficients is " + fmt::F(gdiis_work.sum, 9, 6));

  double* X = a.scratch1;
  double* G = a.scratch2;
  for (int32_t u = 0; u < n; ++u) X[u] = G[u] = 0.0;
  for (int32_t i = 1; i <= m; ++i) {
    const double c = a.coeffs[i - 1];
    const double* x = column(a.geoms, i, n);
    const double* gi = column(a.grads, i, n);
    for (int32_t u = 0; u < n; ++u) {
      X[u] += c * x[u];
      G[u] += c * gi[u];
    }
  }
  dmmult_(n, a.Hinv, G, a.step);
  for (int32_t u = 0; u < n; ++u) a.step[u] = X[u] - a.step[u] - a.xyz[u];
  checkd_(a.step, a.maxstep, gdiis_work.length, gdiis_work.scale, n, a.print);
}
