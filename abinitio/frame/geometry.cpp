/*
 * Works in place or into caller-supplied arrays of packed x, y, z triples and allocates no
 * coordinate storage. The pair check and the dummy-atom filter number atoms from 1 in what they
 * report, though the arrays are indexed from 0. trnz_ builds on center_, and nrmlze_ on dtprod_;
 * the other routines stand alone.
 */
#include "abinitio/frame/geometry.h"

#include <cassert>
#include <cmath>

#include "utils/format.h"
#include "utils/output.h"

void cvttoan_(int32_t m, double* v) {
  for (int32_t i = 0; i < m; ++i) v[i] *= kBohrToAngstrom;
}

void cvttoau_(int32_t n, double* xyz) {
  for (int32_t i = 0; i < 3 * n; ++i) xyz[i] *= kAngstromToBohr;
}

void chkdist_(int32_t n, const double* xyz, int32_t& bad) {
  bool any = false;
  // Each pair is visited once, with the higher atom number first. With n below 2 the loop does not
  // run and bad becomes 0.
  for (int32_t i = 2; i <= n; ++i) {
    const double* a = xyz + 3 * (i - 1);
    for (int32_t j = 1; j < i; ++j) {
      const double* b = xyz + 3 * (j - 1);
      const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                 (a[2] - b[2]) * (a[2] - b[2]));
      if (!(d >= 0.4)) {  // a NaN distance is too close as well
        ov::out::write_line("");
        ov::out::write_line("  Atoms " + ov::fmt::I(i, 3) + " and " + ov::fmt::I(j, 3) + " are too close");
        ov::out::write_line("");
        any = true;
      }
    }
  }
  bad = any ? 1 : 0;
}

void elimd_(int32_t n, const int32_t* Z, const double* xyz, int32_t& nk, int32_t* Zk, double* xyzk,
            int32_t* map) {
  // Decided before the loop, since the loop overwrites map[0]; n > 0 keeps an empty list from
  // reading it.
  const bool fill_map = n > 0 && map[0] == 0;
  nk = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (Z[i] == 0) {
      if (fill_map) map[i] = -1;
      continue;
    }
    Zk[nk] = Z[i];
    for (int k = 0; k < 3; ++k) xyzk[3 * nk + k] = xyz[3 * i + k];
    ++nk;
    // Stored after the increment, so new numbers start at 1: Z = {6, 0, 1} gives map = {1, -1, 2}.
    if (fill_map) map[i] = nk;
  }
}

void center_(int32_t n, const int32_t* /*Z*/, double* xyz, double* centre) {
  double c[3] = {0.0, 0.0, 0.0};
  double count = 0.0;
  for (int32_t a = 0; a < n; ++a) {
    for (int k = 0; k < 3; ++k) c[k] += xyz[3 * a + k];
    count += 1.0;
  }
  // With no atoms the centre is the origin rather than 0/0.
  for (int k = 0; k < 3; ++k) centre[k] = count > 0.0 ? c[k] / count : 0.0;
  for (int32_t a = 0; a < n; ++a)
    for (int k = 0; k < 3; ++k) xyz[3 * a + k] -= centre[k];
}

void trnz_(int32_t n, const int32_t* Z, const double* U, double* xyz, double* xyzn) {
  assert(xyz != xyzn && "trnz_ writes a separate array");
  double centre[3];
  // Changes the caller's xyz, so the rotation below acts on centred coordinates.
  center_(n, Z, xyz, centre);
  for (int32_t a = 0; a < n; ++a) {
    const double* p = xyz + 3 * a;
    for (int r = 0; r < 3; ++r) xyzn[3 * a + r] = U[r] * p[0] + U[3 + r] * p[1] + U[6 + r] * p[2];
  }
}

double dtprod_(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void vecmul_(const double* a, const double* b, double* c) {
  // c[0] is written before a[0] and b[0] are read for c[1] and c[2], so sharing storage would
  // spoil the result.
  assert(c != a && c != b && "vecmul_ result must not alias its inputs");
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

void nrmlze_(double* v, int32_t& ok) {
  const double len = std::sqrt(dtprod_(v, v));
  if (len < 1e-14) {
    ok = -1;
    return;
  }
  for (int k = 0; k < 3; ++k) v[k] /= len;
  ok = 1;
}

// Sums cos(theta) times the identity, (1 - cos(theta)) times a a^T, and sin(theta) times the
// cross-product matrix of a. The axis must have unit length, or R is not a rotation. A quarter
// turn about z gives R[1] = 1 and R[3] = -1, so x goes to y.
void rotmat_(double* R, double theta, const double* a) {
  const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
  const double x = a[0], y = a[1], z = a[2];
  // Column order: R[row + 3 * col].
  R[0] = x * x * t + c;     R[3] = x * y * t - z * s; R[6] = x * z * t + y * s;
  R[1] = x * y * t + z * s; R[4] = y * y * t + c;     R[7] = y * z * t - x * s;
  R[2] = x * z * t - y * s; R[5] = y * z * t + x * s; R[8] = z * z * t + c;
}

int32_t iperf_() { return 2; }
