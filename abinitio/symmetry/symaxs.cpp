// Element search and standard orientation: principal axes, rotation axes,
// mirror planes and the turns that put the main axis on z.
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

#include "abinitio/frame/geometry.h"
#include "abinitio/matrix/eigen.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/symmetry/group_search.h"

SymThreshold symthrsh_;

namespace {

// The program's own decimals; the orientation depends on them.
constexpr double kTwoPi = 6.28318530717958;
constexpr double kPi = 3.14159265358979;
constexpr double kHalfPi = 1.570796326794895;
constexpr double kQuarterPi = 0.7853981633974475;
// Factors of the cubic axis search: sqrt(2) and 1/sqrt(2) held in single precision.
constexpr double kRoot2 = static_cast<double>(1.41421356f);
constexpr double kRootHalf = static_cast<double>(0.70710678f);
constexpr int32_t kMaxAxisOrder = 20;

ov::symmetry::NamingObserver g_naming_observer = nullptr;

// y = R x, R column order; y must not alias x.
void apply(const double* R, const double* x, double* y) {
  for (int r = 0; r < 3; ++r) y[r] = R[r] * x[0] + R[r + 3] * x[1] + R[r + 6] * x[2];
}

// 1 when image(x_i) coincides with an atom of the same atomic number for
// every atom i.
template <class Image>
int32_t maps_onto_itself(int32_t natoms, const int32_t* Z, const double* xyz, Image image) {
  for (int32_t i = 0; i < natoms; ++i) {
    double p[3];
    image(xyz + 3 * i, p);
    bool found = false;
    for (int32_t j = 0; j < natoms && !found; ++j)
      found = Z[j] == Z[i] && match_(p[0], xyz[3 * j]) && match_(p[1], xyz[3 * j + 1]) &&
              match_(p[2], xyz[3 * j + 2]);
    if (!found) return 0;
  }
  return 1;
}

void reflect(const double* u, const double* x, double* y) {
  const double d = 2.0 * dtprod_(u, x);
  for (int k = 0; k < 3; ++k) y[k] = x[k] - d * u[k];
}

bool normalise(double* v) {
  int32_t ok = 0;
  nrmlze_(v, ok);
  return ok == 1;
}

// Unit cross product a x b into c when it has a length; c untouched otherwise.
bool unit_cross(const double* a, const double* b, double* c) {
  double t[3];
  vecmul_(a, b, t);
  if (!normalise(t)) return false;
  std::memcpy(c, t, sizeof t);
  return true;
}

void copy3(const double* from, double* to) { std::memcpy(to, from, 3 * sizeof(double)); }

// Working state of one call of symaxs_: the frame (A, B, C), the orders of
// its axes and the group found so far.
struct Search {
  Search(int32_t natoms_, const int32_t* Z_, double* x_, double* Q_, char* family_)
      : natoms(natoms_), Z(Z_), x(x_), Q(Q_), family(family_) {}

  int32_t natoms;
  const int32_t* Z;
  double* x;  // the output coordinates, centred and turned in place
  double* Q;
  char* family;
  double A[3] = {0.0, 0.0, 1.0}, B[3] = {1.0, 0.0, 0.0}, C[3] = {0.0, 1.0, 0.0};
  double frame[9] = {0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0};  // frame axes as columns
  int32_t ord[3] = {0, 0, 0};
  double principal[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};  // praxes_ axes
  double first_axis[3] = {1.0, 0.0, 0.0};
  int32_t type = 0;
  int32_t main = 0;
  int32_t passes = 0;
  bool named = false;

  bool spherical() const { return type == 2; }
  bool is(const char* f) const { return std::memcmp(family, f, 3) == 0; }
  void name(const char* f) {
    std::memcpy(family, f, 3);
    named = true;
    if (g_naming_observer) g_naming_observer(f, main);
  }
  int32_t cn(int32_t n, const double* u) const { return ihcn_(n, u, natoms, Z, x); }
  int32_t sig(const double* u) const { return ihsig_(u, natoms, Z, x); }
  int32_t inv() const { return ihinv_(natoms, Z, x); }

  // Highest n <= 20 for which u is an n-fold axis, 1 if none.
  int32_t order_of(const double* u) const {
    for (int32_t n = kMaxAxisOrder; n >= 2; --n)
      if (cn(n, u)) return n;
    return 1;
  }
  void frame_from_abc() {
    copy3(A, frame);
    copy3(B, frame + 3);
    copy3(C, frame + 6);
  }
  void abc_from_frame() {
    copy3(frame, A);
    copy3(frame + 3, B);
    copy3(frame + 6, C);
  }

  void perpendicular_axes();
  void sort_frame();
  void name_group();
  void name_axial();
  bool better_cubic_axis(int32_t n);
  void turn(const double* R);
  void retest_orders(int32_t n);
  int32_t orient(int32_t n);
  void odd_axis(int32_t mo, double tol_arg);
};

// Twofold axes perpendicular to A and mirror planes containing it; a
// perpendicular axis of higher order than A becomes the main axis.
void Search::perpendicular_axes() {
  for (;;) {
    int32_t best = 0;
    const int32_t m = main;
    const double phi = m > 1 ? kPi / m : 0.0;
    double remembered[3];
    copy3(B, remembered);
    for (int32_t a = 0; a < natoms; ++a) {
      for (int k = 1; k <= 2; ++k) {
        if (k == 1) {
          copy3(x + 3 * a, B);
          if (!normalise(B)) break;
          const double d = dtprod_(B, A);
          for (int c = 0; c < 3; ++c) B[c] -= d * A[c];
          if (!normalise(B)) break;  // the atom is on the axis
        } else {
          if (m <= 2) break;
          double R[9], t[3];
          rotmat_(R, phi, A);
          apply(R, B, t);
          copy3(t, B);
          if (!normalise(B)) break;
        }
        int32_t code = 0;
        if (cn(2, B)) {
          code = 2;
          if (spherical() && cn(4, B)) code = 4;
        } else if (spherical() && m != 5 && cn(5, B)) {
          code = 5;
        }
        // Among equal codes the last atom's own direction wins.
        if (code > best || (k == 1 && code == best)) {
          copy3(B, remembered);
          best = code;
        }
        if (code < 2) {
          double v[3];
          normal_(v, A, B);
          if (!sig(v)) break;
          copy3(v, C);
        }
      }
    }
    if (best > 0) {
      copy3(remembered, B);
      normal_(C, A, B);
      if (best > m) {
        copy3(B, A);
        main = best;
        continue;
      }
      return;
    }
    // No perpendicular twofold axis from the atoms: try the bisector of a
    // mirror plane, else complete the frame from B.
    if (unit_cross(A, C, B)) {
      double R[9], w[3];
      rotmat_(R, kHalfPi / main, A);
      apply(R, B, w);
      if (cn(2, w)) {
        copy3(w, B);
        normal_(C, A, B);
        return;
      }
    }
    if (unit_cross(A, B, C)) return;
    // A is parallel to C and B is no direction: complete the frame with the
    // first principal axis that is not parallel to A.
    for (int p = 0; p < 3; ++p)
      if (unit_cross(A, principal + 3 * p, C)) {
        normal_(B, A, C);
        return;
      }
    return;
  }
}

// Orders of the frame axes, frame sorted by descending order.
void Search::sort_frame() {
  for (int i = 0; i < 3; ++i) ord[i] = order_of(frame + 3 * i);
  // The normal of a planar molecule without rotation axes sorts before the
  // in-plane axes.
  if (type == -2 && ord[2] == 1)
    for (int i = 0; i < 2; ++i)
      if (ord[i] == 1) ord[i] = -1;
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = i + 1; j <= 3; ++j)
      if (ord[i - 1] < ord[j - 1]) swap_(i, j, ord, frame);
  for (int i = 0; i < 3; ++i) ord[i] = std::abs(ord[i]);
  abc_from_frame();
  main = ord[0];
}

void Search::name_axial() {
  double v[3];
  if (ord[1] < 2) {
    if (sig(A)) return name("CNH");
    normal_(v, A, B);
    if (sig(v)) return name("CNV");
    normal_(v, A, C);
    if (sig(v)) {
      swap_(2, 3, ord, frame);
      abc_from_frame();
      return name("CNV");
    }
    if (ihs2n_(main, A, natoms, Z, x)) return name("S2N");
    return name("CN ");
  }
  if (sig(A)) return name("DNH");
  if (sig(B) || sig(C)) return name("DND");
  double R[9];
  rotmat_(R, -kHalfPi / main, A);
  apply(R, B, v);
  if (sig(v)) return name("DND");
  return name("DN ");
}

void Search::name_group() {
  if (main < 2) {
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : pairs) {
      double v[3];
      normal_(v, frame + 3 * p[0], frame + 3 * p[1]);
      if (sig(v)) return name("CS ");
    }
    if (inv()) return name("CI ");
    return name("C1 ");
  }
  if (passes >= 2) return;  // the family found before stands
  if (!spherical()) return name_axial();
  if (main == 5) return name("IH ");
  if (main == 4) return name(inv() ? "OH " : "O  ");
  if (main == 3) return name(inv() ? "TH " : "TD ");
  // Main order 2 of a spherical top names nothing yet: a higher axis is
  // looked for first.
}

// Looks for an axis of higher order than n at the angles where the cubic and
// icosahedral axes lie from A; on success it becomes the main axis.
bool Search::better_cubic_axis(int32_t n) {
  int32_t hi = 5, lo = n + 1;
  if (passes == 2 && is("TH ")) hi = lo = 2;
  if (hi < lo) return false;
  const double phi0 = kQuarterPi / n;
  for (const double f : {kRoot2, kRootHalf}) {
    double phi = 0.0;
    for (int32_t l = 1; l <= 4 * n; ++l) {
      double v[3];
      if (l < 4 * n) {
        phi += phi0;
        double R[9], rb[3];
        rotmat_(R, phi, A);
        apply(R, B, rb);
        for (int c = 0; c < 3; ++c) v[c] = f * A[c] + rb[c];
      } else {
        copy3(first_axis, v);
      }
      if (!normalise(v)) continue;
      for (int32_t o = hi; o >= lo; --o) {
        if (!cn(o, v)) continue;
        copy3(v, A);
        // A seed for C only: the next perpendicular search rebuilds the frame.
        const double vc = dtprod_(v, C);
        if (vc > 1e-5) {
          const double s = std::sqrt(std::max(0.0, vc));
          for (int c = 0; c < 3; ++c) C[c] -= s * v[c];
        }
        main = o;
        if (!normalise(C)) {
          const double s = std::sqrt(std::max(0.0, dtprod_(v, B)));
          for (int c = 0; c < 3; ++c) C[c] = B[c] - s * v[c];
          normalise(C);
        }
        return true;
      }
    }
  }
  return false;
}

// Applies R to the atoms, the frame axes and Q.
void Search::turn(const double* R) {
  for (int32_t a = 0; a < natoms; ++a) {
    double t[3];
    apply(R, x + 3 * a, t);
    copy3(t, x + 3 * a);
  }
  for (int i = 0; i < 3; ++i) {
    double t[3];
    apply(R, frame + 3 * i, t);
    copy3(t, frame + 3 * i);
    normalise(frame + 3 * i);
  }
  double RQ[9];
  sqmply_(3, RQ, R, Q);
  std::memcpy(Q, RQ, sizeof RQ);
  abc_from_frame();
}

// Orders of the frame axes after a turn; rounding of the turn may break an
// axis that held, so the shared tolerance is doubled up to four times.
void Search::retest_orders(int32_t n) {
  for (int i = 0; i < 3; ++i) ord[i] = order_of(frame + 3 * i);
  for (int count = 0; ord[0] < n && count < 4; ++count) {
    symthrsh_.symthrsh *= 2.0;
    for (int i = 0; i < 3; ++i) ord[i] = order_of(frame + 3 * i);
  }
}

// Turns A onto z and B onto x, each by a coarse and a fine turn.  Returns the
// main order as last re-tested.
int32_t Search::orient(int32_t n) {
  int32_t mo = main;
  for (int s = 1; s <= 4; ++s) {
    const double t[3] = {s <= 2 ? 0.0 : 1.0, 0.0, s <= 2 ? 1.0 : 0.0};
    const double* w = s <= 2 ? A : B;
    double R[9], u[3];
    if (s == 1 || s == 3) {
      const double d = dtprod_(t, w);
      if (!(1.0 - std::fabs(d) > 1e-11)) continue;
      // Series near d = 0, where arccos loses nothing but the program used it.
      const double ac = std::fabs(d) <= 1e-4 ? kHalfPi - (d * d / 6.0 + 1.0) * d : std::acos(d);
      normal_(u, t, w);
      rotmat_(R, -ac, u);
    } else {
      double S = 0.0, sign = 1.0;
      for (int c = 0; c < 3; ++c) {
        const double w2 = w[c] * w[c];
        if (w2 < 0.95)
          S += w2;
        else if (w[c] < 0.0)
          sign = -1.0;
      }
      if (!(S > 2e-48)) continue;
      double phi = std::asin(std::sqrt(S));
      if (sign > 0.0) phi = -phi;
      normal_(u, t, w);
      rotmat_(R, phi, u);
    }
    turn(R);
    retest_orders(n);
    mo = ord[0];
  }
  return mo;
}

// Brings atom 1 onto a coordinate plane by a rotation about an odd main axis
// when one can.
void Search::odd_axis(int32_t mo, double tol_arg) {
  if (natoms < 1 || mo == 1 || mo % 2 == 0) return;
  const auto on_planes = [tol_arg](const double* p) {
    return (std::fabs(p[0]) < tol_arg ? 1 : 0) + (std::fabs(p[1]) < tol_arg ? 1 : 0);
  };
  const int z0 = on_planes(x);
  const double ez[3] = {0.0, 0.0, 1.0};
  for (int32_t k = 1; k <= mo - 1; ++k) {
    double R[9], p[3];
    rotmat_(R, static_cast<double>(k) * kTwoPi / mo, ez);
    apply(R, x, p);
    if (on_planes(p) > z0) {
      turn(R);
      return;
    }
  }
}

}  // namespace

void ov::symmetry::set_naming_observer(NamingObserver fn) { g_naming_observer = fn; }

int32_t match_(const double& a, const double& b) {
  return std::fabs(a - b) <= 0.5 * symthrsh_.symthrsh * (std::fabs(a) + std::fabs(b) + 1.0) ? 1 : 0;
}

void normal_(double* c, const double* a, const double* b) {
  vecmul_(a, b, c);
  const double len = std::sqrt(dtprod_(c, c));
  for (int k = 0; k < 3; ++k) c[k] /= len;
}

void swap_(const int32_t& i, const int32_t& j, int32_t* iarr, double* cols) {
  std::swap(iarr[i - 1], iarr[j - 1]);
  for (int r = 0; r < 3; ++r) std::swap(cols[r + 3 * (i - 1)], cols[r + 3 * (j - 1)]);
}

int32_t ihcn_(const int32_t& n, const double* u, const int32_t& natoms, const int32_t* Z,
              const double* xyz) {
  double R[9];
  rotmat_(R, kTwoPi / n, u);
  return maps_onto_itself(natoms, Z, xyz, [&](const double* p, double* y) { apply(R, p, y); });
}

int32_t ihinv_(const int32_t& natoms, const int32_t* Z, const double* xyz) {
  return maps_onto_itself(natoms, Z, xyz, [](const double* p, double* y) {
    for (int k = 0; k < 3; ++k) y[k] = -p[k];
  });
}

int32_t ihs2n_(const int32_t& n, const double* u, const int32_t& natoms, const int32_t* Z,
               const double* xyz) {
  double R[9];
  rotmat_(R, kPi / n, u);
  return maps_onto_itself(natoms, Z, xyz, [&](const double* p, double* y) {
    double t[3];
    apply(R, p, t);
    reflect(u, t, y);
  });
}

int32_t ihsig_(const double* u, const int32_t& natoms, const int32_t* Z, const double* xyz) {
  return maps_onto_itself(natoms, Z, xyz, [&](const double* p, double* y) { reflect(u, p, y); });
}

void praxes_(const int32_t& natoms, const int32_t* Z, const double* xyz, double* axes, int32_t& type) {
  double T[9] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int32_t a = 0; a < natoms; ++a) {
    const double* p = xyz + 3 * a;
    const double z = static_cast<double>(Z[a]);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) T[i + 3 * j] += z * p[i] * p[j];
  }
  double e[3];
  jacobi_(3, T, e, axes, 3, 3, 0);
  const auto exchange = [&](int i, int j) {
    std::swap(e[i], e[j]);
    for (int r = 0; r < 3; ++r) std::swap(axes[r + 3 * i], axes[r + 3 * j]);
  };
  if (e[1] < e[2]) exchange(1, 2);
  if (e[0] < e[1]) exchange(0, 1);
  if (e[1] < e[2]) exchange(1, 2);
  const int32_t m23 = match_(e[1], e[2]), m13 = match_(e[0], e[2]), m12 = match_(e[0], e[1]);
  type = m12 + m13;
  if (type == 2) return;
  if (type == 1) {
    // A flat top: the unique axis, of the smallest moment, goes first.
    if (m13) exchange(0, 1);
    if (m12) exchange(0, 2);
  }
  if (match_(e[2], 0.0)) type = -2;
  if (m23) {
    type = 1;
    if (match_(e[1], 0.0)) type = -1;
  }
}

void symaxs_(const int32_t& natoms, const int32_t* Z, const double* xyz, double* newxyz, double* Q,
             char* family, int32_t& n, double& tol, const int32_t& usesym, const int32_t& force,
             int family_len) {
  assert(family_len >= 3 && "the group family has three characters");
  (void)family_len;
  const double tol_arg = tol;
  symthrsh_.symthrsh = tol;
  n = 1;
  for (int k = 0; k < 9; ++k) Q[k] = (k % 4 == 0) ? 1.0 : 0.0;
  if (natoms > 0) std::memcpy(newxyz, xyz, 3 * static_cast<size_t>(natoms) * sizeof(double));
  if ((usesym & 1) == 0 && force == 0) {
    std::memcpy(family, "C1 ", 3);
    return;
  }
  std::memcpy(family, "   ", 3);

  Search s(natoms, Z, newxyz, Q, family);
  enum class Entry { perpendicular, sort, finish };
  Entry entry = Entry::perpendicular;
  if (natoms < 2) {
    if (natoms == 1) newxyz[0] = newxyz[1] = newxyz[2] = 0.0;
    s.name("C1 ");
    entry = Entry::finish;
  } else {
    double centre[3];
    center_(natoms, Z, newxyz, centre);
    praxes_(natoms, Z, newxyz, s.principal, s.type);
    copy3(s.principal, s.A);
    copy3(s.principal + 3, s.B);
    copy3(s.principal + 6, s.C);
    copy3(s.A, s.first_axis);
    s.frame_from_abc();
    if (s.type == -1) {
      s.name(ihinv_(natoms, Z, newxyz) ? "DIH" : "CIV");
      s.main = 1;
      entry = Entry::finish;
    } else if (s.type == 0) {
      entry = Entry::sort;
    } else if (s.type == 2) {
      // The first atom lying on an axis of order 3 or more decides the main axis.
      for (int32_t a = 0; a < natoms && s.main == 0; ++a) {
        double v[3];
        copy3(newxyz + 3 * a, v);
        if (!normalise(v)) continue;
        for (int32_t m = kMaxAxisOrder; m >= 3; --m)
          if (s.cn(m, v)) {
            copy3(v, s.A);
            s.main = m;
            break;
          }
      }
    }
    if (entry == Entry::perpendicular && s.main == 0) {
      s.main = 1;
      for (int32_t m = kMaxAxisOrder; m >= 2; --m)
        if (s.cn(m, s.A)) {
          s.main = m;
          break;
        }
    }
  }

  bool turn_frame = true;
  for (;;) {
    if (entry == Entry::perpendicular) {
      s.perpendicular_axes();
      s.frame_from_abc();
    }
    if (entry != Entry::finish) {
      s.sort_frame();
      s.name_group();
    }
    n = s.main;
    if (s.is("C1 ")) {
      n = 1;
      turn_frame = false;  // a C1 molecule is centred, not turned
      break;
    }
    ++s.passes;
    if (s.spherical() && (s.passes == 1 || (s.passes == 2 && s.is("TH "))) && s.better_cubic_axis(n)) {
      entry = Entry::perpendicular;
      continue;
    }
    break;
  }
  if (turn_frame) {
    // A spherical top with only twofold axes, for which no higher axis was
    // found, is named by the axial rules.
    if (!s.named) s.name_axial();
    s.frame_from_abc();
    const int32_t mo = s.orient(n);
    s.odd_axis(mo, tol_arg);
  }
  if (symthrsh_.symthrsh != tol_arg) tol = symthrsh_.symthrsh;
}
