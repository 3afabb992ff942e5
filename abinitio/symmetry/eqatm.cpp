// The operation list of a named point group in its fixed order, each with the
// permutation of the atoms it induces.
#include <cmath>
#include <cstring>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

// The program's own decimals; angles are accumulated from them.
constexpr double kTwoPi = 6.28318530717958;
constexpr double kPi = 3.14159265358979;
constexpr double kHalfPi = 1.570796326794895;
constexpr double kQuarterPi = 0.7853981633974475;
constexpr double kThirdPi = 1.0471975511965967;
constexpr double kTwoThirdsPi = 2.0943951023931935;
// Angle between x and a body diagonal of the cube, arccos(1/sqrt(3)).
constexpr double kDiagonalAngle = 0.9553166181245093;

// A 3 x 3 matrix in column order.
struct M3 {
  // Zero-based element (r, c) sits at v[r + 3 * c], the layout that mult_, chkatm_ and the ops
  // table share.
  double v[9];
};

M3 identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
M3 diag(double a, double b, double c) { return {{a, 0, 0, 0, b, 0, 0, 0, c}}; }
// The identity with diagonal element k (1-based) negated: the plane normal to e_k.
M3 sigma(int k) {
  M3 m = identity();
  // Diagonal elements lie four apart in v: k = 1, 2, 3 reach v[0], v[4] and v[8].
  m.v[4 * (k - 1)] = -1.0;
  return m;
}
// The letters name the plane that stays fixed, so kSxz negates y.
const M3 kSxz = diag(1, -1, 1);
const M3 kSyz = diag(-1, 1, 1);
const M3 kSxy = diag(1, 1, -1);
const M3 kInv = diag(-1, -1, -1);

M3 rot(double phi, const double* u) {
  M3 m;
  rotmat_(m.v, phi, u);
  return m;
}
M3 rot(double phi, double ux, double uy, double uz) {
  const double u[3] = {ux, uy, uz};
  return rot(phi, u);
}
M3 rot_z(double phi) { return rot(phi, 0.0, 0.0, 1.0); }
M3 rot_y(double phi) { return rot(phi, 0.0, 1.0, 0.0); }
M3 rot_x(double phi) { return rot(phi, 1.0, 0.0, 0.0); }

M3 operator*(const M3& a, const M3& b) {
  M3 c;
  mult_(a.v, b.v, c.v);
  return c;
}
M3 transpose(const M3& a) {
  M3 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.v[c + 3 * r] = a.v[r + 3 * c];
  return t;
}

// The list being written.
struct Ops {
  int32_t natoms;
  const int32_t* Z;
  const double* xyz;
  // A reference to the caller's count, so additions and withdrawals made here show in every other
  // holder of the same list.
  int32_t& nops;
  int32_t* atmap;
  double* ops;

  // Appends without comparing, so repeated maps and atoms without an image (entry 0) are kept.
  void add(const M3& m) { chkatm_(nops, m.v, natoms, Z, xyz, atmap, ops); }
  // Keeps m only when it permutes the atoms unlike every earlier operation.
  void add_unique(const M3& m) {
    // chkop_ compares map rows in the table, so the candidate is written first. Lowering the count
    // withdraws it, and the next add overwrites its slot. Even a duplicate therefore needs a free
    // slot.
    add(m);
    if (!chkop_(nops, natoms, atmap)) --nops;
  }
  int32_t partners(int32_t k) const {
    int32_t c = 0;
    for (int32_t i = 1; i <= natoms; ++i)
      if (atmap[map_at(k, i)] != 0) ++c;
    return c;
  }
};

// Threefold axes of the cube: C3 and C3^2 about each body diagonal, and the
// S6 pair around them when improper is set.
void threefold_block(Ops& L, bool improper) {
  // x is +1 in all four diagonals, so each makes the same angle with ex and the single constant
  // kDiagonalAngle serves them all.
  const double diagonals[4][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
  const double ex[3] = {1.0, 0.0, 0.0};
  for (const auto& d : diagonals) {
    double v[3] = {d[0], d[1], d[2]};
    int32_t ok = 0;
    nrmlze_(v, ok);
    double w[3];
    normal_(w, ex, v);
    // The mirror plane normal to v.
    const M3 M = rot(kDiagonalAngle, w) * kSyz * rot(-kDiagonalAngle, w);
    double phi = 0.0;
    // Steps of 60 degrees: m = 2 and 4 give the turns by 120 and 240, m = 1 and 5 the improper
    // pair. m = 3 with the mirror would be the inversion, which the callers that set improper have
    // already added.
    for (int m = 1; m <= 5; ++m) {
      phi += kThirdPi;
      if (m == 2 || m == 4) L.add(rot(phi, v));
      if ((m == 1 || m == 5) && improper) L.add(rot(phi, v) * M);
    }
  }
}

// With h and n = 4 the list fills up exactly: the identity, the inversion, 10 entries for each of
// the 3 axes and 16 from the diagonals make 48, which is kMaxOps.
void cubic(Ops& L, int32_t n, bool h) {
  if (h) L.add(kInv);
  for (int k = 1; k <= 3; ++k) {
    double ek[3] = {0.0, 0.0, 0.0};
    ek[k - 1] = 1.0;
    double phi = 0.0;
    for (int32_t m = 1; m <= n - 1; ++m) {
      phi += kTwoPi / n;
      L.add(rot(phi, ek));
      // With h and n = 4, m = 2 would combine a half turn with the mirror normal to its axis. That
      // is the inversion, already in the list.
      if (!(m == 2 && h)) L.add_unique(sigma(k) * rot(phi, ek));
    }
    if (h) L.add(sigma(k));
    double u[3] = {1.0, 1.0, 1.0};
    u[k - 1] = 0.0;
    int32_t ok = 0;
    nrmlze_(u, ok);
    L.add(rot(kPi, u));
    // u[0] is zero for k = 1, so the sign change must go to u[1] to reach the other face diagonal:
    // (0, 1, 1) becomes (0, -1, 1) before scaling.
    if (k == 1)
      u[1] = -u[1];
    else
      u[0] = -u[0];
    L.add(rot(kPi, u));
    if (h) {
      // The next axis in cyclic order (1 to 2, 2 to 3, 3 to 1). Turning its mirror by 45 degrees
      // either way about ek gives the two diagonal planes that contain ek.
      const int k2 = k % 3 + 1;
      M3 R = rot(kQuarterPi, ek);
      L.add(transpose(R) * sigma(k2) * R);
      R = rot(-kQuarterPi, ek);
      L.add(transpose(R) * sigma(k2) * R);
    }
  }
  threefold_block(L, h);
}

}  // namespace

void mult_(const double* A, const double* B, double* C) {
  // The product is built in a local array, so C may be the same storage as A or B.
  double t[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += A[i + 3 * k] * B[k + 3 * j];
      t[i + 3 * j] = s;
    }
  std::memcpy(C, t, sizeof t);
}

void chkatm_(int32_t& nops, const double* M, const int32_t& natoms, const int32_t* Z, const double* xyz,
             int32_t* atmap, double* ops) {
  // Tested before anything is written, so a full table and its count stay as they were when the
  // job ends.
  if (nops >= kMaxOps) {
    ov::out::write_line("");
    ov::out::write_line("  Number of symmetry operations exceeds maximum allowed " + ov::fmt::I(kMaxOps, 4));
    ov::out::write_line("");
    ovexit_(1);
  }
  ++nops;
  for (int32_t i = 1; i <= natoms; ++i) {
    const double* x = xyz + 3 * (i - 1);
    double p[3];  // M^T x: the stored values act on points row by row
    for (int r = 0; r < 3; ++r) p[r] = M[3 * r] * x[0] + M[3 * r + 1] * x[1] + M[3 * r + 2] * x[2];
    // Stays 0 when no atom with the same Z lies at the image point. That is no error here; the
    // caller decides whether to keep the operation.
    int32_t image = 0;
    for (int32_t j = 1; j <= natoms && image == 0; ++j) {
      const double* y = xyz + 3 * (j - 1);
      if (Z[j - 1] == Z[i - 1] && match_(p[0], y[0]) && match_(p[1], y[1]) && match_(p[2], y[2]))
        image = j;
    }
    atmap[map_at(nops, i)] = image;
  }
  std::memcpy(ops + op_at(nops), M, 9 * sizeof(double));
}

// Returns 1 when row k differs from all earlier rows, 0 when it repeats one. Maps are compared,
// not matrices: if all atoms lie in z = 0, the mirror kSxy counts as a repeat of the identity. For
// k = 1 there is nothing to compare and the result is 1.
int32_t chkop_(const int32_t& k, const int32_t& natoms, const int32_t* atmap) {
  for (int32_t l = 1; l < k; ++l) {
    bool differs = false;
    for (int32_t i = 1; i <= natoms && !differs; ++i) differs = atmap[map_at(l, i)] != atmap[map_at(k, i)];
    if (!differs) return 0;
  }
  return 1;
}

void tetra_(const int32_t& natoms, const int32_t* Z, double* xyz, double* Q, int32_t& nops,
            int32_t* atmap, double* ops, const double& tol) {
  // Put an atom on the threefold axis at +z and the atoms of the plane y = 0
  // below it at negative x, where the operations below expect them.
  for (int32_t a = 0; a < natoms; ++a) {
    const double* p = xyz + 3 * a;
    if (p[2] < 0.0 && std::fabs(p[0]) < tol && std::fabs(p[1]) < tol && std::fabs(p[2]) > tol) {
      // Negating one coordinate of all atoms is a reflection of the frame, so the matching row of
      // Q (elements 2, 5, 8) changes sign with it. p points into xyz, so the next test already
      // sees the new values.
      for (int32_t b = 0; b < natoms; ++b) xyz[3 * b + 2] = -xyz[3 * b + 2];
      for (int c = 0; c < 3; ++c) Q[2 + 3 * c] = -Q[2 + 3 * c];
    }
    if (p[2] < 0.0 && p[0] > 0.0 && std::fabs(p[0]) > tol && std::fabs(p[1]) < tol && std::fabs(p[2]) > tol) {
      for (int32_t b = 0; b < natoms; ++b) xyz[3 * b] = -xyz[3 * b];
      for (int c = 0; c < 3; ++c) Q[3 * c] = -Q[3 * c];
    }
  }
  Ops L{natoms, Z, xyz, nops, atmap, ops};
  const double tau = 2.0 * std::asin(std::sqrt(0.6666666666666666));  // tetrahedral angle
  const M3 cp = rot_z(kTwoThirdsPi), cm = rot_z(-kTwoThirdsPi);
  // Conjugation by the 120 degree turns carries the plane y = 0 onto the other two mirror planes
  // through z.
  const M3 s1 = cp * kSxz * cm, s2 = cm * kSxz * cp;
  L.add(cp);
  L.add(cm);
  L.add(kSxz);
  L.add_unique(s1);
  L.add_unique(s2);
  // The other three threefold axes: each pair turns one onto z and back.
  const M3 down = rot_y(tau - kPi), up = rot_y(kPi - tau);
  // The second matrix of each pair is the inverse of the first, hence the reversed factors: down *
  // cp is undone by cm * up.
  const M3 to3[3][2] = {{down, up}, {down * cp, cm * up}, {down * cm, cp * up}};
  for (const auto& pp : to3) {
    const M3& P = pp[0];
    const M3& Pt = pp[1];
    L.add(Pt * cp * P);
    L.add(Pt * cm * P);
    // A mirror plane holds two threefold axes and so turns up under both. With the atoms of
    // methane the four axes contribute 3, 2, 1 and 0 new planes, six in all.
    L.add_unique(Pt * kSxz * P);
    L.add_unique(Pt * s1 * P);
    L.add_unique(Pt * s2 * P);
  }
  // The three twofold (S4) axes.
  const double delta = (kPi - tau) * 0.5;
  const M3 dm = rot_y(-delta), dp = rot_y(delta);
  const M3 to2[3][2] = {{dm, dp}, {dm * cp, cm * dp}, {dm * cm, cp * dp}};
  for (const auto& pp : to2) {
    const M3& P = pp[0];
    const M3& Pt = pp[1];
    L.add(Pt * rot_x(kPi) * P);
    L.add(Pt * rot_x(kHalfPi) * kSyz * P);
    L.add(Pt * rot_x(-kHalfPi) * kSyz * P);
  }
}

void eqatm_(const char* family, const int32_t& n, const int32_t& natoms, const int32_t* Z, double* xyz,
            double* Q, int32_t& nops, int32_t* atmap, double* ops, const double& tol, int family_len) {
  (void)family_len;
  // Kept in shared state because chkatm_ and match_ receive no tolerance as an argument; it has to
  // be set before the first add.
  symthrsh_.symthrsh = tol;
  // The identity is entered directly as operation 1. A family that matches no branch below ends
  // with this single entry.
  nops = 1;
  for (int32_t i = 1; i <= natoms; ++i) atmap[map_at(1, i)] = i;
  std::memcpy(ops, identity().v, 9 * sizeof(double));
  // Three characters are compared, so shorter names must be padded with blanks, as in "CS ".
  const auto is = [family](const char* f) { return std::memcmp(family, f, 3) == 0; };
  const bool cn = std::memcmp(family, "CN", 2) == 0;
  const bool dn = std::memcmp(family, "DN", 2) == 0;
  Ops L{natoms, Z, xyz, nops, atmap, ops};

  if (is("CS ")) {
    L.add(kSxz);
    // A plane that leaves an atom without an image is withdrawn and the next one takes its slot.
    // The last candidate, z = 0, stays even if atoms are unmatched.
    if (L.partners(nops) < natoms) {
      --nops;
      L.add(kSyz);
      if (L.partners(nops) < natoms) {
        --nops;
        L.add(kSxy);
      }
    }
  }
  if (is("CI ")) L.add(kInv);
  if (cn || dn || is("S2N")) {
    double phi = 0.0;
    for (int32_t k = 1; k <= n - 1; ++k) {
      phi += kTwoPi / n;
      L.add(rot_z(phi));
    }
  }
  if (dn) {
    double phi = 0.0;
    for (int32_t k = 1; k <= n; ++k) {
      // Advanced before use, so the axes for n = 3 lie at 60, 120 and 180 degrees from x.
      phi += kPi / n;
      L.add(rot(kPi, std::cos(phi), std::sin(phi), 0.0));
    }
  }
  if (is("CNV") || is("DNH")) {
    double phi = 0.0;
    for (int32_t k = 1; k <= n; ++k) {
      // For n = 2 the plane y = 0 is turned by 90 and then 180 degrees, so x = 0 is listed before
      // y = 0.
      phi += kPi / n;
      L.add(rot_z(phi) * kSxz * rot_z(-phi));
    }
  }
  if (is("DNH") || is("CNH")) {
    L.add(kSxy);
    double phi = 0.0;
    for (int32_t k = 1; k <= n - 1; ++k) {
      phi += kTwoPi / n;
      L.add(kSxy * rot_z(phi));
    }
  }
  if (is("DND")) {
    // The planes must fall midway between the twofold axes, which lie at multiples of pi / n. The
    // plane x = 0 already does so for odd n; for even n it needs half a step, giving turns of 45
    // and 135 degrees for n = 2.
    double phi = n % 2 == 0 ? (kPi / n) * 0.5 : 0.0;
    for (int32_t k = 1; k <= n; ++k) {
      if (k > 1) phi += kPi / n;
      L.add(rot_z(phi) * kSyz * rot_z(-phi));
    }
  }
  if (is("S2N") || is("DND")) {
    // Starting half a step back makes the angles odd multiples of pi / n: 60, 180 and 300 degrees
    // for n = 3, where the middle one is the inversion.
    double phi = -kPi / n;
    for (int32_t k = 1; k <= n; ++k) {
      phi += kTwoPi / n;
      L.add_unique(kSxy * rot_z(phi));
    }
  }
  if (is("CIV")) {
    // A zero turn repeats the identity as operation 2; plain add keeps it, so this list has five
    // entries.
    L.add(rot_z(0.0));
    L.add(rot_z(kHalfPi));
    L.add(kSyz);
    L.add(kSxz);
  } else if (is("DIH")) {
    L.add(kSyz);
    L.add(kInv);
    L.add(kSxy);
  } else if (is("TD ")) {
    tetra_(natoms, Z, xyz, Q, nops, atmap, ops, tol);
  } else if (is("TH ")) {
    // The inversion goes in here because threefold_block leaves it out. With the identity, three
    // half turns, three mirrors and 16 diagonal operations the list has 24 entries.
    L.add(kInv);
    for (int k = 1; k <= 3; ++k) {
      double ek[3] = {0.0, 0.0, 0.0};
      ek[k - 1] = 1.0;
      L.add(rot(kPi, ek));
      L.add(sigma(k));
    }
    threefold_block(L, true);
  } else if (family[0] == 'O') {
    cubic(L, n, family[1] == 'H');
  }
}
