#include "abinitio/twoint/bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "abinitio/basis/basis_test_support.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/twoint/batch_test_support.h"

namespace {

using ov::twoint::testing::BatchJob;

// Engine arrays of a built-in basis for water at G1.
ov::oracle::EngineArrays water_arrays(const char* basis) {
  const std::vector<int32_t> z = {8, 1, 1};
  const BasisArrays b = ov::basis::testing::build(basis, z);
  ov::oracle::EngineArrays e;
  e.nshell = b.nshell;
  e.nprim = b.nprim;
  e.natoms = 3;
  e.shell_info.assign(b.shell_info.begin(), b.shell_info.begin() + 5 * b.nshell);
  e.EXX.assign(b.EXX.begin(), b.EXX.begin() + b.nprim);
  e.CXX.assign(b.CXX.begin(), b.CXX.begin() + 4 * b.nprim);
  for (const auto& a : ov::oracle::water_g1()) e.coords.insert(e.coords.end(), a.xyz.begin(), a.xyz.end());
  return e;
}

// intbnd_ with a pair list of `capacity` and a buffer of `buffer_words`.
std::vector<double> bounds_of(const BatchJob& job, int32_t capacity, int64_t buffer_words, double fill = 0.0) {
  const int32_t n = job.b.nshell, nclass = job.has_d() ? 21 : 6, largest = job.has_d() ? 1296 : 256;
  std::vector<int32_t> list(6 * static_cast<size_t>(capacity) * nclass, 0);
  std::vector<double> buffer(static_cast<size_t>(buffer_words), 0.0);
  std::vector<int32_t> shell_pairs(static_cast<size_t>(n) * n);
  std::vector<double> B(static_cast<size_t>(n) * n, fill);
  intbnd_(job.b, capacity, nclass, list.data(), largest, buffer_words, buffer.data(), shell_pairs.data(), B.data());
  return B;
}

// The oracle's bound of shells (I, J): sqrt of the largest |value| of the
// whole block (I J|I J) over normalised functions (d xy, xz, yz times sqrt 3).
double oracle_bound(const BatchJob& job, int32_t I, int32_t J) {
  const ov::oracle::Shell a = job.oracle_shell(I), b = job.oracle_shell(J);
  const std::vector<double> v = ov::oracle::eri_block(a, b, a, b, ov::oracle::Layout::d_fastest);
  const int na = ov::oracle::components(a), nb = ov::oracle::components(b);
  const auto f = [](const ov::oracle::Shell& s, int c) { return s.type == 2 && c >= 3 ? 1.73205080756888 : 1.0; };
  double m = 0.0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < na; ++k)
        for (int l = 0; l < nb; ++l) {
          const double x = v[l + nb * (k + na * (j + nb * i))] * f(a, i) * f(b, j) * f(a, k) * f(b, l);
          m = std::max(m, std::fabs(x));
        }
  return std::sqrt(m);
}

double at(const std::vector<double>& B, int32_t n, int32_t i, int32_t j) {
  return B[(i - 1) + static_cast<size_t>(n) * (j - 1)];
}

// One s shell of one primitive, exponent 1, coefficient 1: B(1, 1) =
// sqrt((ss|ss)) = sqrt(2 pi^(5/2) / 8) = sqrt(4.373354581906215).
TEST(bounds, OneSShell) {
  ov::oracle::Shell s;
  s.type = 0;
  s.atom = 1;
  s.exps = {1.0};
  s.cs = {1.0};
  s.cp = {0.0};
  s.cd = {0.0};
  const BatchJob job({s}, {{"X", {0.5, -0.25, 1.0}}});
  const std::vector<double> B = bounds_of(job, 4, 300);
  ASSERT_EQ(B.size(), 1u);
  EXPECT_NEAR(B[0], 2.0912566991898, 1e-12);
}

TEST(bounds, NoShellsLeaveTheBoundsAsPassed) {
  const BatchJob job(std::vector<ov::oracle::Shell>{}, std::vector<ov::oracle::Atom>{});
  double B[4] = {7.0, 7.0, 7.0, 7.0};
  int32_t list[6] = {};
  double buffer[300];
  int32_t pairs[1];
  intbnd_(job.b, 1, 6, list, 256, 300, buffer, pairs, B);
  for (double v : B) EXPECT_EQ(v, 7.0);
}

// Water 6-31G* at G1, built-in basis (shells O s, sp, sp, d, H s, s twice).
// Reference: Debian psi4 1.3.2, MintsHelper ao_eri over functions scaled to
// unit self-overlap, puream false, diagonal maxima grouped by engine shell
// (testdata/bounds_psi4_figures.py).  The built-in basis holds
// single-precision numbers, hence 1e-6 relative.
TEST(bounds, Water631GStarAgainstPsi4) {
  const BatchJob job(water_arrays("6-31G*"));
  ASSERT_EQ(job.b.nshell, 8);
  const std::vector<int32_t> types = {0, 1, 1, 2, 0, 0, 0, 0};
  for (int32_t s = 1; s <= 8; ++s) EXPECT_EQ(job.type(s), types[s - 1]) << s;
  const std::vector<double> B = bounds_of(job, 100, 20000);
  struct Figure {
    int32_t i, j;
    double value;
  };
  const Figure figures[] = {{1, 1, 2.186423039604}, {2, 2, 1.066243566275}, {4, 4, 0.874194175345},
                            {1, 4, 0.045172869012}, {2, 4, 0.509295156946}, {5, 6, 0.573954015778}};
  for (const Figure& f : figures) {
    EXPECT_NEAR(at(B, 8, f.i, f.j), f.value, 1e-6 * f.value) << f.i << "," << f.j;
    EXPECT_EQ(at(B, 8, f.j, f.i), at(B, 8, f.i, f.j));
  }
  double sum = 0.0;
  for (int32_t i = 1; i <= 8; ++i)
    for (int32_t j = i; j <= 8; ++j) sum += at(B, 8, i, j);
  EXPECT_NEAR(sum, 17.650795117510, 1e-6 * 17.650795117510);
}

// Every pair against the oracle over the engine's own shells, B symmetric
// and filled; a capacity of 1 and a buffer one word past the largest block
// (a flush after every pair) give the same bits as one large batch.
struct BasisCase {
  const char* basis;
  int32_t nshell, d_shells;
};
const BasisCase kBases[] = {{"6-31G*", 8, 1}, {"6-31G(2D,2P)", 13, 2}};

TEST(bounds, WaterAgainstOracle) {
  for (const BasisCase& c : kBases) {
    SCOPED_TRACE(c.basis);
    const BatchJob job(water_arrays(c.basis));
    const int32_t n = job.b.nshell;
    ASSERT_EQ(n, c.nshell);
    int32_t d = 0, p_only = 0;
    for (int32_t s = 1; s <= n; ++s) {
      d += job.type(s) == 2;
      p_only += job.type(s) == 1 && job.arrays.shell_info[5 * (s - 1) + 4] != 0;
    }
    EXPECT_EQ(d, c.d_shells);
    if (c.d_shells == 2) {
      EXPECT_GT(p_only, 0);  // the H p shells of (2D,2P)
    }
    const std::vector<double> B = bounds_of(job, 1000, 100000, -1.0);
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) {
        const double ref = oracle_bound(job, std::min(i, j), std::max(i, j));
        EXPECT_NEAR(at(B, n, i, j), ref, 1e-8 * ref) << i << "," << j;
      }
    const std::vector<double> tight = bounds_of(job, 1, 1297, -1.0);
    EXPECT_EQ(tight, B);
  }
}

}  // namespace

namespace {

TEST(boundsDeathTest, CallerGuarantees) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const BatchJob job(water_arrays("6-31G*"));
  std::vector<int32_t> list(6 * 21 * 10), pairs(64);
  std::vector<double> buffer(20000), B(64);
  EXPECT_DEATH(intbnd_(job.b, 0, 21, list.data(), 1296, 20000, buffer.data(), pairs.data(), B.data()),
               "holds no pair");
  EXPECT_DEATH(intbnd_(job.b, 10, 21, list.data(), 1296, 1296, buffer.data(), pairs.data(), B.data()),
               "does not exceed the largest block");
  EXPECT_DEATH(intbnd_(job.b, 10, 6, list.data(), 256, 20000, buffer.data(), pairs.data(), B.data()),
               "class past nclass");
#endif
}

}  // namespace
