#include "abinitio/kernels/diagkernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dframe.h"
#include "abinitio/kernels/dkernels_testkit.h"

namespace {

using ov::oracle::Shell;
using Vec = std::array<double, 3>;

enum class K { e0000, e0101, e1111, e2020, e2121, e2222 };

struct KernelInfo {
  const char* name;
  int typeA, typeB;  // kernel order
  int words;
};
KernelInfo info(K k) {
  switch (k) {
    case K::e0000: return {"e0000_", 0, 0, 1};
    case K::e0101: return {"e0101_", 0, 1, 16};
    case K::e1111: return {"e1111_", 1, 1, 256};
    case K::e2020: return {"e2020_", 2, 0, 36};
    case K::e2121: return {"e2121_", 2, 1, 576};
    case K::e2222: return {"e2222_", 2, 2, 1296};
  }
  return {};
}
bool is_d(K k) { return info(k).typeA == 2; }

void ensure_tables() {
  static const bool built = [] {
    sfsmalli_();
    srysinit_();
    return true;
  }();
  (void)built;
}

// One shell pair in kernel order with the engine's tables: exgen_ over the
// distinct shells, the frame of (A B|A B) from frmps_.
struct Pair {
  std::vector<Shell> shells;  // 1 (one shell twice) or 2
  ov::oracle::EngineArrays arrays;
  std::vector<double> exps, E, coef;
  std::vector<int32_t> atoms, offsets;
  double G[9] = {};
  ov::kernels::DiagPair p;

  Pair(const Shell& a, const Shell& b, bool same = false) {
    ensure_tables();
    shells = same ? std::vector<Shell>{a} : std::vector<Shell>{a, b};
    std::vector<ov::oracle::Atom> at;
    for (size_t i = 0; i < shells.size(); ++i) {
      shells[i].atom = static_cast<int32_t>(i + 1);
      at.push_back({"X", shells[i].centre});
    }
    arrays = ov::oracle::engine_arrays(shells, at);
    const int32_t nt = arrays.nprim;
    exps.assign(nt, 0.0);
    atoms.assign(nt, 0);
    E.assign(static_cast<size_t>(nt) * nt, 0.0);
    offsets.assign(arrays.nshell, 0);
    coef.assign(4 * static_cast<size_t>(nt), 0.0);
    exgen_(arrays.nshell, arrays.shell_info.data(), arrays.nprim, arrays.EXX.data(), arrays.CXX.data(), arrays.natoms,
           arrays.coords.data(), exps.data(), atoms.data(), nt, E.data(), offsets.data(), coef.data());
    p.A = view(0);
    p.B = view(same ? 0 : 1);
    p.ld = nt;
    p.K = E.data();
    p.same_shell = same ? -1 : 0;
    double rcd, rcd2;
    const double* A = shell(0).centre.data();
    const double* B = shell(1).centre.data();
    frmps_(A, B, A, B, p.frame.R, p.frame.R2, rcd, rcd2, p.frame.cost, p.frame.sint, G, p.frame.xC, p.frame.yC,
           p.frame.zC);
    p.frame.M = G;
  }
  const Shell& shell(int k) const { return shells[shells.size() == 1 ? 0 : k]; }
  ov::kernels::DiagShell view(int s) const {
    const int32_t first = arrays.shell_info[5 * s + 2] - 1;
    return {arrays.shell_info[5 * s + 1], arrays.EXX.data() + first, coef.data() + 4 * first, offsets[s],
            shells[s].centre.data()};
  }
  std::vector<double> run(K k) const {
    ensure_tables();
    std::vector<double> b(info(k).words, std::numeric_limits<double>::quiet_NaN());
    switch (k) {
      case K::e0000: e0000_(b.data(), p); break;
      case K::e0101: e0101_(b.data(), p); break;
      case K::e1111: e1111_(b.data(), p); break;
      case K::e2020: e2020_(b.data(), p); break;
      case K::e2121: e2121_(b.data(), p); break;
      case K::e2222: e2222_(b.data(), p); break;
    }
    return b;
  }
  // The oracle's (A B|A B), the fourth shell fastest.
  std::vector<double> oracle() const {
    return ov::oracle::eri_block(shell(0), shell(1), shell(0), shell(1), ov::oracle::Layout::d_fastest);
  }
  // Largest T = rho |P - Q|^2 over the primitive quartets.
  double largest_T() const {
    double t = 0.0;
    const Shell &a = shell(0), &b = shell(1);
    double d2 = 0.0;
    for (int x = 0; x < 3; ++x) d2 += (a.centre[x] - b.centre[x]) * (a.centre[x] - b.centre[x]);
    for (double a1 : a.exps)
      for (double b1 : b.exps)
        for (double a2 : a.exps)
          for (double b2 : b.exps) {
            const double z = a1 + b1, e = a2 + b2, s = b1 / z - b2 / e;
            t = std::max(t, z * e / (z + e) * s * s * d2);
          }
    return t;
  }
};

// Words of the block that are diagonal entries V(f, f).
bool diagonal(K k, int pos) {
  const int nf = static_cast<int>(std::lround(std::sqrt(info(k).words)));
  return pos % (nf + 1) == 0;
}

// The kernel's words against the oracle's: s/sp blocks whole, d blocks on
// their diagonal (the rest must be exactly 0).  Relative to the oracle's
// largest diagonal magnitude.
double deviation(K k, const std::vector<double>& got, const std::vector<double>& ref) {
  double d = 0.0, m = 0.0;
  for (size_t e = 0; e < ref.size(); ++e) {
    if (is_d(k) && !diagonal(k, static_cast<int>(e))) continue;
    d = std::max(d, std::fabs(got[e] - ref[e]));
    m = std::max(m, std::fabs(ref[e]));
  }
  return d / m;
}

int nonzero_off_diagonal(K k, const std::vector<double>& got) {
  int n = 0;
  for (size_t e = 0; e < got.size(); ++e)
    if (!diagonal(k, static_cast<int>(e)) && !(got[e] == 0.0)) ++n;
  return n;
}

Shell unit(int type, Vec centre = {0.0, 0.0, 0.0}) { return dtest::unit_shell(type, centre, {1.0}); }

// ---------------------------------------------------------------------------
// One-centre values: one primitive per shell, exponent 1, coefficients 1,
// pair factors 1.  Reference: a closed-form McMurchie-Davidson evaluation in
// 30-digit arithmetic; the oracle agrees with each figure (checked below).
struct OneCentre {
  K kernel;
  const char* what;
  int pos;
  double value;
};
const OneCentre kOneCentre[] = {
    {K::e0000, "(ss|ss) = 2 pi^(5/2)/8", 0, 4.373354581906215},
    {K::e0101, "(s s|s s)", 0, 4.373354581906215},
    {K::e0101, "(s x|s x)", 4 * 1 + 1, 0.1822231075794257},
    {K::e1111, "(x x|x x)", 64 * 1 + 16 * 1 + 4 * 1 + 1, 0.2232233067847964},
    {K::e1111, "(x y|x y)", 64 * 1 + 16 * 2 + 4 * 1 + 2, 0.01366673306845692},
    {K::e2020, "(xx s|xx s)", 0, 0.2232233067847964},
    {K::e2020, "(yy s|yy s)", 7, 0.2232233067847964},
    {K::e2020, "(zz s|zz s)", 14, 0.2232233067847964},
    {K::e2020, "(xy s|xy s)", 21, 0.01366673306845692},
    {K::e2020, "(xz s|xz s)", 28, 0.01366673306845692},
    {K::e2020, "(yz s|yz s)", 35, 0.01366673306845692},
    {K::e2121, "(xx s|xx s)", 0, 0.2232233067847964},
    {K::e2121, "(xx x|xx x)", 25, 0.0593038595649113},
    {K::e2222, "(xx xx|xx xx)", 0, 0.1164214485868775},
    {K::e2222, "(xx yy|xx yy)", 37 * 1, 0.01164316172870772},
    {K::e2222, "(xy xy|xy xy)", 37 * (6 * 3 + 3), 0.01164316172870772},
};

TEST(diagkernels, OneCentreValues) {
  for (const OneCentre& c : kOneCentre) {
    SCOPED_TRACE(std::string(info(c.kernel).name) + " " + c.what);
    const bool same = c.kernel == K::e2222;
    const Pair pr(unit(info(c.kernel).typeA), unit(info(c.kernel).typeB), same);
    const std::vector<double> b = pr.run(c.kernel);
    EXPECT_NEAR(b[c.pos], c.value, 1e-12 * c.value);
    EXPECT_NEAR(pr.oracle()[c.pos], c.value, 1e-12 * c.value);
    for (double v : b) EXPECT_FALSE(std::isnan(v));
    if (is_d(c.kernel)) {
      EXPECT_EQ(nonzero_off_diagonal(c.kernel, b), same ? 30 : 0);
    }
  }
}

TEST(diagkernels, NormalisedXyEntryOfE2020) {
  const Pair pr(unit(2), unit(0));
  std::vector<double> b = pr.run(K::e2020);
  double products[4518];
  int32_t ranges[42];
  setnorm_(products, ranges);
  const int first = ranges[2 * 15 - 2], last = ranges[2 * 15 - 1];
  ASSERT_EQ(last - first + 1, 36);
  vnormdd_(last - first + 1, products + first - 1, b.data());
  // 0.01366673306845692 x 1.73205080756888^2 (the engine's sqrt 3).
  EXPECT_NEAR(b[21], 0.04100019920537, 1e-13);
  EXPECT_NEAR(b[0], 0.2232233067847964, 1e-12 * 0.2232233067847964);
}

// e2222_ with the flag on one shell: the copies of (i j|i j) are the
// integrals of the same product function, and equal the unflagged values.
TEST(diagkernels, SameShellCopiesOfE2222) {
  dtest::Lcg rng(26);
  const Shell d = dtest::make_shell(2, {0.3, -0.2, 0.5}, 2, rng);
  const Pair flagged(d, d, true);
  Pair plain(d, d, true);
  plain.p.same_shell = 0;
  const std::vector<double> b = flagged.run(K::e2222), full = plain.run(K::e2222);
  const double scale = dtest::block_max(full);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      const int f = 6 * i + j, g = 6 * j + i;
      EXPECT_EQ(b[37 * g], b[37 * f]);
      EXPECT_EQ(b[36 * f + g], b[37 * f]);
      EXPECT_EQ(b[36 * g + f], b[37 * f]);
      EXPECT_NEAR(b[37 * f], full[37 * f], 1e-13 * scale);
    }
  // f = (xx, yy), g = (yy, xx) of the unit shell.
  const Pair one(unit(2), unit(2), true);
  const std::vector<double> u = one.run(K::e2222);
  EXPECT_EQ(u[36 * 1 + 6], u[37 * 1]);
  EXPECT_EQ(u[36 * 6 + 1], u[37 * 1]);
}

// ---------------------------------------------------------------------------
// Against the oracle on two-centre pairs.
struct OracleCase {
  const char* label;
  int nA, nB;   // primitives
  Vec B;        // B - A
  uint64_t seed;
};
const OracleCase kOracleCases[] = {
    {"1 x 1", 1, 1, {0.4, -0.7, 1.1}, 1},
    {"2 x 1", 2, 1, {-1.2, 0.3, 0.2}, 2},
    {"1 x 3", 1, 3, {0.0, 0.0, 1.4}, 3},
    {"3 x 2", 3, 2, {0.9, 0.8, -0.6}, 4},
    {"3 x 3 one centre", 3, 3, {0.0, 0.0, 0.0}, 5},
};
// The d diagonals against the oracle, relative to the largest diagonal
// value.  The Rys tables reproduce the Boys moments to about 3e-9; with
// mixed-sign contractions the diagonal of the 3 x 2 case then lies 3.6e-8
// (e2020_) to 4.4e-8 (e2222_) from the oracle, as the class 15 kernel's
// block does there (3.3e-8).
constexpr double kRysTolerance = 1e-7;

const K kAll[] = {K::e0000, K::e0101, K::e1111, K::e2020, K::e2121, K::e2222};

TEST(diagkernels, RandomPairsAgainstOracle) {
  for (K k : kAll)
    for (const OracleCase& c : kOracleCases) {
      SCOPED_TRACE(std::string(info(k).name) + " " + c.label);
      dtest::Lcg rng(c.seed);
      const Vec A = {0.25, -0.1, 0.3};
      const Vec B = {A[0] + c.B[0], A[1] + c.B[1], A[2] + c.B[2]};
      const Pair pr(dtest::make_shell(info(k).typeA, A, c.nA, rng), dtest::make_shell(info(k).typeB, B, c.nB, rng));
      ASSERT_LT(pr.largest_T(), 20.0);
      const std::vector<double> b = pr.run(k);
      // Closed form against the 1e-10 Boys table; Rys interpolation for d.
      EXPECT_LT(deviation(k, b, pr.oracle()), is_d(k) ? kRysTolerance : 5e-10);
      if (is_d(k)) {
        EXPECT_EQ(nonzero_off_diagonal(k, b), 0);
      }
    }
}

// Seven-primitive shells: 49 primitive pairs, past the fixed 36-entry lists.
TEST(diagkernels, SevenPrimitiveShells) {
  const std::vector<double> exps = {12.0, 5.1, 2.3, 1.1, 0.55, 0.3, 0.16};
  for (K k : kAll) {
    SCOPED_TRACE(info(k).name);
    dtest::Lcg rng(77);
    const Pair pr(dtest::make_shell(info(k).typeA, {0.0, 0.0, 0.0}, 7, rng, exps),
                  dtest::make_shell(info(k).typeB, {0.3, 0.2, 0.45}, 7, rng, exps));
    ASSERT_LT(pr.largest_T(), 20.0);
    EXPECT_LT(deviation(k, pr.run(k), pr.oracle()), is_d(k) ? kRysTolerance : 5e-10);
  }
}

// A pair whose cross quartets reach T = 20.5, just past the asymptotic
// switch: there the switch, shared with the class kernels, costs up to
// 1e-8 of the block's largest value.
TEST(diagkernels, JustAboveTheAsymptoticSwitch) {
  // Bra and ket pairs (1, 0.1) and (1, 10): rho = 1, zP - zQ = R (10/11 - 1/11).
  const double R = std::sqrt(20.5) / (9.0 / 11.0);
  for (K k : {K::e0000, K::e0101, K::e1111}) {
    SCOPED_TRACE(info(k).name);
    const Shell a = dtest::unit_shell(info(k).typeA, {0.0, 0.0, 0.0}, {1.0});
    const Shell b = dtest::unit_shell(info(k).typeB, {0.0, 0.0, R}, {0.1, 10.0});
    const Pair pr(a, b);
    EXPECT_NEAR(pr.largest_T(), 20.5, 1e-9);
    EXPECT_LT(deviation(k, pr.run(k), pr.oracle()), 2e-8);
  }
}

// The s/sp kernels with a general second pair: C away from A, theta != 0,
// yC != 0, M the identity, against the oracle's (A B|C D) with D = C + R
// (sin t, 0, cos t).
TEST(diagkernels, GeneralSecondPair) {
  struct Placement {
    Vec C;
    double theta;
  };
  const Placement kPlacements[] = {{{0.7, -0.45, 0.3}, 0.6}, {{-0.3, 0.8, -0.5}, 2.2}, {{0.0, 0.35, 0.9}, -1.0}};
  for (K k : {K::e0000, K::e0101, K::e1111})
    for (const Placement& pl : kPlacements) {
      SCOPED_TRACE(std::string(info(k).name) + " theta " + std::to_string(pl.theta));
      dtest::Lcg rng(9);
      const double R = 1.3;
      Shell a = dtest::make_shell(info(k).typeA, {0.0, 0.0, 0.0}, 2, rng);
      Shell b = dtest::make_shell(info(k).typeB, {0.0, 0.0, R}, 2, rng);
      Pair pr(a, b);
      const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      pr.p.frame = {R, R * R, std::cos(pl.theta), std::sin(pl.theta), I, pl.C[0], pl.C[1], pl.C[2]};
      Shell c = a, d = b;
      c.centre = pl.C;
      d.centre = {pl.C[0] + R * std::sin(pl.theta), pl.C[1], pl.C[2] + R * std::cos(pl.theta)};
      const std::vector<double> ref = ov::oracle::eri_block(a, b, c, d, ov::oracle::Layout::d_fastest);
      EXPECT_LT(deviation(k, pr.run(k), ref), 5e-10);
    }
}

// The sum of squares of an e1111_ block is the same for every M.
TEST(diagkernels, E1111SumOfSquaresDoesNotDependOnM) {
  dtest::Lcg rng(11);
  Pair pr(dtest::make_shell(1, {0, 0, 0}, 2, rng), dtest::make_shell(1, {0.2, -0.9, 0.7}, 3, rng));
  const auto sumsq = [](const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return s;
  };
  const double ref = sumsq(pr.run(K::e1111));
  for (int t = 0; t < 3; ++t) {
    const std::array<double, 9> m = dtest::random_rotation(rng);
    pr.p.frame.M = m.data();
    EXPECT_NEAR(sumsq(pr.run(K::e1111)), ref, 1e-12 * ref);
  }
}

// The e2121_ diagonal is the diagonal of the class 18 kernel's block of
// (a b|a b), scale 1, thresholds 0.
TEST(diagkernels, E2121MatchesTheClass18Block) {
  dtest::Lcg rng(18);
  const Pair pr(dtest::make_shell(2, {0.1, 0.2, -0.3}, 3, rng), dtest::make_shell(1, {-0.6, 0.9, 0.4}, 2, rng));
  const ov::kernels::DiagShell &a = pr.p.A, &b = pr.p.B;
  std::vector<double> full(576);
  const ov::kernels::ShellArg sh[4] = {{a.nprim, a.exps, a.coef, a.off},
                                       {b.nprim, b.exps, b.coef, b.off},
                                       {a.nprim, a.exps, a.coef, a.off},
                                       {b.nprim, b.exps, b.coef, b.off}};
  const double* centres[4] = {a.centre, b.centre, a.centre, b.centre};
  ov::kernels::QuartetArgs q = ov::kernels::from_kernel_order(sh, centres, 1.0, pr.p.ld, pr.p.K);
  q.same_abcd = true;
  ov::kernels::Workspace work;
  sx2121_(full.data(), q, work);
  const std::vector<double> d = pr.run(K::e2121);
  const double scale = dtest::block_max(full);
  for (int f = 0; f < 24; ++f) EXPECT_NEAR(d[25 * f], full[25 * f], 1e-12 * scale) << "f " << f;
}

// Two atoms 60 bohr apart: every pair factor underflows, the blocks are 0.
TEST(diagkernels, DistantPairGivesZeros) {
  for (K k : kAll) {
    SCOPED_TRACE(info(k).name);
    dtest::Lcg rng(60);
    const Pair pr(dtest::make_shell(info(k).typeA, {0, 0, 0}, 2, rng, {4.0, 1.5}),
                  dtest::make_shell(info(k).typeB, {0, 36.0, 48.0}, 2, rng, {3.0, 2.0}));
    for (double v : pr.run(k)) EXPECT_EQ(v, 0.0);
  }
}

// Boys branches of e0000_: ket pair at xC = 2, zC = 4 from a one-centre bra
// (rho = 1): T = 20 exactly takes the asymptotic form, T = 19.99 the table.
TEST(diagkernels, BoysBranchOfE0000) {
  const Pair pr(unit(0), unit(0));
  ov::kernels::DiagPair p = pr.p;
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ensure_tables();
  struct Row {
    double xC, zC, T;
  };
  const Row rows[] = {{2.0, 4.0, 20.0}, {2.0, std::sqrt(19.99 - 4.0), 19.99}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.T);
    p.frame = {0.0, 0.0, 1.0, 0.0, I, r.xC, 0.0, r.zC};
    double v = -1.0;
    e0000_(&v, p);
    if (r.T == 20.0) {
      // (2 pi^(5/2) / 2)(1/2) / sqrt(4) F0(20), F0 = sqrt(pi/4 / 20).
      const double asym = 34.98683665524972 / 2.0 * 0.5 / 2.0 * std::sqrt(0.785398163397448 / 20.0);
      EXPECT_NEAR(v, asym, 1e-14 * asym);
    } else {
      Shell c = unit(0, {r.xC, 0.0, r.zC});
      const double ref = ov::oracle::eri_block(unit(0), unit(0), c, c, ov::oracle::Layout::d_fastest)[0];
      EXPECT_NEAR(v, ref, 2e-10 * ref);
    }
  }
}

}  // namespace

namespace {

// A same-shell flag on two shells would copy wrong values, a zero p
// coefficient give an undefined s/p ratio: both are assertion failures.
TEST(diagkernelsDeathTest, Preconditions) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dtest::Lcg rng(3);
  Pair dd(dtest::make_shell(2, {0, 0, 0}, 1, rng), dtest::make_shell(2, {0, 0, 1}, 1, rng));
  dd.p.same_shell = -1;
  EXPECT_DEATH(dd.run(K::e2222), "same-shell flag names two shells");
  for (K k : {K::e0101, K::e2121}) {
    Shell sp = dtest::make_shell(1, {0, 0, 1}, 2, rng);
    sp.cp[1] = 0.0;
    const Pair pr(dtest::make_shell(info(k).typeA, {0, 0, 0}, 1, rng), sp);
    EXPECT_DEATH(pr.run(k), "zero p coefficient");
  }
#endif
}

}  // namespace
