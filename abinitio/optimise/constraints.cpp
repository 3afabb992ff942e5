// Constraint values, derivative columns, the Lagrangian gradient and the
// constraint curvature of the coordinate Hessian.
#include "abinitio/optimise/constraints.h"

#include <cmath>
#include <cstring>
#include <string>

#include "abinitio/frame/exit.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;

const double kPi = 2.0 * std::acos(0.0);

struct Vec {
  double v[3];
  double operator[](int c) const { return v[c]; }
};
Vec at(const double* x, int32_t a) { return {{x[atom_coord(a, 0)], x[atom_coord(a, 1)], x[atom_coord(a, 2)]}}; }
Vec operator-(const Vec& p, const Vec& q) { return {{p[0] - q[0], p[1] - q[1], p[2] - q[2]}}; }
Vec operator+(const Vec& p, const Vec& q) { return {{p[0] + q[0], p[1] + q[1], p[2] + q[2]}}; }
Vec operator*(double s, const Vec& p) { return {{s * p[0], s * p[1], s * p[2]}}; }
Vec cross(const Vec& p, const Vec& q) {
  return {{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]}};
}
double dot(const Vec& p, const Vec& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }
double norm(const Vec& p) { return std::sqrt(dot(p, p)); }
void put(double* column, int32_t a, const Vec& p) {
  for (int c = 0; c < 3; ++c) column[atom_coord(a, c)] = p[c];
}

// Rounding can push a cosine just past 1 in size, where acos and the square root for the sine
// would give NaN.
double clamp_unit(double c) { return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c); }

// The atoms of constraint k (0-based) into list; returns their count.
int atoms_of(int32_t kind, int32_t k, const int32_t* IC1, const int32_t* IC2, const int32_t* IC3,
             const int32_t* IC4, int32_t* list) {
  // All four table entries are copied whatever the kind; only the first count of them, as
  // returned, belong to the constraint.
  list[0] = IC1[k];
  list[1] = IC2[k];
  list[2] = IC3[k];
  list[3] = IC4[k];
  return constraint_atom_count(kind);
}

}  // namespace

// Gets the angle at j from the three distances by the cosine rule, and fills column with minus its
// derivative, which is the derivative of target minus angle. The whole column is cleared first, so
// coordinates of other atoms stay zero.
void anggrad_(const int32_t& n, const int32_t& i, const int32_t& j, const int32_t& k, const double* x,
              double& angle, double* column) {
  std::memset(column, 0, sizeof(double) * static_cast<size_t>(n));
  const Vec u = at(x, i) - at(x, j);
  const Vec v = at(x, j) - at(x, k);
  const double rij = norm(u), rjk = norm(v), rik = norm(at(x, i) - at(x, k));
  const double M = 2.0 * rij * rjk;
  const double J = rij * rij + rjk * rjk - rik * rik;
  const double cos_t = clamp_unit(J / M);
  const double sin_t = std::sqrt(1.0 - cos_t * cos_t);
  angle = std::acos(cos_t);
  // The derivative divides by the sine, so for a nearly straight or folded angle the column stays
  // zero while the angle is still returned. The negated test also catches NaN.
  if (!(sin_t >= 1e-6)) return;
  const double D = 2.0 / (sin_t * M * M);
  const double rho1 = rjk / rij, rho2 = rij / rjk;
  // For a right angle with both bonds 2 bohr long, M = 8, J = 0 and D = 1/32, so this entry has
  // length 0.5, one over the bond length. The three entries sum to zero, since shifting the whole
  // molecule leaves the angle unchanged.
  put(column, i, -D * (M * v + (J * rho1) * u));
  put(column, j, D * (M * (v - u) - J * (rho2 * v - rho1 * u)));
  put(column, k, D * (M * u + (J * rho2) * v));
}

void dihgrad_(const int32_t& n, const int32_t& i, const int32_t& j, const int32_t& k, const int32_t& l,
              const double* x, double& dihedral, double* column) {
  std::memset(column, 0, sizeof(double) * static_cast<size_t>(n));
  const Vec a = at(x, i) - at(x, j);
  const Vec b = at(x, k) - at(x, j);
  const Vec c = at(x, l) - at(x, k);
  const Vec m1 = cross(a, b), m2 = cross(c, b);
  const double nm1 = norm(m1), nm2 = norm(m2), nb = norm(b);
  // |m1| = |a||b| sin(i-j-k) and |m2| = |c||b| sin(j-k-l): the dihedral's
  // planes exist only when both sines are clear of zero.
  if (!(nm1 > 0.0 && nm1 >= 1e-6 * norm(a) * nb && nm2 > 0.0 && nm2 >= 1e-6 * norm(c) * nb)) {
    // Unlike a straight angle, which only leaves its column zero, this case ends the job, as the
    // dihedral itself has no value here.
    ov::out::write_line("  Dihedral constraint " + fmt::I(i, 4) + fmt::I(j, 4) + fmt::I(k, 4) + fmt::I(l, 4) +
                        " undefined: three of its atoms are collinear");
    ov::out::flush_unit();
    ovexit_(1);
  }
  const double cos_p = clamp_unit(dot(m1, m2) / (nm1 * nm2));
  const double s = dot(b, cross(m1, m2));
  // acos gives only the size; the triple product s supplies the sign, positive when l is turned
  // counter-clockwise from i about the axis from j to k. An exactly planar trans arrangement with
  // s = 0 gives +pi.
  dihedral = s < 0.0 ? -std::acos(cos_p) : std::acos(cos_p);
  const Vec u = (1.0 / nb) * b;
  const Vec P = (-1.0 / (nm1 * nm1)) * cross(m1, u);
  const Vec Q = (1.0 / (nm2 * nm2)) * cross(m2, u);
  // As in anggrad_, the entries are minus the derivative. The P terms and the Q terms each cancel
  // over the four atoms, so a change to one entry must be balanced in the others.
  put(column, i, cross(b, P));
  put(column, j, cross(a - b, P) + cross(c, Q));
  put(column, k, cross(-1.0 * a, P) + cross(-1.0 * (b + c), Q));
  put(column, l, cross(b, Q));
}

// Fills one column of B and one deviation (target minus current value) per constraint. The
// distance case writes only its six elements, so the caller must clear B beforehand, as congrad_
// does. ld is the distance between columns and may exceed n.
void constraint_columns(int32_t n, int64_t ld, int32_t m, const int32_t* ICTYP, const double* RCON,
                        const int32_t* IC1, const int32_t* IC2, const int32_t* IC3, const int32_t* IC4,
                        const double* x, double* B, double* deviation, int32_t partial, const int32_t* frozen) {
  for (int32_t k = 0; k < m; ++k) {
    deviation[k] = 0.0;
    int32_t atoms[4];
    const int count = atoms_of(ICTYP[k], k, IC1, IC2, IC3, IC4, atoms);
    if (partial == 1 && count > 0) {
      bool all_frozen = true;
      // A zero in frozen marks a stationary atom. One movable atom is enough to keep the
      // constraint; the count test above stops a kind without atoms from passing as all frozen.
      for (int p = 0; p < count; ++p) all_frozen = all_frozen && frozen[atoms[p] - 1] == 0;
      if (all_frozen) {
        ov::out::write_line("");
        ov::out::write_line("  Constraint involving stationary atoms - terminating");
        ov::out::flush_unit();
        ovexit_(1);
      }
    }
    double* column = B + ld * k;
    switch (ICTYP[k]) {
      case kConDistance: {
        const Vec d = at(x, atoms[0]) - at(x, atoms[1]);
        const double r = norm(d);
        put(column, atoms[0], (-1.0 / r) * d);
        put(column, atoms[1], (1.0 / r) * d);
        deviation[k] = RCON[k] - r;
        break;
      }
      case kConAngle: {
        double theta = 0.0;
        anggrad_(n, atoms[0], atoms[1], atoms[2], x, theta, column);
        deviation[k] = RCON[k] - theta;
        break;
      }
      case kConDihedral: {
        double phi = 0.0;
        dihgrad_(n, atoms[0], atoms[1], atoms[2], atoms[3], x, phi, column);
        // Both angles lie on a circle, so the difference is brought to the short way round. A
        // target of 175 degrees and a current value of -175 give 350, which becomes -10. One turn
        // suffices when the target lies within -pi..pi.
        double delta = RCON[k] - phi;
        if (delta < -kPi)
          delta += 2.0 * kPi;
        else if (delta > kPi)
          delta -= 2.0 * kPi;
        deviation[k] = delta;
        break;
      }
      // Other kinds keep the zero deviation and add nothing to B, so they exert no force.
      default: break;
    }
  }
}

// Turns the energy gradient in g into that of E + sum of lambda (target - value). The deviations
// go straight into g from element n on, being the derivatives by the multipliers; the first n
// elements must already hold the energy gradient, because the constraint forces are added to them.
void congrad_(const CongradArgs& a) {
  const size_t nt = static_cast<size_t>(a.nt);
  std::memset(a.B, 0, sizeof(double) * nt * static_cast<size_t>(a.m));
  constraint_columns(a.n, a.nt, a.m, a.ICTYP, a.RCON, a.IC1, a.IC2, a.IC3, a.IC4, a.x, a.B, a.g + a.n, a.partial,
                     a.frozen);

  for (int32_t k = 0; k < a.m; ++k) {
    const double lambda = a.x[a.n + k];
    const double* column = a.B + nt * static_cast<size_t>(k);
    // p / 3 is the 0-based atom of coordinate p. With partial set, stationary atoms get no
    // constraint force here, though their elements in B remain.
    for (int32_t p = 0; p < a.n; ++p)
      if (a.partial == 0 || a.frozen[p / 3] == 1) a.g[p] += lambda * column[p];
  }
}

// Adds the second derivatives of lambda (target - value) to the n x n Hessian in place, so a
// second call on the same H would add them twice. x is displaced during the differences and each
// coordinate is put back from its saved value, not by subtracting the step, so it returns exactly.
void modhess_(const int32_t& /*nt*/, const int32_t& n, const int32_t& m, const int32_t* ICTYP, const int32_t* IC1,
              const int32_t* IC2, const int32_t* IC3, const int32_t* IC4, double* x, double* col1, double* col2,
              double* H) {
  const size_t ld = static_cast<size_t>(n);
  auto h = [&](size_t p, size_t q) -> double& { return H[p + ld * q]; };
  constexpr double kStep = 0.005;  // bohr

  for (int32_t k = 0; k < m; ++k) {
    const double lambda = x[n + k];
    if (lambda == 0.0) continue;  // no curvature: H stays bitwise as it was
    int32_t atoms[4];
    const int count = atoms_of(ICTYP[k], k, IC1, IC2, IC3, IC4, atoms);
    if (count == 0) continue;

    if (ICTYP[k] == kConDistance) {
      // -lambda d2r/dx2 with d2r/dd_p dd_q = (delta_pq - d_p d_q / r^2) / r.
      const Vec d = at(x, atoms[0]) - at(x, atoms[1]);
      // For a bond along x with lambda = 0.02 and r = 2, s is 0.01: K is 0.01 for yy and zz and
      // zero for xx, since stretching along the bond has no curvature.
      const double r = norm(d), s = lambda / r;
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
          const double K = s * ((p == q ? 1.0 : 0.0) - d[p] * d[q] / (r * r));
          h(atom_coord(atoms[0], p), atom_coord(atoms[0], q)) -= K;
          h(atom_coord(atoms[1], p), atom_coord(atoms[1], q)) -= K;
          h(atom_coord(atoms[0], p), atom_coord(atoms[1], q)) += K;
          h(atom_coord(atoms[1], p), atom_coord(atoms[0], q)) += K;
        }
      continue;
    }

    // C(p, q) = (B+(q) - B-(q)) / (2 step) = -d2q/dx_p dx_q over the
    // constraint's own coordinates (its column is zero elsewhere).
    const int nc = 3 * count;
    size_t index[12];
    // Local coordinate 7, for example, is the y of the third atom.
    for (int p = 0; p < nc; ++p) index[p] = atom_coord(atoms[p / 3], p % 3);
    double C[12][12];
    for (int p = 0; p < nc; ++p) {
      const double saved = x[index[p]];
      double value = 0.0;
      x[index[p]] = saved + kStep;
      if (ICTYP[k] == kConAngle)
        anggrad_(n, atoms[0], atoms[1], atoms[2], x, value, col1);
      else
        dihgrad_(n, atoms[0], atoms[1], atoms[2], atoms[3], x, value, col1);
      x[index[p]] = saved - kStep;
      if (ICTYP[k] == kConAngle)
        anggrad_(n, atoms[0], atoms[1], atoms[2], x, value, col2);
      else
        dihgrad_(n, atoms[0], atoms[1], atoms[2], atoms[3], x, value, col2);
      x[index[p]] = saved;
      for (int q = 0; q < nc; ++q) C[p][q] = (col1[index[q]] - col2[index[q]]) / (2.0 * kStep);
    }
    // The two one-sided estimates of each mixed element are averaged, so
    // (p, q) and (q, p) receive the same value, once.
    for (int p = 0; p < nc; ++p)
      for (int q = 0; q < nc; ++q) h(index[p], index[q]) += lambda * (0.5 * (C[p][q] + C[q][p]));
  }
}

// Builds the nt x nt matrix with H in the upper left, B along the right edge and its transpose
// along the bottom. H has columns of length n and W of length nt, so the block is copied element
// by element.
void conhess_(const int32_t& nt, const int32_t& n, const int32_t& m, const double* H, const double* B, double* W) {
  const size_t ld = static_cast<size_t>(nt);
  // The Lagrangian is linear in the multipliers, so their m x m corner must be zero. The loop
  // below also copies rows n..nt-1 of B into that corner, which keeps it zero only because
  // congrad_ leaves those rows cleared.
  std::memset(W, 0, sizeof(double) * ld * ld);
  for (int32_t q = 0; q < n; ++q)
    for (int32_t p = 0; p < n; ++p) W[p + ld * q] = H[p + static_cast<size_t>(n) * q];
  for (int32_t k = 0; k < m; ++k)
    for (int32_t i = 0; i < nt; ++i) {
      const double b = B[i + ld * k];
      W[i + ld * (n + k)] = b;
      W[(n + k) + ld * i] = b;
    }
}
