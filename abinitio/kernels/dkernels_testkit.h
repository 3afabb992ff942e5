// Test support of the d-class kernel tests: shell quartets built through
// exgen_ from oracle shells, one call form for all nine kernels, and the
// oracle's reference blocks in kernel order.  Test use only.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/kernels/dkernels.h"
#include "abinitio/kernels/planar.h"

namespace dtest {

using ov::oracle::Shell;

// 2 pi^(5/2) in closed form, and the two values the kernels hold: the
// single-precision rounding and the 13-digit decimal.
inline const double kTwoPi52Exact = static_cast<double>(2.0L * std::pow(3.141592653589793238462643383279502884L, 2.5L));
inline constexpr double kTwoPi52Single = 34.98683547973633;
inline constexpr double kTwoPi52Decimal = 34.98683665525;

enum class Kernel { sx2000, sx2100, sx2020, sx2010, sx2110, sx2011, sx2111, s2222, sy2222 };

struct KernelInfo {
  const char* name;
  std::array<int, 4> types;  // kernel shells 1-4: 0 s, 1 sp, 2 d
  double constant;           // the kernel's 2 pi^(5/2)
  int size;
};

inline KernelInfo info(Kernel k) {
  switch (k) {
    case Kernel::sx2000: return {"sx2000_", {2, 0, 0, 0}, kTwoPi52Single, 6};
    case Kernel::sx2100: return {"sx2100_", {2, 1, 0, 0}, kTwoPi52Single, 24};
    case Kernel::sx2020: return {"sx2020_", {2, 0, 2, 0}, kTwoPi52Single, 36};
    case Kernel::sx2010: return {"sx2010_", {2, 0, 1, 0}, kTwoPi52Single, 24};
    case Kernel::sx2110: return {"sx2110_", {2, 1, 1, 0}, kTwoPi52Single, 96};
    case Kernel::sx2011: return {"sx2011_", {2, 0, 1, 1}, kTwoPi52Single, 96};
    case Kernel::sx2111: return {"sx2111_", {2, 1, 1, 1}, kTwoPi52Decimal, 384};
    case Kernel::s2222: return {"s2222_", {2, 2, 2, 2}, kTwoPi52Decimal, 1296};
    case Kernel::sy2222: return {"sy2222_", {2, 2, 2, 2}, kTwoPi52Decimal, 1296};
  }
  return {};
}

inline void ensure_rys() {
  static const bool built = [] {
    srysinit_();
    return true;
  }();
  (void)built;
}

// Deterministic generator (64-bit LCG) so the random cases never change.
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : m_state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  double uniform(double lo, double hi) {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(m_state >> 11) * (1.0 / 9007199254740992.0);
  }
  std::array<double, 3> point(double half) { return {uniform(-half, half), uniform(-half, half), uniform(-half, half)}; }

 private:
  uint64_t m_state;
};

// A shell of n primitives with the given exponents (empty: random in
// [0.3, 3]) and random coefficients of both signs; the p coefficient of an sp
// primitive is kept away from zero.
inline Shell make_shell(int type, std::array<double, 3> centre, int n, Lcg& rng, std::vector<double> exps = {}) {
  Shell s;
  s.type = type;
  s.centre = centre;
  for (int i = 0; i < n; ++i) {
    s.exps.push_back(exps.empty() ? rng.uniform(0.3, 3.0) : exps[i]);
    const double c1 = rng.uniform(-1.0, 1.0);
    double c2 = rng.uniform(0.3, 1.2);
    if (rng.uniform(0.0, 1.0) < 0.5) c2 = -c2;
    s.cs.push_back(type == 2 ? 0.0 : c1);
    s.cp.push_back(type == 1 ? c2 : 0.0);
    s.cd.push_back(type == 2 ? c1 : 0.0);
  }
  return s;
}

// A shell with given exponents and coefficient 1 (s and p alike).
inline Shell unit_shell(int type, std::array<double, 3> centre, std::vector<double> exps) {
  Shell s;
  s.type = type;
  s.centre = centre;
  s.exps = exps;
  const std::vector<double> one(exps.size(), 1.0), zero(exps.size(), 0.0);
  s.cs = type == 2 ? zero : one;
  s.cp = type == 1 ? one : zero;
  s.cd = type == 2 ? one : zero;
  return s;
}

// One shell quartet in kernel order with the engine's tables of exgen_.
// Kernel shells that name the same entry of `distinct` are one shell (same
// offsets), as coincidence flags require.
struct Quartet {
  std::vector<Shell> distinct;
  std::array<int, 4> which{0, 1, 2, 3};
  ov::oracle::EngineArrays arrays;
  std::vector<double> exps, E, coef;
  std::vector<int32_t> atoms, offsets;
  int32_t nt = 0;

  Quartet() = default;
  Quartet(std::vector<Shell> shells, std::array<int, 4> map) : distinct(std::move(shells)), which(map) { build(); }

  void build() {
    std::vector<ov::oracle::Atom> at;
    for (size_t i = 0; i < distinct.size(); ++i) {
      distinct[i].atom = static_cast<int32_t>(i + 1);
      at.push_back({"X", distinct[i].centre});
    }
    arrays = ov::oracle::engine_arrays(distinct, at);
    nt = arrays.nprim;
    exps.assign(nt, 0.0);
    atoms.assign(nt, 0);
    E.assign(static_cast<size_t>(nt) * nt, 0.0);
    offsets.assign(arrays.nshell, 0);
    coef.assign(4 * static_cast<size_t>(nt), 0.0);
    exgen_(arrays.nshell, arrays.shell_info.data(), arrays.nprim, arrays.EXX.data(), arrays.CXX.data(),
           arrays.natoms, arrays.coords.data(), exps.data(), atoms.data(), nt, E.data(), offsets.data(), coef.data());
  }
  const Shell& shell(int k) const { return distinct[which[k - 1]]; }
  int32_t first(int k) const { return arrays.shell_info[5 * which[k - 1] + 2]; }
  int32_t n(int k) const { return static_cast<int32_t>(shell(k).exps.size()); }
  const double* ex(int k) const { return arrays.EXX.data() + first(k) - 1; }
  const double* cf(int k) const { return coef.data() + 4 * static_cast<size_t>(first(k) - 1); }
  const double* centre(int k) const { return shell(k).centre.data(); }
  int32_t off(int k) const { return offsets[which[k - 1]]; }
  double pair_factor(int k1, int i, int k2, int j) const {
    return E[static_cast<size_t>(off(k1) + i - 1) + static_cast<size_t>(nt) * (off(k2) + j - 1)];
  }
};

struct Flags {
  int32_t fcd = 0, fab = 0, fabcd = 0;
};

// The in-core screening values.
struct Screen {
  double bra = 1.0, ket = 1.0, pair = 1e-10, quartet = 1e-11;
};

// Calls kernel k on the quartet; centres may replace the shells' centres
// (the pair factors stay those of the quartet).
inline std::vector<double> run(Kernel k, const Quartet& q, double weight = 1.0, Flags f = {}, Screen s = {},
                               const std::array<const double*, 4>* centres = nullptr) {
  ensure_rys();
  std::vector<double> b(info(k).size, std::numeric_limits<double>::quiet_NaN());
  const double* R[4];
  for (int i = 0; i < 4; ++i) R[i] = centres ? (*centres)[i] : q.centre(i + 1);
  const int32_t ld = q.nt;
  const double* E = q.E.data();
  const ov::kernels::ShellArg sh[4] = {{q.n(1), q.ex(1), q.cf(1), q.off(1)},
                                       {q.n(2), q.ex(2), q.cf(2), q.off(2)},
                                       {q.n(3), q.ex(3), q.cf(3), q.off(3)},
                                       {q.n(4), q.ex(4), q.cf(4), q.off(4)}};
  ov::kernels::QuartetArgs a = ov::kernels::from_kernel_order(sh, R, weight, ld, E);
  // Kernel order: the bra factor and fcd belong to the canonical pair (C D).
  a.f_cd = s.bra, a.f_ab = s.ket, a.tau = s.pair, a.tau2 = s.quartet;
  a.same_cd = (f.fcd & 1) != 0, a.same_ab = (f.fab & 1) != 0, a.same_abcd = (f.fabcd & 1) != 0;
  ov::kernels::Workspace work;
  switch (k) {
    case Kernel::sx2000:
      sx2000_(b.data(), a, work);
      break;
    case Kernel::sx2100:
      sx2100_(b.data(), a, work);
      break;
    case Kernel::sx2020:
      sx2020_(b.data(), a, work);
      break;
    case Kernel::sx2010:
      sx2010_(b.data(), a, work);
      break;
    case Kernel::sx2110:
      sx2110_(b.data(), a, work);
      break;
    case Kernel::sx2011:
      sx2011_(b.data(), a, work);
      break;
    case Kernel::sx2111:
      sx2111_(b.data(), a, work);
      break;
    case Kernel::s2222:
      s2222_(b.data(), a, work);
      break;
    case Kernel::sy2222:
      sy2222_(b.data(), a, work);
      break;
  }
  return b;
}

// The oracle's block of the quartet in kernel order (kernel shell 4 fastest),
// scaled by `scale`: (D C|B A) of kernel shells 1-4 = (A B|C D) with A the
// kernel shell 4.
inline std::vector<double> reference(const Quartet& q, double scale) {
  std::vector<double> r =
      ov::oracle::eri_block(q.shell(4), q.shell(3), q.shell(2), q.shell(1), ov::oracle::Layout::a_fastest);
  for (double& v : r) v *= scale;
  return r;
}

// The oracle summed over the primitive quartets (i, j, k, l) that keep()
// accepts (1-based primitives of kernel shells 1-4).
inline std::vector<double> reference_kept(const Quartet& q, double scale,
                                          const std::function<bool(int, int, int, int)>& keep) {
  const auto one = [&](int k, int i) {
    Shell s = q.shell(k);
    s.exps = {s.exps[i - 1]};
    s.cs = {s.cs[i - 1]};
    s.cp = {s.cp[i - 1]};
    s.cd = {s.cd[i - 1]};
    return s;
  };
  std::vector<double> sum;
  for (int i = 1; i <= q.n(1); ++i)
    for (int j = 1; j <= q.n(2); ++j)
      for (int k = 1; k <= q.n(3); ++k)
        for (int l = 1; l <= q.n(4); ++l) {
          if (!keep(i, j, k, l)) continue;
          const std::vector<double> r =
              ov::oracle::eri_block(one(4, l), one(3, k), one(2, j), one(1, i), ov::oracle::Layout::a_fastest);
          if (sum.empty()) sum.assign(r.size(), 0.0);
          for (size_t e = 0; e < r.size(); ++e) sum[e] += scale * r[e];
        }
  return sum;
}

inline double block_max(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// Largest deviation relative to the largest magnitude of the reference.
inline double deviation(const std::vector<double>& got, const std::vector<double>& ref) {
  double d = 0.0;
  for (size_t e = 0; e < ref.size(); ++e) d = std::max(d, std::fabs(got[e] - ref[e]));
  const double m = block_max(ref);
  return m > 0.0 ? d / m : d;
}

// Quartets of (dd|dd) whose shells coincide as each flag set says, from three
// d shells.  Under fabcd an element and its copy swap the roles of bra and
// ket, and the 13-digit weights of the 4- and 5-point rules (sums 1 - 2e-12
// and 1 - 4.5e-12) leave up to a few 1e-12 between the two; the other flags
// only exchange equivalent factors.
struct FlagCase {
  std::string label;
  std::vector<Shell> shells;
  std::array<int, 4> which;
  Flags flags;
  double tolerance;  // whole flagged block against the unflagged one
};

inline std::vector<FlagCase> flag_cases(const Shell& a, const Shell& b, const Shell& c) {
  return {
      {"fcd", {a, b, c}, {0, 0, 1, 2}, {-1, 0, 0}, 1e-13},
      {"fab", {a, b, c}, {0, 1, 2, 2}, {0, -1, 0}, 1e-13},
      {"fcd and fab", {a, b}, {0, 0, 1, 1}, {-1, -1, 0}, 1e-13},
      {"fabcd", {a, b}, {0, 1, 0, 1}, {0, 0, -1}, 1e-11},
      {"all three", {a}, {0, 0, 0, 0}, {-1, -1, -1}, 1e-11},
  };
}

// Largest deviation, relative to the reference's block max, over the (dd|dd)
// elements that no flag makes a copy of another: J <= I under fcd, L <= K
// under fab, (K, L) not after (I, J) under fabcd.
inline double distinct_deviation(const std::vector<double>& got, const std::vector<double>& ref, Flags f) {
  double d = 0.0;
  for (int I = 1; I <= 6; ++I)
    for (int J = 1; J <= 6; ++J)
      for (int K = 1; K <= 6; ++K)
        for (int L = 1; L <= 6; ++L) {
          if ((f.fcd & 1) && J > I) continue;
          if ((f.fab & 1) && L > K) continue;
          if ((f.fabcd & 1) && (K > I || (K == I && L > J))) continue;
          const size_t e = (L - 1) + 6 * (K - 1) + 36 * (J - 1) + 216 * (I - 1);
          d = std::max(d, std::fabs(got[e] - ref[e]));
        }
  return d / block_max(ref);
}

// Rotation matrix (rows) of the unit quaternion from four uniform numbers.
inline std::array<double, 9> random_rotation(Lcg& rng) {
  double a = rng.uniform(-1, 1), b = rng.uniform(-1, 1), c = rng.uniform(-1, 1), d = rng.uniform(-1, 1);
  const double n = std::sqrt(a * a + b * b + c * c + d * d);
  a /= n, b /= n, c /= n, d /= n;
  return {a * a + b * b - c * c - d * d, 2 * (b * c - a * d),         2 * (b * d + a * c),
          2 * (b * c + a * d),         a * a - b * b + c * c - d * d, 2 * (c * d - a * b),
          2 * (b * d - a * c),         2 * (c * d + a * b),         a * a - b * b - c * c + d * d};
}

inline std::array<double, 3> rotate(const std::array<double, 9>& m, const std::array<double, 3>& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

}  // namespace dtest
