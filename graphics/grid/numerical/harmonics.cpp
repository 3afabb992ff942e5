// Real spherical harmonics up to l = 4 and r times their gradients.
//
// Each Y(l, m) is held as the homogeneous polynomial P of degree l that
// equals it on the unit sphere (the constant 1 replaced by x^2 + y^2 + z^2
// where the degree needs it), as a list of monomials.  One table then gives
// both the value P(u) and G = grad P(u) - l P(u) u, which is r times the
// gradient of Y(r/|r|) (Euler's theorem for homogeneous P removes the radial
// part).  The coefficients for l <= 3 are the values this program has always
// used, which differ from the closed forms beside them in the 15th digit;
// those of l = 4 are the closed forms.
#include <cstddef>

#include "graphics/grid/numerical/splines.h"

namespace ov::graphics::grid {

namespace {

struct Monomial {
  double c;
  int px, py, pz;  // powers of x, y, z
};

struct Harmonic {
  int l, m;
  int count;
  Monomial terms[6];
};

// Normalisation constants.
constexpr double c00 = 0.282094791773878;   // 1/(2 sqrt(pi))
constexpr double c1 = 0.4886025119029176;   // sqrt(3/(4 pi))
constexpr double c20 = 0.31539156525251844;  // sqrt(5/pi)/4
constexpr double c21 = 1.0925484305920692;   // sqrt(15/pi)/2
constexpr double c22 = 0.5462742152960346;   // sqrt(15/pi)/4
constexpr double c30 = 0.37317633259011507;  // sqrt(7/pi)/4
constexpr double c31 = 0.45704579946446505;  // sqrt(21/(2 pi))/4
constexpr double c32 = 1.4453057213202634;   // sqrt(105/pi)/4
constexpr double c3m2 = 2.8906114426405267;  // sqrt(105/pi)/2
constexpr double c33 = 0.5900435899266425;   // sqrt(35/(2 pi))/4
constexpr double c40 = 0.10578554691520431;  // 3/(16 sqrt(pi))
constexpr double c41 = 0.6690465435572892;   // (3/4) sqrt(5/(2 pi))
constexpr double c42 = 0.47308734787878004;  // (3/8) sqrt(5/pi)
constexpr double c4m2 = 0.9461746957575601;  // (3/4) sqrt(5/pi)
constexpr double c43 = 1.7701307697799304;   // (3/4) sqrt(35/(2 pi))
constexpr double c44 = 0.6258357354491761;   // (3/16) sqrt(35/pi)
constexpr double c4m4 = 2.5033429417967046;  // (3/4) sqrt(35/pi)

constexpr Harmonic kHarmonics[] = {
    {0, 0, 1, {{c00, 0, 0, 0}}},
    {1, 1, 1, {{c1, 1, 0, 0}}},
    {1, -1, 1, {{c1, 0, 1, 0}}},
    {1, 0, 1, {{c1, 0, 0, 1}}},
    // 3z^2 - 1 -> 2z^2 - x^2 - y^2
    {2, 0, 3, {{2 * c20, 0, 0, 2}, {-c20, 2, 0, 0}, {-c20, 0, 2, 0}}},
    {2, 1, 1, {{c21, 1, 0, 1}}},
    {2, -1, 1, {{c21, 0, 1, 1}}},
    {2, 2, 2, {{c22, 2, 0, 0}, {-c22, 0, 2, 0}}},
    {2, -2, 1, {{c21, 1, 1, 0}}},
    // z(5z^2 - 3) -> 2z^3 - 3x^2 z - 3y^2 z
    {3, 0, 3, {{2 * c30, 0, 0, 3}, {-3 * c30, 2, 0, 1}, {-3 * c30, 0, 2, 1}}},
    // x(5z^2 - 1) -> 4xz^2 - x^3 - xy^2
    {3, 1, 3, {{4 * c31, 1, 0, 2}, {-c31, 3, 0, 0}, {-c31, 1, 2, 0}}},
    {3, -1, 3, {{4 * c31, 0, 1, 2}, {-c31, 2, 1, 0}, {-c31, 0, 3, 0}}},
    {3, 2, 2, {{c32, 2, 0, 1}, {-c32, 0, 2, 1}}},
    {3, -2, 1, {{c3m2, 1, 1, 1}}},
    {3, 3, 2, {{c33, 3, 0, 0}, {-3 * c33, 1, 2, 0}}},
    {3, -3, 2, {{3 * c33, 2, 1, 0}, {-c33, 0, 3, 0}}},
    // 35z^4 - 30z^2 + 3 -> 8z^4 - 24x^2z^2 - 24y^2z^2 + 3x^4 + 6x^2y^2 + 3y^4
    {4, 0, 6,
     {{8 * c40, 0, 0, 4}, {-24 * c40, 2, 0, 2}, {-24 * c40, 0, 2, 2}, {3 * c40, 4, 0, 0}, {6 * c40, 2, 2, 0},
      {3 * c40, 0, 4, 0}}},
    // xz(7z^2 - 3) -> 4xz^3 - 3x^3 z - 3xy^2 z
    {4, 1, 3, {{4 * c41, 1, 0, 3}, {-3 * c41, 3, 0, 1}, {-3 * c41, 1, 2, 1}}},
    {4, -1, 3, {{4 * c41, 0, 1, 3}, {-3 * c41, 2, 1, 1}, {-3 * c41, 0, 3, 1}}},
    // (x^2 - y^2)(7z^2 - 1) -> 6x^2z^2 - 6y^2z^2 - x^4 + y^4
    {4, 2, 4, {{6 * c42, 2, 0, 2}, {-6 * c42, 0, 2, 2}, {-c42, 4, 0, 0}, {c42, 0, 4, 0}}},
    // xy(7z^2 - 1) -> 6xyz^2 - x^3 y - xy^3
    {4, -2, 3, {{6 * c4m2, 1, 1, 2}, {-c4m2, 3, 1, 0}, {-c4m2, 1, 3, 0}}},
    {4, 3, 2, {{c43, 3, 0, 1}, {-3 * c43, 1, 2, 1}}},
    {4, -3, 2, {{3 * c43, 2, 1, 1}, {-c43, 0, 3, 1}}},
    {4, 4, 3, {{c44, 4, 0, 0}, {-6 * c44, 2, 2, 0}, {c44, 0, 4, 0}}},
    {4, -4, 2, {{c4m4, 3, 1, 0}, {-c4m4, 1, 3, 0}}},
};

const Harmonic* find_harmonic(int l, int m) {
  for (const Harmonic& h : kHarmonics)
    if (h.l == l && h.m == m) return &h;
  return nullptr;
}

// Powers 0 .. 4 of one component.
struct Powers {
  double v[kMaxHarmonicL + 1];
  explicit Powers(double x) {
    v[0] = 1;
    for (int k = 1; k <= kMaxHarmonicL; ++k) v[k] = v[k - 1] * x;
  }
};

double value_at(const Harmonic& h, const Powers& x, const Powers& y, const Powers& z) {
  double s = 0;
  for (int t = 0; t < h.count; ++t) {
    const Monomial& q = h.terms[t];
    s += q.c * x.v[q.px] * y.v[q.py] * z.v[q.pz];
  }
  return s;
}

}  // namespace

void real_harmonics(int l, int m, const double* ux, const double* uy, const double* uz, double* out, int n) {
  const Harmonic* h = find_harmonic(l, m);
  if (!h) return;
  for (int p = 0; p < n; ++p) out[p] = value_at(*h, Powers(ux[p]), Powers(uy[p]), Powers(uz[p]));
}

void real_harmonics_gradient(int l, int m, const double* ux, const double* uy, const double* uz, double* out, int n) {
  const Harmonic* h = find_harmonic(l, m);
  if (!h) return;
  for (int p = 0; p < n; ++p) {
    const Powers x(ux[p]), y(uy[p]), z(uz[p]);
    double gx = 0, gy = 0, gz = 0;
    for (int t = 0; t < h->count; ++t) {
      const Monomial& q = h->terms[t];
      if (q.px) gx += q.c * q.px * x.v[q.px - 1] * y.v[q.py] * z.v[q.pz];
      if (q.py) gy += q.c * q.py * x.v[q.px] * y.v[q.py - 1] * z.v[q.pz];
      if (q.pz) gz += q.c * q.pz * x.v[q.px] * y.v[q.py] * z.v[q.pz - 1];
    }
    const double lp = h->l * value_at(*h, x, y, z);
    out[p] = gx - lp * ux[p];
    out[n + p] = gy - lp * uy[p];
    out[2 * n + p] = gz - lp * uz[p];
  }
}

}  // namespace ov::graphics::grid
