// Planar d-class kernels against the integral oracle (McMurchie-Davidson in
// long double), on inputs built by exgen_.  The kernels hold 2 pi^(5/2) as
// 34.98683547973633, so every reference is the oracle's block in kernel
// order times 34.98683547973633 / (2 pi^(5/2)) and the symmetry weight.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/planar_family.h"

using ov::oracle::Atom;
using ov::oracle::Shell;

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;
const double kScale = static_cast<double>(34.98683547973633L / (2.0L * std::pow(kPiL, 2.5L)));

// Tolerances relative to the largest magnitude of the reference block: the
// Rys interpolation sets the level of closed-form components, the
// single-precision Gauss-Hermite nodes that of the others.
constexpr double kTolClosed = 2e-8;
constexpr double kTolGh = 2e-6;

class RysTables : public ::testing::Environment {
 public:
  void SetUp() override { srysinit_(); }
};
[[maybe_unused]] ::testing::Environment* const kRys = ::testing::AddGlobalTestEnvironment(new RysTables);

// ---- the nine members behind one call shape ---------------------------------

struct Args {
  int32_t n[4];
  const double* exps[4];
  const double* coef[4];
  const double* R[4];
  double weight;
  int32_t ld;
  const double* M;
  int32_t off[4];
};
using Call = void (*)(double* block, const Args& a, int32_t f1, int32_t f2);

// The record of the call shape, flag f1 and f2 as the member names them:
// fcd (or fabcd for sy2020_ and sy2121_) and fab.
ov::kernels::QuartetArgs record(const Args& a) {
  const ov::kernels::ShellArg sh[4] = {{a.n[0], a.exps[0], a.coef[0], a.off[0]},
                                       {a.n[1], a.exps[1], a.coef[1], a.off[1]},
                                       {a.n[2], a.exps[2], a.coef[2], a.off[2]},
                                       {a.n[3], a.exps[3], a.coef[3], a.off[3]}};
  return ov::kernels::from_kernel_order(sh, a.R, a.weight, a.ld, a.M);
}
template <void (*K)(double*, const ov::kernels::QuartetArgs&, ov::kernels::Workspace&)>
void call(double* b, const Args& a, int32_t fcd, int32_t fab, int32_t fabcd) {
  ov::kernels::QuartetArgs q = record(a);
  q.same_cd = (fcd & 1) != 0, q.same_ab = (fab & 1) != 0, q.same_abcd = (fabcd & 1) != 0;
  ov::kernels::Workspace work;
  K(b, q, work);
}

enum Kind { S = 0, SP = 1, D = 2 };

struct Member {
  std::string name;
  std::array<int, 4> kinds;  // kernel shells 1-4
  Call call;
  double limit;                 // screening limit on K
  int odd;                      // components of odd total y power
  bool all_gh;                  // every component by Gauss-Hermite rules
  std::vector<int> gh;          // 1-based positions of Gauss-Hermite components
};

// Odd-y counts (block size less the computed components) and Gauss-Hermite
// positions as the kernels are described (literal figures, not derived here).
const std::vector<Member>& members() {
  static const std::vector<Member> m = {
      {"sy2000",
       {D, S, S, S},
       [](double* b, const Args& a, int32_t, int32_t) { call<sy2000_>(b, a, 0, 0, 0); },
       30.0,
       2,
       false,
       {}},
      {"sy2100",
       {D, SP, S, S},
       [](double* b, const Args& a, int32_t, int32_t) { call<sy2100_>(b, a, 0, 0, 0); },
       30.0,
       10,
       false,
       {}},
      {"sy2200",
       {D, D, S, S},
       [](double* b, const Args& a, int32_t f, int32_t) { call<sy2200_>(b, a, f, 0, 0); },
       30.0,
       16,
       false,
       {}},
      {"sy2020",
       {D, S, D, S},
       [](double* b, const Args& a, int32_t f, int32_t) { call<sy2020_>(b, a, 0, 0, f); },
       30.0,
       16,
       true,
       {}},
      {"sy2120",
       {D, SP, D, S},
       [](double* b, const Args& a, int32_t, int32_t) { call<sy2120_>(b, a, 0, 0, 0); },
       30.0,
       68,
       false,
       {}},
      {"sy2211",
       {D, D, SP, SP},
       [](double* b, const Args& a, int32_t f1, int32_t f2) { call<sy2211_>(b, a, f1, f2, 0); },
       30.0,
       280,
       false,
       {6, 240, 123}},
      {"sy2121",
       {D, SP, D, SP},
       [](double* b, const Args& a, int32_t f, int32_t) { call<sy2121_>(b, a, 0, 0, f); },
       21.0,
       280,
       false,
       {26, 276, 151}},
      {"sy2220",
       {D, D, D, S},
       [](double* b, const Args& a, int32_t f, int32_t) { call<sy2220_>(b, a, f, 0, 0); },
       30.0,
       104,
       false,
       {1, 87, 44}},
      {"sy2221",
       {D, D, D, SP},
       [](double* b, const Args& a, int32_t f, int32_t) { call<sy2221_>(b, a, f, 0, 0); },
       30.0,
       424,
       false,
       // power 6 or 7 in x, in z, in y
       {1, 2, 4, 18, 98, 578, 345, 346, 348, 356, 396, 636, 173, 174, 176, 183, 191, 223, 271, 463, 751}},
  };
  return m;
}

const Member& member(const std::string& name) {
  for (const Member& m : members())
    if (m.name == name) return m;
  throw std::runtime_error("no member " + name);
}

// ---- block layout, as the tests see it ------------------------------------

int ncomp(int kind) { return kind == S ? 1 : kind == SP ? 4 : 6; }

int ypower(int kind, int c) {
  static const int sp[4] = {0, 0, 1, 0};
  static const int d[6] = {0, 2, 0, 1, 0, 1};
  return kind == S ? 0 : kind == SP ? sp[c] : d[c];
}

struct Index {
  int i[4];
};

// Components of a block in block order (kernel shell 4 fastest).
std::vector<Index> indices(const Member& m) {
  std::vector<Index> out;
  for (int a = 0; a < ncomp(m.kinds[0]); ++a)
    for (int b = 0; b < ncomp(m.kinds[1]); ++b)
      for (int c = 0; c < ncomp(m.kinds[2]); ++c)
        for (int d = 0; d < ncomp(m.kinds[3]); ++d) out.push_back({{a, b, c, d}});
  return out;
}

int position(const Member& m, const Index& x) {
  int p = 0;
  for (int k = 0; k < 4; ++k) p = p * ncomp(m.kinds[k]) + x.i[k];
  return p;
}

bool odd_y(const Member& m, const Index& x) {
  int y = 0;
  for (int k = 0; k < 4; ++k) y += ypower(m.kinds[k], x.i[k]);
  return y % 2 != 0;
}

bool is_gh(const Member& m, int pos0) {
  return m.all_gh || std::find(m.gh.begin(), m.gh.end(), pos0 + 1) != m.gh.end();
}

double block_max(const std::vector<double>& v) {
  double mx = 0.0;
  for (double x : v) mx = std::max(mx, std::fabs(x));
  return mx;
}

// ---- quartets -------------------------------------------------------------

// Shells (distinct ones), atoms, and the shell of each kernel shell.
struct Quartet {
  std::vector<Atom> atoms;
  std::vector<Shell> shells;
  std::array<int, 4> shell_of{0, 1, 2, 3};
};

Shell make_shell(int kind, int atom, const Atom& at, std::vector<double> exps) {
  Shell s;
  s.type = kind;
  s.atom = atom + 1;
  s.centre = at.xyz;
  s.exps = std::move(exps);
  const size_t n = s.exps.size();
  s.cs.assign(n, kind == D ? 0.0 : 1.0);
  s.cp.assign(n, kind == SP ? 1.0 : 0.0);
  s.cd.assign(n, kind == D ? 1.0 : 0.0);
  return s;
}

// The kernel's inputs from exgen_ over the quartet's shells.
struct Prepared {
  ov::oracle::EngineArrays ea;
  std::vector<double> exps, M, coef;
  std::vector<int32_t> atoms, offsets;
  std::array<std::array<double, 3>, 4> R{};

  explicit Prepared(const Quartet& q) : ea(ov::oracle::engine_arrays(q.shells, q.atoms)) {
    const int32_t nt = ea.nprim;
    exps.resize(nt);
    atoms.resize(nt);
    M.resize(static_cast<size_t>(nt) * nt);
    offsets.resize(ea.nshell);
    coef.resize(4 * static_cast<size_t>(nt));
    exgen_(ea.nshell, ea.shell_info.data(), ea.nprim, ea.EXX.data(), ea.CXX.data(), ea.natoms, ea.coords.data(),
           exps.data(), atoms.data(), nt, M.data(), offsets.data(), coef.data());
    shell_of = q.shell_of;
    for (int k = 0; k < 4; ++k) {
      const int32_t atom = ea.shell_info[5 * shell_of[k] + 3];
      for (int c = 0; c < 3; ++c) R[k][c] = ea.coords[3 * (atom - 1) + c];
    }
  }

  Args args(double weight) const {
    Args a{};
    for (int k = 0; k < 4; ++k) {
      const int s = shell_of[k];
      const int32_t first = ea.shell_info[5 * s + 2];
      a.n[k] = ea.shell_info[5 * s + 1];
      a.exps[k] = &ea.EXX[first - 1];
      a.coef[k] = &coef[4 * static_cast<size_t>(first - 1)];
      a.R[k] = R[k].data();
      a.off[k] = offsets[s];
    }
    a.weight = weight;
    a.ld = ea.nprim;
    a.M = M.data();
    return a;
  }

  std::array<int, 4> shell_of{};
};

std::vector<double> run(const Member& m, const Prepared& p, double weight, int32_t f1 = 0, int32_t f2 = 0) {
  std::vector<double> block(indices(m).size(), -7.0);  // every element must be written
  m.call(block.data(), p.args(weight), f1, f2);
  return block;
}

// The same with every y coordinate replaced.
std::vector<double> run_with_y(const Member& m, const Prepared& p, double weight, double y, int32_t f1, int32_t f2) {
  std::array<std::array<double, 3>, 4> R = p.R;
  Args a = p.args(weight);
  for (int k = 0; k < 4; ++k) {
    R[k][1] = y;
    a.R[k] = R[k].data();
  }
  std::vector<double> block(indices(m).size(), -7.0);
  m.call(block.data(), a, f1, f2);
  return block;
}

// The scaled oracle block in kernel order: canonical (A B|C D) = kernel
// shells (4 3|2 1), A's component fastest.
std::vector<double> reference(const Quartet& q, double weight) {
  const auto& s = q.shells;
  std::vector<double> b = ov::oracle::eri_block(s[q.shell_of[3]], s[q.shell_of[2]], s[q.shell_of[1]],
                                                s[q.shell_of[0]], ov::oracle::Layout::a_fastest);
  for (double& x : b) x *= kScale * weight;
  return b;
}

// Deterministic numbers for the random quartets.
class Random {
 public:
  explicit Random(uint64_t seed) : m_s(seed) {}
  double uniform(double lo, double hi) {
    m_s += 0x9E3779B97F4A7C15ull;
    uint64_t z = m_s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return lo + (hi - lo) * static_cast<double>(z >> 11) * 0x1.0p-53;
  }
  // Magnitude in [0.2, 1] with either sign.
  double coefficient() { return (uniform(0, 1) < 0.5 ? -1.0 : 1.0) * uniform(0.2, 1.0); }

 private:
  uint64_t m_s;
};

// Random shells of the member's kinds on up to four centres that share one
// y (0.7 bohr), spread in x and z; centre[k] is the atom and nprim[k] the
// primitive count of kernel shell k; kernel shells with one entry in
// shell_of are one shell.
Quartet random_quartet(const Member& m, std::array<int, 4> centre, std::array<int, 4> nprim,
                       std::array<int, 4> shell_of, uint64_t seed) {
  Random rnd(seed);
  Quartet q;
  q.shell_of = shell_of;
  const int natoms = *std::max_element(centre.begin(), centre.end()) + 1;
  for (int a = 0; a < natoms; ++a) q.atoms.push_back({"X", {rnd.uniform(-1.2, 1.2), 0.7, rnd.uniform(-1.2, 1.2)}});
  const int nshell = *std::max_element(shell_of.begin(), shell_of.end()) + 1;
  for (int s = 0; s < nshell; ++s) {
    const int k = static_cast<int>(std::find(shell_of.begin(), shell_of.end(), s) - shell_of.begin());
    // Exponents spread like a basis set's (ratio 3, or 2 for long
    // contractions): two nearby exponents with opposite coefficients would
    // cancel to a block far below its primitive integrals.
    std::vector<double> exps;
    const double ratio = nprim[k] > 3 ? 2.0 : 3.0;
    double e = rnd.uniform(0.3, 0.8);
    for (int i = 0; i < nprim[k]; ++i, e *= ratio) exps.push_back(e * rnd.uniform(0.9, 1.1));
    Shell sh = make_shell(m.kinds[k], centre[k], q.atoms[centre[k]], exps);
    for (int i = 0; i < nprim[k]; ++i) {
      if (sh.type != D) sh.cs[i] = rnd.coefficient();
      if (sh.type == SP) sh.cp[i] = rnd.coefficient();
      if (sh.type == D) sh.cd[i] = rnd.coefficient();
    }
    q.shells.push_back(sh);
  }
  return q;
}

// Every component within its tolerance of the reference, relative to the
// reference's largest magnitude.
void expect_matches(const Member& m, const std::vector<double>& got, const std::vector<double>& want,
                    double tol_closed, double tol_gh) {
  ASSERT_EQ(got.size(), want.size());
  const double mx = block_max(want);
  ASSERT_GT(mx, 0.0);
  for (size_t p = 0; p < got.size(); ++p) {
    const double tol = (is_gh(m, static_cast<int>(p)) ? tol_gh : tol_closed) * mx;
    EXPECT_NEAR(got[p], want[p], tol) << m.name << " position " << p + 1;
  }
}

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// ---- the table of cases ---------------------------------------------------

constexpr int32_t kTrue = -1;

struct Case {
  std::string member;
  std::array<int, 4> centre;  // atom of each kernel shell
  std::array<int, 4> nprim;
  std::array<int, 4> shell_of{0, 1, 2, 3};
  int32_t f1 = 0, f2 = 0;  // flags in the member's order
  double weight = 1.0;
  uint64_t seed = 1;
};

// Mirror rules of the flags, for the copy checks: F_CD exchanges kernel
// shells 1 and 2, F_AB shells 3 and 4, F_ABCD the bra and the ket pair.
enum class Mirror { cd, ab, abcd };

std::vector<Mirror> mirrors(const Case& c) {
  std::vector<Mirror> out;
  const std::string& n = c.member;
  if (n == "sy2211") {
    if (c.f1 & 1) out.push_back(Mirror::cd);
    if (c.f2 & 1) out.push_back(Mirror::ab);
  } else if (n == "sy2020" || n == "sy2121") {
    if (c.f1 & 1) out.push_back(Mirror::abcd);
  } else if (c.f1 & 1) {
    out.push_back(Mirror::cd);
  }
  return out;
}

Index mirrored(Index x, Mirror r) {
  if (r == Mirror::cd) std::swap(x.i[0], x.i[1]);
  if (r == Mirror::ab) std::swap(x.i[2], x.i[3]);
  if (r == Mirror::abcd) {
    std::swap(x.i[0], x.i[2]);
    std::swap(x.i[1], x.i[3]);
  }
  return x;
}

std::vector<Case> cases() {
  const std::array<int, 4> one = {1, 1, 1, 1}, two = {2, 2, 2, 2}, mixed = {3, 1, 2, 3}, three = {3, 2, 3, 2};
  std::vector<Case> out;
  uint64_t seed = 11;
  // Geometries: two centres as (AB|AB) and (AA|BB), three and four centres.
  for (const Member& m : members()) {
    out.push_back({m.name, {0, 1, 0, 1}, one, {0, 1, 2, 3}, 0, 0, 1.0, seed++});
    out.push_back({m.name, {0, 0, 1, 1}, two, {0, 1, 2, 3}, 0, 0, 0.5, seed++});
    out.push_back({m.name, {0, 1, 2, 0}, mixed, {0, 1, 2, 3}, 0, 0, 1.0, seed++});
    out.push_back({m.name, {0, 1, 2, 3}, three, {0, 1, 2, 3}, 0, 0, 2.0, seed++});
  }
  // Flags on shells that coincide accordingly.
  out.push_back({"sy2200", {0, 0, 1, 2}, {2, 2, 2, 1}, {0, 0, 1, 2}, kTrue, 0, 1.0, seed++});
  out.push_back({"sy2020", {0, 1, 0, 1}, {2, 3, 2, 3}, {0, 1, 0, 1}, kTrue, 0, 1.0, seed++});
  out.push_back({"sy2211", {0, 0, 1, 2}, {2, 2, 2, 1}, {0, 0, 1, 2}, kTrue, 0, 1.0, seed++});
  out.push_back({"sy2211", {0, 1, 2, 2}, {1, 2, 2, 2}, {0, 1, 2, 2}, 0, kTrue, 1.0, seed++});
  out.push_back({"sy2211", {0, 0, 1, 1}, {2, 2, 2, 2}, {0, 0, 1, 1}, kTrue, kTrue, 1.0, seed++});
  out.push_back({"sy2121", {0, 1, 0, 1}, {2, 2, 2, 2}, {0, 1, 0, 1}, kTrue, 0, 1.0, seed++});
  out.push_back({"sy2220", {0, 0, 1, 2}, {2, 2, 2, 2}, {0, 0, 1, 2}, kTrue, 0, 1.0, seed++});
  out.push_back({"sy2221", {0, 0, 1, 2}, {3, 3, 1, 2}, {0, 0, 1, 2}, kTrue, 0, 1.0, seed++});
  // 7-primitive shells in the bra: 49 pairs, past the 36 of a fixed list
  // (all of them kept where the bra sits on one centre).
  out.push_back({"sy2121", {0, 1, 0, 1}, {7, 7, 7, 1}, {0, 1, 2, 3}, 0, 0, 1.0, seed++});
  out.push_back({"sy2220", {0, 0, 1, 2}, {7, 7, 1, 1}, {0, 1, 2, 3}, 0, 0, 1.0, seed++});
  out.push_back({"sy2221", {0, 1, 2, 3}, {7, 7, 1, 1}, {0, 1, 2, 3}, 0, 0, 1.0, seed++});
  return out;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.member << " centres " << c.centre[0] << c.centre[1] << c.centre[2] << c.centre[3] << " primitives "
      << c.nprim[0] << c.nprim[1] << c.nprim[2] << c.nprim[3] << " shells " << c.shell_of[0] << c.shell_of[1]
      << c.shell_of[2] << c.shell_of[3] << " flags " << c.f1 << " " << c.f2 << " weight " << c.weight;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  std::string s = c.member + "_" + std::to_string(info.index);
  if (c.f1 & 1) s += "_flag1";
  if (c.f2 & 1) s += "_flag2";
  if (c.nprim[0] == 7) s += "_capacity";
  return s;
}

// Flagged and unflagged blocks of one quartet agree to rounding, except in
// sy2020_: its single-precision Gauss-Hermite rules treat the electron-1 and
// electron-2 moments differently, so (i1|i3) and (i3|i1) computed each in
// its own order differ by up to twice the rules' 7e-8 shift.
double flag_tolerance(const Member& m) { return m.all_gh ? 2e-7 : 1e-14; }

class PlanarCase : public ::testing::TestWithParam<Case> {};

TEST_P(PlanarCase, MatchesOracle) {
  const Case& c = GetParam();
  const Member& m = member(c.member);
  const Quartet q = random_quartet(m, c.centre, c.nprim, c.shell_of, c.seed);
  const Prepared p(q);
  const std::vector<double> got = run(m, p, c.weight, c.f1, c.f2);

  expect_matches(m, got, reference(q, c.weight), kTolClosed, kTolGh);

  // Odd total y power: exactly 0.0 (a positive zero, never written).
  int odd = 0;
  for (const Index& x : indices(m))
    if (odd_y(m, x)) {
      ++odd;
      const double v = got[position(m, x)];
      EXPECT_TRUE(v == 0.0 && !std::signbit(v)) << "position " << position(m, x) + 1 << " holds " << v;
    }
  EXPECT_EQ(odd, m.odd);

  // y is never read: NaN and 0 in place of the common y give the same bits.
  const std::vector<double> nan_y = run_with_y(m, p, c.weight, std::numeric_limits<double>::quiet_NaN(), c.f1, c.f2);
  const std::vector<double> zero_y = run_with_y(m, p, c.weight, 0.0, c.f1, c.f2);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(same_bits(nan_y[i], zero_y[i])) << "position " << i + 1;
    EXPECT_TRUE(same_bits(got[i], zero_y[i])) << "position " << i + 1;
  }

  // A flag on shells that coincide: the unflagged block, every component
  // equal to its mirror image bit for bit.
  const std::vector<Mirror> rules = mirrors(c);
  if (rules.empty()) return;
  const std::vector<double> plain = run(m, p, c.weight, 0, 0);
  const double tol = flag_tolerance(m) * block_max(plain);
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(got[i], plain[i], tol) << "position " << i + 1;
  for (Mirror r : rules)
    for (const Index& x : indices(m)) {
      const int a = position(m, x), b = position(m, mirrored(x, r));
      EXPECT_TRUE(same_bits(got[a], got[b])) << "positions " << a + 1 << " and " << b + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(planar, PlanarCase, ::testing::ValuesIn(cases()), case_name);

// ---- one-centre quartets --------------------------------------------------

// All centres at the origin, every exponent 1, unit coefficients, weight 1:
// K = 0, T = 0 (a Rys table point) and every pair factor 1.
Quartet one_centre(const Member& m) {
  Quartet q;
  q.atoms = {{"X", {0.0, 0.0, 0.0}}};
  for (int k = 0; k < 4; ++k) q.shells.push_back(make_shell(m.kinds[k], 0, q.atoms[0], {1.0}));
  return q;
}

class PlanarMember : public ::testing::TestWithParam<std::string> {};

TEST_P(PlanarMember, OneCentreQuartetMatchesOracleToTableAccuracy) {
  const Member& m = member(GetParam());
  const Quartet q = one_centre(m);
  const Prepared p(q);
  for (double M : p.M) ASSERT_EQ(M, 1.0);
  // Off the Gauss-Hermite components only the tables' 13 digits remain; a
  // kernel holding 34.98683665525 would be off by 3.4e-8.
  const std::vector<double> got = run(m, p, 1.0), want = reference(q, 1.0);
  expect_matches(m, got, want, 1e-11, kTolGh);
  // Each nonzero Gauss-Hermite component carries the single-precision nodes
  // and weights: 4e-9 to 7e-8 of itself off here.
  int nonzero_gh = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (is_gh(m, static_cast<int>(i)) && std::fabs(want[i]) > 1e-6 * block_max(want)) {
      ++nonzero_gh;
      EXPECT_GT(std::fabs(got[i] - want[i]), 1e-9 * std::fabs(want[i])) << "position " << i + 1;
    }
  EXPECT_EQ(nonzero_gh > 0, m.all_gh || !m.gh.empty());
}

// ---- screening --------------------------------------------------------------

// One primitive per shell; the pair under test (bra: kernel shells 1 and 2,
// or ket: 3 and 4) spans A at the origin and B at (dx, 0.4, dz) with
// exponents e1 and e2, the other pair sits on A.  K is the pair's exponent
// argument e1 e2 |AB|^2 / (e1 + e2), formed as the kernels form it.
struct Screen {
  Quartet q;
  double K = 0.0;
};

Screen pair_case(const Member& m, bool bra, double e1, double e2, double dx, double dz) {
  Screen s;
  s.q.atoms = {{"X", {0.0, 0.4, 0.0}}, {"X", {dx, 0.4, dz}}};
  const int far = bra ? 1 : 3;
  for (int k = 0; k < 4; ++k) {
    const int atom = k == far ? 1 : 0;
    const double e = (k == 0 || k == 2) ? e1 : e2;
    s.q.shells.push_back(make_shell(m.kinds[k], atom, s.q.atoms[atom], {e}));
  }
  const double r2 = (0.0 - dx) * (0.0 - dx) + (0.0 - dz) * (0.0 - dz);
  s.K = e1 * e2 * r2 / (e1 + e2);
  return s;
}

TEST_P(PlanarMember, PairAtTheLimitIsKeptAndJustAboveItDropped) {
  const Member& m = member(GetParam());
  // K exactly at the limit: 1 x 3 x 40 / 4 = 30 (40 = 6^2 + 2^2) and
  // 3 x 4 x 12.25 / 7 = 21 (12.25 = 3.5^2).  Moving B out by 0.5e-6 / limit
  // of its distance raises K by about 1e-6.
  const bool limit30 = m.limit == 30.0;
  const double e1 = limit30 ? 1.0 : 3.0, e2 = limit30 ? 3.0 : 4.0;
  const double dx = limit30 ? 6.0 : 3.5, dz = limit30 ? 2.0 : 0.0;
  const double out = 1.0 + 0.5e-6 / m.limit;
  for (bool bra : {true, false}) {
    const Screen at = pair_case(m, bra, e1, e2, dx, dz);
    ASSERT_EQ(at.K, m.limit);
    const Prepared p(at.q);
    expect_matches(m, run(m, p, 1.0), reference(at.q, 1.0), kTolClosed, kTolGh);

    const Screen above = pair_case(m, bra, e1, e2, dx * out, dz * out);
    ASSERT_GT(above.K, m.limit);
    ASSERT_LT(above.K, m.limit + 1.1e-6);
    const Prepared pa(above.q);
    for (double v : run(m, pa, 1.0)) EXPECT_EQ(v, 0.0) << (bra ? "bra" : "ket") << " pair above the limit";
  }
}

TEST_P(PlanarMember, QuartetOverTheLimitIsSkipped) {
  const Member& m = member(GetParam());
  // Bra: kernel shell 1 (exponent 1) on A, shell 2 on B with |AB|^2 = 40 and
  // two exponents giving K_ab = L/2 + 0.5 and L/2 - 0.5; ket: shells 3
  // (exponent 1) on C and 4 (exponent 3) on D with K_cd = 3 |CD|^2 / 4 = L/2.
  // Both bra pairs pass, the quartet sums are L + 0.5 (skipped) and L - 0.5.
  const double L = m.limit;
  Quartet q;
  const double cd2 = 4.0 * (L / 2.0) / 3.0;
  q.atoms = {{"X", {0.0, 0.4, 0.0}}, {"X", {6.0, 0.4, 2.0}}, {"X", {0.5, 0.4, -1.0}},
             {"X", {0.5 + std::sqrt(cd2), 0.4, -1.0}}};
  auto b_for = [](double K) { return K / (40.0 - K); };  // K = 40 b / (1 + b)
  const std::vector<double> b = {b_for(L / 2.0 + 0.5), b_for(L / 2.0 - 0.5)};
  q.shells.push_back(make_shell(m.kinds[0], 0, q.atoms[0], {1.0}));
  q.shells.push_back(make_shell(m.kinds[1], 1, q.atoms[1], b));
  q.shells.push_back(make_shell(m.kinds[2], 2, q.atoms[2], {1.0}));
  q.shells.push_back(make_shell(m.kinds[3], 3, q.atoms[3], {3.0}));
  if (q.shells[1].type != D) q.shells[1].cs = {0.8, -0.6};
  const Prepared p(q);
  const std::vector<double> got = run(m, p, 1.0);

  // The oracle over the kept quartets: shell 2 without its first primitive.
  Quartet kept = q;
  Shell& s2 = kept.shells[1];
  for (std::vector<double>* v : {&s2.exps, &s2.cs, &s2.cp, &s2.cd}) v->erase(v->begin());
  expect_matches(m, got, reference(kept, 1.0), kTolClosed, kTolGh);
}

std::vector<std::string> member_names() {
  std::vector<std::string> out;
  for (const Member& m : members()) out.push_back(m.name);
  return out;
}

INSTANTIATE_TEST_SUITE_P(planar, PlanarMember, ::testing::ValuesIn(member_names()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// ---- literal values of one-centre quartets --------------------------------

// c pi^(5/2) for unit exponents at one centre, times the kernels'
// 34.98683547973633 / (2 pi^(5/2)), that is c 17.493417739868164.
TEST(planar, OneCentreClosedFormValues) {
  {
    const Member& m = member("sy2000");
    const Quartet q = one_centre(m);
    const std::vector<double> b = run(m, Prepared(q), 1.0);
    for (int p : {0, 1, 2}) EXPECT_NEAR(b[p], 0.9111155072848003, 1e-12 * 0.9111155072848003);  // c = 5/96
    EXPECT_EQ(b[3], 0.0);  // xy
    EXPECT_EQ(b[5], 0.0);  // yz
  }
  {
    const Member& m = member("sy2200");
    const std::vector<double> b = run(m, Prepared(one_centre(m)), 1.0);
    EXPECT_NEAR(b[0], 0.5876695021986962, 1e-12 * 0.5876695021986962);  // (xx xx|s s), c = 43/1280
  }
  {
    const Member& m = member("sy2121");
    const std::vector<double> b = run(m, Prepared(one_centre(m)), 1.0);
    // c = 49/3840, 43/3840, 1/1280: the general (sp d|sp d) kernel's
    // 0.2232233067848, 0.1958898406479 and 0.01366673306846 (exact
    // 2 pi^(5/2)) scaled, and its 0.05930385956491 for (xx x|xx x).
    EXPECT_NEAR(b[0], 0.2232232992847761, 1e-12 * 0.2232232992847761);    // (xx s|xx s)
    EXPECT_NEAR(b[4], 0.1958898340662321, 1e-12 * 0.1958898340662321);    // (xx s|yy s)
    EXPECT_NEAR(b[300], 0.013666732609272, 1e-12 * 0.013666732609272);    // (xy s|xy s)
    EXPECT_NEAR(b[25], 0.0593038576, 2e-6 * 0.0593038576);               // (xx x|xx x), Gauss-Hermite
  }
}

// ---- s and p coefficients -------------------------------------------------

TEST(planar, SpShellOfClass20CarriesItsSByTheRatio) {
  const Member& m = member("sy2221");
  Quartet q = random_quartet(m, {0, 1, 2, 3}, {2, 2, 2, 2}, {0, 1, 2, 3}, 77);
  q.shells[3].cs = {1.0, 1.0};
  q.shells[3].cp = {1.0, 1.0};
  const std::vector<double> full = run(m, Prepared(q), 1.0);
  q.shells[3].cs = {0.5, 0.5};
  const std::vector<double> half = run(m, Prepared(q), 1.0);
  for (const Index& x : indices(m)) {
    const int p = position(m, x);
    if (x.i[3] == 0)
      EXPECT_TRUE(same_bits(half[p], 0.5 * full[p])) << "position " << p + 1;
    else
      EXPECT_TRUE(same_bits(half[p], full[p])) << "position " << p + 1;
  }
}

TEST(planar, ZeroSCoefficientOfClass17TouchesOnlyItsProducts) {
  const Member& m = member("sy2211");
  Quartet q = random_quartet(m, {0, 1, 2, 3}, {2, 1, 2, 2}, {0, 1, 2, 3}, 91);
  const std::vector<double> before = run(m, Prepared(q), 1.0);
  q.shells[2].cs[1] = 0.0;  // kernel shell 3, second primitive
  const std::vector<double> after = run(m, Prepared(q), 1.0);
  expect_matches(m, after, reference(q, 1.0), kTolClosed, kTolGh);
  int changed = 0;
  for (const Index& x : indices(m)) {
    const int p = position(m, x);
    if (x.i[2] != 0)
      EXPECT_TRUE(same_bits(after[p], before[p])) << "position " << p + 1;
    else if (after[p] != before[p])
      ++changed;
  }
  EXPECT_GT(changed, 0);
}

// ---- preconditions ----------------------------------------------------------

// A flag on distinct shells would silently give a wrong block, and a zero p
// coefficient an undefined s/p ratio: both are assertion failures.
TEST(planarDeathTest, FlagOnDistinctShellsAndZeroPCoefficient) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Member& m2200 = member("sy2200");
  const Prepared p(random_quartet(m2200, {0, 1, 2, 3}, {1, 1, 1, 1}, {0, 1, 2, 3}, 5));
  EXPECT_DEATH(run(m2200, p, 1.0, kTrue), "F_CD names kernel shells 1 and 2 as one shell");

  const Member& m2221 = member("sy2221");
  Quartet q = random_quartet(m2221, {0, 1, 2, 3}, {1, 1, 1, 2}, {0, 1, 2, 3}, 6);
  q.shells[3].cp[1] = 0.0;
  const Prepared pz(q);
  EXPECT_DEATH(run(m2221, pz, 1.0), "nonzero p coefficient");
#endif
}

}  // namespace
