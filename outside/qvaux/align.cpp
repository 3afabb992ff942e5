// The fit is Horn's closed form: the best proper rotation of the centred
// pairs is the quaternion of the largest eigenvalue of a symmetric 4 x 4
// matrix built from their cross moments, so a mirror image is never
// "fitted" by a reflection.
#include "outside/qvaux/align.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace {

struct Atom {
  int z = 0;
  int frozen = 0;
  double xyz[3] = {0, 0, 0};
};
struct Bond {
  int a = 0, b = 0, type = 0;
};
struct Molecule {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
};

// Every molecule made and not yet freed. Pointers from callers are looked up here by address
// before they are dereferenced, so one that is not in the set is refused without being read.
std::set<Molecule*>& live() {
  static std::set<Molecule*> molecules;
  return molecules;
}
// Either null or a member of live(); the entries that change it keep this true.
Molecule* g_current = nullptr;

using Vec = std::array<double, 3>;
using Mat4 = std::array<std::array<double, 4>, 4>;

constexpr double kLineTolerance = 1e-6;  // Angstrom

// True when the points lie on one line (or one point) within the tolerance.
bool onOneLine(const std::vector<Vec>& p) {
  // The point farthest from the first gives the direction of the line, since a close neighbour
  // would give a poorly determined one.
  size_t far = 0;
  double best = 0;
  for (size_t k = 1; k < p.size(); ++k) {
    const double d = std::hypot(p[k][0] - p[0][0], p[k][1] - p[0][1], p[k][2] - p[0][2]);
    if (d > best) best = d, far = k;
  }
  // Also the way out when all points coincide: best is still 0 and must not be used as a divisor.
  if (!(best > kLineTolerance)) return true;
  const Vec u{(p[far][0] - p[0][0]) / best, (p[far][1] - p[0][1]) / best, (p[far][2] - p[0][2]) / best};
  for (const Vec& q : p) {
    const Vec d{q[0] - p[0][0], q[1] - p[0][1], q[2] - p[0][2]};
    // The length of the cross product with the unit vector u is the distance from the line. For u
    // = (1, 0, 0) and d = (1, 0.5, 0) it is 0.5.
    const Vec c{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    if (std::hypot(c[0], c[1], c[2]) > kLineTolerance) return false;
  }
  return true;
}

Vec centroid(const std::vector<Vec>& p) {
  Vec c{0, 0, 0};
  for (const Vec& q : p)
    for (int k = 0; k < 3; ++k) c[k] += q[k];
  // Needs at least one point; C_alignMols lets no fewer than three through.
  for (double& v : c) v /= static_cast<double>(p.size());
  return c;
}

// Eigenvector of the largest eigenvalue of the symmetric matrix, by cyclic
// Jacobi rotations.
std::array<double, 4> largestEigenvector(Mat4 a) {
  Mat4 v{};
  // Starts as the identity and collects every rotation, so its columns end up as the eigenvectors.
  for (int i = 0; i < 4; ++i) v[i][i] = 1;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
    // off sums the squares above the diagonal. The loop ends when they are exactly zero or no
    // longer finite, and the sweep limit bounds it if rounding keeps them from vanishing.
    if (off == 0 || !std::isfinite(off)) break;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) {
        // Already zero, and theta below would divide by it.
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // Takes the smaller of the two possible rotations, at most 45 degrees, which keeps the
        // iteration stable. With both diagonal entries 1 and a[p][q] = 1, theta is 0 and t is 1,
        // and the diagonal becomes 0 and 2.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Columns first, then rows: both halves are needed to keep the matrix symmetric and its
        // eigenvalues unchanged. The old pair is read before either entry is overwritten.
        for (int k = 0; k < 4; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 4; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  // The diagonal now holds the eigenvalues, and the column of v with the same index is the
  // matching vector.
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (a[i][i] > a[best][best]) best = i;
  return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

// The row-layout matrix that carries the points `from` onto `to` (paired by
// index) best: p -> (p - cf) R^T + ct.
std::array<double, 16> fit(const std::vector<Vec>& from, const std::vector<Vec>& to) {
  const Vec cf = centroid(from), ct = centroid(to);
  double s[3][3] = {};
  // The first index belongs to from and the second to to; exchanging them would give the inverse
  // rotation.
  for (size_t k = 0; k < from.size(); ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] += (from[k][i] - cf[i]) * (to[k][j] - ct[j]);
  // When from equals to, the differences in the first row vanish and the trace is the largest
  // eigenvalue, which gives the quaternion (1, 0, 0, 0) and so no rotation.
  const Mat4 n{{{s[0][0] + s[1][1] + s[2][2], s[1][2] - s[2][1], s[2][0] - s[0][2], s[0][1] - s[1][0]},
                {s[1][2] - s[2][1], s[0][0] - s[1][1] - s[2][2], s[0][1] + s[1][0], s[2][0] + s[0][2]},
                {s[2][0] - s[0][2], s[0][1] + s[1][0], -s[0][0] + s[1][1] - s[2][2], s[1][2] + s[2][1]},
                {s[0][1] - s[1][0], s[2][0] + s[0][2], s[1][2] + s[2][1], -s[0][0] - s[1][1] + s[2][2]}}};
  std::array<double, 4> q = largestEigenvector(n);
  const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& v : q) v /= len;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  // R acts on column vectors: to - ct = R (from - cf).
  const double r[3][3] = {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
  std::array<double, 16> m{};
  // Transposed, because the matrix is applied to row vectors while r acts on columns.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m[4 * row + col] = r[col][row];
  for (int col = 0; col < 3; ++col) {
    // The shift is ct - R cf, so the centroid of from lands on that of to. Without rotation, cf =
    // (1, 0, 0) and ct = (4, 0, 0) give m[12] = 3.
    double t = ct[col];
    for (int row = 0; row < 3; ++row) t -= cf[row] * r[col][row];
    m[12 + col] = t;
  }
  m[15] = 1;
  return m;
}

}  // namespace

extern "C" {

void* C_createMol(int natoms, int nbonds, int, int) {
  if (natoms < 0 || nbonds < 0) return nullptr;
  // Plain new and delete in pairs: a program may replace the global pair.
  std::unique_ptr<Molecule> mol;
  try {
    mol = std::make_unique<Molecule>();
    mol->atoms.resize(static_cast<size_t>(natoms));
    mol->bonds.resize(static_cast<size_t>(nbonds));
    // Still inside the try and owned by mol, so a failed insert frees the molecule and leaves
    // g_current as it was.
    live().insert(mol.get());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The molecule that was current before is not freed; it stays in live() and can be chosen again
  // with C_setMolPtr.
  g_current = mol.release();
  return g_current;
}

int C_setAtom(int i, int atomicNumber, int frozen, int, double x, double y, double z) {
  // The negative test comes before the cast, which would turn -1 into a huge index.
  if (!g_current || i < 0 || static_cast<size_t>(i) >= g_current->atoms.size()) return 0;
  g_current->atoms[static_cast<size_t>(i)] = Atom{atomicNumber, frozen, {x, y, z}};
  return 1;
}

int C_setBond(int i, int a, int b, int type) {
  if (!g_current || i < 0 || static_cast<size_t>(i) >= g_current->bonds.size()) return 0;
  const int n = static_cast<int>(g_current->atoms.size());
  // Bonds may be set before their atoms are filled in, as only the atom count fixed at creation
  // matters.
  if (a < 0 || b < 0 || a >= n || b >= n) return 0;
  g_current->bonds[static_cast<size_t>(i)] = Bond{a, b, type};
  return 1;
}

void C_setMolPtr(void* mol) {
  auto* m = static_cast<Molecule*>(mol);
  // An unknown or already freed pointer leaves no current molecule, so the setters that follow
  // return 0 instead of changing the previous one.
  g_current = live().count(m) ? m : nullptr;
}

void C_freeMol(void) {
  if (!g_current) return;
  // Erased before the delete, so the set never holds the address of freed memory.
  live().erase(g_current);
  delete g_current;
  g_current = nullptr;
}

int C_alignMols(void* const* mols, int count, int active, const int* marks, double* matrices, int) {
  if (!mols || !marks || !matrices || count < 1 || active < 0 || active >= count) return 0;
  std::vector<const Molecule*> m;
  for (int i = 0; i < count; ++i) {
    auto* mol = static_cast<Molecule*>(mols[i]);
    // Null is never in the set, so a null entry is refused here too.
    if (!live().count(mol)) return 0;
    m.push_back(mol);
  }
  std::vector<size_t> pairs;
  // marks is read once for each atom of the active molecule and must be at least that long.
  for (size_t k = 0; k < m[static_cast<size_t>(active)]->atoms.size(); ++k)
    if (marks[k] != 0) pairs.push_back(k);
  if (pairs.size() < 3) return 0;
  auto points = [&](const Molecule& mol, std::vector<Vec>& out) {
    out.clear();
    for (size_t k : pairs) {
      if (k >= mol.atoms.size()) return false;
      const double* p = mol.atoms[k].xyz;
      out.push_back({p[0], p[1], p[2]});
    }
    // Points on one line leave the turn about that line undetermined, so no single best rotation
    // exists.
    return !onOneLine(out);
  };
  std::vector<Vec> target;
  if (!points(*m[static_cast<size_t>(active)], target)) return 0;
  // Results are collected here first, so a failure on a later molecule returns with the caller's
  // matrices untouched.
  std::vector<std::array<double, 16>> result(static_cast<size_t>(count));
  std::vector<Vec> moving;
  for (int i = 0; i < count; ++i) {
    std::array<double, 16>& r = result[static_cast<size_t>(i)];
    if (i == active) {
      // Written out directly, so the active molecule gets an exact identity rather than a fitted
      // one with rounding errors.
      r = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      continue;
    }
    if (!points(*m[static_cast<size_t>(i)], moving)) return 0;
    r = fit(moving, target);
  }
  // Block i starts at 16 * i: the matrix of molecule 2 begins at 32 and its shift is at 44 to 46.
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 16; ++k) matrices[16 * i + k] = result[static_cast<size_t>(i)][static_cast<size_t>(k)];
  return 1;
}

}  // extern "C"
