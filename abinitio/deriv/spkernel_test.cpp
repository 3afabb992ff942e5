

// The s/sp derivative kernels against central differences of the
// density-weighted integrals, by the oracle and by the engine's own s/sp
// class kernels, class by class and geometry by geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "abinitio/deriv/deriv_testkit.h"
#include "abinitio/deriv/spderiv.h"

namespace {

using ov::deriv::KernelArgs;
using ov::deriv::testkit::per_atom;
using ov::deriv::testkit::random_shell;
using ov::deriv::testkit::QuartetBench;
using Quartet = std::array<int32_t, 4>;

using Kernel = void (*)(const KernelArgs&);
constexpr int32_t kClasses = 6;
constexpr Kernel kGeneral[kClasses] = {ov::deriv::drvssss_, ov::deriv::drvpsss_, ov::deriv::drvppss_,
                                       ov::deriv::drvpspsn_, ov::deriv::drvppps_, ov::deriv::drvpppp_};
// Classes 1 and 4 have no planar twin: their general kernel serves.
constexpr Kernel kPlanar[kClasses] = {ov::deriv::drvssss_,  ov::deriv::drvpsssp_, ov::deriv::drvppssp_,
                                      ov::deriv::drvpspsn_, ov::deriv::drvpppsp_, ov::deriv::drvppppp_};
// Shell types of i, j, k, l per class.
constexpr int32_t kTypes[kClasses][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0},
                                         {1, 0, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}};

// The entries a class reads, everything else stays NaN.
std::vector<int32_t> class_entries(int32_t cls) {
  const int32_t* t = kTypes[cls - 1];
  std::vector<int32_t> e;
  for (int32_t a = 0; a < 3 * t[0] + 1; ++a)
    for (int32_t b = 0; b < 3 * t[1] + 1; ++b)
      for (int32_t c = 0; c < 3 * t[2] + 1; ++c)
        for (int32_t d = 0; d < 3 * t[3] + 1; ++d) e.push_back(64 * a + 16 * b + 4 * c + d);
  return e;
}

struct Geometry {
  const char* name;
  int32_t atom_of[4];  // atoms of i, j, k, l (1-based)
  bool planar;
};

const Geometry kGeometries[] = {
    {"four centres", {1, 2, 3, 4}, false}, {"A = B", {1, 1, 2, 3}, false},  {"C = D", {1, 2, 3, 3}, false},
    {"A = C", {1, 2, 1, 3}, false},        {"two centres", {1, 1, 2, 2}, false}, {"two centres AC", {1, 2, 1, 2}, false},
    {"planar", {1, 2, 3, 4}, true},
};

QuartetBench four_distinct_shells(uint64_t seed, int32_t cls, const Geometry& g, int32_t nk = 0, int32_t nl = 0) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> pos(-0.5, 0.5), npr(0.0, 1.0);
  QuartetBench s;
  for (int32_t a = 0; a < 4; ++a)
    s.atoms.push_back({"X", {pos(rng), g.planar ? 0.0 : pos(rng), pos(rng)}});
  for (int32_t c = 0; c < 4; ++c) {
    int32_t n = 1 + static_cast<int32_t>(3.0 * npr(rng)) % 3;
    if (c == 2 && nk > 0) n = nk;
    if (c == 3 && nl > 0) n = nl;
    s.shells.push_back(random_shell(rng, kTypes[cls - 1][c], n, g.atom_of[c]));
  }
  s.build();
  return s;
}

// Checks one quartet: returns the largest |kernel - difference| over the
// largest |component|.
// The kernel's error against both references, over the largest component:
// central differences (h = 1e-4) of the oracle's integrals and of the
// engine's own s/sp class kernels.  The engine's kernels are left out at
// y = 0: off that plane by 1e-4 they differ from the oracle by about 2.5e-6
// relative in classes 2 and 3, which the differences would show.
struct Errors {
  double oracle = 0, engine = 0;
};

Errors check(QuartetBench& s, const Quartet& q, int32_t cls, const double* dfac, double dfmax, bool planar) {
  double dgrad[9] = {};
  KernelArgs k = s.kernel_args(q, dgrad, dfac, dfmax);
  (planar ? kPlanar : kGeneral)[cls - 1](k);
  const auto got = per_atom(dgrad, k.atoms, s.atoms.size());
  Errors out;
  for (bool engine : {false, true}) {
    if (engine && planar) continue;
    const auto ref = s.central_difference(q, dfac, 1e-4, engine);
    double big = 0.0, err = 0.0;
    for (size_t n = 0; n < ref.size(); ++n) {
      big = std::max(big, std::fabs(ref[n]));
      err = std::max(err, std::fabs(got[n] - ref[n]));
    }
    EXPECT_GT(big, 1e-6);
    (engine ? out.engine : out.oracle) = err / big;
  }
  return out;
}

// Oracle within 1e-7 of the largest component; the engine's kernels within
// 1e-6 (measured: 2.3e-7 at most, class 1 with two centres; 2.3e-7 for (II|JJ)
// of class 3, 1.3e-7 for (II|JJ) and 1.1e-7 for four centres of class 6, below
// 7.5e-8 elsewhere).  These geometries are far from any plane; the excess is
// the same with h = 1e-3, so it is a smooth error of the engine's integrals
// (3e-12 to 9e-11 of a weighted sum near 0.5), not rounding in the difference.
void expect_small(const Errors& e, const std::string& what) {
  EXPECT_LT(e.oracle, 1e-7) << what;
  EXPECT_LT(e.engine, 1e-6) << what;
}

std::vector<double> random_dfac(uint64_t seed, int32_t cls, double& dfmax) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> v(-1.0, 1.0);
  std::vector<double> d(256, std::numeric_limits<double>::quiet_NaN());
  dfmax = 0.0;
  for (int32_t e : class_entries(cls)) {
    d[e] = v(rng);
    dfmax = std::max(dfmax, std::fabs(d[e]));
  }
  return d;
}

TEST(SpDerivKernels, DifferentiateTheWeightedIntegralsOfEveryGeometry) {
  for (int32_t cls = 1; cls <= kClasses; ++cls)
    for (const Geometry& g : kGeometries)
      for (uint64_t seed = 1; seed <= 3; ++seed) {
        QuartetBench s = four_distinct_shells(100 * cls + seed, cls, g);
        double dfmax = 0.0;
        const auto dfac = random_dfac(seed, cls, dfmax);
        expect_small(check(s, {0, 1, 2, 3}, cls, dfac.data(), dfmax, g.planar),
                     "class " + std::to_string(cls) + ", " + g.name + ", seed " + std::to_string(seed));
      }
}

// Ket shells of 12 primitives (classes 1-4, 6: 144 pairs of one shell each)
// and of 7 in class 5 (49 pairs): the pair store is sized from the shells.
TEST(SpDerivKernels, LongKetShellsNeedNoFixedStore) {
  for (int32_t cls = 1; cls <= kClasses; ++cls) {
    const int32_t n = cls == 5 ? 7 : 12;
    QuartetBench s = four_distinct_shells(900 + cls, cls, kGeometries[0], n, n);
    double dfmax = 0.0;
    const auto dfac = random_dfac(cls, cls, dfmax);
    expect_small(check(s, {0, 1, 2, 3}, cls, dfac.data(), dfmax, false), "class " + std::to_string(cls));
  }
}

// Same-shell quartets: the kernels visit each unordered primitive pair once,
// which needs the symmetric factors of a symmetric density.
struct SameShell {
  const char* name;
  int32_t cls;
  int32_t types[3];  // of the distinct shells, -1 for none
  Quartet q;
};

const SameShell kSameShell[] = {
    {"(II|JJ) class 1", 1, {0, 0, -1}, {0, 0, 1, 1}}, {"(IJ|IJ) class 1", 1, {0, 0, -1}, {0, 1, 0, 1}},
    {"(II|IJ) class 1", 1, {0, 0, -1}, {0, 0, 0, 1}}, {"(Ls|JJ) class 2", 2, {1, 0, -1}, {0, 1, 1, 1}},
    {"(II|JJ) class 3", 3, {1, 0, -1}, {0, 0, 1, 1}}, {"(IJ|IJ) class 4", 4, {1, 0, -1}, {0, 1, 0, 1}},
    {"(II|Is) class 5", 5, {1, 0, -1}, {0, 0, 0, 1}}, {"(II|Ks) class 5", 5, {1, 1, 0}, {0, 0, 1, 2}},
    {"(II|JJ) class 6", 6, {1, 1, -1}, {0, 0, 1, 1}}, {"(IJ|IJ) class 6", 6, {1, 1, -1}, {0, 1, 0, 1}},
    {"(II|IJ) class 6", 6, {1, 1, -1}, {0, 0, 0, 1}},
};

using Factors = void (*)(const int32_t&, const int32_t&, const int32_t&, const int32_t&, double, const double*,
                         double*, double&, int32_t, double);
constexpr Factors kFactors[kClasses] = {d0000_, d0001_, d0011_, d0101_, d0111_, d1111_};

TEST(SpDerivKernels, SameShellQuartetsWithFactorsOfASymmetricDensity) {
  for (const SameShell& c : kSameShell)
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      std::mt19937_64 rng(seed * 31 + c.cls);
      std::uniform_real_distribution<double> pos(-0.5, 0.5), v(-1.0, 1.0);
      QuartetBench s;
      for (int32_t a = 0; a < 3; ++a) s.atoms.push_back({"X", {pos(rng), pos(rng), pos(rng)}});
      for (int32_t n = 0; n < 3 && c.types[n] >= 0; ++n)
        s.shells.push_back(random_shell(rng, c.types[n], 1 + (seed + n) % 3, n + 1));
      s.build();
      std::vector<double> D(static_cast<size_t>(s.nbf) * s.nbf);
      for (int32_t r = 0; r < s.nbf; ++r)
        for (int32_t col = 0; col <= r; ++col) D[r + s.nbf * col] = D[col + s.nbf * r] = v(rng);
      std::vector<double> dfac(256, std::numeric_limits<double>::quiet_NaN());
      double dfmax = 0.0;
      const int32_t* fb = s.first_bf.data();
      kFactors[c.cls - 1](fb[c.q[0]], fb[c.q[1]], fb[c.q[2]], fb[c.q[3]], 1.0, D.data(), dfac.data(), dfmax, s.nbf,
                          0.7);
      expect_small(check(s, c.q, c.cls, dfac.data(), dfmax, false), std::string(c.name) + ", seed " + std::to_string(seed));
    }
}

// Largest |entry| of a kernel's dgrad.
double largest(const double* d) {
  double m = 0.0;
  for (int32_t n = 0; n < 9; ++n) m = std::max(m, std::fabs(d[n]));
  return m;
}

TEST(SpDerivKernels, PlanarTwinsNeglectOnlySmallYDifferences) {
  for (int32_t cls : {2, 3, 5, 6}) {
    QuartetBench s = four_distinct_shells(700 + cls, cls, kGeometries[6]);
    double dfmax = 0.0;
    const auto dfac = random_dfac(cls + 7, cls, dfmax);
    double gen[9] = {}, pla[9] = {};
    kGeneral[cls - 1](s.kernel_args({0, 1, 2, 3}, gen, dfac.data(), dfmax));
    kPlanar[cls - 1](s.kernel_args({0, 1, 2, 3}, pla, dfac.data(), dfmax));
    bool y_nonzero = false;
    for (int32_t c = 0; c < 3; ++c) y_nonzero = y_nonzero || std::fabs(gen[3 + c]) > 1e-6;
    EXPECT_TRUE(y_nonzero) << cls;
    for (int32_t n = 0; n < 9; ++n) EXPECT_NEAR(pla[n], gen[n], 1e-12 * largest(gen)) << cls << " " << n;

    // Offsets below the planar test's 1e-5: the twin differs, a little.
    const double dy[4] = {0.0, 5e-6, -3e-6, 2e-6};
    for (int32_t a = 0; a < 4; ++a) s.atoms[a].xyz[1] = dy[a];
    s.build();
    double gen2[9] = {}, pla2[9] = {};
    kGeneral[cls - 1](s.kernel_args({0, 1, 2, 3}, gen2, dfac.data(), dfmax));
    kPlanar[cls - 1](s.kernel_args({0, 1, 2, 3}, pla2, dfac.data(), dfmax));
    double diff = 0.0;
    for (int32_t n = 0; n < 9; ++n) diff = std::max(diff, std::fabs(pla2[n] - gen2[n]));
    EXPECT_GT(diff, 1e-8 * largest(gen2)) << cls;
    EXPECT_LT(diff, 1e-4 * largest(gen2)) << cls;
  }
}

TEST(SpDerivKernels, ZeroFactorAddsNothing) {
  QuartetBench s = four_distinct_shells(5, 1, kGeometries[0]);
  double dfac[256] = {};
  double dgrad[9] = {};
  ov::deriv::drvssss_(s.kernel_args({0, 1, 2, 3}, dgrad, dfac, 0.0));
  for (double v : dgrad) EXPECT_EQ(v, 0.0);
}

}  // namespace
