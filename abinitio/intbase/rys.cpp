#include "abinitio/intbase/rys.h"

#include <array>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <vector>

#include "abinitio/basis/tables.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/rysdata.h"
#include "utils/output.h"

namespace {

constexpr int kMaxRoots = 5;
// Table points per unit of T.
constexpr double kDensity = 20.0;
constexpr std::array<double, kMaxRoots + 1> kCutoff = {0.0, 33.0, 40.0, 47.0, 53.0, 60.0};
constexpr double kQuarterPi = 0.785398163397448;

// Large-T forms: squared positive roots c_k of the Hermite polynomial of
// degree 2n and their Gauss-Hermite weights g_k normalised to a unit sum.
constexpr double kHermiteRoot[kMaxRoots + 1][kMaxRoots] = {
    {},
    {0.5},
    {0.275255128608411, 2.72474487139158},
    {0.190163509193487, 1.78449274854325, 5.52534374226326},
    {0.145303521503316, 1.33909728812636, 3.92696350135829, 8.58863568901199},
    {0.117581320211778, 1.0745620124369, 3.08593744371754, 6.41472973366203, 11.8071894899717},
};
constexpr double kHermiteWeight[kMaxRoots + 1][kMaxRoots] = {
    {},
    {1.0},
    {0.9082482904638631, 0.0917517095361369},
    {0.8176569391120586, 0.177231492083829, 0.00511156880411248},
    {0.7460245153581558, 0.234479815323517, 0.0192704402415764, 0.000225229076750736},
    {0.6892846698640387, 0.270967405960535, 0.0382231610015404, 0.00151614186862443, 8.62130526143657e-06},
};

const double* const kSamples[kMaxRoots + 1] = {nullptr, rysdata1, rysdata2, rysdata3, rysdata4, rysdata5};

// Everett coefficients for n roots: value, difference and curvature of grid
// point k (T = k / 20), slot q (roots 1..n, then weights 1..n) at 2n k + q.
struct RootTable {
  std::vector<double> V, D, S;
};
std::array<RootTable, kMaxRoots + 1> g_tables;
bool g_built = false;

[[noreturn]] void stop_unbuilt() {
  ov::out::write_line("");
  ov::out::write_line("  Rys root and weight tables used before they were built");
  ov::out::write_line("");
  static const char kReason[] = "Rys tables used before they were built";
  ovexitsf_(1, kReason, static_cast<int>(sizeof kReason - 1));
}

void build_tables() {
  for (int n = 1; n <= kMaxRoots; ++n) {
    const int32_t samples = kRysSamples[n];
    const int32_t points = samples - 4;
    const int slots = 2 * n;
    RootTable& t = g_tables[n];
    t.V.assign(static_cast<size_t>(points) * slots, 0.0);
    t.D.assign(t.V.size(), 0.0);
    t.S.assign(t.V.size(), 0.0);
    std::vector<double> v(points), d(points), s(points);
    for (int q = 0; q < slots; ++q) {
      evtab_(samples, v.data(), d.data(), s.data(), kSamples[n] + static_cast<size_t>(q) * samples);
      for (int32_t k = 0; k < points; ++k) {
        t.V[static_cast<size_t>(k) * slots + q] = v[k];
        t.D[static_cast<size_t>(k) * slots + q] = d[k];
        t.S[static_cast<size_t>(k) * slots + q] = s[k];
      }
    }
  }
  g_built = true;
}

inline int roots_served(int32_t n) { return n >= 2 && n <= kMaxRoots ? n : 1; }

// One argument: interpolation below the cutoff, the large-T forms above.  The
// root count is a compile-time constant so that the loops over the 2n slots
// unroll; the callers pick the instance once per call.
template <int n>
inline void evaluate(double T, double* out) {
  assert(T >= 0.0 && "Rys roots are defined for T >= 0");
  if (T >= kCutoff[n]) {
    const double scale = std::sqrt(kQuarterPi / T);
    for (int k = 0; k < n; ++k) {
      out[k] = kHermiteRoot[n][k] / T;
      out[n + k] = kHermiteWeight[n][k] * scale;
    }
    return;
  }
  const double s = kDensity * T;
  const int k = static_cast<int>(s);
  const double t = s - k;
  const double g = t * (t - 1.0);
  const RootTable& tab = g_tables[n];
  const size_t at = static_cast<size_t>(k) * (2 * n);
  const double* V = tab.V.data() + at;
  const double* D = tab.D.data() + at;
  const double* S0 = tab.S.data() + at;
  const double* S1 = S0 + 2 * n;
  for (int q = 0; q < 2 * n; ++q) out[q] = V[q] + t * D[q] - (t - 2.0) * g * S0[q] + (t + 1.0) * g * S1[q];
}

// Calls f with the root count served for n as a compile-time constant
// (std::integral_constant), so that each caller picks the instance once.
template <class F>
inline void with_roots(int32_t n, F f) {
  switch (roots_served(n)) {
    case 2:
      return f(std::integral_constant<int, 2>{});
    case 3:
      return f(std::integral_constant<int, 3>{});
    case 4:
      return f(std::integral_constant<int, 4>{});
    case 5:
      return f(std::integral_constant<int, 5>{});
    default:
      return f(std::integral_constant<int, 1>{});
  }
}

}  // namespace

void srysinit_() { build_tables(); }
void vrysinit_() { build_tables(); }

void ryscal_(double T, double* out, int32_t n) {
  if (!g_built) stop_unbuilt();
  with_roots(n, [&](auto m) { evaluate<m()>(T, out); });
}

void rys_(int32_t count, const double* T, double* out, int32_t n) {
  if (!g_built) stop_unbuilt();
  with_roots(n, [&](auto m) {
    for (int32_t i = 0; i < count; ++i) evaluate<m()>(T[i], out + static_cast<size_t>(i) * (2 * m()));
  });
}
