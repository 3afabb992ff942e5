// The point-group driver: element search, operations, axis relabelling,
// clean-up of incomplete operations, and the choice to keep the caller's
// orientation.
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

#include "abinitio/frame/geometry.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/output.h"

namespace {

using ov::symmetry::kMaxOps;
using ov::symmetry::map_at;
using ov::symmetry::op_at;

// Matrix tolerance of the orientation test, held in single precision.
constexpr double kMatrixTol = static_cast<double>(0.01f);

// Element (r, c) of a column-order 3 x 3 matrix, 1-based.
double& at(double* m, int r, int c) { return m[(r - 1) + 3 * (c - 1)]; }

void transpose3(const double* a, double* t) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t[c + 3 * r] = a[r + 3 * c];
}

// R <- L R T, two products.
void sandwich(const double* L, double* R, const double* T) {
  double W[9];
  sqmply_(3, W, R, T);
  sqmply_(3, R, L, W);
}

// Prints the two-piece report of a family fall-back.
void report_fallback(const char* from, const char* to) {
  // The first pieces keep their trailing blank: the words must not run together.
  QVGenericStdout("  Problems finding ");
  println_(from, 3);
  QVGenericStdout("  ...Defaulting to ");
  println_(to, 3);
}

// Rows listed, new = M old, stored in column order.
const double kM1[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};   // x' = y, y' = -x
const double kM2[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};   // y' = z, z' = -y
const double kM3[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};   // x' = -z, z' = x
const double kM4[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};  // half turn about z

}  // namespace

int32_t match3sym_(const double& a, const double& b, const double& tol) {
  return std::fabs(a - b) <= 0.5 * tol * (std::fabs(a) + std::fabs(b) + 1.0) ? 1 : 0;
}

void chkaxs_(const int32_t& natoms, const int32_t& nops, const int32_t* Z, double* xyz, double* Q,
             double* ops, const double& tol) {
  for (int pass = 0; pass < 2; ++pass) {
    int32_t cx = 0, cy = 0, cz = 0;
    double wpos = 0.0, wneg = 0.0;
    for (int32_t a = 0; a < natoms; ++a) {
      if (Z[a] <= 1) continue;
      const double* p = xyz + 3 * a;
      if (std::fabs(p[0]) < tol) ++cx;
      if (std::fabs(p[1]) < tol) ++cy;
      if (std::fabs(p[2]) < tol) ++cz;
      if (std::fabs(p[1]) < tol && std::fabs(p[0]) > tol) {
        const double z = static_cast<double>(Z[a]);
        const double w = std::fabs(p[2]) >= tol ? z * z : z;
        if (p[0] > 0.0) wpos += w;
        if (p[0] < 0.0) wneg += w;
      }
    }
    double P[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool moved = false;
    const auto premultiply = [&](const double* M) {
      double T[9];
      sqmply_(3, T, M, P);
      std::memcpy(P, T, sizeof T);
      moved = true;
    };
    if (cx > cy) {
      premultiply(kM1);
      std::swap(cx, cy);
    }
    if (cz > cy) {
      premultiply(kM2);
      cz = cy;
    }
    if (cz > cx) premultiply(kM3);
    if (!moved && wpos > wneg) premultiply(kM4);
    if (!moved) continue;

    for (int32_t a = 0; a < natoms; ++a) {
      double* p = xyz + 3 * a;
      double t[3];
      for (int r = 0; r < 3; ++r) t[r] = P[r] * p[0] + P[r + 3] * p[1] + P[r + 6] * p[2];
      std::memcpy(p, t, sizeof t);
    }
    double T[9];
    sqmply_(3, T, P, Q);
    std::memcpy(Q, T, sizeof T);
    double Pt[9];
    transpose3(P, Pt);
    for (int32_t k = 1; k <= nops; ++k) sandwich(P, ops + op_at(k), Pt);
  }
}

int32_t ov::symmetry::remove_incomplete_operations(const char* family, int32_t natoms, int32_t& nops,
                                                   int32_t* atmap, double* ops) {
  int32_t removed = 0;
  bool again = true;
  while (again) {
    again = false;
    for (int32_t i = 1; i <= natoms && !again; ++i)
      for (int32_t k = 1; k <= nops && !again; ++k) {
        if (atmap[map_at(k, i)] != 0) continue;
        for (int32_t l = k; l < nops; ++l) {
          for (int32_t a = 1; a <= natoms; ++a) atmap[map_at(l, a)] = atmap[map_at(l + 1, a)];
          std::memcpy(ops + op_at(l), ops + op_at(l + 1), 9 * sizeof(double));
        }
        --nops;
        ++removed;
        again = true;
      }
  }
  if (removed > 0) {
    QVGenericStdout(" System has approximate symmetry Group: ");
    println_(family, 3);
    const char* text = " Problems determining equivalent atoms.  Removing %d operations.";
    printi_(text, removed, static_cast<int>(std::strlen(text)));
    println_(" ", 1);
  }
  return removed;
}

void symtry_(const int32_t& natoms, const int32_t* Z, const double* xyz, char* family, int32_t& n,
             double* newxyz, double* Q, int32_t& nops, int32_t* atmap, double* ops,
             const double& tol, const int32_t& usesym, const int32_t& force, int family_len) {
  double t = tol;
  const int32_t use = usesym != 0 ? 1 : 0;
  symaxs_(natoms, Z, xyz, newxyz, Q, family, n, t, use, force, family_len);
  char found[3];
  std::memcpy(found, family, 3);

  // Groups the operation lists do not cover fall back to a subgroup.
  const auto is = [family](const char* f) { return std::memcmp(family, f, 3) == 0; };
  if ((n == 3 && (is("TH ") || is("OH ") || is("IH "))) || is("IH ")) {
    std::memcpy(family, "S2N", 3);
    report_fallback(found, family);
  } else if ((is("DNH") || is("DND")) && 4 * n > kMaxOps) {
    // Dn keeps the twofold axes that the orientation put at k pi/n from x.
    std::memcpy(family, "DN ", 3);
    report_fallback(found, family);
  }

  eqatm_(family, n, natoms, Z, newxyz, Q, nops, atmap, ops, t, family_len);
  chkaxs_(natoms, nops, Z, newxyz, Q, ops, t);
  ov::symmetry::remove_incomplete_operations(family, natoms, nops, atmap, ops);

  if (nops < 2) return;
  if (match_(Q[0], 1.0) && match_(Q[4], 1.0) && match_(Q[8], 1.0)) return;

  // Keep the caller's orientation when the standard one differs from it only
  // by an operation of the group (or by the turns the rules below allow).
  const auto is0 = [](double v) { return match3sym_(v, 0.0, kMatrixTol) == 1; };
  const auto is1 = [](double v) { return match3sym_(v, 1.0, kMatrixTol) == 1; };
  const auto ism1 = [](double v) { return match3sym_(v, -1.0, kMatrixTol) == 1; };
  bool keep = false;
  for (int32_t k = 1; k <= nops && !keep; ++k) {
    bool same = true;
    for (int m = 0; m < 9 && same; ++m) same = match3sym_(Q[m], ops[op_at(k) + m], kMatrixTol) == 1;
    keep = same;
  }
  if (!keep && is("CS "))
    keep = is0(at(Q, 1, 2)) && is0(at(Q, 2, 1)) && (is1(at(Q, 2, 2)) || ism1(at(Q, 2, 2))) &&
           is0(at(Q, 2, 3)) && is0(at(Q, 3, 2));
  if (!keep && is("CNV"))
    keep = ism1(at(Q, 1, 1)) && ism1(at(Q, 2, 2)) && is1(at(Q, 3, 3)) && is0(at(Q, 1, 2)) &&
           is0(at(Q, 1, 3)) && is0(at(Q, 2, 3));
  if (!keep) return;

  // The operations act about the centre of the atoms, so the kept input is
  // shifted to that centre as the standard orientation was.
  if (natoms > 0) std::memcpy(newxyz, xyz, 3 * static_cast<size_t>(natoms) * sizeof(double));
  double centre[3];
  center_(natoms, Z, newxyz, centre);
  double Qt[9];
  transpose3(Q, Qt);
  for (int32_t k = 2; k <= nops; ++k) sandwich(Qt, ops + op_at(k), Q);
  for (int m = 0; m < 9; ++m) Q[m] = (m % 4 == 0) ? 1.0 : 0.0;
}

ov::symmetry::SymmetryResult ov::symmetry::find_symmetry(const std::vector<int32_t>& Z,
                                                         const std::vector<double>& xyz, double tol,
                                                         int32_t usesym, int32_t force) {
  assert(xyz.size() == 3 * Z.size() && "three coordinates per atom");
  SymmetryResult r;
  const int32_t natoms = static_cast<int32_t>(Z.size());
  r.xyz.assign(3 * Z.size(), 0.0);
  r.atmap.assign(static_cast<size_t>(kMaxOps) * Z.size(), 0);
  r.ops.assign(9 * static_cast<size_t>(kMaxOps), 0.0);
  char family[3] = {' ', ' ', ' '};
  symtry_(natoms, Z.data(), xyz.data(), family, r.n, r.xyz.data(), r.q.data(), r.nops, r.atmap.data(),
          r.ops.data(), tol, usesym, force, 3);
  r.family.assign(family, 3);
  r.tol = symthrsh_.symthrsh;
  return r;
}
