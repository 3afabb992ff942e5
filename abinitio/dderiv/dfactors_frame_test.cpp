// Frame invariance, the end-to-end check of the density-factor lists: the
// two-electron energy of one shell quartet, formed in the laboratory frame
// from the integral oracle over normalised functions, equals the sum of
// factor times integral over the list that carries the energy in the
// quartet's standard frame, with the oracle's integrals over unnormalised
// components at the standard-frame centres.  The other lists hold only
// entries whose integrals vanish by parity in that frame.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "abinitio/dderiv/dfactors.h"
#include "abinitio/dderiv/dfactors_test_support.h"
#include "abinitio/dderiv/dtrans.h"
#include "abinitio/intbase/oracle/eri.h"

namespace {

using namespace ov::dderiv;
using namespace ov::dderiv::testing;
using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec unit(const Vec& a) {
  const double n = std::sqrt(dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}
// A unit vector perpendicular to the unit vector v.
Vec perpendicular(const Vec& v) {
  const Vec w = std::fabs(v[0]) < 0.6 ? Vec{1, 0, 0} : Vec{0, 1, 0};
  const double d = dot(w, v);
  return unit({w[0] - d * v[0], w[1] - d * v[1], w[2] - d * v[2]});
}
// rmat (by columns) whose rows are the standard axes e1, e2, e3 in
// laboratory components, so that rmat v gives standard components.
std::array<double, 9> rows(const Vec& e1, const Vec& e2, const Vec& e3) {
  std::array<double, 9> r{};
  for (int a = 0; a < 3; ++a) r[0 + 3 * a] = e1[a], r[1 + 3 * a] = e2[a], r[2 + 3 * a] = e3[a];
  return r;
}

enum class Routine { two_centre, planar, general };

struct Frame {
  std::vector<Vec> atoms;  // laboratory, bohr
  std::array<double, 9> rmat{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool rotated = false;
};

Frame make_frame(Routine r, int natoms, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  Frame f;
  for (int a = 0; a < natoms; ++a) f.atoms.push_back({u(rng), u(rng), u(rng)});
  if (r == Routine::two_centre) {
    // Axis A - B along z.
    const Vec e3 = unit(sub(f.atoms[0], f.atoms[1])), e1 = perpendicular(e3);
    f.rmat = rows(e1, cross(e3, e1), e3);
    f.rotated = true;
  } else if (r == Routine::planar) {
    const Vec n = unit(cross(sub(f.atoms[0], f.atoms[1]), sub(f.atoms[0], f.atoms[2])));
    if (natoms == 4) {  // the fourth atom in the plane of the first three
      const double s = u(rng) / 2, t = u(rng) / 2;
      for (int a = 0; a < 3; ++a)
        f.atoms[3][a] = f.atoms[0][a] + s * (f.atoms[1][a] - f.atoms[0][a]) + t * (f.atoms[2][a] - f.atoms[0][a]);
    }
    // Plane normal along y.
    const Vec e1 = perpendicular(n);
    f.rmat = rows(e1, n, cross(e1, n));
    f.rotated = true;
  }
  return f;
}

Vec rotate(const std::array<double, 9>& R, const Vec& v) {
  Vec o{};
  for (int m = 0; m < 3; ++m) o[m] = R[m] * v[0] + R[m + 3] * v[1] + R[m + 6] * v[2];
  return o;
}

struct Case {
  Routine routine;
  int cls, b1, b2, b3;
  int natoms;
  int assignment;  // how the quartet's shells are spread over the atoms
};

std::string name(const Case& c) {
  return "class " + std::to_string(c.cls) + " pattern " + std::to_string(pattern(c.b1, c.b2, c.b3)) + " routine " +
         std::to_string(static_cast<int>(c.routine)) + " atoms " + std::to_string(c.natoms) + "/" +
         std::to_string(c.assignment);
}

void check(const Case& c, uint64_t seed) {
  SCOPED_TRACE(name(c));
  std::mt19937_64 rng(seed);
  Quartet q(c.cls, c.b1, c.b2, c.b3);
  const Frame f = make_frame(c.routine, c.natoms, rng);
  // One or two primitives per shell, random exponents and coefficients.
  std::uniform_real_distribution<double> ex(0.3, 1.6), co(0.4, 1.2);
  std::vector<ov::oracle::Shell> lab(q.nshell), std_(q.nshell);
  for (int k = 0; k < q.nshell; ++k) {
    ov::oracle::Shell& s = lab[k];
    s.type = q.type[k];
    const int atom = c.assignment == 0 ? k % c.natoms : (k + 1) / 2 % c.natoms;
    s.atom = atom + 1;
    s.centre = f.atoms[atom];
    const int nprim = 1 + (k % 2);
    for (int p = 0; p < nprim; ++p) {
      s.exps.push_back(ex(rng));
      s.cs.push_back(co(rng));
      s.cp.push_back(co(rng));
      s.cd.push_back(co(rng));
    }
    std_[k] = s;
    std_[k].centre = rotate(f.rmat, s.centre);
  }
  auto block = [&](const std::vector<ov::oracle::Shell>& sh) {
    return ov::oracle::eri_block(sh[q.shell[0] - 1], sh[q.shell[1] - 1], sh[q.shell[2] - 1], sh[q.shell[3] - 1],
                                 ov::oracle::Layout::d_fastest);
  };
  const std::vector<double> I_lab = block(lab), I_std = block(std_);
  const int* t = types(c.cls);
  auto at = [&](const std::vector<double>& I, const std::array<int, 4>& k) {
    return I[(((k[0] - 1) * kCount[t[1]] + (k[1] - 1)) * kCount[t[2]] + (k[2] - 1)) * kCount[t[3]] + (k[3] - 1)];
  };
  double std_max = 0.0;
  for (double v : I_std) std_max = std::max(std_max, std::fabs(v));
  double trns[kTrnsSize];
  gettrns_(f.rmat.data(), trns);
  const int irot = f.rotated ? -1 : 0;

  for (int run = 0; run < 4; ++run) {
    const bool open = run >= 2;
    q.random_densities(seed * 7 + run, open);
    q.xfac = run % 2 == 0 ? 1.0 : 0.3;
    // Left: the laboratory energy over the unique function quartets.
    double left = 0.0, size = 0.0;
    for (const auto& k : q.unique_quartets()) {
      const int m = q.function(0, k[0]), n = q.function(1, k[1]), l = q.function(2, k[2]), s = q.function(3, k[3]);
      double normalised = at(I_lab, k);
      for (int p = 0; p < 4; ++p) normalised *= norm(t[p], k[p]);
      const bool same_pair = std::minmax(m, n) == std::minmax(l, s);
      const double term = 4.0 * q.gamma(m, n, l, s) * normalised /
                          ((m == n ? 2.0 : 1.0) * (l == s ? 2.0 : 1.0) * (same_pair ? 2.0 : 1.0));
      left += term;
      size += std::fabs(term);
    }
    // Right: one list in the standard frame; the others vanish there.
    Lists L;
    const FactorQuartet fq = q.factor_quartet(irot, trns);
    const DList* energy = nullptr;
    std::vector<const DList*> vanishing;
    if (c.routine == Routine::two_centre) {
      formd2c_(fq, q.densities(), *L.l1, *L.l2, *L.l3, L.dfmax);
      energy = L.l3.get();
      vanishing = {L.l1.get(), L.l2.get()};
    } else if (c.routine == Routine::planar) {
      formd3c_(fq, q.densities(), tables().planar.columns(), *L.l1, *L.l2, L.dfmax);
      energy = L.l2.get();
      vanishing = {L.l1.get()};
    } else {
      formd4c_(fq, q.densities(), tables().cq4.columns(), *L.l1, L.dfmax);
      energy = L.l1.get();
    }
    double right = 0.0;
    for (int e = 0; e < energy->count; ++e)
      right += energy->factor[e] * at(I_std, decode(c.cls, energy->x[e], energy->y[e], energy->z[e], energy->sp[e]));
    // Relative to the energy, or to the size of its terms where they cancel.
    // A factor at or below the cut (a rotated density element that happens
    // to be small) is left out of the list; each such entry may move the sum
    // by at most the cut times the largest integral.
    int full = 0;
    for (const auto& k : q.unique_quartets()) {
      const Ref r = reference(c.cls, k.data());
      if (c.routine == Routine::two_centre ? (r.sx % 2 == 0 && r.sy % 2 == 0)
                                           : c.routine == Routine::general || r.sy % 2 == 0)
        ++full;
    }
    ASSERT_GT(energy->count, 0);
    ASSERT_LE(energy->count, full);
    const double dropped = (full - energy->count) * kCut * std_max;
    EXPECT_NEAR(right, left, 1e-11 * std::max(std::fabs(left), 1e-3 * size) + dropped)
        << "run " << run << ", " << full - energy->count << " factors under the cut";
    for (const DList* l : vanishing)
      for (int e = 0; e < l->count; ++e)
        ASSERT_LT(std::fabs(at(I_std, decode(c.cls, l->x[e], l->y[e], l->z[e], l->sp[e]))), 1e-13 * std_max)
            << "run " << run << " entry " << e;
  }
}

TEST(dfactors_frame, TwoCentreQuartetsAlongZ) {
  for (int cls = 7; cls <= 21; ++cls)
    for (int b1 = 0; b1 <= 1; ++b1)
      for (int b2 = 0; b2 <= 1; ++b2)
        for (int b3 = 0; b3 <= 1; ++b3)
          if (pattern_allowed(cls, b1, b2, b3) && pattern_possible(b1, b2, b3))
            for (int assignment = 0; assignment <= 1; ++assignment)
              check({Routine::two_centre, cls, b1, b2, b3, 2, assignment}, 1000 + 10 * cls + assignment);
}

TEST(dfactors_frame, PlanarQuartetsNormalAlongY) {
  for (int cls = 7; cls <= 21; ++cls)
    for (int b1 = 0; b1 <= 1; ++b1)
      for (int b2 = 0; b2 <= 1; ++b2)
        for (int b3 = 0; b3 <= 1; ++b3)
          if (pattern_allowed(cls, b1, b2, b3) && pattern_possible(b1, b2, b3)) {
            check({Routine::planar, cls, b1, b2, b3, 3, 0}, 2000 + 10 * cls);
            check({Routine::planar, cls, b1, b2, b3, 3, 1}, 2001 + 10 * cls);
            check({Routine::planar, cls, b1, b2, b3, 4, 0}, 3000 + 10 * cls);
          }
}

TEST(dfactors_frame, GeneralFourCentreQuartets) {
  for (int cls = 7; cls <= 21; ++cls) check({Routine::general, cls, 1, 1, 1, 4, 0}, 4000 + cls);
}

}  // namespace
