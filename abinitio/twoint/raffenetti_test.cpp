#include "abinitio/twoint/raffenetti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/twoint/store_test_support.h"
#include "abinitio/twoint/supermatrix.h"

using namespace ov::twoint;
using ov::twoint::testing::PairTables;

namespace {

// Plain integrals of water in 6-31G (s and sp shells): the oracle's tensor
// and the supermatrix built from it.
struct Water {
  ov::oracle::Tensor t;
  std::vector<double> sm;
  PairTables p;
  static ov::oracle::Tensor tensor() {
    const std::vector<ov::oracle::Atom> atoms = ov::oracle::water_g1();
    auto shells = ov::oracle::make_basis(atoms, ov::oracle::fixture("6-31gs.gbs"), false);
    std::erase_if(shells, [](const ov::oracle::Shell& s) { return s.type == 2; });
    return ov::oracle::eri_tensor(shells);
  }
  Water() : t(tensor()), sm(ov::oracle::supermatrix(t)), p(t.nbf) {}
  // (ij|kl), 1-based functions.
  double g(int32_t i, int32_t j, int32_t k, int32_t l) const { return t.at(i - 1, j - 1, k - 1, l - 1); }
  int32_t larger(int64_t P) const { return p.lists[P - 1]; }
  int32_t smaller(int64_t P) const { return p.lists[p.npair + P - 1]; }
};

const Water& water() {
  static const Water w;
  return w;
}

}  // namespace

TEST(storeRaffenetti, EveryPositionHoldsItsCombination) {
  const Water& w = water();
  auto sm = w.sm;
  auto off = w.p.off;
  raffs_(w.t.nbf, w.p.npair, sm.data(), w.p.lists.data(), w.p.ia.data(), off.data());
  std::set<size_t> distinct;
  for (int64_t P = 1; P <= w.p.npair; ++P)
    for (int64_t Q = P; Q <= w.p.npair; ++Q) {
      const int32_t i = w.larger(P), j = w.smaller(P), k = w.larger(Q), l = w.smaller(Q);
      distinct.insert(std::set<int32_t>{i, j, k, l}.size());
      const double want = w.g(i, j, k, l) - (w.g(i, k, j, l) + w.g(i, l, j, k)) / 4;
      ASSERT_NEAR(sm[position(P, Q, off.data()) - 1], want, 1e-14) << i << j << k << l;
    }
  EXPECT_EQ(distinct, (std::set<size_t>{1, 2, 3, 4}));
}

TEST(storeRaffenetti, SinglePrecisionFormIsTheDoubleFormulaRounded) {
  const Water& w = water();
  std::vector<float> sm(w.sm.begin(), w.sm.end());
  const std::vector<float> plain = sm;
  auto off = w.p.off;
  raffsp_(w.t.nbf, w.p.npair, sm.data(), w.p.lists.data(), w.p.ia.data(), off.data());
  const auto f = [&](int32_t i, int32_t j, int32_t k, int32_t l) {
    return static_cast<double>(plain[position(pair_index(i, j), pair_index(k, l), off.data()) - 1]);
  };
  for (int64_t P = 1; P <= w.p.npair; ++P)
    for (int64_t Q = P; Q <= w.p.npair; ++Q) {
      const int32_t i = w.larger(P), j = w.smaller(P), k = w.larger(Q), l = w.smaller(Q);
      const float want = static_cast<float>(f(i, j, k, l) - 0.25 * (f(i, k, j, l) + f(i, l, j, k)));
      ASSERT_EQ(sm[position(P, Q, off.data()) - 1], want) << i << j << k << l;
    }
}

TEST(storeRaffenetti, BackToPlainIntegrals) {
  const Water& w = water();
  auto sm = w.sm;
  auto off = w.p.off;
  raffs_(w.t.nbf, w.p.npair, sm.data(), w.p.lists.data(), w.p.ia.data(), off.data());
  unraffs_(w.t.nbf, w.p.npair, sm.data(), w.p.lists.data(), w.p.ia.data(), off.data());
  for (size_t e = 0; e < sm.size(); ++e) ASSERT_NEAR(sm[e], w.sm[e], 1e-14) << e;

  // One function: g -> g/2 -> g.
  const PairTables one(1);
  std::vector<double> g = {0.8};
  auto off1 = one.off;
  raffs_(1, 1, g.data(), one.lists.data(), one.ia.data(), off1.data());
  EXPECT_NEAR(g[0], 0.4, 1e-16);
  unraffs_(1, 1, g.data(), one.lists.data(), one.ia.data(), off1.data());
  EXPECT_NEAR(g[0], 0.8, 1e-15);
}

TEST(storeRaffenetti, ExchangePairMatrices) {
  const Water& w = water();
  const int64_t n = w.p.npair;
  std::vector<double> K(w.sm.size(), 0.0);
  auto off = w.p.off;
  std::fill(off.begin(), off.end(), -1);  // rebuilt by the routine
  getexs_(w.t.nbf, n, w.sm.data(), K.data(), w.p.ia.data(), w.p.lists.data(), off.data());
  EXPECT_EQ(off, w.p.off);
  for (int64_t P = 1; P <= n; ++P)
    for (int64_t Q = 1; Q <= P; ++Q) {
      const int32_t i = w.larger(P), j = w.smaller(P), k = w.larger(Q), l = w.smaller(Q);
      ASSERT_NEAR(K[off[Q - 1] + P - 1], 0.5 * (w.g(i, k, j, l) + w.g(i, l, j, k)), 1e-14);
    }

  // The square form holds pairs u <= v at (u - 1) npair + v; the other
  // triangle is poison, never to be read.
  std::vector<double> X(static_cast<size_t>(n * n), std::numeric_limits<double>::quiet_NaN());
  for (int64_t u = 1; u <= n; ++u)
    for (int64_t v = u; v <= n; ++v) X[(u - 1) * n + v - 1] = w.sm[position(u, v, off.data()) - 1];
  std::vector<double> Ksq(static_cast<size_t>(n * n), 0.0);
  getex_(w.t.nbf, n, X.data(), Ksq.data(), w.p.ia.data(), w.p.lists.data());
  for (int64_t P = 1; P <= n; ++P)
    for (int64_t Q = 1; Q <= n; ++Q)
      ASSERT_NEAR(Ksq[(P - 1) * n + Q - 1], K[position(P, Q, off.data()) - 1], 1e-15) << P << " " << Q;
}
