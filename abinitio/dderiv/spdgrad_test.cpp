// Rys derivative integrals of one shell quartet against central differences
// (h = 1e-4 bohr) of its energy, the density-factor lists contracted with
// the oracle's primitive integrals; atom selection and screening.
#include "abinitio/dderiv/spdgrad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "abinitio/dderiv/dclasses.h"
#include "abinitio/dderiv/dfactors_test_support.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/rys.h"

namespace {

using namespace ov::dderiv;
using namespace ov::dderiv::testing;

// Primitive data of the four positions of a quartet with distinct shells on
// distinct atoms: nprim primitives each, kpair over all of them.
struct Prims {
  int nprim = 1;
  std::array<std::vector<double>, 4> exx, cw;  // cw: 4 words per primitive
  std::array<std::array<double, 3>, 4> pos{};
  std::vector<double> kpair;
  std::array<int32_t, 4> atom{1, 2, 3, 4};

  void fill_kpair() {
    const int n = 4 * nprim;
    kpair.assign(static_cast<size_t>(n) * n, 1.0);
    for (int s = 0; s < 4; ++s)
      for (int p = 0; p < nprim; ++p)
        for (int t = 0; t < 4; ++t)
          for (int q = 0; q < nprim; ++q) {
            const double a = exx[s][p], b = exx[t][q];
            double r2 = 0;
            for (int k = 0; k < 3; ++k) r2 += (pos[s][k] - pos[t][k]) * (pos[s][k] - pos[t][k]);
            kpair[(s * nprim + p) + static_cast<size_t>(n) * (t * nprim + q)] = std::exp(-a * b / (a + b) * r2);
          }
  }
};

Prims random_prims(std::mt19937_64& rng, int nprim) {
  std::uniform_real_distribution<double> a(0.35, 1.5), c(0.3, 1.2), x(-1.0, 1.0);
  Prims p;
  p.nprim = nprim;
  for (int s = 0; s < 4; ++s) {
    for (int k = 0; k < nprim; ++k) {
      p.exx[s].push_back(a(rng));
      const double w1 = c(rng), w2 = c(rng);
      p.cw[s].insert(p.cw[s].end(), {w1, w2, 0.0, std::max(w1, w2)});
    }
    for (double& v : p.pos[s]) v = x(rng);
    p.pos[s][s % 3] += 0.5 * (s + 1);  // keep the four atoms apart and off one plane
  }
  p.fill_kpair();
  return p;
}

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// One workspace for the quartets of this program, reused as the driver does.
SpdWork& test_work() {
  static SpdWork w;
  return w;
}

SpdQuartet quartet_of(const Quartet& Q, const Prims& p, const Lists& L, int icent, double* work) {
  SpdQuartet s;
  s.iclass = Q.cls;
  s.icent = icent;
  s.dfmax = L.dfmax;
  s.rmat = kIdentity;
  for (int k = 0; k < 4; ++k) {
    SpdShell& h = s.shells[k];
    h.shell = Q.shell[k];
    h.nprim = p.nprim;
    h.exx = p.exx[k].data();
    h.cwork = p.cw[k].data();
    h.pos = p.pos[k].data();
    h.offset = k * p.nprim;
    h.atom = p.atom[k];
  }
  s.ldk = 4 * p.nprim;
  s.kpair = p.kpair.data();
  s.dlist1 = L.l1.get();
  s.dlist2 = L.l2.get();
  s.dlist3 = L.l3.get();
  s.work = work;
  s.scratch = &test_work();
  s.nroots = kRoots[Q.cls];
  s.ishape = 1;
  return s;
}

// The quartet's energy: every list entry's factor times the contracted
// oracle integral of its components.
double energy(const Quartet& Q, const Prims& p, const DList& l) {
  const int* t = types(Q.cls);
  long double E = 0;
  for (int e = 0; e < l.count; ++e) {
    const auto c = decode(Q.cls, l.x[e], l.y[e], l.z[e], l.sp[e]);
    int lx[4][3];
    int word[4];
    for (int s = 0; s < 4; ++s) {
      for (int k = 0; k < 3; ++k) lx[s][k] = kExp[t[s]][c[s] - 1][k];
      word[s] = (t[s] == 1 && c[s] > 1) ? 1 : 0;
    }
    long double sum = 0;
    for (int i = 0; i < p.nprim; ++i)
      for (int j = 0; j < p.nprim; ++j)
        for (int k = 0; k < p.nprim; ++k)
          for (int m = 0; m < p.nprim; ++m) {
            const double cf = p.cw[0][4 * i + word[0]] * p.cw[1][4 * j + word[1]] * p.cw[2][4 * k + word[2]] *
                              p.cw[3][4 * m + word[3]];
            sum += cf * ov::oracle::primitive_eri(p.exx[0][i], p.pos[0].data(), lx[0], p.exx[1][j], p.pos[1].data(),
                                                  lx[1], p.exx[2][k], p.pos[2].data(), lx[2], p.exx[3][m],
                                                  p.pos[3].data(), lx[3]);
          }
    E += l.factor[e] * sum;
  }
  return static_cast<double>(E);
}

// Four distinct atoms in a general frame (icent 10): the three slots and the
// fourth atom by translational invariance against differences of the energy.
// planar: the four atoms in the xz plane (frame kind 2, formd3c_'s lists).
void check_four_centre(int cls, int nprim, uint64_t seed, bool planar = false) {
  std::mt19937_64 rng(seed);
  Quartet Q(cls, 1, 1, 1);
  Q.random_densities(seed, false);
  Lists L;
  Prims p = random_prims(rng, nprim);
  if (planar) {
    for (auto& x : p.pos) x[1] = 0.0;
    p.fill_kpair();
    formd3c_(Q.factor_quartet(), Q.densities(), tables().planar.columns(), *L.l1, *L.l2, L.dfmax);
  } else {
    formd4c_(Q.factor_quartet(), Q.densities(), tables().cq4.columns(), *L.l1, L.dfmax);
  }
  std::vector<double> work(45);
  SpdQuartet s = quartet_of(Q, p, L, 10, work.data());
  if (planar) s.ishape = 2;
  double dder[9];
  spdgrad_(s, dder);
  double got[12];
  for (int k = 0; k < 9; ++k) got[k] = dder[k];
  for (int k = 0; k < 3; ++k) got[9 + k] = -(dder[k] + dder[3 + k] + dder[6 + k]);
  double want[12], mx = 0;
  constexpr double h = 1e-4;
  for (int a = 0; a < 4; ++a)
    for (int k = 0; k < 3; ++k) {
      double fd = 0;
      for (int sg : {1, -1}) {
        Prims m = p;
        m.pos[a][k] += sg * h;
        m.fill_kpair();
        fd += sg * (energy(Q, m, *L.l1) + (planar ? energy(Q, m, *L.l2) : 0.0));
      }
      want[3 * a + k] = fd / (2 * h);
      mx = std::max(mx, std::fabs(want[3 * a + k]));
    }
  ASSERT_GT(mx, 1e-6) << "class " << cls;
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(got[k], want[k], 1e-7 * mx) << "class " << cls << " component " << k;
}

TEST(spdgrad, FourCentreQuartetsOfEveryClassMatchDifferences) {
  vrysinit_();
  for (int c = 7; c <= 21; ++c) check_four_centre(c, 1, 3500 + c);
}

TEST(spdgrad, CoplanarFourCentreQuartetsMatchDifferences) {
  vrysinit_();
  for (int c = 7; c <= 21; ++c) check_four_centre(c, 1, 3800 + c, true);
}

// Two- and three-atom patterns: atoms of shells 1..4 by centre code, the
// atoms on the z axis (two) or in the xz plane (three), where the standard
// frame is the laboratory frame.
constexpr int kAtomsOf[15][4] = {{0, 0, 0, 0}, {1, 1, 1, 2}, {1, 2, 2, 2}, {1, 1, 2, 2}, {1, 2, 1, 2},
                                 {1, 1, 2, 3}, {1, 2, 1, 3}, {1, 2, 2, 3}, {1, 2, 3, 2}, {1, 2, 3, 3},
                                 {0, 0, 0, 0}, {1, 1, 2, 1}, {1, 2, 1, 1}, {1, 2, 2, 1}, {1, 2, 3, 1}};

void check_pattern(int cls, int icent, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Quartet Q(cls, 1, 1, 1);
  Q.random_densities(seed, seed % 2 == 1);
  Q.xfac = 0.3;
  const int* at = kAtomsOf[icent];
  const int natoms = *std::max_element(at, at + 4);
  const double atoms[3][3] = {{0.1, -0.2, -0.6}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  double A[3][3];
  std::copy(&atoms[0][0], &atoms[0][0] + 9, &A[0][0]);
  if (natoms == 2) A[0][0] = A[0][1] = 0, A[1][2] = 0.9;
  else A[0][1] = 0, A[1][0] = 1.1, A[1][2] = 0.4, A[2][0] = -0.3, A[2][2] = 1.3;
  Prims p = random_prims(rng, 1);
  for (int s = 0; s < 4; ++s) {
    p.atom[s] = at[s];
    for (int k = 0; k < 3; ++k) p.pos[s][k] = A[at[s] - 1][k];
  }
  p.fill_kpair();
  Lists L;
  if (natoms == 2)
    formd2c_(Q.factor_quartet(), Q.densities(), *L.l1, *L.l2, *L.l3, L.dfmax);
  else
    formd3c_(Q.factor_quartet(), Q.densities(), tables().planar.columns(), *L.l1, *L.l2, L.dfmax);
  std::vector<double> work(45);
  SpdQuartet s = quartet_of(Q, p, L, icent, work.data());
  s.ishape = natoms == 2 ? 3 : 2;
  double dder[9];
  spdgrad_(s, dder);
  auto E = [&](const Prims& m) {
    double e = energy(Q, m, *L.l1);
    if (natoms == 2) e += energy(Q, m, *L.l2) + energy(Q, m, *L.l3);
    else e += energy(Q, m, *L.l2);
    return e;
  };
  double want[3][3], mx = 0;
  constexpr double h = 1e-4;
  for (int a = 0; a < natoms; ++a)
    for (int k = 0; k < 3; ++k) {
      double fd = 0;
      for (int sg : {1, -1}) {
        Prims m = p;
        for (int sh = 0; sh < 4; ++sh)
          if (at[sh] == a + 1) m.pos[sh][k] += sg * h;
        m.fill_kpair();
        fd += sg * E(m);
      }
      want[a][k] = fd / (2 * h);
      mx = std::max(mx, std::fabs(want[a][k]));
    }
  ASSERT_GT(mx, 1e-4) << "class " << cls << " icent " << icent;
  double sum[3] = {0, 0, 0};
  for (int sl = 0; sl < 3; ++sl) {
    const bool first = std::find(at, at + sl, at[sl]) == at + sl;
    const bool live = first && at[sl] != at[3];
    for (int k = 0; k < 3; ++k) {
      const double w = live ? want[at[sl] - 1][k] : 0.0;
      EXPECT_NEAR(dder[3 * sl + k], w, 1e-7 * mx) << "class " << cls << " icent " << icent << " slot " << sl + 1;
      sum[k] += dder[3 * sl + k];
    }
  }
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(-sum[k], want[at[3] - 1][k], 1e-7 * mx) << "icent " << icent;
}

TEST(spdgrad, TwoAndThreeAtomPatternsMatchDifferences) {
  vrysinit_();
  for (int icent : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14})
    for (int c = 7; c <= 21; ++c) check_pattern(c, icent, 4000 + 20 * icent + c);
}

TEST(spdgrad, ContractedShellsMatchDifferences) {
  vrysinit_();
  for (int c : {7, 10, 12, 15}) check_four_centre(c, 2, 3600 + c);
}

TEST(spdgrad, UnselectedAtomsGiveZerosWithoutReadingPrimitives) {
  vrysinit_();
  std::mt19937_64 rng(3701);
  Quartet Q(12, 1, 1, 1);
  Q.random_densities(3701, false);
  Lists L;
  formd4c_(Q.factor_quartet(), Q.densities(), tables().cq4.columns(), *L.l1, L.dfmax);
  Prims p = random_prims(rng, 1);
  std::vector<double> work(45);
  SpdQuartet s = quartet_of(Q, p, L, 10, work.data());
  double full[9];
  spdgrad_(s, full);
  std::vector<int32_t> flags(4, 0);
  s.flags = flags.data();
  s.mode = 1;
  Prims nan = p;
  for (auto& e : nan.exx) std::fill(e.begin(), e.end(), std::numeric_limits<double>::quiet_NaN());
  SpdQuartet sn = quartet_of(Q, nan, L, 10, work.data());
  sn.flags = flags.data();
  sn.mode = 1;
  double d[9];
  spdgrad_(sn, d);
  for (double v : d) EXPECT_EQ(v, 0.0);
  for (int a = 0; a < 4; ++a) {
    std::fill(flags.begin(), flags.end(), 0);
    flags[a] = 1;
    spdgrad_(s, d);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(d[k], full[k]) << "flag on atom " << a + 1;
  }
  // Mode 0 ignores the flags.
  std::fill(flags.begin(), flags.end(), 0);
  s.mode = 0;
  spdgrad_(s, d);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(d[k], full[k]);
}

TEST(spdgrad, ScreenedPairsGiveZeros) {
  vrysinit_();
  std::mt19937_64 rng(3703);
  Quartet Q(9, 1, 1, 1);
  Q.random_densities(3703, false);
  Lists L;
  formd4c_(Q.factor_quartet(), Q.densities(), tables().cq4.columns(), *L.l1, L.dfmax);
  Prims p = random_prims(rng, 1);
  std::vector<double> work(45);
  for (int pair : {0, 1}) {
    Prims m = p;
    // A negligible coefficient estimate on one pair screens every quartet.
    for (int s = 2 * pair; s < 2 * pair + 2; ++s) m.cw[s][3] = 1e-8;
    const SpdQuartet s = quartet_of(Q, m, L, 10, work.data());
    double d[9];
    spdgrad_(s, d);
    for (double v : d) EXPECT_EQ(v, 0.0) << "pair " << pair;
  }
}

}  // namespace

namespace {

// One primitive per shell, bra pair factor 1 and bra estimate words 1, so
// that the bra estimate is 10 dfmax exactly; ket words ket_word.
struct ThresholdCase {
  Quartet Q{12, 1, 1, 1};
  Lists L;
  Prims p;
  std::vector<double> work = std::vector<double>(45);

  explicit ThresholdCase(double ket_word) {
    std::mt19937_64 rng(3705);
    Q.random_densities(3705, false);
    formd4c_(Q.factor_quartet(), Q.densities(), tables().cq4.columns(), *L.l1, L.dfmax);
    p = random_prims(rng, 1);
    const int n = 4;
    p.kpair[0 + n * 1] = p.kpair[1 + n * 0] = 1.0;
    p.kpair[2 + n * 3] = p.kpair[3 + n * 2] = 1.0;
    p.cw[0][3] = p.cw[1][3] = 1.0;
    p.cw[2][3] = p.cw[3][3] = ket_word;
  }
  std::array<double, 9> run(double dfmax) {
    SpdQuartet s = quartet_of(Q, p, L, 10, work.data());
    s.dfmax = dfmax;
    std::array<double, 9> d{};
    spdgrad_(s, d.data());
    return d;
  }
};

TEST(spdgrad, BraEstimateOfExactlyTheSkipThresholdIsKept) {
  vrysinit_();
  ThresholdCase c(1e4);  // ket estimates far above 1e-6: flag 0
  const auto full = c.run(1e6);
  ASSERT_NE(full[0], 0.0);
  EXPECT_EQ(c.run(1e-13), full);  // 10 x 1e-13 == 1e-12 exactly
  for (double v : c.run(1e-13 * (1 - 1e-12))) EXPECT_EQ(v, 0.0);
}

TEST(spdgrad, BraEstimateOfExactlyTheFlagThresholdIsNotFlagged) {
  vrysinit_();
  ThresholdCase c(0.03);  // at dfmax 1e-7 the ket estimate is 9e-7: flag 1
  const auto full = c.run(1e6);
  ASSERT_NE(full[0], 0.0);
  EXPECT_EQ(c.run(1e-7), full);  // 10 x 1e-7 == 1e-6 exactly: not flagged
  for (double v : c.run(1e-7 * (1 - 1e-12))) EXPECT_EQ(v, 0.0);  // both flagged
}

// Classes whose bra is (s s|: with shells 1 and 2 one shell the bra loop
// runs over j <= i with the off-diagonal pair factor doubled; the result
// equals the full double loop (the same data under another shell number).
TEST(spdgrad, HalfBraLoopEqualsTheFullLoop) {
  vrysinit_();
  for (int cls : {7, 8, 13}) {
    std::mt19937_64 rng(3710 + cls);
    Quartet Q(cls, 0, 1, 1);
    Q.random_densities(3710 + cls, false);
    Lists L;
    formd4c_(Q.factor_quartet(), Q.densities(), tables().cq4.columns(), *L.l1, L.dfmax);
    Prims p = random_prims(rng, 3);
    p.exx[1] = p.exx[0];
    p.cw[1] = p.cw[0];
    p.pos[1] = p.pos[0];
    p.atom[1] = p.atom[0];
    p.fill_kpair();
    std::vector<double> work(45);
    SpdQuartet s = quartet_of(Q, p, L, 5, work.data());
    s.shells[1].offset = s.shells[0].offset;
    s.shells[1].shell = s.shells[0].shell;
    double half[9], full[9];
    spdgrad_(s, half);
    s.shells[1].shell = s.shells[0].shell + 1;
    spdgrad_(s, full);
    double mx = 0;
    for (double v : full) mx = std::max(mx, std::fabs(v));
    ASSERT_GT(mx, 1e-6) << "class " << cls;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(half[k], full[k], 1e-14 * mx) << "class " << cls << " component " << k;
  }
}

// 7 x 7 = 49 ket pairs, beyond the 37 of a fixed table.
TEST(spdgrad, SevenPrimitiveShellsMatchDifferences) {
  vrysinit_();
  for (int c : {7, 9}) check_four_centre(c, 7, 3720 + c);
}

}  // namespace
