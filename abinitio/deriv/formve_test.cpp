// The (LL|LL) block routines against their definitions summed by plain
// loops, and the closed-shell factors of classes 4-6 against the open-shell
// routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "abinitio/deriv/spderiv.h"

namespace {

// A sum that reads one of these turns NaN and fails its comparison; an output still holding one
// was never written.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Block = void (*)(const double*, const double*, double*, const double&);

struct Routine {
  Block f;
  int32_t spos;  // the block's s position, -1 for (pp|pp)
};
// The s positions must match the last argument each wrapper passes to add_block.
const Routine kRoutines[] = {{formve1_, 3}, {formve2_, 2}, {formve3_, 0}, {formve4_, 1}, {formve5_, -1}};

// Component at shell position x of n = 64a + 16b + 4c + d, two bits each: n = 27 is 00 01 10 11
// and gives 0, 1, 2, 3 for x = 0..3.
int32_t comp(int32_t n, int32_t x) { return (n >> (2 * (3 - x))) & 3; }

// vsum of one block by the definitions: E over the block (not for (pp|pp)),
// V at each p position paired with the integral one s lower.
std::vector<double> by_definition(const std::vector<double>& vint, const std::vector<double>& dfac, double w,
                                  int32_t spos) {
  std::vector<double> v(25, 0.0);
  const int32_t shift[4] = {64, 16, 4, 1};
  for (int32_t n = 0; n < 256; ++n) {
    bool in = true;
    // Position spos must hold s and the others p; with spos = -1 no x matches, so all four must be
    // p.
    for (int32_t x = 0; x < 4; ++x) in = in && ((comp(n, x) == 0) == (x == spos));
    if (!in) continue;
    if (spos >= 0) v[0] += w * dfac[n] * vint[n];
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t t = comp(n, x);
      // Subtracting shift[x] * t sets that position's component to 0. For spos = 3, n = 108 is (1,
      // 2, 3, 0); its x = 1 term goes to v[12] and takes vint[76], which is (1, 0, 3, 0).
      if (t > 0) v[t + 5 * (x + 1)] += w * dfac[n] * vint[n - shift[x] * t];
    }
  }
  return v;
}

struct Inputs {
  std::vector<double> vint, dfac, vsum;
};

// Random integrals with NaN in the (pp|pp) entries, random factors and vsum.
Inputs random_inputs(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Inputs in;
  in.vint.resize(256);
  in.dfac.resize(256);
  in.vsum.resize(25);
  for (int32_t n = 0; n < 256; ++n) {
    // Lowering one position leaves an s in the quartet, so the definitions never reach these
    // entries, not even for (pp|pp).
    const bool pppp = comp(n, 0) && comp(n, 1) && comp(n, 2) && comp(n, 3);
    in.vint[n] = pppp ? kNaN : u(rng);
    in.dfac[n] = u(rng);
  }
  // Nonzero starting values tell adding from overwriting.
  for (double& v : in.vsum) v = u(rng);
  return in;
}

TEST(BlockRoutines, EqualTheDefinitionsAndTouchOnlyTheirEntries) {
  for (const Routine& r : kRoutines)
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      Inputs in = random_inputs(seed);
      const double w = 0.37 * static_cast<double>(seed);
      const std::vector<double> before = in.vsum;
      r.f(in.vint.data(), in.dfac.data(), in.vsum.data(), w);
      const auto add = by_definition(in.vint, in.dfac, w, r.spos);
      for (int32_t e = 0; e < 25; ++e) {
        const double want = before[e] + add[e];
        // The routine weights a finished sum, by_definition each term, so the two may differ by
        // rounding.
        EXPECT_NEAR(in.vsum[e], want, 1e-14 * std::max(1.0, std::fabs(add[e]))) << r.spos << " " << e;
        // e = r + 5q, so e % 5 is the V component and e / 5 - 1 the shell position. For spos = 2
        // the used entries are 0, 6-8, 11-13 and 21-23.
        const bool used = (e == 0 && r.spos >= 0) || (e % 5 >= 1 && e % 5 <= 3 && e / 5 >= 1 && e / 5 - 1 != r.spos);
        if (!used) {  // own s position, E of (pp|pp), the unused entries
          EXPECT_EQ(in.vsum[e], before[e]) << r.spos << " " << e;
        }
      }
    }
}

TEST(BlockRoutines, ZeroWeightAddsNothingAndTwoCallsAddTwice) {
  for (const Routine& r : kRoutines) {
    Inputs in = random_inputs(9);
    const std::vector<double> start = in.vsum;
    r.f(in.vint.data(), in.dfac.data(), in.vsum.data(), 0.0);
    // Zero times a finite sum adds nothing, but a NaN in the sum would survive the zero weight and
    // show here.
    for (int32_t e = 0; e < 25; ++e) EXPECT_EQ(in.vsum[e], start[e]) << r.spos << " " << e;

    std::vector<double> once(25, 0.0), twice(25, 0.0);
    r.f(in.vint.data(), in.dfac.data(), once.data(), 1.3);
    r.f(in.vint.data(), in.dfac.data(), twice.data(), 1.3);
    r.f(in.vint.data(), in.dfac.data(), twice.data(), 1.3);
    // Doubling is exact in binary floating point, so no tolerance is needed.
    for (int32_t e = 0; e < 25; ++e) EXPECT_EQ(twice[e], 2.0 * once[e]) << r.spos << " " << e;
  }
}

// Arbitrary (pp|pp) integrals: NaN above, finite values here, same result.
TEST(BlockRoutines, PpPpIntegralsAreNeverRead) {
  for (const Routine& r : kRoutines) {
    Inputs in = random_inputs(11);
    std::vector<double> nan_run(25, 0.0), value_run(25, 0.0);
    r.f(in.vint.data(), in.dfac.data(), nan_run.data(), 0.9);
    for (double& v : in.vint)
      if (std::isnan(v)) v = 1e6;
    r.f(in.vint.data(), in.dfac.data(), value_run.data(), 0.9);
    for (int32_t e = 0; e < 25; ++e) EXPECT_EQ(value_run[e], nan_run[e]) << r.spos << " " << e;
  }
}

using Factors = void (*)(const int32_t&, const int32_t&, const int32_t&, const int32_t&, double, const double*, double*,
                         double&, int32_t, double);

// Column-major n x n. Both mirror entries get one draw, since the factors read D with its indices
// in either order.
void random_symmetric(std::mt19937_64& rng, int32_t n, std::vector<double>& M) {
  std::uniform_real_distribution<double> v(-0.6, 0.6);
  M.assign(static_cast<size_t>(n) * n, 0.0);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c <= r; ++c) M[r + n * c] = M[c + n * r] = v(rng);
}

// Shells: sp at 1, sp at 5, s at 9, s at 10.
struct FactorCase {
  Factors closed;
  // First functions are 1-based; n is 4 for sp and 1 for s.
  int32_t first[4], n[4];
};
const FactorCase kFactorCases[] = {{d0101_, {1, 9, 5, 10}, {4, 1, 4, 1}}, {d0101_, {1, 9, 1, 9}, {4, 1, 4, 1}},
                                   {d0111_, {1, 5, 5, 9}, {4, 4, 4, 1}}, {d0111_, {1, 1, 1, 10}, {4, 4, 4, 1}},
                                   {d1111_, {1, 5, 1, 5}, {4, 4, 4, 4}}, {d1111_, {5, 5, 1, 1}, {4, 4, 4, 4}}};

TEST(DensityFactors, ClassesFourToSixEqualTheOpenShellFactorsOfHalvedDensities) {
  std::mt19937_64 rng(21);
  const int32_t nbf = 10;
  std::vector<double> D, Da;
  random_symmetric(rng, nbf, D);
  Da = D;
  // A closed shell has equal alpha and beta densities, each half the total, so Da is passed for
  // both below.
  for (double& v : Da) v *= 0.5;
  for (const FactorCase& c : kFactorCases) {
    double a[256], b[256], ma = 0, mb = 0;
    std::fill(a, a + 256, kNaN);
    std::fill(b, b + 256, kNaN);
    c.closed(c.first[0], c.first[1], c.first[2], c.first[3], 2.0, D.data(), a, ma, nbf, 0.7);
    // fillopen_ is given 0-based first functions and explicit counts, the class routines 1-based
    // ones without counts.
    fillopen_(c.first[0] - 1, c.first[1] - 1, c.first[2] - 1, c.first[3] - 1, c.n[0], c.n[1], c.n[2], c.n[3], 2.0,
              Da.data(), Da.data(), b, mb, nbf, 0.7);
    int32_t written = 0;
    for (int32_t e = 0; e < 256; ++e) {
      // Each component must be below its shell's count; n = {4, 1, 4, 1} forces positions 1 and 3
      // to 0 and leaves 16 entries.
      const bool in_class = comp(e, 0) < c.n[0] && comp(e, 1) < c.n[1] && comp(e, 2) < c.n[2] && comp(e, 3) < c.n[3];
      EXPECT_EQ(std::isnan(a[e]), !in_class) << e;  // exactly the class's entries written
      EXPECT_EQ(std::isnan(b[e]), !in_class) << e;
      if (!in_class) continue;
      ++written;
      // Relative to the largest factor: an entry's Coulomb and exchange
      // products may nearly cancel.
      EXPECT_NEAR(b[e], a[e], 1e-15 * ma) << e;
    }
    EXPECT_EQ(written, c.n[0] * c.n[1] * c.n[2] * c.n[3]);
    EXPECT_NEAR(mb, ma, 1e-15 * ma);
  }
}

TEST(DensityFactors, NoExchangeLeavesTheCoulombProducts) {
  std::mt19937_64 rng(22);
  const int32_t nbf = 10;
  std::vector<double> D;
  random_symmetric(rng, nbf, D);
  const auto at = [&](int32_t r, int32_t c) { return D[(r - 1) + nbf * (c - 1)]; };
  for (const FactorCase& c : kFactorCases) {
    double d[256], m = 0;
    c.closed(c.first[0], c.first[1], c.first[2], c.first[3], 1.5, D.data(), d, m, nbf, 0.0);
    for (int32_t e = 0; e < 256; ++e) {
      // d was not filled beforehand, so entries outside the class must not be compared.
      if (comp(e, 0) >= c.n[0] || comp(e, 1) >= c.n[1] || comp(e, 2) >= c.n[2] || comp(e, 3) >= c.n[3]) continue;
      // For first = {1, 9, 5, 10} and e = 72, components (1, 0, 2, 0), this is 1.5 D(2, 9) D(7,
      // 10).
      const double want = 1.5 * at(c.first[0] + comp(e, 0), c.first[1] + comp(e, 1)) *
                          at(c.first[2] + comp(e, 2), c.first[3] + comp(e, 3));
      EXPECT_DOUBLE_EQ(d[e], want) << e;
    }
  }
}

}  // namespace
