/*
 * Builds the frame matrix with at most one turn, about the normal of the vector to be moved and
 * its target axis. The routines fall through to smaller ones: drot4_ hands the sets it finds
 * collinear or planar to drot3_, and drot3_ hands lines and coincident pairs to drot2_. The last
 * routine in the chain fills rot, while drot3_ sets irot and the kind itself.
 */
#include "abinitio/dderiv/drot.h"

#include <algorithm>
#include <cmath>

#include "abinitio/frame/geometry.h"
#include "abinitio/symmetry/group_search.h"

namespace {

void unit(double* rot) {
  for (int i = 0; i < 9; ++i) rot[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void diff(const double* a, const double* b, double* v) {
  for (int i = 0; i < 3; ++i) v[i] = a[i] - b[i];
}

// Rounding can push a cosine of unit vectors just past 1.
double safe_acos(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }

// The rotation taking unit vector v onto unit vector t (not parallel).
void rotate_onto(const double* v, const double* t, double* rot) {
  double axis[3];
  normal_(axis, v, t);
  rotmat_(rot, safe_acos(dtprod_(v, t)), axis);
}

bool coincide(const double* a, const double* b, double tol) {
  double v[3];
  diff(a, b, v);
  return std::sqrt(dtprod_(v, v)) < tol;
}

}  // namespace

void drot2_(const double* A, const double* B, double* rot, int32_t& irot, int32_t& iframe) {
  constexpr double tol = 1e-8;
  static const double ez[3] = {0.0, 0.0, 1.0};
  iframe = 3;
  double v[3];
  diff(A, B, v);
  // Tested on the raw difference, so the limit is in bohr and a zero vector never reaches nrmlze_.
  // A pair along -z stays put too: v = (0, 0, -2) gives the unit matrix, not a half turn.
  if (std::fabs(v[0]) < tol && std::fabs(v[1]) < tol) {
    unit(rot);
    irot = 0;
    return;
  }
  int32_t ok = 0;
  nrmlze_(v, ok);
  rotate_onto(v, ez, rot);
  irot = -1;
}

void drot3_(const double* A, const double* B, const double* C, double* rot, int32_t& irot, int32_t& iframe) {
  constexpr double tol = 1e-8;
  static const double ey[3] = {0.0, 1.0, 0.0};
  // Two atoms on one spot leave a pair (or a point): frame that instead.
  const bool ab = coincide(A, B, tol), ac = coincide(A, C, tol);
  if (ab || ac) {
    if (ab && ac)
      unit(rot);
    else
      drot2_(A, ab ? C : B, rot, irot, iframe);
    irot = -1;
    iframe = 2;
    return;
  }
  irot = -1;
  iframe = 2;
  double u[3], w[3];
  diff(A, B, u);
  diff(A, C, w);
  int32_t ok = 0;
  nrmlze_(u, ok);
  nrmlze_(w, ok);
  const double c = dtprod_(u, w);
  if (1.0 - std::fabs(c) < tol) {
    drot2_(A, B, rot, irot, iframe);
    // Replaces the irot and kind 3 left by drot2_: atoms on a line along z share one y, so kind 2
    // holds.
    irot = -1;
    iframe = 2;
    return;
  }
  double n[3];
  normal_(n, u, w);
  if (1.0 - std::fabs(dtprod_(n, ey)) < tol) {
    unit(rot);
    irot = 0;
    return;
  }
  rotate_onto(n, ey, rot);
}

void drot4_(const double* A, const double* B, const double* C, const double* D, double* rot, int32_t& irot,
            int32_t& iframe) {
  constexpr double tol = 1e-8;
  if (coincide(A, B, tol) || coincide(A, C, tol)) {
    unit(rot);
    irot = 0;
    iframe = 1;
    return;
  }
  double u[3], w[3], x[3];
  diff(A, B, u);
  diff(A, C, w);
  diff(A, D, x);
  int32_t ok = 0;
  nrmlze_(u, ok);
  nrmlze_(w, ok);
  if (1.0 - std::fabs(dtprod_(u, w)) < tol) {
    drot3_(A, B, D, rot, irot, iframe);
    return;
  }
  double n[3];
  normal_(n, u, w);
  // x is not normalised, so this is the distance of D from the plane of A, B and C in bohr. D on
  // top of A gives x = 0 and counts as planar.
  if (std::fabs(dtprod_(n, x)) < tol) {
    drot3_(A, B, C, rot, irot, iframe);
    return;
  }
  unit(rot);
  irot = 0;
  iframe = 1;
}
