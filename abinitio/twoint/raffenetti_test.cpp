/*
 * Checks the supermatrix maps and the exchange pair matrices in two ways. The tests on water
 * compare each stored element, within a small tolerance, with a formula written out from the
 * oracle's four-index tensor. The last test fills stores with random numbers and demands the same
 * bits as a plain four-index loop, for several sizes and working buffers. The water data is built
 * once and shared as a constant, so each test copies the store and the offsets before a routine
 * writes to them.
 */
#include "abinitio/twoint/raffenetti.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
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
  // The order of these members matters: sm and p are initialised from t, which must therefore be
  // declared first.
  ov::oracle::Tensor t;
  std::vector<double> sm;
  PairTables p;
  static ov::oracle::Tensor tensor() {
    const std::vector<ov::oracle::Atom> atoms = ov::oracle::water_g1();
    auto shells = ov::oracle::make_basis(atoms, ov::oracle::fixture("6-31gs.gbs"), false);
    // Type 2 is the d shell; dropping it leaves the s and sp shells.
    std::erase_if(shells, [](const ov::oracle::Shell& s) { return s.type == 2; });
    return ov::oracle::eri_tensor(shells);
  }
  Water() : t(tensor()), sm(ov::oracle::supermatrix(t)), p(t.nbf) {}
  // (ij|kl), 1-based functions.
  double g(int32_t i, int32_t j, int32_t k, int32_t l) const { return t.at(i - 1, j - 1, k - 1, l - 1); }
  // lists holds the larger function of every pair in its first npair entries and the smaller in
  // the next npair, both reached by the 1-based pair number.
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
  // Collects how many different functions the index sets have, to prove below that the coincident
  // cases were met. With i = j = k = l, for example, all three integrals are one element g and the
  // result is g - 2g/4 = g/2.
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
  // The reference must start from the values already rounded to float, and from a copy, since the
  // map overwrites sm.
  const std::vector<float> plain = sm;
  auto off = w.p.off;
  raffsp_(w.t.nbf, w.p.npair, sm.data(), w.p.lists.data(), w.p.ia.data(), off.data());
  const auto f = [&](int32_t i, int32_t j, int32_t k, int32_t l) {
    return static_cast<double>(plain[position(pair_index(i, j), pair_index(k, l), off.data()) - 1]);
  };
  for (int64_t P = 1; P <= w.p.npair; ++P)
    for (int64_t Q = P; Q <= w.p.npair; ++Q) {
      const int32_t i = w.larger(P), j = w.smaller(P), k = w.larger(Q), l = w.smaller(Q);
      // Evaluated in double and rounded once at the end. The comparison is exact, so rounding an
      // intermediate sum to float could make it fail.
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
  // All three integrals are the single element here: 0.8 - (0.8 + 0.8)/4 = 0.4, and back 1.2 * 0.4
  // + 0.4 * (0.4 + 0.4) = 0.8.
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
  // Only v >= u is filled. A NaN read from the other triangle would carry through the sums into K
  // and fail the comparison, as no tolerance admits a NaN.
  for (int64_t u = 1; u <= n; ++u)
    for (int64_t v = u; v <= n; ++v) X[(u - 1) * n + v - 1] = w.sm[position(u, v, off.data()) - 1];
  std::vector<double> Ksq(static_cast<size_t>(n * n), 0.0);
  getex_(w.t.nbf, n, X.data(), Ksq.data(), w.p.ia.data(), w.p.lists.data());
  // Q runs over the full range, so both triangles of the square result are compared with the one
  // packed triangle.
  for (int64_t P = 1; P <= n; ++P)
    for (int64_t Q = 1; Q <= n; ++Q)
      ASSERT_NEAR(Ksq[(P - 1) * n + Q - 1], K[position(P, Q, off.data()) - 1], 1e-15) << P << " " << Q;
}

namespace {

// The map set by set in the plainest order, positions from the layout's
// formulas alone: the values the stripe walk must reproduce bit for bit.
template <class Real, class Map>
void reference_map(int32_t nbf, std::vector<Real>& sm, Map map) {
  const int64_t npair = pair_count(nbf);
  // Takes offsets from pair_offset and not from the off array, so a wrongly rebuilt array cannot
  // affect the reference as well.
  const auto at = [npair](int32_t a, int32_t b, int32_t c, int32_t d) {
    const int64_t P = pair_index(a, b), Q = pair_index(c, d);
    return pair_offset(std::min(P, Q), npair) + std::max(P, Q) - 1;
  };
  for (int32_t i = 1; i <= nbf; ++i)
    for (int32_t j = 1; j <= i; ++j)
      for (int32_t k = 1; k <= j; ++k)
        for (int32_t l = 1; l <= k; ++l) {
          // Each stored element belongs to exactly one set i >= j >= k >= l, so the order in which
          // sets are visited cannot change the result. Within a set the positions may coincide: j
          // = k makes f and h equal, k = l or i = j makes h and m equal.
          const int64_t f = at(i, j, k, l), h = at(i, k, j, l), m = at(i, l, j, k);
          // All three are read before the first write; otherwise the second and third results
          // would use mapped values. Coinciding positions hold equal inputs, so they are written
          // with the same value again.
          const double a = sm[f], b = sm[h], c = sm[m];
          sm[f] = static_cast<Real>(map(a, b, c));
          sm[h] = static_cast<Real>(map(b, a, c));
          sm[m] = static_cast<Real>(map(c, a, b));
        }
}

template <class Real>
std::vector<Real> random_store(int32_t nbf, uint64_t seed) {
  // A fixed seed gives the same store on every run. Values are drawn in double and then rounded to
  // Real.
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Real> sm(static_cast<size_t>(supermatrix_elements(pair_count(nbf))));
  for (Real& x : sm) x = static_cast<Real>(u(gen));
  return sm;
}

template <class Real>
::testing::AssertionResult same_bits(const std::vector<Real>& got, const std::vector<Real>& want) {
  // Compares bytes, so 0.0 and -0.0 count as different. Both vectors must have the same length;
  // the search below ends because a difference is known to exist.
  if (std::memcmp(got.data(), want.data(), got.size() * sizeof(Real)) == 0) return ::testing::AssertionSuccess();
  size_t e = 0;
  while (std::memcmp(&got[e], &want[e], sizeof(Real)) == 0) ++e;
  return ::testing::AssertionFailure() << "first difference at element " << e << " of " << got.size() << ": "
                                       << got[e] << " against " << want[e];
}

// x is the element's own integral, y and z the other two of its set. Integrals 1, 0, 0 become 1,
// -0.25, -0.25, and to_plain gives back 1.2 - 0.2 = 1 and -0.3 + 0.3 = 0.
double to_raffenetti(double x, double y, double z) { return x - 0.25 * (y + z); }
double to_plain(double x, double y, double z) { return 1.2 * x + 0.4 * (y + z); }

// nbf, and the working buffer's bound (0: the routines' own, which holds a
// whole largest index up to some 100 functions).  Bound 1 gives bands of one
// second index each; the middling bounds give bands of several, the last
// band of a largest index holding it with others below it.
struct WalkCase {
  int32_t nbf;
  int64_t buffer;
};

const WalkCase kWalkCases[] = {{1, 0},  {2, 0},  {3, 0},     {15, 0},    {16, 0},  {17, 0},     {33, 0},
                               {64, 0}, {2, 1},  {3, 1},     {17, 1},    {33, 1},  {33, 300},   {34, 2000},
                               {64, 30000}};

std::string label(const WalkCase& w) { return std::to_string(w.nbf) + " functions, bound " + std::to_string(w.buffer); }

}  // namespace

TEST(storeRaffenetti, StripeWalkMatchesThePlainLoopBitForBit) {
  for (const WalkCase& w : kWalkCases) {
    SCOPED_TRACE(label(w));
    const PairTables p(w.nbf);
    std::vector<int64_t> off(p.off.size(), -7);  // rebuilt by the routines
    const auto run = [&](auto& sm, bool forward) {
      if (w.buffer == 0) {
        // The choice by type has to be made at compile time, because unraffs_ and plain_form
        // accept only double stores. A float store is therefore run only with forward true.
        if constexpr (sizeof(sm[0]) == sizeof(float))
          raffsp_(w.nbf, p.npair, sm.data(), p.lists.data(), p.ia.data(), off.data());
        else if (forward)
          raffs_(w.nbf, p.npair, sm.data(), p.lists.data(), p.ia.data(), off.data());
        else
          unraffs_(w.nbf, p.npair, sm.data(), p.lists.data(), p.ia.data(), off.data());
      } else if (forward) {
        raffenetti_form(w.nbf, p.npair, sm.data(), off.data(), w.buffer);
      } else {
        if constexpr (sizeof(sm[0]) == sizeof(double)) plain_form(w.nbf, p.npair, sm.data(), off.data(), w.buffer);
      }
    };

    const std::vector<double> plain = random_store<double>(w.nbf, 29 + w.nbf);
    std::vector<double> got = plain, want = plain;
    run(got, true);
    reference_map(w.nbf, want, to_raffenetti);
    EXPECT_TRUE(same_bits(got, want)) << "to the Raffenetti form";
    // The offsets began as -7, so equality shows that the forward routine rebuilt every one.
    EXPECT_EQ(off, p.off);

    // Back from a form the forward map did not make, so that every element
    // is a fresh value.
    got = plain;
    want = plain;
    run(got, false);
    reference_map(w.nbf, want, to_plain);
    EXPECT_TRUE(same_bits(got, want)) << "back to plain integrals";

    // The float stores get a seed of their own and are mapped forward only.
    const std::vector<float> single = random_store<float>(w.nbf, 31 + w.nbf);
    std::vector<float> sgot = single, swant = single;
    run(sgot, true);
    reference_map(w.nbf, swant, to_raffenetti);
    EXPECT_TRUE(same_bits(sgot, swant)) << "single precision";
  }
}
