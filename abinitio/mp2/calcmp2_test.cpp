// The first-quarter transformation against the store built from the
// integral oracle's full list: (i nu|lam sig) = sum over mu of C(mu, i)
// (mu nu|lam sig) over every cartesian function; the pair screens, the
// class set of an s/sp basis and the queue length.
#include "abinitio/mp2/calcmp2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "abinitio/basis/basis_index.h"
#include "abinitio/basis/basis_test_support.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/batch_test_support.h"
#include "abinitio/twoint/bounds.h"
#include "abinitio/twoint/trace.h"

namespace {

using ov::mp2::QuartetPass;
using ov::twoint::testing::BatchJob;

// The engine arrays of a built-in basis on atoms z at coords (bohr, x y z
// per atom).
ov::oracle::EngineArrays builtin_arrays(const char* basis, const std::vector<int32_t>& z, std::vector<double> coords) {
  const BasisArrays b = ov::basis::testing::build(basis, z);
  ov::oracle::EngineArrays e;
  e.nshell = b.nshell;
  e.nprim = b.nprim;
  e.natoms = static_cast<int32_t>(z.size());
  e.shell_info.assign(b.shell_info.begin(), b.shell_info.begin() + 5 * b.nshell);
  e.EXX.assign(b.EXX.begin(), b.EXX.begin() + b.nprim);
  e.CXX.assign(b.CXX.begin(), b.CXX.begin() + 4 * b.nprim);
  e.coords = std::move(coords);
  return e;
}

ov::oracle::EngineArrays water_arrays(const char* basis) {
  std::vector<double> coords;
  for (const auto& a : ov::oracle::water_g1()) coords.insert(coords.end(), a.xyz.begin(), a.xyz.end());
  return builtin_arrays(basis, {8, 1, 1}, coords);
}

// The tables of one pass over a basis, laid out as the drivers lay them out
// but in vectors of their own, with random orbital columns.
struct Pass {
  Pass(BatchJob j, int32_t capacity, int64_t half, int32_t nb) : job(std::move(j)), nb(nb) {
    job.build();  // its table pointers follow the move
    const int32_t ns = job.b.nshell;
    const bool d = job.has_d();
    const int32_t nclass = d ? 21 : 6;
    firstcart.assign(ns, 0);
    gadd_(ns, job.b.shell_info, ncart, firstcart.data());
    npair = int64_t{ncart} * (ncart + 1) / 2;
    P.assign(static_cast<size_t>(ncart) * ncart, 0);
    getg1a_(ncart, P.data());
    offsets.assign(nclass, 0);
    masks.assign(6 * static_cast<size_t>(d ? ov::intbase::kAllComponents : ov::intbase::kSpComponents), 0);
    std::vector<double> weights(static_cast<size_t>(npair));
    shell_pairs.assign(static_cast<size_t>(ns) * ns, 0);
    setup_(ncart, ns, weights.data(), weights.data(), shell_pairs.data(), nclass, offsets.data(), masks.data());
    list.assign(6 * static_cast<size_t>(capacity) * nclass, 0);
    buffer.assign(static_cast<size_t>(half), 0.0);
    B.assign(static_cast<size_t>(ns) * ns, 0.0);
    p.largest = d ? 1296 : 256;
    intbnd_(job.b, capacity, nclass, list.data(), p.largest, half, buffer.data(), shell_pairs.data(), B.data());
    work = std::make_unique<ov::twoint::IntegralWorkspace>();
    work->recorder = &rec;
    p.nshell = ns;
    p.ncart = ncart;
    p.npaircart = npair;
    p.q = {capacity, nclass, counts, list.data()};
    p.basis = job.b;
    p.half = half;
    p.buffer = buffer.data();
    p.P = P.data();
    p.firstcart = firstcart.data();
    p.class_offsets = offsets.data();
    p.masks = masks.data();
    p.B = B.data();
    p.work = work.get();
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    C.resize(static_cast<size_t>(ncart) * nb);
    for (double& c : C) c = u(gen);
  }

  std::vector<double> store() {
    std::vector<double> S(static_cast<size_t>(ncart) * npair * nb, 99.0);
    calcmp2_(p, nb, C.data(), S.data());
    return S;
  }

  // The same store from the oracle's every integral.
  std::vector<double> oracle_store() const {
    std::vector<ov::oracle::Shell> shells;
    for (int32_t s = 1; s <= job.b.nshell; ++s) {
      shells.push_back(job.oracle_shell(s));
      shells.back().pure = 0;
    }
    const ov::oracle::Tensor t = ov::oracle::eri_tensor(shells);
    std::vector<double> S(static_cast<size_t>(ncart) * npair * nb, 0.0);
    for (int32_t k = 0; k < nb; ++k)
      for (int32_t nu = 0; nu < ncart; ++nu)
        for (int32_t lm = 0; lm < ncart; ++lm)
          for (int32_t sg = 0; sg <= lm; ++sg) {
            double v = 0.0;
            for (int32_t mu = 0; mu < ncart; ++mu) v += C[mu + static_cast<size_t>(ncart) * k] * t.at(mu, nu, lm, sg);
            const int64_t m = P[lm + static_cast<size_t>(ncart) * sg];
            S[nu + ncart * (m - 1) + ncart * npair * k] = v;
          }
    return S;
  }

  BatchJob job;
  int32_t nb, ncart = 0;
  int64_t npair = 0;
  std::vector<int32_t> firstcart, P, offsets, masks, shell_pairs, list;
  std::vector<double> buffer, B, C;
  int32_t counts[21] = {};
  ov::twoint::trace::Recorder rec;
  std::unique_ptr<ov::twoint::IntegralWorkspace> work;
  QuartetPass p;
};

double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (size_t k = 0; k < a.size(); ++k) m = std::max(m, std::fabs(a[k] - b[k]));
  return m;
}

ov::oracle::Shell sp_shell() {
  ov::oracle::Shell s;
  s.type = 1;
  s.atom = 1;
  s.exps = {1.3, 0.35};
  s.cs = {0.45, 0.62};
  s.cp = {0.81, 0.37};
  s.cd = {0.0, 0.0};
  return s;
}

// One sp shell: (II|II) is a class 6 quartet of label 6, and after its mask
// every distinct integral lands once: the store is the full list's.
TEST(calcmp2, OneSpShellCarriesLabelSix) {
  int32_t label = 0;
  getilbl_(1, 1, 1, 1, 6, label);
  EXPECT_EQ(label, 6);
  Pass t(BatchJob({sp_shell()}, {{"X", {0.1, 0.2, -0.3}}}), 8, 2000, 3);
  const std::vector<double> S = t.store();
  EXPECT_LT(max_diff(S, t.oracle_store()), 1e-12);
  EXPECT_EQ(t.rec.general[6], 1);
}

// Water 6-31G* (classes 1-21; its single d shell puts (sp sp|d d) blocks
// of label 2 and 3 in class 17, read with their rows exchanged) and water
// 3-21G (s and sp only: classes 7-21 never queued): the store is the full
// list's to the screening's accuracy; a queue of one quartet per class
// gives the same store up to the order of the sums (the flushes interleave
// the classes differently).
TEST(calcmp2, StoreIsTheFullListTransformed) {
  // The d kernels' accuracy is some 3e-8 relative, that of the s/sp kernels
  // better than 1e-10; a mask fault costs whole integrals.
  const struct {
    const char* basis;
    double tol;
  } cases[] = {{"6-31G*", 1e-7}, {"3-21G", 1e-9}};
  for (const auto& [basis, tol] : cases) {
    Pass t(BatchJob(water_arrays(basis)), 64, 40000, 2);
    const std::vector<double> S = t.store();
    EXPECT_LT(max_diff(S, t.oracle_store()), tol) << basis;
    const bool d = std::string(basis) == "6-31G*";
    int64_t dclasses = 0;
    for (int c = 7; c <= 21; ++c) dclasses += t.rec.general[c];
    if (d) {
      EXPECT_GT(t.rec.general[17], 0);
      EXPECT_GT(dclasses, 0);
    } else {
      EXPECT_EQ(dclasses, 0);
    }
    Pass one(BatchJob(water_arrays(basis)), 1, 40000, 2);
    EXPECT_LT(max_diff(one.store(), S), 1e-13) << basis;
  }
}

// Two d shells (the sp and d shells of carbon and the d shell of oxygen
// at 2.27 bohr) give (d d|d d) quartets of labels 2 and 3 in class 21,
// read with their rows exchanged: the store is still the full list's.
TEST(calcmp2, TwoDShellsInClassTwentyOne) {
  const BatchJob co(builtin_arrays("6-31G*", {6, 8}, {0.0, 0.0, 0.0, 0.0, 0.0, 2.27}));
  ASSERT_EQ(co.type(2), 1);
  ASSERT_EQ(co.type(4), 2);
  ASSERT_EQ(co.type(8), 2);
  std::vector<ov::oracle::Shell> shells = {co.oracle_shell(2), co.oracle_shell(4), co.oracle_shell(8)};
  Pass t(BatchJob(shells, {{"C", {0.0, 0.0, 0.0}}, {"O", {0.0, 0.0, 2.27}}}), 64, 40000, 2);
  EXPECT_LT(max_diff(t.store(), t.oracle_store()), 1e-9);
  EXPECT_GT(t.rec.general[21], 0);
  EXPECT_GT(t.rec.general[20], 0);
}

// Carbon and oxygen 6-31G* with their core s shells, close and far apart:
// every weak C-O pair beside a strong one.  The kernels screen a quartet's
// primitive pairs by the larger of its two pair bounds; by each pair's own
// bound they dropped terms of (C-O | core) quartets worth 6e-6 and 9e-6 of
// the store (the d kernels' own accuracy is some 3e-8 here).
TEST(calcmp2, WeakPairsBesideStrongOnesKeepTheirPrimitives) {
  for (const double r : {2.27, 7.0}) {
    Pass t(BatchJob(builtin_arrays("6-31G*", {6, 8}, {0.0, 0.0, 0.0, 0.0, 0.0, r})), 64, 40000, 2);
    EXPECT_LT(max_diff(t.store(), t.oracle_store()), 1e-6) << r;
  }
}

// The pair screen: a bound of exactly tau takes part, 0.99 tau is skipped;
// with every pair below tau the store is all zero.
TEST(calcmp2, PairBoundsAgainstTau) {
  Pass t(BatchJob({sp_shell(), sp_shell()}, {{"X", {0.0, 0.0, 0.0}}, {"Y", {0.0, 0.0, 1.5}}}), 8, 4000, 1);
  const double tau = t.p.tau;
  struct Case {
    double b12;
    int64_t quartets;  // the unique quartets queued
  } cases[] = {{tau, 6}, {0.99 * tau, 3}};
  for (const Case& c : cases) {
    t.B[1] = t.B[2] = c.b12;
    t.rec = {};
    t.store();
    int64_t n = 0;
    for (int k = 1; k <= 21; ++k) n += t.rec.general[k];
    EXPECT_EQ(n, c.quartets) << c.b12;
  }
  std::fill(t.B.begin(), t.B.end(), 0.99 * tau);
  t.rec = {};
  const std::vector<double> S = t.store();
  EXPECT_TRUE(std::all_of(S.begin(), S.end(), [](double v) { return v == 0.0; }));
  EXPECT_EQ(t.rec.kernel_calls(), 0);
}

}  // namespace
