// The direct Fock build against independent two-electron matrices: the
// integral oracle's (ij|kl) tensor contracted by a plain four-index loop,
// and the in-core build (buildf_ on get2e_'s Raffenetti store); with the
// point group, the skeleton build made whole by symgcl_ against the build
// without symmetry; the edges of the screening and the batching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/scf/density_symmetry.h"
#include "abinitio/scf/direct_test_support.h"
#include "abinitio/scf/fock_direct.h"
#include "abinitio/symmetry/symgcl.h"
#include "abinitio/twoint/trace.h"

namespace {

using direct_testing::FockTables;
using direct_testing::Molecule;

std::vector<double> water_g1_bohr() {
  std::vector<double> xyz;
  for (const auto& a : ov::oracle::water_g1()) xyz.insert(xyz.end(), a.xyz.begin(), a.xyz.end());
  return xyz;
}

// The example ammonia of hf_energies.psi4 (Angstrom).
std::vector<double> ammonia_bohr() {
  return direct_testing::to_bohr({0, 0, 0, 0.9377, 0, -0.3816, -0.46885, 0.8120720211, -0.3816, -0.46885,
                                  -0.8120720211, -0.3816});
}

std::vector<double> random_packed(int32_t n, unsigned seed, double scale = 1.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-scale, scale);
  std::vector<double> P(static_cast<size_t>(n) * (n + 1) / 2);
  for (double& v : P) v = u(gen);
  return P;
}

double packed(const std::vector<double>& P, int32_t i, int32_t j) {  // 0-based
  if (i < j) std::swap(i, j);
  return P[static_cast<size_t>(i) * (i + 1) / 2 + j];
}

// J(PJ) - x K(PK) from the tensor, packed.
std::vector<double> reference(const ov::oracle::Tensor& t, const std::vector<double>& PJ,
                              const std::vector<double>& PK, double x) {
  const int32_t n = t.nbf;
  std::vector<double> G(static_cast<size_t>(n) * (n + 1) / 2, 0.0);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      long double g = 0.0L;
      for (int32_t k = 0; k < n; ++k)
        for (int32_t l = 0; l < n; ++l)
          g += packed(PJ, k, l) * t.at(i, j, k, l) - x * packed(PK, k, l) * t.at(i, k, j, l);
      G[static_cast<size_t>(i) * (i + 1) / 2 + j] = static_cast<double>(g);
    }
  return G;
}

double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}
double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (size_t k = 0; k < a.size(); ++k) m = std::max(m, std::fabs(a[k] - b[k]));
  return m;
}

std::vector<double> restricted(FockTables& t, const std::vector<double>& dP, double tau = 0.0) {
  const double dmax = t.fill_D(dP);
  std::vector<double> G(dP.size(), -1.0);
  calcg2_(t.f, dP.data(), dmax, tau, G.data());
  return G;
}

// Tolerances of the Boys switch of the s/sp kernels and of the d kernels'
// single-precision constants.
struct BasisCase {
  const char* basis;
  double tol;
};
const BasisCase kBases[] = {{"6-31G", 1e-8}, {"6-31G*", 1e-6}};

TEST(calcg2, MatchesTheOracleAndTheIncoreBuild) {
  for (const auto& c : kBases) {
    Molecule mol({8, 1, 1}, water_g1_bohr(), c.basis, 0, false);
    ASSERT_EQ(mol.n, mol.ncart);
    const ov::oracle::Tensor tensor = ov::oracle::eri_tensor(mol.oracle_shells());
    ASSERT_EQ(tensor.nbf, mol.ncart);
    FockTables t(mol, 500, 100000, false);
    const std::vector<double> dP = random_packed(mol.ncart, 11);
    const std::vector<double> G = restricted(t, dP);
    const std::vector<double> ref = reference(tensor, dP, dP, 0.5);
    const double scale = max_abs(ref);
    EXPECT_LE(max_diff(G, ref), c.tol * scale) << c.basis;
    EXPECT_LE(max_diff(G, direct_testing::incore_fock(mol, dP)), c.tol * scale) << c.basis;
  }
}

TEST(calcg2u, MatchesTheOracleAndTheClosedShellBuild) {
  for (const auto& c : kBases) {
    Molecule mol({8, 1, 1}, water_g1_bohr(), c.basis, 0, false);
    const ov::oracle::Tensor tensor = ov::oracle::eri_tensor(mol.oracle_shells());
    FockTables t(mol, 500, 100000, false);
    const std::vector<double> dPa = random_packed(mol.ncart, 5), dPb = random_packed(mol.ncart, 6);
    std::vector<double> total(dPa.size());
    for (size_t k = 0; k < total.size(); ++k) total[k] = dPa[k] + dPb[k];
    const double dsum = t.fill_D(dPa, &dPb);
    std::vector<double> Ga(dPa.size()), Gb(Ga), dPT(Ga);
    calcg2u_(t.f, dPa.data(), dPb.data(), dPT.data(), dsum, 0.0, Ga.data(), Gb.data());
    const std::vector<double> ra = reference(tensor, total, dPa, 1.0), rb = reference(tensor, total, dPb, 1.0);
    EXPECT_LE(max_diff(Ga, ra), c.tol * max_abs(ra)) << c.basis;
    EXPECT_LE(max_diff(Gb, rb), c.tol * max_abs(rb)) << c.basis;
    EXPECT_EQ(max_diff(dPT, total), 0.0);

    // Equal halves of one change: both spins carry the closed-shell matrix.
    const std::vector<double> dP = random_packed(mol.ncart, 7);
    std::vector<double> half(dP.size());
    for (size_t k = 0; k < dP.size(); ++k) half[k] = 0.5 * dP[k];
    const double dh = t.fill_D(half, &half);
    calcg2u_(t.f, half.data(), half.data(), dPT.data(), dh, 0.0, Ga.data(), Gb.data());
    const std::vector<double> G = restricted(t, dP);
    EXPECT_LE(max_diff(Ga, G), 1e-10 * max_abs(G)) << c.basis;
    EXPECT_LE(max_diff(Gb, G), 1e-10 * max_abs(G)) << c.basis;
  }
}

// An atom's density has no element between an s and a p function.  In
// 6-311G chlorine's s and p functions lie in different shells, so every
// shell pair of an s and a p shell has D = 0, and (s p|s p) reaches G by
// exchange alone (K(s s) from P(p p)): the quartets whose bra and ket
// densities are zero must still be computed.  Random densities with those
// blocks cleared, both builds, against the tensor.
TEST(calcg2, AtomWithoutDensityBetweenItsSAndPShells) {
  Molecule mol({17}, {0.0, 0.0, 0.0}, "6-311G", 0, false);
  const ov::oracle::Tensor tensor = ov::oracle::eri_tensor(mol.oracle_shells());
  ASSERT_EQ(tensor.nbf, mol.ncart);
  std::vector<bool> s_function(static_cast<size_t>(mol.ncart), false);
  for (int32_t s = 1; s <= mol.nshell; ++s)
    if (mol.basis.shell_info[5 * (s - 1)] == 0) s_function[mol.firstcart[s - 1] - 1] = true;
  const auto atomic = [&](unsigned seed) {
    std::vector<double> P = random_packed(mol.ncart, seed);
    for (int32_t i = 0; i < mol.ncart; ++i)
      for (int32_t j = 0; j <= i; ++j)
        if (s_function[i] != s_function[j]) P[static_cast<size_t>(i) * (i + 1) / 2 + j] = 0.0;
    return P;
  };
  FockTables t(mol, 500, 100000, false);
  const std::vector<double> dP = atomic(31);
  const std::vector<double> ref = reference(tensor, dP, dP, 0.5);
  EXPECT_LE(max_diff(restricted(t, dP), ref), 1e-10 * max_abs(ref));

  const std::vector<double> dPa = atomic(32), dPb = atomic(33);
  std::vector<double> total(dPa.size()), Ga(dPa.size()), Gb(Ga), dPT(Ga);
  for (size_t k = 0; k < total.size(); ++k) total[k] = dPa[k] + dPb[k];
  calcg2u_(t.f, dPa.data(), dPb.data(), dPT.data(), t.fill_D(dPa, &dPb), 0.0, Ga.data(), Gb.data());
  const std::vector<double> ra = reference(tensor, total, dPa, 1.0), rb = reference(tensor, total, dPb, 1.0);
  EXPECT_LE(max_diff(Ga, ra), 1e-10 * max_abs(ra));
  EXPECT_LE(max_diff(Gb, rb), 1e-10 * max_abs(rb));
}

// Skeleton build over one quartet per orbit, made whole by symgcl_, against
// the build over every quartet, for a totally symmetric change.
TEST(calcg2, SkeletonWithThePointGroupEqualsTheWholeBuild) {
  struct Case {
    const char* what;
    std::vector<int32_t> z;
    std::vector<double> xyz;
    const char* basis;
    int32_t nops;
    double tol;
  };
  const Case cases[] = {
      // Operations with distinct atom maps: E and C2 of water, all six of
      // ammonia.
      // The d kernels are not exactly covariant under the twofold axis: the
      // build over every quartet, symmetrised, moves by 3.6e-9 of its largest
      // element here, and the skeleton differs by 6.6e-9 (measured).
      {"water C2v 6-31G*", {8, 1, 1}, water_g1_bohr(), "6-31G*", 2, 1e-8},
      {"ammonia C3v 3-21G", {7, 1, 1, 1}, ammonia_bohr(), "3-21G", 6, 1e-10},
      // Class 15's single-precision Hermite nodes are not exactly
      // rotation-covariant.
      {"ammonia C3v 6-31G*", {7, 1, 1, 1}, ammonia_bohr(), "6-31G*", 6, 1e-6},
      // D3h: the reflection in the plane maps every atom as the identity
      // does, so six of its twelve operations are used; d shells on the
      // three fluorines that the axis permutes (2.3e-10 of the largest
      // element measured).
      {"BF3 D3h 6-31G*", {5, 9, 9, 9}, direct_testing::to_bohr({0, 0, 0, 1.31, 0, 0, -0.655, 1.1344932789, 0,
                                                                  -0.655, -1.1344932789, 0}),
       "6-31G*", 6, 1e-8},
  };
  for (const auto& c : cases) {
    Molecule mol(c.z, c.xyz, c.basis, 0, true);
    ASSERT_EQ(mol.sym.nunique, c.nops) << c.what;
    const int32_t n = mol.n;
    std::vector<double> dP = random_packed(n, 3), T(dP.size()), W(dP.size());
    const auto& s = mol.sym;
    EXPECT_TRUE(symden_(dP.data(), T.data(), W.data(), n, mol.bix.ia, mol.nshell, s.nunique, s.smap, s.inverse,
                        s.pmat, s.dmat, mol.bix.first, mol.bix.count));
    FockTables whole(mol, 500, 100000, false), skeleton(mol, 500, 100000, true);
    ov::scf::DirectFockCounters all, unique;
    std::vector<double> G, Gs;
    whole.f.counters = &all;
    skeleton.f.counters = &unique;
    G = restricted(whole, dP);
    Gs = restricted(skeleton, dP);
    EXPECT_LT(unique.quartets, all.quartets) << c.what;
    symgcl_(Gs.data(), W.data(), n, mol.bix.ia, mol.nshell, s.nunique, s.smap, s.inverse, s.pmat, s.dmat,
            s.dmat_pure(), mol.bix.first, mol.bix.count);
    EXPECT_LE(max_diff(Gs, G), c.tol * max_abs(G)) << c.what;
  }
}

TEST(calcg2, ZeroChangeComputesNothing) {
  Molecule mol({8, 1, 1}, water_g1_bohr(), "6-31G*", 0, false);
  FockTables t(mol, 500, 100000, false);
  const std::vector<double> zero(static_cast<size_t>(mol.nttc), 0.0);
  ov::twoint::trace::Recorder rec;
  ov::scf::DirectFockCounters counts;
  t.f.counters = &counts;
  t.work->recorder = &rec;
  std::vector<double> G(zero.size(), 7.0), Ga(G), Gb(G), dPT(G);
  calcg2_(t.f, zero.data(), t.fill_D(zero), 0.0, G.data());
  calcg2u_(t.f, zero.data(), zero.data(), dPT.data(), t.fill_D(zero, &zero), 0.0, Ga.data(), Gb.data());
  EXPECT_EQ(counts.flushes, 0);
  EXPECT_EQ(rec.kernel_calls(), 0);
  for (const auto* v : {&G, &Ga, &Gb})
    for (double x : *v) ASSERT_EQ(x, 0.0);  // zero, and no NaN
  for (double x : t.Ds) ASSERT_EQ(x, 0.0);
}

// One s shell of exponent 1: (11|11) = 2/sqrt(pi), G(11) = (11|11) P(11)/2.
struct OneShell {
  std::vector<int32_t> info = {0, 1, 1, 1, 0}, firstcart = {1}, iac = {1}, smap;
  std::vector<double> exps = {1.0}, coef, E = {1.0}, coords = {0.0, 0.0, 0.0};
  std::vector<int32_t> offsets = {0};
  direct_testing::CartBasis cb;
  explicit OneShell(int32_t nops) : smap(48, 0) {
    for (int32_t o = 0; o < nops; ++o) smap[o] = 1;
    const double c = std::pow(2.0 / std::acos(-1.0), 0.75);  // normalises exp(-r^2)
    coef = {c, 0.0, 0.0, c};
    cb.nshell = 1;
    cb.ncart = 1;
    cb.nops = nops;
    cb.firstcart = firstcart.data();
    cb.iac = iac.data();
    cb.smap = smap.data();
    cb.basis.nshell = 1;
    cb.basis.shell_info = info.data();
    cb.basis.coords = coords.data();
    cb.basis.EXX = exps.data();
    cb.basis.coef = coef.data();
    cb.basis.nt = 1;
    cb.basis.pair_factors = E.data();
    cb.basis.prim_offsets = offsets.data();
  }
};

TEST(calcg2, OneShellGivesHalfItsIntegral) {
  for (const int32_t nops : {1, 4}) {
    OneShell one(nops);
    FockTables t(one.cb, 10, 2000, nops > 1);
    EXPECT_NEAR(t.Q[0], std::sqrt(2.0 / std::sqrt(std::acos(-1.0))), 1e-12);
    const std::vector<double> P = {0.8};
    const std::vector<double> G = restricted(t, P);
    EXPECT_NEAR(G[0], 0.5641895835477563 * 0.8, 1e-13) << nops;
    EXPECT_EQ(t.list[4], nops);  // the stabiliser count
    EXPECT_EQ(t.list[5], 2);     // label kind 1 with k = l
  }
}

TEST(calcg2, TestValueEqualToTauIsSkipped) {
  OneShell one(1);
  FockTables t(one.cb, 10, 2000, false);
  const std::vector<double> P = {0.8};
  const double dmax = t.fill_D(P);
  const double at = t.Q[0] * t.Q[0] * std::max({2.0 * t.D[0], 0.5 * t.D[0]});
  std::vector<double> G(1, 7.0);
  ov::scf::DirectFockCounters at_tau, below;
  t.f.counters = &at_tau;
  calcg2_(t.f, P.data(), dmax, at, G.data());
  EXPECT_EQ(G[0], 0.0);
  t.f.counters = &below;
  calcg2_(t.f, P.data(), dmax, std::nextafter(at, 0.0), G.data());
  EXPECT_EQ(at_tau.quartets, 0);
  EXPECT_EQ(below.quartets, 1);
  // Queued, but its integral lies below r = tau / d_max = 2 (11|11).
  EXPECT_EQ(G[0], 0.0);
}

TEST(calcg2, OneQuartetPerBatchEqualsOneBatch) {
  Molecule mol({8, 1, 1}, water_g1_bohr(), "6-31G*", 0, false);
  const std::vector<double> dP = random_packed(mol.ncart, 21);
  FockTables big(mol, 2000, 2000000, false), tiny(mol, 1, 1297, false);
  ov::scf::DirectFockCounters one, many;
  big.f.counters = &one;
  tiny.f.counters = &many;
  const std::vector<double> G = restricted(big, dP);
  const std::vector<double> Gt = restricted(tiny, dP);
  EXPECT_EQ(one.flushes, 1);
  EXPECT_EQ(many.flushes, many.quartets);
  EXPECT_LE(max_diff(G, Gt), 1e-13 * max_abs(G));
}

}  // namespace
