// The d-shell driver: single shell quartets of every block kind against
// differences of their energies; whole molecules against central
// differences of E2(d) by the oracle; turning, symmetry, selection and open
// shell; the blocks and routines it visits, through its trace.
#include "abinitio/dderiv/dtwoecd.h"

#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <thread>

#include "abinitio/dderiv/dtwoecd_test_support.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/intbase/rys.h"

namespace {

using namespace ov::dderiv;
using namespace ov::dderiv::testing;
using ov::oracle::Atom;
using ov::oracle::Shell;

// The molecules of the probe checks, bohr.
std::vector<Atom> h2o2() {
  return {{"O", {0, 1.38, 0}}, {"O", {0.1, -1.39, 0.05}}, {"H", {1.6, 1.62, 0.85}}, {"H", {-1.5, -1.65, 0.9}}};
}
std::vector<Atom> formaldehyde() {
  return {{"C", {0, 0, 0}},
          {"O", {0, -1.14, 1.974537920629}},
          {"H", {1.663255938791, 1.074270694925, -0.649940117320}},
          {"H", {-1.663255938791, 0.025729305075, -1.255315771006}}};
}

// A contracted shell of one or two primitives on an atom (1-based).
Shell shell(int32_t type, int32_t atom, std::vector<double> exps, std::vector<double> c1, std::vector<double> c2 = {}) {
  Shell s;
  s.type = type;
  s.atom = atom;
  s.exps = exps;
  if (type == 2) s.cd = c1;
  else s.cs = c1;
  s.cp = type == 1 ? c2 : std::vector<double>(exps.size(), 0.0);
  if (type != 2) s.cd.assign(exps.size(), 0.0);
  if (type == 2) s.cs.assign(exps.size(), 0.0);
  return s;
}

// Each atom of the list gets the shells its code names: 's', 'p' (sp), 'd'.
DMolecule custom(const std::vector<Atom>& atoms, const std::vector<std::string>& kinds) {
  DMolecule m;
  m.atoms = atoms;
  for (size_t a = 0; a < atoms.size(); ++a) {
    const auto at = static_cast<int32_t>(a + 1);
    for (char k : kinds[a]) {
      if (k == 's') m.shells.push_back(shell(0, at, {1.1 + 0.1 * a, 0.35}, {0.6, 0.5}));
      if (k == 'p') m.shells.push_back(shell(1, at, {0.9 - 0.05 * a}, {0.8}, {0.7}));
      if (k == 'd') m.shells.push_back(shell(2, at, {0.75 + 0.04 * a}, {0.9}));
    }
  }
  m.build();
  return m;
}

// Five atoms off any common plane of four (and no two on one axis).
std::vector<Atom> five_atoms() {
  return {{"X", {0.1, -0.2, 0.05}},
          {"X", {1.3, 0.4, -0.3}},
          {"X", {-0.5, 1.5, 0.6}},
          {"X", {0.4, 0.3, 1.7}},
          {"X", {-1.2, -0.9, -0.8}}};
}

void expect_close(const std::vector<double>& got, const std::vector<double>& want, double rel, const std::string& what) {
  const double mx = largest(want);
  ASSERT_GT(mx, 1e-3) << what;
  for (size_t e = 0; e < got.size(); ++e) EXPECT_NEAR(got[e], want[e], rel * mx) << what << " component " << e;
}

// ---- Whole molecules against central differences of E2(d) ----

struct MoleculeCase {
  const char* name;
  std::vector<Atom> (*atoms)();
  bool open;
};

void PrintTo(const MoleculeCase& c, std::ostream* os) { *os << c.name << (c.open ? " open" : " model"); }

class MoleculeDifferences : public ::testing::TestWithParam<MoleculeCase> {};

TEST_P(MoleculeDifferences, SumOverPairsIsTheEnergyDerivative) {
  const MoleculeCase& c = GetParam();
  DMolecule m = molecule(c.atoms(), "6-31gs.gbs");
  if (c.open) {
    m.open = -1;
    m.D1 = random_density(m.nbf(), 11);
    m.D2 = random_density(m.nbf(), 12);
  } else {
    m.D1 = model_density(m.nbf());
  }
  expect_close(m.gradient(), differences(m, d_energy), 1e-7, c.name);
}

std::vector<Atom> water() { return ov::oracle::water_g2(); }

INSTANTIATE_TEST_SUITE_P(dtwoecd, MoleculeDifferences,
                         ::testing::Values(MoleculeCase{"water", water, false}, MoleculeCase{"water", water, true},
                                           MoleculeCase{"h2o2", h2o2, false}, MoleculeCase{"h2o2", h2o2, true},
                                           MoleculeCase{"formaldehyde", formaldehyde, false},
                                           MoleculeCase{"formaldehyde", formaldehyde, true}),
                         [](const auto& info) {
                           return std::string(info.param.name) + (info.param.open ? "_open" : "_model");
                         });

// Atoms without d shells, s and sp shells everywhere: pairs of atoms
// without d still meet the d shells of their three- and four-atom sets.
TEST(dtwoecd, MixedShellsMatchDifferences) {
  DMolecule m = custom(five_atoms(), {"sd", "p", "spd", "s", "d"});
  m.open = -1;
  m.xfac = 0.3;
  m.D1 = random_density(m.nbf(), 21);
  m.D2 = random_density(m.nbf(), 22);
  expect_close(m.gradient(), differences(m, d_energy), 1e-7, "mixed shells");
}

// A non-separable Gamma (random, symmetric by its packing) is differenced as
// 1/2 sum Gamma (mn|ls): alone on water, beside a density on hydrogen
// peroxide (two-, three- and four-centre blocks, rotated and not).
TEST(dtwoecd, GammaGradientIsTheDerivativeOfItsTwoParticleEnergy) {
  for (bool alone : {true, false}) {
    DMolecule m = molecule(alone ? water() : h2o2(), "6-31gs.gbs");
    m.D1 = alone ? std::vector<double>(static_cast<size_t>(m.nbf()) * m.nbf(), 0.0) : model_density(m.nbf());
    const int64_t mp = int64_t{m.nbf()} * (m.nbf() + 1) / 2;
    std::mt19937_64 rng(alone ? 61 : 62);
    std::uniform_real_distribution<double> v(-0.3, 0.3);
    m.gamma.resize(static_cast<size_t>(mp * (mp + 1) / 2));
    for (double& g : m.gamma) g = v(rng);
    expect_close(m.gradient(), differences(m, d_energy), 1e-7, alone ? "Gamma alone, water" : "Gamma and D, h2o2");
  }
}

// A zero Gamma changes no bit of the gradient.
TEST(dtwoecd, ZeroGammaLeavesTheGradientBitForBit) {
  DMolecule m = molecule(h2o2(), "6-31gs.gbs");
  m.D1 = model_density(m.nbf());
  const auto plain = m.gradient();
  const int64_t mp = int64_t{m.nbf()} * (m.nbf() + 1) / 2;
  m.gamma.assign(static_cast<size_t>(mp * (mp + 1) / 2), 0.0);
  const auto zero = m.gradient();
  for (size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(plain[k], zero[k]) << k;
}

// ---- Turning the molecule ----

// R (by columns) applied to every atom, the density turned with it through
// gettrns_ and denstr_: the gradient of the turned molecule, and R times
// the gradient of the original.
struct Turned {
  std::vector<double> got, want;
};

Turned turn(const std::vector<Atom>& atoms, const double* R) {
  DMolecule m = molecule(atoms, "6-31gs.gbs");
  m.D1 = model_density(m.nbf());
  const std::vector<double> g = m.gradient();
  std::vector<Atom> turned = atoms;
  for (auto& a : turned) {
    const auto x = a.xyz;
    for (int r = 0; r < 3; ++r) a.xyz[r] = R[r] * x[0] + R[r + 3] * x[1] + R[r + 6] * x[2];
  }
  DMolecule t = molecule(turned, "6-31gs.gbs");
  std::vector<double> trns(kTrnsSize);
  gettrns_(R, trns.data());
  const int32_t n = m.nbf();
  const auto& job = *m.job;
  for (int32_t s1 = 0; s1 < job.nshell; ++s1)
    for (int32_t s2 = 0; s2 < job.nshell; ++s2) {
      const int32_t t1 = job.shell_info[5 * s1], t2 = job.shell_info[5 * s2];
      const int32_t n1 = t1 == 0 ? 1 : t1 == 1 ? 4 : 6, n2 = t2 == 0 ? 1 : t2 == 1 ? 4 : 6;
      double in[100] = {}, out[100] = {};
      for (int32_t a = 0; a < n1; ++a)
        for (int32_t b = 0; b < n2; ++b) in[a + 10 * b] = m.D1[(job.first[s1] - 1 + a) + n * (job.first[s2] - 1 + b)];
      const int32_t k1 = t1 + 1, k2 = t2 + 1;
      denstr_(k1, k2, in, out, trns.data());
      for (int32_t a = 0; a < n1; ++a)
        for (int32_t b = 0; b < n2; ++b) t.D1[(job.first[s1] - 1 + a) + n * (job.first[s2] - 1 + b)] = out[a + 10 * b];
    }
  Turned r{t.gradient(), std::vector<double>(g.size())};
  for (size_t a = 0; a < g.size() / 3; ++a)
    for (int k = 0; k < 3; ++k) r.want[3 * a + k] = R[k] * g[3 * a] + R[k + 3] * g[3 * a + 1] + R[k + 6] * g[3 * a + 2];
  return r;
}

TEST(dtwoecd, TurningTheMoleculeTurnsTheGradient) {
  // R: 35 degrees about (1, 2, 2)/3.
  const double th = 35.0 * std::numbers::pi / 180.0, u[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  double R[9];  // by columns
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const double cross = (r == c) ? 0.0 : ((c - r + 3) % 3 == 1 ? -1.0 : 1.0) * u[3 - r - c];
      R[r + 3 * c] = (r == c ? std::cos(th) : 0.0) + (1 - std::cos(th)) * u[r] * u[c] + std::sin(th) * cross;
    }
  const Turned t = turn(formaldehyde(), R);
  // The screens (list entries below 1e-9/K, primitive estimates against
  // 1e-6 and 1e-12) act on frame-dependent factors, and the interpolated
  // roots are exact only to about 1e-10: the turned gradient agrees to about
  // 1e-8 of its largest component (7e-10 with every screen off).
  expect_close(t.got, t.want, 3e-8, "turned formaldehyde");
}

// A pair on the z axis keeps the molecular frame (irot 0: no trns, no
// back-rotation); turned a quarter about x it lies on y and is rotated.  A
// quarter turn only permutes and signs the factors, so the screens act
// alike and the two agree to rounding.
TEST(dtwoecd, PairOnTheAxisEqualsItsRotatedFrame) {
  const double R[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};  // y -> z, z -> -y
  const Turned t = turn({{"O", {0.0, 0.0, -0.3}}, {"O", {0.0, 0.0, 2.0}}}, R);
  expect_close(t.got, t.want, 1e-12, "O2 on z");
}

// ---- Symmetry, selection, open shell ----

// The density averaged over diagonal operations: function m of shell s,
// component c goes to the same component of the image shell, times the
// signs of its powers.
std::vector<double> averaged(const DMolecule& m, const std::vector<std::array<double, 3>>& signs) {
  const auto& j = *m.job;
  const int32_t n = m.nbf();
  static const int kPow[3][6][3] = {{{0, 0, 0}},
                                    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                    {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}}};
  std::vector<int32_t> shell_of(n), comp_of(n);
  for (int32_t s = 0; s < j.nshell; ++s) {
    const int32_t t = j.shell_info[5 * s], nc = t == 0 ? 1 : t == 1 ? 4 : 6;
    for (int32_t c = 0; c < nc; ++c) shell_of[j.first[s] - 1 + c] = s, comp_of[j.first[s] - 1 + c] = c;
  }
  std::vector<double> P(m.D1.size(), 0.0);
  for (size_t op = 0; op < signs.size(); ++op) {
    std::vector<int32_t> img(n);
    std::vector<double> sg(n);
    for (int32_t f = 0; f < n; ++f) {
      const int32_t s = shell_of[f], c = comp_of[f], t = j.shell_info[5 * s];
      img[f] = j.first[j.shell_map[op + 48 * s] - 1] - 1 + c;
      sg[f] = 1.0;
      for (int x = 0; x < 3; ++x)
        if (kPow[t][c][x] % 2 == 1) sg[f] *= signs[op][x];
    }
    for (int32_t a = 0; a < n; ++a)
      for (int32_t b = 0; b < n; ++b) P[a + n * b] += sg[a] * sg[b] * m.D1[img[a] + n * img[b]] / signs.size();
  }
  return P;
}

struct SymmetryCase {
  const char* name;
  std::vector<Atom> atoms;
  std::vector<ov::twoint::testing::DiagonalOperation> ops;
};

class SymmetryOrbits : public ::testing::TestWithParam<int> {};

TEST_P(SymmetryOrbits, CompletedSlicesEqualTheFullGradient) {
  const std::vector<SymmetryCase> cases = {
      {"C2v water",
       ov::oracle::water_g1(),
       {{{1, 1, 1}, {1, 2, 3}}, {{-1, -1, 1}, {1, 3, 2}}, {{1, -1, 1}, {1, 2, 3}}, {{-1, 1, 1}, {1, 3, 2}}}},
      {"C2 H2O2",
       {{"O", {1.37, 0, 0}}, {"O", {-1.37, 0, 0}}, {"H", {1.6, 1.62, 0.85}}, {"H", {-1.6, -1.62, 0.85}}},
       {{{1, 1, 1}, {1, 2, 3, 4}}, {{-1, -1, 1}, {2, 1, 4, 3}}}},
  };
  const SymmetryCase& c = cases[GetParam()];
  DMolecule m = molecule(c.atoms, "6-31gs.gbs");
  m.job->use_operations(c.ops);
  std::vector<std::array<double, 3>> signs;
  for (const auto& op : c.ops) signs.push_back(op.signs);
  m.D1 = model_density(m.nbf());
  m.D1 = averaged(m, signs);
  DtwoecdTrace plain, sym;
  m.trace = &plain;
  const std::vector<double> full = m.gradient();
  EXPECT_EQ(plain.weighted, 0) << c.name;
  m.symmetry = -1;
  m.trace = &sym;
  const std::vector<double> v = m.gradient();
  EXPECT_GT(sym.weighted, 0) << c.name;
  // Fewer quartets with symmetry: one atom quartet per orbit.
  int64_t np = 0, ns = 0;
  for (int k = 7; k <= 21; ++k) np += plain.classes[k], ns += sym.classes[k];
  EXPECT_LT(ns, np) << c.name;
  // Completion over the operations other than the identity.
  std::vector<double> g = v;
  for (size_t op = 1; op < c.ops.size(); ++op)
    for (size_t i = 0; i < c.atoms.size(); ++i) {
      const int32_t a = c.ops[op].images[i] - 1;
      for (int x = 0; x < 3; ++x) g[3 * a + x] += c.ops[op].signs[x] * v[3 * i + x];
    }
  expect_close(g, full, 1e-8, c.name);
}

INSTANTIATE_TEST_SUITE_P(dtwoecd, SymmetryOrbits, ::testing::Values(0, 1));

// Calls on different workspaces share nothing: pairs run in two threads at
// once (one of them on per-call storage) give the serial slices exactly.
TEST(dtwoecd, CallsOnSeparateWorkspacesRunAtOnce) {
  DMolecule m = molecule(h2o2(), "6-31gs.gbs");
  m.D1 = model_density(m.nbf());
  std::vector<std::vector<double>> serial;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t A = 1; A <= 4; ++A)
    for (int32_t B = 1; B <= 4; ++B)
      if (A != B) pairs.push_back({A, B}), serial.push_back(m.pair(A, B));
  std::vector<std::vector<double>> par(pairs.size(), std::vector<double>(12));
  DtwoecdWork w1;
  auto run = [&](size_t first, DtwoecdWork* w) {
    for (size_t p = first; p < pairs.size(); p += 2) {
      DtwoecdArgs a = m.args(pairs[p].first, pairs[p].second, par[p].data());
      a.work = w;
      dtwoecd_(a);
    }
  };
  std::thread t1(run, 0, &w1), t2(run, 1, nullptr);
  t1.join();
  t2.join();
  for (size_t p = 0; p < pairs.size(); ++p) EXPECT_EQ(par[p], serial[p]) << "pair " << p;
}

TEST(dtwoecd, SelectedAtomRowIsComplete) {
  DMolecule m = molecule(h2o2(), "6-31gs.gbs");
  m.D1 = model_density(m.nbf());
  const std::vector<double> full = m.gradient();
  const double mx = largest(full);
  m.mode = 1;
  for (int32_t at = 1; at <= m.natoms(); ++at) {
    m.selected.assign(m.atoms.size(), 0);
    m.selected[at - 1] = 1;
    const std::vector<double> g = m.gradient();
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(g[3 * (at - 1) + x], full[3 * (at - 1) + x], 1e-12 * mx) << "atom " << at;
  }
}

TEST(dtwoecd, EqualSpinDensitiesGiveTheClosedShellGradient) {
  DMolecule m = molecule(water(), "6-31gs.gbs");
  m.D1 = random_density(m.nbf(), 31);
  m.xfac = 0.7;
  const std::vector<double> closed = m.gradient();
  for (double& v : m.D1) v *= 0.5;
  m.D2 = m.D1;
  m.open = -1;
  const std::vector<double> open = m.gradient();
  expect_close(open, closed, 1e-13, "Pa = Pb = P/2");
}

// ---- Blocks, seen through the trace ----

TEST(dtwoecd, FiveAtomsWithDShellsMeetEveryAtomQuartetOnce) {
  DMolecule m = custom(five_atoms(), {"d", "d", "d", "d", "d"});
  m.D1 = model_density(m.nbf());
  DtwoecdTrace t;
  m.trace = &t;
  m.gradient();
  const std::array<int64_t, kBlockKinds> want{20, 10, 10, 30, 30, 15};
  for (int k = 0; k < kBlockKinds; ++k) EXPECT_EQ(t.blocks[k], want[k]) << "block kind " << k;
}

// Unique shell quartets with a d shell on at least two atoms, counted from
// the shell list alone.
int64_t d_quartets(const DMolecule& m) {
  const auto ns = static_cast<int32_t>(m.shells.size());
  int64_t n = 0;
  for (int32_t i = 0; i < ns; ++i)
    for (int32_t j = 0; j <= i; ++j)
      for (int32_t k = 0; k <= i; ++k)
        for (int32_t l = 0; l <= (k == i ? j : k); ++l) {
          const Shell* q[4] = {&m.shells[i], &m.shells[j], &m.shells[k], &m.shells[l]};
          bool d = false;
          std::set<int32_t> atoms;
          for (const Shell* s : q) d |= s->type == 2, atoms.insert(s->atom);
          n += d && atoms.size() > 1;
        }
  return n;
}

TEST(dtwoecd, EveryDQuartetReachesTheIntegralsOnce) {
  DMolecule m = custom(five_atoms(), {"sd", "p", "spd", "s", "d"});
  m.D1 = model_density(m.nbf());
  DtwoecdTrace t;
  m.trace = &t;
  m.gradient();
  int64_t total = 0;
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(t.classes[k], 0) << "class " << k;
  for (int k = 7; k <= 21; ++k) total += t.classes[k];
  EXPECT_EQ(total, d_quartets(m));
}

TEST(dtwoecd, TwoAndThreeAtomsFormNoLargerBlocks) {
  for (int natoms : {2, 3}) {
    std::vector<Atom> at = five_atoms();
    at.resize(natoms);
    DMolecule m = custom(at, std::vector<std::string>(natoms, "sd"));
    m.D1 = model_density(m.nbf());
    DtwoecdTrace t;
    m.trace = &t;
    m.gradient();
    EXPECT_GT(t.blocks[0], 0);
    if (natoms == 2) {
      EXPECT_EQ(t.blocks[3] + t.blocks[4], 0);
    }
    EXPECT_EQ(t.blocks[5], 0) << natoms << " atoms";
  }
}

TEST(dtwoecd, PairWithoutDShellsVisitsTheSetsWithD) {
  DMolecule m = custom(five_atoms(), {"s", "p", "s", "s", "d"});
  m.D1 = model_density(m.nbf());
  DtwoecdTrace t;
  m.trace = &t;
  const std::vector<double> g = m.pair(2, 3);
  EXPECT_EQ(t.blocks[0] + t.blocks[1] + t.blocks[2], 0);
  EXPECT_EQ(t.blocks[3], 1);  // (22|35)
  EXPECT_EQ(t.blocks[4], 1);  // (23|25)
  EXPECT_EQ(t.blocks[5], 1);  // (23|45)
  EXPECT_GT(largest(g), 1e-3);
}

// Four atoms in one turned plane, and a fifth off it.
std::vector<Atom> coplanar_atoms() {
  // The plane through the origin with normal (1, 2, 2)/3.
  const double e1[3] = {2.0 / 3, -2.0 / 3, 1.0 / 3}, e2[3] = {2.0 / 3, 1.0 / 3, -2.0 / 3};
  const double uv[4][2] = {{0.0, 0.0}, {1.4, 0.2}, {-0.3, 1.5}, {0.9, -1.2}};
  std::vector<Atom> at;
  for (const auto& p : uv) at.push_back({"X", {p[0] * e1[0] + p[1] * e2[0], p[0] * e1[1] + p[1] * e2[1], p[0] * e1[2] + p[1] * e2[2]}});
  return at;
}

TEST(dtwoecd, CoplanarFourAtomBlocksTakeThePlanarPath) {
  for (bool planar : {true, false}) {
    std::vector<Atom> at = planar ? coplanar_atoms() : five_atoms();
    at.resize(4);
    DMolecule m = custom(at, {"sd", "pd", "sd", "pd"});
    m.D1 = model_density(m.nbf());
    DtwoecdTrace t;
    m.trace = &t;
    m.work->spd.loop_calls = {};
    m.gradient();
    const auto& f = t.factor_calls[static_cast<int>(BlockKind::abcd)];
    const auto& loops = m.work->spd.loop_calls;
    if (planar) {
      EXPECT_GT(f[1], 0);
      EXPECT_EQ(f[2], 0);
      EXPECT_GT(loops[3], 0);
      EXPECT_EQ(loops[2], 0);
      EXPECT_GT(t.centre10_shape[2], 0);
    } else {
      EXPECT_EQ(f[1], 0);
      EXPECT_GT(f[2], 0);
      EXPECT_EQ(loops[3], 0);
      EXPECT_GT(loops[2], 0);
      EXPECT_GT(t.centre10_shape[1], 0);
    }
  }
}

// ---- One shell quartet of every block kind against its own energy ----

// The atoms of each position by block kind for the atom set (A, B, C, D).
constexpr int kBlockAtoms[kBlockKinds][4] = {{0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1},
                                             {0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 2, 3}};

struct QuartetRun {
  BlockKind kind;
  std::array<int32_t, 4> atoms;  // A, B, C, D (1-based)
  std::array<int32_t, 4> shells;
};

void check_quartets(bool open, uint64_t seed) {
  // Atoms 1-4 in one turned plane, 5 off it; s, sp and d shells on each.
  std::vector<Atom> at = coplanar_atoms();
  at.push_back({"X", {-1.0, 0.4, 1.3}});
  DMolecule m = custom(at, {"spd", "spd", "spd", "spd", "spd"});
  m.xfac = 0.3;
  m.D1 = random_density(m.nbf(), seed);
  if (open) {
    m.open = -1;
    m.D2 = random_density(m.nbf(), seed + 1);
  }
  const std::vector<std::pair<BlockKind, std::array<int32_t, 4>>> sets = {
      {BlockKind::aaab, {1, 2, 0, 0}}, {BlockKind::aaab, {3, 1, 0, 0}}, {BlockKind::aabb, {1, 2, 0, 0}},
      {BlockKind::abab, {1, 2, 0, 0}}, {BlockKind::aabc, {1, 2, 5, 0}}, {BlockKind::abac, {1, 2, 5, 0}},
      {BlockKind::abcd, {1, 2, 3, 4}}, {BlockKind::abcd, {1, 2, 3, 5}}};
  // Every shell quartet on the block's atoms, in every order of its
  // positions, that holds a d shell.
  std::vector<QuartetRun> runs;
  for (const auto& [kind, atoms] : sets) {
    const int* pos = kBlockAtoms[static_cast<int>(kind)];
    std::array<std::vector<int32_t>, 4> choices;
    for (int p = 0; p < 4; ++p)
      for (int32_t s = 0; s < static_cast<int32_t>(m.shells.size()); ++s)
        if (m.shells[s].atom == atoms[pos[p]]) choices[p].push_back(s + 1);
    for (int32_t i : choices[0])
      for (int32_t j : choices[1])
        for (int32_t k : choices[2])
          for (int32_t l : choices[3]) {
            const bool d = m.shells[i - 1].type == 2 || m.shells[j - 1].type == 2 || m.shells[k - 1].type == 2 ||
                           m.shells[l - 1].type == 2;
            if (d) runs.push_back({kind, atoms, {i, j, k, l}});
          }
  }
  DtwoecdTrace t;
  m.trace = &t;
  vrysinit_();
  std::vector<std::vector<double>> got;
  for (const QuartetRun& r : runs) {
    std::vector<double> g(3 * at.size(), 0.0);
    const DtwoecdArgs a = m.args(r.atoms[0], r.atoms[1], g.data());
    std::array<int32_t, 4> frame = r.atoms;
    DBlock b = block_frame(a, r.kind, frame, *m.work);
    dtwoecd_quartet(a, b, r.shells[0], r.shells[1], r.shells[2], r.shells[3], *m.work);
    got.push_back(g);
  }
  m.trace = nullptr;
  // Coverage: every class, every centre code, code 10 in both frame kinds.
  for (int k = 7; k <= 21; ++k) EXPECT_GT(t.classes[k], 0) << "class " << k;
  for (int k = 1; k <= 14; ++k) EXPECT_GT(t.centres[k], 0) << "centre code " << k;
  EXPECT_GT(t.centre10_shape[1], 0);
  EXPECT_GT(t.centre10_shape[2], 0);
  for (int k = 0; k < kBlockKinds; ++k)
    for (int p = 1; p <= 8; ++p)
      EXPECT_TRUE(t.perms[k][p]) << "kind " << k << " perm " << p;

  // Differences of all quartet energies at once, one rebuild per step.
  const double h = 1e-4;
  std::vector<std::vector<double>> fd(runs.size(), std::vector<double>(3 * at.size()));
  for (size_t a = 0; a < at.size(); ++a)
    for (int x = 0; x < 3; ++x) {
      const double keep = m.atoms[a].xyz[x];
      std::vector<double> e[2];
      for (int sg = 0; sg < 2; ++sg) {
        m.atoms[a].xyz[x] = keep + (sg == 0 ? h : -h);
        m.build();
        for (const QuartetRun& r : runs)
          e[sg].push_back(quartet_energy(m, r.shells[0], r.shells[1], r.shells[2], r.shells[3]));
      }
      m.atoms[a].xyz[x] = keep;
      for (size_t q = 0; q < runs.size(); ++q) fd[q][3 * a + x] = (e[0][q] - e[1][q]) / (2 * h);
    }
  m.build();
  for (size_t q = 0; q < runs.size(); ++q) {
    const double mx = largest(fd[q]);
    const auto& s = runs[q].shells;
    const std::string what = "kind " + std::to_string(static_cast<int>(runs[q].kind)) + " shells " +
                             std::to_string(s[0]) + " " + std::to_string(s[1]) + " " + std::to_string(s[2]) + " " +
                             std::to_string(s[3]);
    for (size_t e = 0; e < fd[q].size(); ++e) EXPECT_NEAR(got[q][e], fd[q][e], 1e-7 * mx) << what << " component " << e;
    for (int x = 0; x < 3; ++x) {
      double sum = 0.0;
      for (size_t a = 0; a < at.size(); ++a) sum += got[q][3 * a + x];
      EXPECT_NEAR(sum, 0.0, 1e-12 * mx) << what;
    }
  }
}

TEST(dtwoecd, ClosedShellQuartetsOfEveryBlockKindMatchDifferences) { check_quartets(false, 41); }
TEST(dtwoecd, OpenShellQuartetsOfEveryBlockKindMatchDifferences) { check_quartets(true, 43); }

}  // namespace
