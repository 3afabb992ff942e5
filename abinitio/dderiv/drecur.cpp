// Each class is compiled from one template over the four shell index ranges:
// the element loop is expanded at compile time, so every element is a fixed
// sum of at most five products with its powers, strides and the unit element
// of the x and y blocks resolved before run time.
#include "abinitio/dderiv/drecur.h"

#include <cassert>
#include <utility>

#include "abinitio/intbase/quartet.h"

namespace {

// Per-root coefficients of the four shells and their doubles (2 f = f + f).
struct Coef {
  double f[4];
  double f2[4];
};

template <int DI, int DJ, int DK, int DL>
struct Shape {
  static constexpr int T = DI * DJ * DK * DL;
  static constexpr int d[4] = {DI, DJ, DK, DL};
  static constexpr int stride[4] = {DL * DK * DJ, DL * DK, DL, 1};
  static constexpr int power(int e0, int s) { return (e0 / stride[s]) % d[s]; }
};

// The lowered term of shell s at element e0 (0-based) in one block.
template <class S, bool UnitFirst, int E0, int Sh>
inline double lowered(const double* g, const Coef& c) {
  constexpr int n = S::power(E0, Sh);
  if constexpr (n == 0) {
    return 0.0;
  } else {
    constexpr int low = E0 - S::stride[Sh];
    const double f = (n == 2) ? c.f2[Sh] : c.f[Sh];
    if constexpr (UnitFirst && low == 0)
      return f;
    else
      return f * g[low];
  }
}

template <class S, bool UnitFirst, int E0>
inline double element(const double* g, double cf, const Coef& c) {
  double v;
  if constexpr (UnitFirst && E0 == 0)
    v = cf;
  else
    v = cf * g[E0];
  // Terms with a zero power are absent, not added as zeros.
  if constexpr (S::power(E0, 0) > 0) v += lowered<S, UnitFirst, E0, 0>(g, c);
  if constexpr (S::power(E0, 1) > 0) v += lowered<S, UnitFirst, E0, 1>(g, c);
  if constexpr (S::power(E0, 2) > 0) v += lowered<S, UnitFirst, E0, 2>(g, c);
  if constexpr (S::power(E0, 3) > 0) v += lowered<S, UnitFirst, E0, 3>(g, c);
  return v;
}

template <class S, bool UnitFirst, int... E>
inline void block(const double* g, double* out, double cf, const Coef& c, std::integer_sequence<int, E...>) {
  ((out[E] = element<S, UnitFirst, E>(g, cf, c)), ...);
}

// The coefficient arrays of shells i, j, k, l as the member shares them.
struct Sources {
  const double* f[4];
};

template <int DI, int DJ, int DK, int DL, bool UnitXY>
void run(const double* g2d, double* dg2d, const double* cfac, const Sources& src) {
  using S = Shape<DI, DJ, DK, DL>;
  constexpr int T = S::T;
  constexpr int nr = (DI + DJ + DK + DL - 4 + 1) / 2 + 1;
  Coef coef[nr];
  for (int r = 0; r < nr; ++r) {
    for (int s = 0; s < 4; ++s) {
      // Shells of type s carry no lowered term: their arrays are not read.
      const double f = (S::d[s] > 1) ? src.f[s][r] : 0.0;
      coef[r].f[s] = f;
      coef[r].f2[s] = f + f;
    }
  }
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < nr; ++r) {
      const int off = (c * nr + r) * T;
      if (UnitXY && c < 2)
        block<S, true>(g2d + off, dg2d + off, cfac[c * nr + r], coef[r], std::make_integer_sequence<int, T>{});
      else
        block<S, false>(g2d + off, dg2d + off, cfac[c * nr + r], coef[r], std::make_integer_sequence<int, T>{});
    }
  }
}

template <int C, bool UnitXY>
void by_class(const double* g2d, double* dg2d, const double* cfac, const Sources& s) {
  constexpr auto& t = ov::intbase::kClassTypes[C];
  run<t[0] + 1, t[1] + 1, t[2] + 1, t[3] + 1, UnitXY>(g2d, dg2d, cfac, s);
}

#ifndef NDEBUG
bool apart(const double* a, int na, const double* b, int nb) { return a + na <= b || b + nb <= a; }
#endif

template <bool UnitXY>
void dispatch(const double* g2d, double* dg2d, const double* cfac, const Sources& s, int32_t iclass) {
  assert(iclass >= 7 && iclass <= 21 && "derivative recurrence: d class 7..21");
#ifndef NDEBUG
  {
    const int c = (iclass >= 7 && iclass <= 21) ? iclass : 7;
    const auto& t = ov::intbase::kClassTypes[c];
    const int nr = (t[0] + t[1] + t[2] + t[3] + 1) / 2 + 1;
    const int n = 3 * nr * (t[0] + 1) * (t[1] + 1) * (t[2] + 1) * (t[3] + 1);
    bool ok = apart(dg2d, n, g2d, n) && apart(dg2d, n, cfac, 3 * nr);
    for (const double* f : s.f) ok = ok && apart(dg2d, n, f, nr);
    assert(ok && "derivative recurrence: dg2d overlaps an input");
  }
#endif
  switch (iclass) {
    case 8: return by_class<8, UnitXY>(g2d, dg2d, cfac, s);
    case 9: return by_class<9, UnitXY>(g2d, dg2d, cfac, s);
    case 10: return by_class<10, UnitXY>(g2d, dg2d, cfac, s);
    case 11: return by_class<11, UnitXY>(g2d, dg2d, cfac, s);
    case 12: return by_class<12, UnitXY>(g2d, dg2d, cfac, s);
    case 13: return by_class<13, UnitXY>(g2d, dg2d, cfac, s);
    case 14: return by_class<14, UnitXY>(g2d, dg2d, cfac, s);
    case 15: return by_class<15, UnitXY>(g2d, dg2d, cfac, s);
    case 16: return by_class<16, UnitXY>(g2d, dg2d, cfac, s);
    case 17: return by_class<17, UnitXY>(g2d, dg2d, cfac, s);
    case 18: return by_class<18, UnitXY>(g2d, dg2d, cfac, s);
    case 19: return by_class<19, UnitXY>(g2d, dg2d, cfac, s);
    case 20: return by_class<20, UnitXY>(g2d, dg2d, cfac, s);
    case 21: return by_class<21, UnitXY>(g2d, dg2d, cfac, s);
    default: return by_class<7, UnitXY>(g2d, dg2d, cfac, s);  // class 7, and any stray code
  }
}

}  // namespace

void derivabcd_(const double* g2d, double* dg2d, const double* cfac, const double* fi, const double* fj,
                const double* fk, const double* fl, const int32_t& iclass) {
  dispatch<false>(g2d, dg2d, cfac, Sources{{fi, fj, fk, fl}}, iclass);
}

void derivabcc_(const double* g2d, double* dg2d, const double* cfac, const double* fi, const double* fj,
                const double* fkl, const int32_t& iclass) {
  dispatch<true>(g2d, dg2d, cfac, Sources{{fi, fj, fkl, fkl}}, iclass);
}

void derivaacd_(const double* g2d, double* dg2d, const double* cfac, const double* fij, const double* fk,
                const double* fl, const int32_t& iclass) {
  dispatch<true>(g2d, dg2d, cfac, Sources{{fij, fij, fk, fl}}, iclass);
}
