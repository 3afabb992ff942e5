// Tests of the d-class Rys kernels against the reference integrals of the
// test oracle (McMurchie-Davidson, long double), unit-quartet values from
// psi4, and the flags, screening, capacity, summation step and d
// normalisation.
#include "abinitio/kernels/dframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/rys.h"

namespace {

using ov::oracle::Shell;
using Vec3 = std::array<double, 3>;

// 2 pi^(5/2) as the kernels hold it.
constexpr double kSK = 34.98683665525;

// The seven kernels, shell types in kernel order (0 s, 1 sp, 2 d).
enum Kernel { k13, k14, k16, k17, k18, k19, k20 };
struct KernelInfo {
  const char* name;
  std::array<int, 4> types;
  int size;
};
const KernelInfo kInfo[] = {
    {"sx2200_", {2, 2, 0, 0}, 36},  {"sx2210_", {2, 2, 1, 0}, 144}, {"sx2120_", {2, 1, 2, 0}, 144},
    {"sx2211_", {2, 2, 1, 1}, 576}, {"sx2121_", {2, 1, 2, 1}, 576}, {"sx2220_", {2, 2, 2, 0}, 216},
    {"sx2221_", {2, 2, 2, 1}, 864},
};
const KernelInfo& info(Kernel k) { return kInfo[k]; }
int components(int type) { return type == 2 ? 6 : type == 1 ? 4 : 1; }

struct Settings {
  double S = 1.0;
  double bound_bra = 1.0, bound_ket = 1.0;
  double t_pair = 0.0, t_quartet = 0.0;
  int32_t flag = 0, flag2 = 0;  // class flags at 25 (and 26 in class 17)
};

// Distinct shells and which of them are kernel shells 1-4.
struct Quartet {
  std::vector<Shell> shells;
  std::array<int, 4> use{0, 1, 2, 3};
};

// Changes the coefficient rows of exgen_ before the kernel reads them.
using CoefEdit = std::function<void(std::vector<double>& coef, const std::vector<int32_t>& first)>;

void ensure_rys_tables() {
  static const bool built = (vrysinit_(), true);
  (void)built;
}

// Runs a kernel on the quartet the way the callers do: each shell on its
// own atom, tables from exgen_.  The block starts as NaN, so a position the
// kernel leaves unwritten shows.
std::vector<double> run(Kernel k, const Quartet& q, const Settings& s, const CoefEdit& edit = {}) {
  ensure_rys_tables();
  std::vector<Shell> shells = q.shells;
  std::vector<ov::oracle::Atom> atoms;
  for (size_t i = 0; i < shells.size(); ++i) {
    shells[i].atom = static_cast<int32_t>(i + 1);
    atoms.push_back({"X", shells[i].centre});
  }
  const ov::oracle::EngineArrays e = ov::oracle::engine_arrays(shells, atoms);
  const int32_t nt = e.nprim;
  std::vector<double> exps(nt), pairs(static_cast<size_t>(nt) * nt), coef(4 * static_cast<size_t>(nt));
  std::vector<int32_t> prim_atoms(nt), offsets(e.nshell), first(e.nshell);
  exgen_(e.nshell, e.shell_info.data(), nt, e.EXX.data(), e.CXX.data(), e.natoms, e.coords.data(), exps.data(),
         prim_atoms.data(), nt, pairs.data(), offsets.data(), coef.data());
  for (int32_t i = 0; i < e.nshell; ++i) first[i] = e.shell_info[5 * i + 2];
  if (edit) edit(coef, first);

  int32_t n[4], off[4];
  const double *x[4], *c[4], *r[4];
  for (int u = 0; u < 4; ++u) {
    const int i = q.use[u];
    n[u] = e.shell_info[5 * i + 1];
    x[u] = e.EXX.data() + (first[i] - 1);
    c[u] = coef.data() + 4 * (first[i] - 1);
    r[u] = e.coords.data() + 3 * i;
    off[u] = offsets[i];
  }
  std::vector<double> block(info(k).size, std::numeric_limits<double>::quiet_NaN());
  double* b = block.data();
  const double S = s.S;
  const ov::kernels::ShellArg sh[4] = {
      {n[0], x[0], c[0], off[0]}, {n[1], x[1], c[1], off[1]}, {n[2], x[2], c[2], off[2]}, {n[3], x[3], c[3], off[3]}};
  ov::kernels::QuartetArgs a = ov::kernels::from_kernel_order(sh, r, S, nt, pairs.data());
  // Kernel order: the bra (shells 1 and 2) is the canonical pair (C D).
  a.f_cd = s.bound_bra, a.f_ab = s.bound_ket, a.tau = s.t_pair, a.tau2 = s.t_quartet;
  ov::kernels::Workspace work;
  switch (k) {
    case k13:
      a.same_cd = (s.flag & 1) != 0;
      sx2200_(b, a, work);
      break;
    case k14:
      a.same_cd = (s.flag & 1) != 0;
      sx2210_(b, a, work);
      break;
    case k16:
      sx2120_(b, a, work);
      break;
    case k17:
      a.same_cd = (s.flag & 1) != 0;
      a.same_ab = (s.flag2 & 1) != 0;
      sx2211_(b, a, work);
      break;
    case k18:
      a.same_abcd = (s.flag & 1) != 0;
      sx2121_(b, a, work);
      break;
    case k19:
      a.same_cd = (s.flag & 1) != 0;
      sx2220_(b, a, work);
      break;
    case k20:
      a.same_cd = (s.flag & 1) != 0;
      sx2221_(b, a, work);
      break;
  }
  return block;
}

// The oracle's block of the kernel shells in kernel order, times S.
std::vector<double> reference(const Quartet& q, double S = 1.0) {
  std::vector<double> v = ov::oracle::eri_block(q.shells[q.use[0]], q.shells[q.use[1]], q.shells[q.use[2]],
                                                q.shells[q.use[3]], ov::oracle::Layout::d_fastest);
  for (double& x : v) x *= S;
  return v;
}

double block_max(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Every position within tol x (block max of want); the first few misses are
// reported with their positions.
void expect_block_near(const std::vector<double>& got, const std::vector<double>& want, double tol,
                       const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  const double limit = tol * block_max(want);
  int misses = 0;
  for (size_t m = 0; m < got.size(); ++m)
    if (!(std::fabs(got[m] - want[m]) <= limit) && ++misses <= 5)
      ADD_FAILURE() << what << ": position " << m << " got " << got[m] << " want " << want[m];
}

void expect_all_zero(const std::vector<double>& got, const std::string& what) {
  int misses = 0;
  for (size_t m = 0; m < got.size(); ++m)
    if (got[m] != 0.0 && ++misses <= 5) ADD_FAILURE() << what << ": position " << m << " holds " << got[m];
}

Shell make_shell(int type, Vec3 centre, std::vector<double> exps, std::vector<double> cs, std::vector<double> cp,
                 std::vector<double> cd) {
  Shell s;
  s.type = type;
  s.centre = centre;
  s.exps = std::move(exps);
  const size_t n = s.exps.size();
  s.cs = cs.empty() ? std::vector<double>(n, 0.0) : std::move(cs);
  s.cp = cp.empty() ? std::vector<double>(n, 0.0) : std::move(cp);
  s.cd = cd.empty() ? std::vector<double>(n, 0.0) : std::move(cd);
  return s;
}

// One primitive of exponent 1 with every coefficient of its type 1.
Shell unit_shell(int type, Vec3 centre) {
  return make_shell(type, centre, {1.0}, type < 2 ? std::vector<double>{1.0} : std::vector<double>{},
                    type == 1 ? std::vector<double>{1.0} : std::vector<double>{},
                    type == 2 ? std::vector<double>{1.0} : std::vector<double>{});
}

Quartet unit_quartet(Kernel k, const std::array<Vec3, 4>& centres) {
  Quartet q;
  for (int u = 0; u < 4; ++u) q.shells.push_back(unit_shell(info(k).types[u], centres[u]));
  return q;
}

// A contracted shell with n primitives: exponents 0.15-4 (log-uniform),
// coefficients of magnitude 0.2-1.2 and random sign.
Shell random_shell(int type, Vec3 centre, int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> logexp(std::log(0.15), std::log(4.0)), mag(0.2, 1.2), coin(0.0, 1.0);
  auto coefficient = [&] { return (coin(rng) < 0.5 ? -1.0 : 1.0) * mag(rng); };
  std::vector<double> e, cs, cp, cd;
  for (int i = 0; i < n; ++i) {
    e.push_back(std::exp(logexp(rng)));
    if (type < 2) cs.push_back(coefficient());
    if (type == 1) cp.push_back(coefficient());
    if (type == 2) cd.push_back(coefficient());
  }
  return make_shell(type, centre, e, cs, cp, cd);
}

Vec3 random_centre(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  return {u(rng), u(rng), u(rng)};
}

// How the kernel shells share centres and shells.
enum Shape {
  kBraKet,    // shells 1, 2 on one centre, 3, 4 on another
  kCrossed,   // shells 1, 3 on one centre, 2, 4 on another
  kThree,     // shells 1, 2 on one centre, 3 and 4 on two others
  kFour,      // four centres
  kSameBra,   // shell 2 is shell 1; ket on two other centres
  kSameKet,   // shell 4 is shell 3; bra on two centres
  kSameBoth,  // shell 2 is shell 1, shell 4 is shell 3
  kBraIsKet,  // shell 3 is shell 1, shell 4 is shell 2 (on two centres)
};

// Random shells of the kernel's types; nbra / nket primitives in the bra /
// ket shells.
Quartet random_quartet(Kernel k, Shape shape, int nbra, int nket, uint32_t seed) {
  std::mt19937 rng(seed);
  const auto& t = info(k).types;
  Vec3 c[4];
  for (Vec3& v : c) v = random_centre(rng);
  switch (shape) {
    case kBraKet:
      c[1] = c[0];
      c[3] = c[2];
      break;
    case kCrossed:
      c[2] = c[0];
      c[3] = c[1];
      break;
    case kThree:
      c[1] = c[0];
      break;
    default:
      break;
  }
  Quartet q;
  const int n[4] = {nbra, nbra, nket, nket};
  switch (shape) {
    case kSameBra:
      q.shells = {random_shell(t[0], c[0], nbra, rng), random_shell(t[2], c[2], nket, rng),
                  random_shell(t[3], c[3], nket, rng)};
      q.use = {0, 0, 1, 2};
      break;
    case kSameKet:
      q.shells = {random_shell(t[0], c[0], nbra, rng), random_shell(t[1], c[1], nbra, rng),
                  random_shell(t[2], c[2], nket, rng)};
      q.use = {0, 1, 2, 2};
      break;
    case kSameBoth:
      q.shells = {random_shell(t[0], c[0], nbra, rng), random_shell(t[2], c[2], nket, rng)};
      q.use = {0, 0, 1, 1};
      break;
    case kBraIsKet:
      q.shells = {random_shell(t[0], c[0], nbra, rng), random_shell(t[1], c[1], nbra, rng)};
      q.use = {0, 1, 0, 1};
      break;
    default:
      for (int u = 0; u < 4; ++u) q.shells.push_back(random_shell(t[u], c[u], n[u], rng));
      break;
  }
  return q;
}

// Position of "(i j|k l)" written with component names (s; x, y, z; xx, yy,
// zz, xy, xz, yz) in the kernel's block.
int position(Kernel k, const std::string& text) {
  static const std::vector<std::string> names[3] = {{"s"}, {"s", "x", "y", "z"}, {"xx", "yy", "zz", "xy", "xz", "yz"}};
  std::istringstream in(text);
  std::string tok;
  int idx[4], u = 0;
  while (in >> tok)
    if (tok != "|") {
      const auto& list = names[info(k).types[u]];
      idx[u++] = static_cast<int>(std::find(list.begin(), list.end(), tok) - list.begin());
    }
  const auto& t = info(k).types;
  const int n2 = components(t[1]), n3 = components(t[2]), n4 = components(t[3]);
  return idx[3] + n4 * (idx[2] + n3 * (idx[1] + n2 * idx[0]));
}

const char* kernel_name(Kernel k) { return info(k).name; }

}  // namespace

// Unit quartets (one primitive of exponent 1 per shell, coefficients 1,
// S = 1, bounds 1, thresholds 0).  The figures are the design values of the
// kernels; psi4 1.3.2, run once by hand (script at the end of this file),
// gives every one of them within 2.5e-13 (the figures carry 11 to 15
// digits).  The one-centre ones are also closed forms, e.g.
// (xx s|xx s) = 49 pi^(5/2)/3840.
// "z": kernel shell 4 (in class 13 shells 3 and 4) at (0, 0, 1) bohr, the
// others at the origin.
TEST(dframe, UnitQuartetValues) {
  enum Geometry { kOneCentre, kZ };
  struct Row {
    Kernel k;
    Geometry g;
    const char* integral;
    double want;
    double cs4 = 1.0;  // s coefficient of kernel shell 4
  };
  const Row rows[] = {
      {k18, kOneCentre, "xx s | xx s", 0.2232233067848},
      {k18, kOneCentre, "xx s | yy s", 0.1958898406479},
      {k18, kOneCentre, "xy s | xy s", 0.01366673306846},
      {k18, kOneCentre, "xx x | xx x", 0.05930385956491},
      {k16, kOneCentre, "xx s | xx s", 0.2232233067848},  // the same integral as in class 18
      {k13, kOneCentre, "xx xx | s s", 0.587669521943652},
      {k13, kOneCentre, "xx yy | s s", 0.195889840647884},
      {k13, kOneCentre, "xy xy | s s", 0.195889840647884},
      {k13, kOneCentre, "xx xy | s s", 0.0},
      {k13, kZ, "xx xx | s s", 0.477585889372922},
      {k13, kZ, "zz zz | s s", 0.600870537919701},
      {k13, kZ, "xz xz | s s", 0.17748211258},
      {k13, kZ, "xx zz | s s", 0.17748211258},
      {k13, kZ, "xy xy | s s", 0.159195296457641},
      {k14, kZ, "xx xx | s s", 0.336672695775783},
      {k14, kZ, "zz zz | z s", 0.187947032212183},
      {k14, kZ, "xx xx | z s", 0.149757325762716},
      {k14, kZ, "xz zz | x s", 0.00722535916062049},
      {k17, kOneCentre, "xx xx | x x", 0.155947186263287},
      {k17, kOneCentre, "xx yy | x x", 0.0475895169348057},
      {k17, kOneCentre, "xy xy | z z", 0.043196638448516},
      {k17, kOneCentre, "xx xy | x y", 0.00658931772943464},
      {k17, kOneCentre, "xx xx | x s", 0.0},
      {k17, kZ, "xx xx | x x", 0.0883903780619454},
      {k17, kZ, "zz zz | z z", -0.00194563869174926},
      {k17, kZ, "xx xx | z z", -0.00703714478062206},
      {k17, kZ, "xz xz | s z", -0.0608035458163785},
      {k17, kZ, "zz zz | s s", 0.364635129277611},
      {k19, kOneCentre, "xx xx | xx s", 0.155947186263285},
      {k19, kOneCentre, "xx yy | xx s", 0.0475895169348054},
      {k19, kOneCentre, "xy xy | xx s", 0.0475895169348054},
      {k19, kOneCentre, "xy xz | yz s", 2.19643924314486e-3},
      {k19, kOneCentre, "xx xy | xx s", 0.0},
      {k19, kZ, "xx xx | xx s", 0.0883903780619447},
      {k19, kZ, "zz zz | zz s", 0.186001393520432},
      {k19, kZ, "xz xz | zz s", 0.0540942935898940},
      {k20, kZ, "xx xx | xx s", 0.0883903780619447},
      {k20, kZ, "xx xx | xx z", -0.0499648864476458},
      {k20, kZ, "zz zz | zz z", -4.22080904044015e-3},
      {k20, kZ, "yz zz | zz y", 5.38530660321124e-3},
      {k20, kZ, "xz xx | xx x", 4.08280177843859e-3},
      // s integrals scale with c_s: half the one-centre class 19 value.
      {k20, kOneCentre, "xx xx | xx s", 0.0779735931316426, 0.5},
  };
  const Vec3 o{0, 0, 0}, z{0, 0, 1};
  for (const Row& r : rows) {
    std::array<Vec3, 4> c = {o, o, o, r.g == kZ ? z : o};
    if (r.k == k13 && r.g == kZ) c[2] = z;
    Quartet q = unit_quartet(r.k, c);
    q.shells[3].cs = {r.cs4};
    const std::vector<double> block = run(r.k, q, {});
    const double got = block[position(r.k, r.integral)];
    if (r.want == 0.0)
      EXPECT_EQ(got, 0.0) << kernel_name(r.k) << " (" << r.integral << ")";
    else
      EXPECT_NEAR(got, r.want, 1e-12) << kernel_name(r.k) << " (" << r.integral << ")";
  }
}

// All four shells on one centre away from the origin: T = 0 and every
// displacement 0, so an integral with an odd total power in some direction
// is exactly 0 (with c_s = 0.5 in shell 4, so the s and p parts differ); the
// rest agrees with the oracle.
TEST(dframe, OneCentreParityZerosAnywhere) {
  const Vec3 a{0.37, -1.21, 0.83};
  for (Kernel k : {k13, k14, k16, k17, k18, k19, k20}) {
    Quartet q = unit_quartet(k, {a, a, a, a});
    if (info(k).types[3] > 0) q.shells[3].cs = {0.5};
    const std::vector<double> got = run(k, q, {});
    expect_block_near(got, reference(q), 1e-12, kernel_name(k));
    const auto& t = info(k).types;
    const int n[4] = {components(t[0]), components(t[1]), components(t[2]), components(t[3])};
    static const int sp[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static const int d[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    int pos = 0, zeros = 0;
    for (int i = 0; i < n[0]; ++i)
      for (int j = 0; j < n[1]; ++j)
        for (int kk = 0; kk < n[2]; ++kk)
          for (int l = 0; l < n[3]; ++l, ++pos) {
            const int comp[4] = {i, j, kk, l};
            bool odd = false;
            for (int dir = 0; dir < 3; ++dir) {
              int sum = 0;
              for (int u = 0; u < 4; ++u) sum += t[u] == 2 ? d[comp[u]][dir] : t[u] == 1 ? sp[comp[u]][dir] : 0;
              odd = odd || (sum % 2 != 0);
            }
            if (odd) {
              ++zeros;
              EXPECT_EQ(got[pos], 0.0) << kernel_name(k) << " position " << pos;
            }
          }
    EXPECT_GT(zeros, 0) << kernel_name(k);
  }
}

// Contracted quartets with mixed-sign coefficients against the oracle; the
// Rys tables' interpolation sets the tolerance.  Rows with 7-primitive bra
// shells (49 bra pairs, past the fixed list) check the grown pair list.
TEST(dframe, ContractedQuartetsMatchOracle) {
  struct Row {
    Kernel k;
    Shape shape;
    int nbra, nket;
    uint32_t seed;
  };
  std::vector<Row> rows;
  uint32_t seed = 1;
  for (Kernel k : {k13, k14, k16, k17, k18, k19, k20}) {
    rows.push_back({k, kBraKet, 2, 3, seed++});
    rows.push_back({k, kCrossed, 3, 1, seed++});
    rows.push_back({k, kThree, 1, 2, seed++});
    rows.push_back({k, kFour, 2, 2, seed++});
    rows.push_back({k, kFour, 3, 3, seed++});
  }
  for (Kernel k : {k18, k17, k20}) rows.push_back({k, kFour, 7, 1, seed++});
  for (const Row& r : rows) {
    const Quartet q = random_quartet(r.k, r.shape, r.nbra, r.nket, r.seed);
    const double S = 0.75;
    Settings s;
    s.S = S;
    expect_block_near(run(r.k, q, s), reference(q, S), 2e-8,
                      std::string(kernel_name(r.k)) + " seed " + std::to_string(r.seed));
  }
  // A small quartet after the grown list still uses the right pairs.
  const Quartet q = random_quartet(k18, kFour, 1, 1, 99);
  expect_block_near(run(k18, q, {}), reference(q), 2e-8, "sx2121_ after a 49-pair call");
}

// Class 18 across its in-kernel switch to the large-T roots: bra at the
// origin, ket at (7, 0, 2), exponents 1, so rho = 1 and T = 53 exactly; the
// ket moved by 1e-6 gives T just below, through the Rys tables.
TEST(dframe, Class18AroundLargeTSwitch) {
  const Vec3 o{0, 0, 0};
  for (double dz : {0.0, -1e-6}) {
    const Vec3 c{7, 0, 2 + dz};
    Quartet q = unit_quartet(k18, {o, o, c, c});
    q.shells[1].cs = {0.6};  // different s and p parts in both sp shells
    q.shells[3].cs = {-1.3};
    expect_block_near(run(k18, q, {}), reference(q), 2e-8, "T = 53 - 4e-6 dz");
  }
}

// A class flag on coinciding shells gives the unflagged block; in class 18
// with bra = ket the block is symmetric under (ij|kl) -> (kl|ij).
TEST(dframe, ClassFlagsOnCoincidingShells) {
  struct Row {
    Kernel k;
    Shape shape;
    int32_t flag, flag2;
  };
  const Row rows[] = {
      {k13, kSameBra, 1, 0},
      {k14, kSameBra, 1, 0},
      {k19, kSameBra, 1, 0},
      {k20, kSameBra, 1, 0},
      {k17, kSameBra, 1, 0},
      {k17, kSameKet, 0, 1},
      {k17, kSameBoth, 1, 1},
      {k17, kSameBoth, 1, 0},
      {k17, kSameBoth, 0, 1},
      {k18, kBraIsKet, 1, 0},
      // Only bit 0 counts (the callers pass logicals, -1 for true).
      {k19, kSameBra, -1, 0},
      {k17, kSameBoth, -1, -1},
  };
  uint32_t seed = 500;
  for (const Row& r : rows) {
    const Quartet q = random_quartet(r.k, r.shape, 2, 2, seed++);
    Settings on;
    on.flag = r.flag;
    on.flag2 = r.flag2;
    const std::vector<double> flagged = run(r.k, q, on), plain = run(r.k, q, {});
    const std::string what =
        std::string(kernel_name(r.k)) + " flags " + std::to_string(r.flag) + "," + std::to_string(r.flag2);
    expect_block_near(flagged, plain, 1e-14, what);
    expect_block_near(flagged, reference(q), 2e-8, what + " vs oracle");
    if (r.k == k18) {
      for (int a = 0; a < 24; ++a)
        for (int b = 0; b < 24; ++b) {
          EXPECT_EQ(flagged[24 * a + b], flagged[24 * b + a]) << "sx2121_ flagged " << a << " " << b;
          EXPECT_NEAR(plain[24 * a + b], plain[24 * b + a], 1e-14 * block_max(plain));
        }
    }
  }
}

// Strict screening at all three levels.  Unit one-centre quartets make every
// test value exact: kp = kq = 1/2 and (p + q)^(-1/2) = 1/2, so the bra pair
// tests SK/2 (class 16 leaves SK out: 1/2), the ket pair tests 1/2 and the
// quartet tests SK/8, each times its bound (the quartet the larger one).  A
// value equal to its threshold drops the product; one ulp above keeps it.
TEST(dframe, ScreeningIsStrict) {
  enum Level { kBra, kKet, kQuartet };
  for (Kernel k : {k13, k14, k16, k17, k18, k19, k20}) {
    const Vec3 a{0.2, 0.4, -0.3};
    const Quartet q = unit_quartet(k, {a, a, a, a});
    const std::vector<double> full = reference(q);
    for (Level level : {kBra, kKet, kQuartet}) {
      Settings s;
      double value = 0.0;
      switch (level) {
        case kBra:  // the ket passes through a large bound
          s.bound_ket = 128.0;
          value = k == k16 ? 0.5 : kSK / 2;
          break;
        case kKet:
          s.bound_bra = 2.0;
          value = 0.5;
          break;
        case kQuartet:  // B_max = max(0.5, 2)
          s.bound_bra = 0.5;
          s.bound_ket = 2.0;
          value = kSK / 8 * 2.0;
          break;
      }
      double& threshold = level == kQuartet ? s.t_quartet : s.t_pair;
      const std::string what = std::string(kernel_name(k)) + " level " + std::to_string(level);
      threshold = value;
      expect_all_zero(run(k, q, s), what + " at the threshold");
      threshold = std::nextafter(value, 0.0);
      expect_block_near(run(k, q, s), full, 1e-12, what + " just above the threshold");
    }
  }
}

// Whole blocks of zeros and exact scaling.
TEST(dframe, ZeroBlocksAndScaleFactor) {
  uint32_t seed = 700;
  for (Kernel k : {k13, k14, k16, k17, k18, k19, k20}) {
    const Quartet q = random_quartet(k, kFour, 2, 2, seed++);
    const std::string name = kernel_name(k);
    Settings no_bra, no_ket, no_scale, twice;
    no_bra.bound_bra = 0.0;  // every bra pair fails 0 > 0
    no_ket.bound_ket = 0.0;
    no_scale.S = 0.0;
    twice.S = 2.0;
    expect_all_zero(run(k, q, no_bra), name + " bra bound 0");
    expect_all_zero(run(k, q, no_ket), name + " ket bound 0");
    expect_all_zero(run(k, q, no_scale), name + " S = 0");
    const std::vector<double> one = run(k, q, {}), two = run(k, q, twice);
    for (size_t m = 0; m < one.size(); ++m) EXPECT_EQ(two[m], 2.0 * one[m]) << name << " S = 2 at " << m;
  }
}

// The scale factor enters class 18's bra pair test and not class 16's: with
// S = 1/64 the class 18 bra pairs test SK/128 < 0.4 and drop, class 16's
// test 1/2 and stay.
TEST(dframe, ScaleFactorInBraTestOnlyInClass18) {
  const Vec3 a{0, 0, 0};
  Settings s;
  s.S = 1.0 / 64;
  s.t_pair = 0.4;
  expect_all_zero(run(k18, unit_quartet(k18, {a, a, a, a}), s), "sx2121_");
  const Quartet q16 = unit_quartet(k16, {a, a, a, a});
  expect_block_near(run(k16, q16, s), reference(q16, s.S), 1e-12, "sx2120_");
}

// sp coefficients: a zero s coefficient is valid and gives zero s integrals
// (class 20), and class 17 drops a ket pair whose slot 4 is 0 whatever the
// coefficients.
TEST(dframe, SpCoefficientEdgeCases) {
  Quartet q = random_quartet(k20, kFour, 1, 1, 801);
  q.shells[3].cs = {0.0};
  q.shells[3].cp = {0.8};
  const std::vector<double> got = run(k20, q, {});
  for (int m = 0; m < 864; m += 4) EXPECT_EQ(got[m], 0.0) << "sx2221_ s integral at " << m;
  expect_block_near(got, reference(q), 2e-8, "sx2221_ with c_s = 0");
  EXPECT_GT(block_max(got), 0.0);

  const Quartet q17 = random_quartet(k17, kFour, 1, 1, 802);
  for (int shell : {2, 3}) {
    const CoefEdit clear_slot4 = [&](std::vector<double>& coef, const std::vector<int32_t>& first) {
      coef[4 * (first[shell] - 1) + 3] = 0.0;
    };
    expect_all_zero(run(k17, q17, {}, clear_slot4), "sx2211_ slot 4 = 0 in kernel shell " + std::to_string(shell + 1));
  }
}

// sum2221_ with every table entry, scalar and W equal to 1 adds exactly 1 to
// the 504 positions with i >= j; entries 1 and 3 of FX and FY are not read.
TEST(dframe, Sum2221AddsTheUpperHalf) {
  std::vector<double> FX(53, 1.0), FY(53, 1.0), FZ(53, 1.0), acc(864);
  FX[0] = FX[2] = FY[0] = FY[2] = std::numeric_limits<double>::quiet_NaN();
  for (int m = 0; m < 864; ++m) acc[m] = 0.25 * m - 17.0;
  sum2221_(acc.data(), FX.data(), FY.data(), FZ.data(), 1.0, 1.0, 1.0, 1.0, 1.0);
  int added = 0;
  for (int m = 0; m < 864; ++m) {
    const int i = m / 144, j = (m / 24) % 6;
    const double before = 0.25 * m - 17.0;
    if (i >= j) {
      ++added;
      EXPECT_EQ(acc[m], before + 1.0) << m;
    } else {
      EXPECT_EQ(acc[m], before) << m;
    }
  }
  EXPECT_EQ(added, 504);
}

// vnormdd_ with the class 18 slice of setnorm_.
TEST(dframe, VnormddAppliesTheClassFactors) {
  std::vector<double> factors(4518);
  std::vector<int32_t> ranges(42);
  setnorm_(factors.data(), ranges.data());
  const int32_t first = ranges[2 * 18 - 2], last = ranges[2 * 18 - 1];
  ASSERT_EQ(last - first + 1, 576);
  std::vector<double> block(576);
  for (int m = 0; m < 576; ++m) block[m] = 1.0 + 0.01 * m;
  const std::vector<double> before = block;
  vnormdd_(last - first + 1, factors.data() + (first - 1), block.data());
  const double r3 = 1.73205080756888;
  const int xys_xys = position(k18, "xy s | xy s"), xxx_xyy = position(k18, "xx x | xy y"),
            xxs_yys = position(k18, "xx s | yy s");
  EXPECT_DOUBLE_EQ(block[xys_xys], before[xys_xys] * r3 * r3);
  EXPECT_DOUBLE_EQ(block[xxx_xyy], before[xxx_xyy] * r3);
  EXPECT_EQ(block[xxs_yys], before[xxs_yys]);

  for (int32_t n : {0, -3}) {
    std::vector<double> b = before;
    vnormdd_(n, factors.data(), b.data());
    EXPECT_EQ(b, before) << "n = " << n;
  }
}

// How the unit-quartet values were obtained, once, by hand:
//   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 script.py
// with unit.gbs in the working directory holding one He entry: S, P and D
// shells, each one primitive of exponent 1.0 and coefficient 1.0, and
//
//   import numpy as np, psi4, math
//   psi4.core.be_quiet()
//   mol = psi4.geometry("units bohr\nnocom\nnoreorient\nsymmetry c1\n"
//                       "0 1\nHe 0 0 0\nHe 0 0 1.0\n")
//   bs = psi4.core.BasisSet.build(mol, "ORBITAL", "unit", puream=0)
//   m = psi4.core.MintsHelper(bs)
//   I = np.asarray(m.ao_eri()); S = np.asarray(m.ao_overlap())
//   # psi4 order per atom: s, x, y, z, xx, xy, xz, yy, yz, zz
//   psi = {"s": 0, "x": 1, "y": 2, "z": 3, "xx": 4, "xy": 5, "xz": 6,
//          "yy": 7, "yz": 8, "zz": 9}
//   def unnormalised_overlap(c):  # x^a y^b z^c exp(-r^2), self-overlap
//       r = (math.pi / 2) ** 1.5
//       for n in ((0, 0, 0) if c == "s" else
//                 (c.count("x"), c.count("y"), c.count("z"))):
//           r *= math.prod(range(1, 2 * n, 2)) / 4 ** n
//       return r
//   def value(comps):  # [(component, atom 0 or 1)] x 4
//       idx = [psi[c] + 10 * a for c, a in comps]
//       v = I[tuple(idx)]
//       for (c, a), i in zip(comps, idx):
//           v /= math.sqrt(S[i, i] / unnormalised_overlap(c))
//       return v
//
// value() undoes psi4's normalisation of each function, giving the integral
// over the unnormalised components x^a y^b z^c exp(-r^2) the kernels use.
