// The analytic gradient through the drivers: the cartesian expansion and the
// energy-weighted density on small tables, the nuclear term alone, then
// whole gradient calls against psi4 and against central differences of the
// engine's own energies, with symmetry, partial gradients, the other memory
// models and the gradient-only driver.
//
// References: abinitio/testdata/hf_gradients.txt, written once by Debian's
// psi4 1.3.2 from abinitio/testdata/hf_gradients.psi4 (the examples'
// geometries in their input orientation, bohr at 0.529177249 Angstrom).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/dderiv/dfactors.h"
#include "abinitio/dderiv/spdgrad.h"
#include "abinitio/deriv/eftgen.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/deriv/spderiv.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/drivers/driver_job_testkit.h"
#include "abinitio/drivers/gradient.h"
#include "abinitio/drivers/driver_stages.h"
#include "abinitio/drivers/gradient_stage.h"
#include "abinitio/drivers/mp2_gradient.h"
#include "abinitio/drivers/psi4_gradients_testing.h"
#include "abinitio/drivers/settings.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace {

using ov::drivers::testing::kBohr;
using ov::drivers::testing::Molecule;
using GradJob = ov::drivers::testing::DriverJob;

const double kY = 0.8120720211;
const Molecule kWater = {"water", {8, 1, 1}, {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587}, 1};
const Molecule kAmmonia = {
    "ammonia", {7, 1, 1, 1}, {0, 0, 0, 0.9377, 0, -0.3816, -0.46885, kY, -0.3816, -0.46885, -kY, -0.3816}, 1};
const Molecule kMethyl = {
    "methyl", {6, 1, 1, 1}, {0, 0, 0, 1.079, 0, 0, -0.5395, 0.9344414107, 0, -0.5395, -0.9344414107, 0}, 2};
const Molecule kH2O2 = {"h2o2", {8, 8, 1, 1}, {0, 0.725, 0, 0, -0.725, 0, 0.9, 0.9, 0.25, -0.85, -0.92, 0.30}, 1};

// psi4's E(HF) and gradient rows by "molecule basis".
using ov::drivers::testing::Psi4Gradient;
std::map<std::string, Psi4Gradient> read_gradients(const char* file) {
  return ov::drivers::testing::read_psi4_gradients(std::string(GRAD_TESTDATA) + "/" + file);
}
const std::map<std::string, Psi4Gradient>& psi4_gradients() {
  static const std::map<std::string, Psi4Gradient> table = read_gradients("hf_gradients.txt");
  return table;
}

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double d = 0.0;
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

// Central differences of the in-core energy (gradient calls, for their
// tighter SCF) along every coordinate of the input orientation.
std::vector<double> energy_differences(const Molecule& m, const char* basis, double h) {
  std::vector<double> g(m.xyz_ang.size());
  for (size_t k = 0; k < g.size(); ++k) {
    double e[2];
    for (int s = 0; s < 2; ++s) {
      Molecule d = m;
      d.xyz_ang[k] += (s == 0 ? h : -h) * kBohr;
      GradJob j(d, basis, false);
      j.call(2);
      EXPECT_EQ(j.exit_code, -1) << j.text;
      e[s] = j.a.energy;
    }
    g[k] = (e[0] - e[1]) / (2 * h);
  }
  return g;
}

}  // namespace

// Pure d coefficients become their cartesian images; a pure sp shell keeps
// its s slot empty; without pure shells the result is a copy.
TEST(expmos, PureShellsExpandToTheirCartesianImages) {
  // Shells: s on atom 1, pure sp, pure d; 1 + 3 + 5 = 9 functions, 11
  // cartesian ones.
  const int32_t shells[15] = {0, 1, 1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 3, 1, 1};
  const int32_t first[3] = {1, 2, 5}, firstcart[3] = {1, 2, 6};
  const int32_t nbf = 9, ncart = 11;
  const struct {
    int pure_row;  // function of the d shell set to 1 (0-based within the shell)
    double cart[6];
  } cases[] = {
      {0, {-0.5, -0.5, 1, 0, 0, 0}},
      {1, {0.86602540378444, -0.86602540378444, 0, 0, 0, 0}},
      {2, {0, 0, 0, 1, 0, 0}},
      {4, {0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<double> C(nbf * nbf, 0.0), Cc(ncart * nbf, 9.0), T(nbf * ncart);
    C[(4 + c.pure_row) + nbf * 2] = 1.0;  // orbital 3
    C[1 + nbf * 0] = 0.25;                // orbital 1: px of the sp shell
    expmos_(3, shells, nbf, C.data(), first, ncart, firstcart, Cc.data(), T.data());
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(Cc[(5 + q) + ncart * 2], c.cart[q], 1e-14) << c.pure_row << " " << q;
    EXPECT_EQ(Cc[1 + ncart * 0], 0.0);   // the sp shell's s slot
    EXPECT_EQ(Cc[2 + ncart * 0], 0.25);  // its x
    for (int k = 0; k < 5; ++k) EXPECT_EQ(Cc[k + ncart * 2], 0.0) << k;
  }
  // Cartesian shells only: a copy, T never read.
  const int32_t plain[10] = {0, 1, 1, 1, 0, 1, 1, 2, 1, 0};
  const int32_t f2[2] = {1, 2};
  std::vector<double> C(25), Cc(25, 9.0);
  for (size_t k = 0; k < C.size(); ++k) C[k] = 0.1 * static_cast<double>(k) - 1.0;
  expmos_(2, plain, 5, C.data(), f2, 5, f2, Cc.data(), nullptr);
  EXPECT_EQ(Cc, C);
}

TEST(buildewp, WeightsTheOccupiedOrbitals) {
  const double C[6] = {1, 2, 3, 0.5, -1, 2};  // 3 x 2
  const double eps[2] = {-2.0, -0.5};
  double W[6];
  buildewp_(2, 3, 2.0, W, C, eps);
  // W(2, 1) = 2 (-2 * 2 * 1 - 0.5 * -1 * 0.5)
  EXPECT_DOUBLE_EQ(W[1], 2.0 * (-2.0 * 2 * 1 - 0.5 * -1 * 0.5));
  EXPECT_DOUBLE_EQ(W[5], 2.0 * (-2.0 * 3 * 3 - 0.5 * 2 * 2));
  std::fill(W, W + 6, 7.0);
  buildewp_(0, 3, 2.0, W, C, eps);
  for (double v : W) EXPECT_EQ(v, 0.0);
}

// The d-shell pair list: every ordered pair, by decreasing cost.
TEST(dshell_pairs, EveryOrderedPairByDecreasingCost) {
  // Atom 1: s, sp, d (cost 6); atom 2: s (1); atom 3: sp, d (5).
  const int32_t shells[30] = {0, 1, 1, 1, 0, 1, 1, 2, 1, 0, 2, 1, 3, 1, 0,
                              0, 1, 4, 2, 0, 1, 1, 5, 3, 0, 2, 1, 6, 3, 0};
  const int32_t atom_shells[6] = {1, 2, 4, 0, 5, 1};
  int32_t I[6], J[6], cost[6];
  ASSERT_EQ(ov::drivers::dshell_pairs(3, shells, atom_shells, I, J, cost), 6);
  EXPECT_EQ(cost[0], 11);
  EXPECT_EQ(cost[5], 6);
  for (int k = 0; k + 1 < 6; ++k) EXPECT_GE(cost[k], cost[k + 1]);
  EXPECT_EQ(ov::drivers::dshell_pair_count(4, 2), 12);
  EXPECT_EQ(ov::drivers::grad_scratch_words(4, 1), 12);
  EXPECT_EQ(ov::drivers::grad_scratch_words(4, 2), 12 * 13);
}

// H2 at 1.4 bohr on z with zero densities: the nuclear term alone,
// -1/1.96 on z of the upper atom.
TEST(grad, NuclearTermOfH2) {
  const Molecule h2 = {"h2", {1, 1}, {0, 0, 0, 0, 0, 1.4 * kBohr}, 1};
  GradJob j(h2, "STO-3G", false);
  j.run([&](DriverArgs& x) {
    for (double& v : j.cmoa) v = 0.0;
    scfgrad_(x, 0);
  });
  ASSERT_EQ(j.exit_code, -1) << j.text;
  EXPECT_NEAR(j.grad[5], -1.0 / 1.96, 1e-10);
  EXPECT_NEAR(j.grad[2], 1.0 / 1.96, 1e-10);
  for (int k : {0, 1, 3, 4}) EXPECT_EQ(j.grad[k], 0.0);
}

// Every case against psi4, without and with symmetry; "6-31G*P" is
// 6-31G* with pure d shells (PURED).
TEST(grad, AgreesWithPsi4) {
  for (const Molecule* m : {&kWater, &kAmmonia, &kMethyl, &kH2O2})
    for (const char* basis : {"STO-3G", "3-21G", "6-31G*", "6-31G*P"})
      for (bool sym : {false, true}) {
        const std::string key = std::string(m->name) + " " + basis;
        if (psi4_gradients().count(key) == 0) continue;
        const Psi4Gradient& ref = psi4_gradients().at(key);
        const bool pure = std::string(basis) == "6-31G*P";
        GradJob j(*m, pure ? "6-31G*" : basis, sym, pure ? 1 : 0);
        j.call(2);
        ASSERT_EQ(j.exit_code, -1) << j.text;
        EXPECT_NEAR(j.a.energy, ref.energy, 1e-6) << key;
        EXPECT_LT(max_diff(j.gradient_input(), ref.g), 1e-5) << key << " sym " << sym;
      }
}

// The analytic gradient is the derivative of the engine's own energy.  The
// energy carries about 1e-8 of noise from the integral screens (measured:
// water STO-3G O z at h = 5e-4 bohr 1.6e-5 off, at 2.5e-4 4e-5, with the
// analytic figure 3e-7 from psi4's), so h = 2e-3 bohr, where the
// differences' own error is about 1e-6.
TEST(grad, MatchesCentralDifferences) {
  for (const Molecule* m : {&kWater, &kAmmonia, &kMethyl, &kH2O2})
    for (const char* basis : {"STO-3G", "3-21G", "6-31G*"}) {
      GradJob j(*m, basis, false);
      j.call(2);
      ASSERT_EQ(j.exit_code, -1) << j.text;
      const std::vector<double> fd = energy_differences(*m, basis, 2e-3);
      EXPECT_LT(max_diff(j.grad, fd), 1e-5) << m->name << " " << basis;
    }
}

// The direct and hybrid models give the in-core gradient (the radical runs
// direct under either).
TEST(grad, EveryMemoryModelGivesOneGradient) {
  for (const Molecule* m : {&kWater, &kMethyl}) {
    GradJob incore(*m, "3-21G", true);
    incore.call(2, 3);
    ASSERT_EQ(incore.exit_code, -1) << incore.text;
    for (int32_t model : {1, 2}) {
      GradJob other(*m, "3-21G", true);
      other.call(2, model);
      ASSERT_EQ(other.exit_code, -1) << other.text;
      EXPECT_LT(max_diff(other.grad, incore.grad), 1e-6) << m->name << " model " << model;
    }
  }
}

// scfgrad_ after a gradient call repeats its gradient; an energy call
// leaves the gradient alone.
TEST(scfgrad, RepeatsTheDriversGradient) {
  for (const Molecule* m : {&kWater, &kMethyl}) {
    GradJob j(*m, "3-21G", true);
    j.call(1);
    ASSERT_EQ(j.exit_code, -1) << j.text;
    for (double v : j.grad) EXPECT_EQ(v, 7.0);
    j.call(2);
    ASSERT_EQ(j.exit_code, -1) << j.text;
    const std::vector<double> first = j.grad;
    std::fill(j.grad.begin(), j.grad.end(), 0.0);
    j.run([](DriverArgs& x) { scfgrad_(x, 0); });
    ASSERT_EQ(j.exit_code, -1) << j.text;
    EXPECT_LT(max_diff(j.grad, first), 1e-10) << m->name;
    // orvanegrad_ from the same orbitals and counts.
    std::fill(j.grad.begin(), j.grad.end(), 0.0);
    const bool uhf = m->mult > 1;
    j.run([&](DriverArgs& x) { orvanegrad_(x, 0, uhf, 5, uhf ? 4 : 0); });
    ASSERT_EQ(j.exit_code, -1) << j.text;
    EXPECT_LT(max_diff(j.grad, first), 1e-10) << m->name;
  }
}

// PARTIAL with atom 4 frozen: rows 1-3 as the whole gradient, row 4 zero.
TEST(grad, PartialGradientOfTheFreeAtoms) {
  for (const char* basis : {"STO-3G", "3-21G"}) {
    const Psi4Gradient& ref = psi4_gradients().at(std::string("h2o2 ") + basis);
    GradJob j(kH2O2, basis, false);
    j.iopt[kOptPartial] = 1;
    j.free_atoms[3] = 0;
    j.call(2);
    ASSERT_EQ(j.exit_code, -1) << j.text;
    std::vector<double> want = ref.g;
    std::fill(want.begin() + 9, want.end(), 0.0);
    EXPECT_LT(max_diff(j.grad, want), 1e-5) << basis;
    for (int k = 9; k < 12; ++k) EXPECT_EQ(j.grad[static_cast<size_t>(k)], 0.0);
  }
}

// The work array must hold the gradient's scratch: one word short of the
// least the gradient runs in, the job ends with code 9 and the EXTRAMEM
// hint (the sanitizer build sees any word written past the end).
TEST(grad, ShortWorkEndsWithCode9) {
  GradJob j(kWater, "3-21G", false);
  j.call(1);
  ASSERT_EQ(j.exit_code, -1) << j.text;
  auto with_work = [&](int64_t words) {
    std::vector<double> work(static_cast<size_t>(words));
    j.a.work = work.data();
    j.a.work_size = words;
    j.run([](DriverArgs& x) { scfgrad_(x, 0); });
    return j.exit_code;
  };
  int64_t lo = 1, hi = 200000;  // lo fails, hi runs
  ASSERT_EQ(with_work(hi), -1) << j.text;
  ASSERT_EQ(with_work(lo), 9);
  while (hi - lo > 1) {
    const int64_t mid = (lo + hi) / 2;
    (with_work(mid) == -1 ? hi : lo) = mid;
  }
  EXPECT_EQ(with_work(hi - 1), 9);
  EXPECT_NE(j.text.find("EXTRAMEM"), std::string::npos) << j.text;
  EXPECT_EQ(with_work(hi), -1);
}

// With the partial flag the d-shell pairs of frozen atoms still run: a
// pair files three- and four-centre quartets of other atoms under it.
TEST(grad, PartialGradientWithDShells) {
  const Psi4Gradient& ref = psi4_gradients().at("h2o2 6-31G*");
  GradJob j(kH2O2, "6-31G*", false);
  j.iopt[kOptPartial] = 1;
  j.free_atoms[3] = 0;
  j.call(2);
  ASSERT_EQ(j.exit_code, -1) << j.text;
  std::vector<double> want = ref.g;
  std::fill(want.begin() + 9, want.end(), 0.0);
  EXPECT_LT(max_diff(j.grad, want), 1e-5);
}

// The table's layout: symbol in columns 5-6, number 7-9, F10.7 fields at
// 13-22, 26-35 and 39-48.
TEST(prgrad, TableLayout) {
  ov::testing::CapturedOutput out;
  const int32_t z[2] = {8, 1};
  const double g[6] = {0.0610089878, -0.0235923238, 1.5, -0.00001, 0.0, -1.25};
  prgrad_(2, z, g);
  ov::out::flush_unit();
  const std::vector<std::string> l = out.lines();
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "                  Cartesian gradient (a.u.)");
  EXPECT_EQ(l[2], "    Atom         X            Y            Z     ");
  EXPECT_EQ(l[3], "    ----   ------------ ------------ ------------");
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(l[5], "    O   1    0.0610090   -0.0235923    1.5000000");
  EXPECT_EQ(l[6], "    H   2   -0.0000100    0.0000000   -1.2500000");
}

// ---- The MP2 gradient ----

namespace {

const Molecule kFormaldehyde = {
    "formaldehyde", {6, 8, 1, 1}, {0, 0, 0, 0, 0, 1.203, 0, 0.9362, -0.5794, 0, -0.9362, -0.5794}, 1};

// psi4's all-electron MP2 energies and gradients, by "molecule basis"
// (abinitio/testdata/mp2_gradients.txt, written once by Debian's psi4 1.3.2
// from mp2_gradients.psi4 beside it).
const std::map<std::string, Psi4Gradient>& psi4_mp2_gradients() {
  static const std::map<std::string, Psi4Gradient> table = read_gradients("mp2_gradients.txt");
  return table;
}

// An all-electron MP2 gradient job, without symmetry or under the Abelian
// group the MP2 keywords select.
GradJob mp2_job(const Molecule& m, const char* basis, int32_t mp2_word = 3, bool sym = false) {
  const bool pure = std::string(basis) == "6-31G*P";
  GradJob j(m, pure ? "6-31G*" : basis, sym, pure ? 1 : 0, 6000000);
  j.iopt[kOptMp2] = mp2_word;
  j.iopt[kOptMp2Window] = 1;
  if (sym) j.iopt[kOptAbel] = 1;
  return j;
}

}  // namespace

TEST(mp2grad, AgreesWithPsi4) {
  for (const Molecule* m : {&kWater, &kAmmonia, &kFormaldehyde})
    for (const char* basis : {"STO-3G", "6-31G*", "6-31G*P"}) {
      const std::string key = std::string(m->name) + " " + basis;
      if (psi4_mp2_gradients().count(key) == 0) continue;
      const Psi4Gradient& ref = psi4_mp2_gradients().at(key);
      GradJob j = mp2_job(*m, basis);
      j.call(2);
      ASSERT_EQ(j.exit_code, -1) << j.text;
      EXPECT_NEAR(j.a.energy2, ref.energy, 1e-6) << key;
      EXPECT_LT(max_diff(j.grad, ref.g), 1e-5) << key;
      for (int x = 0; x < 3; ++x) {
        double sum = 0.0;
        for (size_t i = 0; i < m->z.size(); ++i) sum += j.grad[3 * i + x];
        EXPECT_LT(std::fabs(sum), 1e-7) << key << " axis " << x;
      }
    }
  EXPECT_GE(psi4_mp2_gradients().size(), 5u);
}

// The MP2 gradient is the derivative of the engine's own all-electron MP2
// energy, from gradient calls for their tighter SCF.  As for the
// Hartree-Fock gradient, the energy's screening noise puts water STO-3G O z
// 1.6e-5 off at h = 5e-4 bohr (the analytic figure is 3e-7 from psi4's), so
// h = 2e-3 bohr.
TEST(mp2grad, MatchesCentralDifferencesOfTheMp2Energy) {
  for (const char* basis : {"STO-3G", "6-31G*P"}) {
    GradJob j = mp2_job(kWater, basis);
    j.call(2);
    ASSERT_EQ(j.exit_code, -1) << j.text;
    const double h = 2e-3;
    for (size_t k : {size_t{2}, size_t{4}, size_t{5}}) {
      double e[2];
      for (int s = 0; s < 2; ++s) {
        Molecule d = kWater;
        d.xyz_ang[k] += (s == 0 ? h : -h) * kBohr;
        GradJob f = mp2_job(d, basis);
        f.call(2);
        ASSERT_EQ(f.exit_code, -1) << f.text;
        e[s] = f.a.energy2;
      }
      EXPECT_NEAR(j.grad[k], (e[0] - e[1]) / (2 * h), 1e-5) << basis << " component " << k;
    }
  }
}

// With P', W' and Gamma zero the stage is grad_'s Hartree-Fock gradient.
TEST(mp2grad, ZeroCorrelationTermsGiveTheHartreeFockGradient) {
  GradJob hf(kWater, "6-31G*", false);
  hf.call(2);
  ASSERT_EQ(hf.exit_code, -1) << hf.text;
  GradJob j = mp2_job(kWater, "6-31G*");
  j.call(2);
  ASSERT_EQ(j.exit_code, -1) << j.text;
  // Rebuild the stage's call with zero correlation terms on the converged
  // orbitals.
  const int64_t nc = j.a.basis.nbf, mc = nc * (nc + 1) / 2;
  std::vector<double> P(static_cast<size_t>(mc), 0.0), W = P, G(static_cast<size_t>(mc * (mc + 1) / 2), 0.0);
  ov::drivers::CorrelationDensities corr;
  corr.P = P.data();
  corr.W = W.data();
  corr.gamma = {G.data(), mc};
  j.run([&](DriverArgs& x) {
    ov::frame::WorkArray w(x.work, x.work_size);
    const ov::basis::BasisIndex bix = ov::basis::basis_index(x.basis, x.natoms, w);
    const ov::intbase::PrimitiveTables prim = ov::intbase::primitive_tables(x.basis, x.natoms, x.coord, w);
    ov::drivers::gradient_stage(x, bix, prim, {false, 5, 0}, false, 0, w, &corr);
  });
  ASSERT_EQ(j.exit_code, -1) << j.text;
  EXPECT_LT(max_diff(j.grad, hf.grad), 1e-12);
}

// PARTIAL with atom 3 frozen: the free rows as in the full run, the frozen
// row 0.
TEST(mp2grad, PartialGradientKeepsTheFreeRows) {
  GradJob full = mp2_job(kWater, "6-31G*");
  full.call(2);
  ASSERT_EQ(full.exit_code, -1) << full.text;
  GradJob j = mp2_job(kWater, "6-31G*");
  j.free_atoms[2] = 0;
  j.iopt[kOptPartial] = 1;
  j.call(2);
  ASSERT_EQ(j.exit_code, -1) << j.text;
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(j.grad[k], full.grad[k], 1e-8) << k;
  for (int k = 6; k < 9; ++k) EXPECT_EQ(j.grad[k], 0.0) << k;
}

// The direct and hybrid models compute the store the MP2 gradient stage
// works on: their gradients and E(MP2) are the in-core ones, without
// symmetry and under the Abelian group the MP2 keywords select (the
// standard orientation), for s/sp shells, cartesian and pure d shells.
TEST(mp2grad, EveryMemoryModelGivesOneGradient) {
  for (const char* basis : {"STO-3G", "6-31G*", "6-31G*P"})
    for (bool sym : {false, true}) {
      GradJob incore = mp2_job(kWater, basis, 3, sym);
      incore.call(2, 3);
      ASSERT_EQ(incore.exit_code, -1) << incore.text;
      for (int32_t model : {1, 2}) {
        SCOPED_TRACE(std::string(basis) + (sym ? " symmetry" : "") + " model " + std::to_string(model));
        GradJob other = mp2_job(kWater, basis, 3, sym);
        other.call(2, model);
        ASSERT_EQ(other.exit_code, -1) << other.text;
        EXPECT_LT(max_diff(other.grad, incore.grad), 1e-6);
        EXPECT_NEAR(other.a.energy2, incore.a.energy2, 1e-8);
        EXPECT_NEAR(other.a.energy, incore.a.energy, 1e-8);
      }
    }
}

// The stage carves exactly mp2_gradient_words behind the caller's mark.
// One word short, the job ends with code 9 and the EXTRAMEM hint before
// any word past the array is written (the array is exactly that long, so
// the sanitizer build sees any such word); at the exact size the stage runs
// and gives the in-core driver's E2 and gradient.
TEST(mp2grad, StageRunsInItsWordsAndNotOneLess) {
  for (const char* basis : {"STO-3G", "6-31G*", "6-31G*P"}) {
    SCOPED_TRACE(basis);
    GradJob j = mp2_job(kWater, basis);
    j.call(2);
    ASSERT_EQ(j.exit_code, -1) << j.text;
    const std::vector<double> want = j.grad;
    const double e2 = j.a.energy2 - j.a.energy;
    const int32_t nocc = 5;
    const int64_t words = ov::drivers::mp2_gradient_words(j.a.natoms, j.a.basis.nshell, j.a.basis.shell_info,
                                                          j.a.basis.nbf, nocc, true);
    // The job tables the drivers carve first.
    int64_t tables = 0;
    j.run([&](DriverArgs& x) {
      ov::frame::WorkArray w(x.work, x.work_size);
      ov::drivers::job_tables(x, false, w);
      tables = w.mark();
    });
    double got_e2 = 0.0;
    auto with_work = [&](int64_t size) {
      std::vector<double> work(static_cast<size_t>(size));
      j.a.work = work.data();
      j.a.work_size = size;
      std::fill(j.grad.begin(), j.grad.end(), 7.0);
      j.run([&](DriverArgs& x) {
        ov::frame::WorkArray w(x.work, x.work_size);
        const ov::drivers::JobTables t = ov::drivers::job_tables(x, false, w);
        got_e2 = ov::drivers::mp2_gradient_stage(x, scf_settings(x.iopt, x.ropt, 2), t, nocc, 0, w);
      });
      return j.exit_code;
    };
    EXPECT_EQ(with_work(tables + words - 1), 9);
    EXPECT_NE(j.text.find("EXTRAMEM"), std::string::npos) << j.text;
    ASSERT_EQ(with_work(tables + words), -1) << j.text;
    EXPECT_NEAR(got_e2, e2, 1e-10);
    EXPECT_LT(max_diff(j.grad, want), 1e-10);
  }
}

// Through the drivers: the least work an MP2 gradient call runs in is set
// by the stage (above the Hartree-Fock gradient call's), and one word less
// ends the job with code 9 and the EXTRAMEM hint, nothing written past the
// array.  In core (the store turned back and copied) and direct.  Probes
// that may end the job run in child processes: an ended job leaves its
// blocks behind, as the process end would.
TEST(mp2grad, ShortWorkEndsWithCode9) {
  const struct {
    const char* basis;
    int32_t model;
  } cases[] = {{"STO-3G", 3}, {"6-31G*", 1}};
  constexpr int kRan = 0, kShort = 9, kOther = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.basis);
    // kRan, kShort (code 9 with the hint) or kOther, in a child.
    auto probe = [&](int32_t mp2_word, int64_t words) {
      const pid_t pid = fork();
      if (pid == 0) {
        GradJob j = mp2_job(kWater, c.basis, mp2_word);
        std::vector<double> work(static_cast<size_t>(words));
        j.a.work = work.data();
        j.a.work_size = words;
        j.call(2, c.model);
        const bool hint = j.text.find("EXTRAMEM") != std::string::npos;
        _exit(j.exit_code == -1 ? kRan : j.exit_code == 9 && hint ? kShort : kOther);
      }
      int st = 0;
      waitpid(pid, &st, 0);
      return WIFEXITED(st) ? WEXITSTATUS(st) : kOther;
    };
    auto least = [&](int32_t mp2_word) {
      int64_t lo = 1, hi = 1000000;  // lo fails, hi runs
      EXPECT_EQ(probe(mp2_word, hi), kRan);
      while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        (probe(mp2_word, mid) == kRan ? hi : lo) = mid;
      }
      EXPECT_EQ(probe(mp2_word, hi - 1), kShort);
      return hi;
    };
    const int64_t hi = least(3);
    EXPECT_GT(hi, least(0));
    // At the least work the call runs in this process and gives every
    // block back.
    GradJob j = mp2_job(kWater, c.basis);
    std::vector<double> work(static_cast<size_t>(hi));
    j.a.work = work.data();
    j.a.work_size = hi;
    j.call(2, c.model);
    EXPECT_EQ(j.exit_code, -1) << j.text;
  }
}

// ---- The accuracy of the analytic gradient ----

namespace {

const Molecule kHcn = {"hcn", {1, 6, 7}, {0, 0, -1.064, 0, 0, 0, 0, 0, 1.156}, 1};
const Molecule kCyanide = {"cn-", {6, 7}, {0, 0, 0, 0, 0, 1.17}, 1};
const Molecule kChfcloh = {"chfcloh",
                           {6, 1, 9, 17, 8, 1},
                           {0, 0, 0, 0.05, 0.02, 1.09, 1.33, 0.03, -0.45, -0.85, 1.45, -0.55, -0.75, -1.15, -0.45,
                            -0.3, -1.95, -0.2},
                           1};

// psi4's gradients of gradient_cases.txt (written once by Debian's psi4
// 1.3.2 from gradient_cases.psi4 beside it), by "molecule basis".
const Psi4Gradient& psi4_case(const std::string& key) {
  static const std::map<std::string, Psi4Gradient> table = read_gradients("gradient_cases.txt");
  return table.at(key);
}

// The accuracy the derivative code is built with, each part switchable by
// its test hook: the s/sp kernels' screens, the d-shell density factors'
// 1e-6 cut, the d-shell loops' cut and the s/sp Boys table; the
// destructor puts all four back.
void derivative_accuracy(bool screens, bool cuts, bool loops, bool table) {
  ov::deriv::set_screens_off_for_testing(!screens);
  ov::dderiv::set_factor_cuts_off_for_testing(!cuts);
  ov::dderiv::set_loop_cut_off_for_testing(!loops);
  ov::deriv::set_exact_boys_for_testing(!table);
}
struct Accuracy {
  bool screens = true, cuts = true, loops = true, table = true;
  void apply() const { derivative_accuracy(screens, cuts, loops, table); }
  ~Accuracy() { derivative_accuracy(true, true, true, true); }
};

// The largest component of |engine - psi4| of the in-core gradient, in
// the input orientation.
double gradient_error(const Molecule& m, const char* basis, int32_t charge, bool sym, const Accuracy& acc) {
  acc.apply();
  GradJob j(m, basis, sym);
  j.a.charge = charge;
  j.call(2);
  EXPECT_EQ(j.exit_code, -1) << j.text;
  return max_diff(j.gradient_input(), psi4_case(std::string(m.name) + " " + basis).g);
}

// As built, and with the four limits removed by their hooks.
void expect_built_accuracy(const Molecule& m, const char* basis, int32_t charge, bool sym) {
  const std::string what = std::string(m.name) + " " + basis + (sym ? " with symmetry" : "");
  const double built = gradient_error(m, basis, charge, sym, Accuracy{});
  EXPECT_GT(built, 1e-6) << what;
  EXPECT_LT(built, 2.5e-5) << what;
  Accuracy removed;
  removed.screens = removed.cuts = removed.loops = removed.table = false;
  EXPECT_LT(gradient_error(m, basis, charge, sym, removed), 1e-7) << what;
}

}  // namespace

// The gradient's last 1e-5 against psi4 lies in the accuracy the
// derivative code is built with, every memory model and the
// symmetrisation alike: the primitive-quartet screens of the s/sp kernels
// (e_ij^2 e_kl^2 u below 1e-18 and below 1e-18 T), the s/sp Boys table
// (about 1e-7 relative), the 1e-6 cut of the d-shell density factors and
// the d-shell loops' cut abs(w) > 1e-9 / K.  Measured against psi4 1.3.2
// (max over the components, Eh/bohr): HCN 6-31G* 1.3e-5, CN- 6-31G*
// 1.6e-5, CHFClOH 3-21G 1.4e-5, CHFClOH 6-31G* 2.1e-5; with the four
// removed by their test hooks 9.6e-9, 1.5e-8, 4.2e-8 and 7.7e-8 (HCN with
// its symmetry the same).
TEST(grad, DerivativeScreensHoldTheLastDigitsOfLinearMolecules) {
  expect_built_accuracy(kHcn, "6-31G*", 0, false);
  expect_built_accuracy(kHcn, "6-31G*", 0, true);
  expect_built_accuracy(kCyanide, "6-31G*", -1, false);
}

// Without d shells the s/sp limits alone.
TEST(grad, DerivativeScreensHoldTheLastDigitsWithoutD) { expect_built_accuracy(kChfcloh, "3-21G", 0, false); }

// The d-shell loops' cut carries 9e-6 of this one.
TEST(grad, DerivativeScreensHoldTheLastDigitsWithD) { expect_built_accuracy(kChfcloh, "6-31G*", 0, false); }
