/*
 * Evaluates a sum of Morse bonds and harmonic bends through one template, energy_of, run on
 * doubles for the energy and on HyperDual numbers for derivatives. The gradient seeds one
 * coordinate at a time and reads the b part of the result; the Hessian seeds two and reads the d
 * part. modelpot_ offers the same model in the form of a driver call, through a pointer that
 * install_model must have set beforehand.
 */
#include "abinitio/optimise/testing/model_potential.h"

#include <cassert>
#include <cmath>

namespace ov::opt::testing {
namespace {

// a + b e1 + c e2 + d e1 e2 with e1^2 = e2^2 = 0: carrying f(x) through a
// calculation gives f, df/dx along e1 (b), along e2 (c) and the mixed second
// derivative (d) exactly.
struct HyperDual {
  // The zero defaults make T{1.0} or T{bond.re} a constant, with no derivative parts.
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
};

HyperDual operator+(HyperDual x, HyperDual y) { return {x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d}; }
HyperDual operator-(HyperDual x, HyperDual y) { return {x.a - y.a, x.b - y.b, x.c - y.c, x.d - y.d}; }
HyperDual operator*(HyperDual x, HyperDual y) {
  // Terms with e1^2 or e2^2 vanish. For x = {3, 1, 1, 0}, x * x gives {9, 6, 6, 2}: the value, the
  // slope twice and the second derivative of x^2 at 3.
  return {x.a * y.a, x.a * y.b + x.b * y.a, x.a * y.c + x.c * y.a, x.a * y.d + x.b * y.c + x.c * y.b + x.d * y.a};
}
HyperDual operator*(double s, HyperDual x) { return {s * x.a, s * x.b, s * x.c, s * x.d}; }
// f applied to x, given f(x.a), f'(x.a) and f''(x.a).
HyperDual chain(HyperDual x, double f, double f1, double f2) {
  // The f2 term carries the curvature of f; without it d would hold only the part passed on from
  // x.d.
  return {f, f1 * x.b, f1 * x.c, f1 * x.d + f2 * x.b * x.c};
}
HyperDual operator/(HyperDual x, HyperDual y) {
  const double inv = 1.0 / y.a;
  return x * chain(y, inv, -inv * inv, 2.0 * inv * inv * inv);
}
HyperDual sqrt(HyperDual x) {
  const double r = std::sqrt(x.a);
  return chain(x, r, 0.5 / r, -0.25 / (r * x.a));
}
HyperDual exp(HyperDual x) {
  const double e = std::exp(x.a);
  return chain(x, e, e, e);
}
HyperDual acos(HyperDual x) {
  const double s = 1.0 - x.a * x.a;
  return chain(x, std::acos(x.a), -1.0 / std::sqrt(s), -x.a / (s * std::sqrt(s)));
}
// Lets the assert in energy_of read the cosine for either T. With NDEBUG the assert disappears and
// nothing calls these, hence maybe_unused.
[[maybe_unused]] double value(double x) { return x; }
[[maybe_unused]] double value(HyperDual x) { return x.a; }

using std::acos;
using std::exp;
using std::sqrt;

template <class T>
T energy_of(const ModelPotential& m, const T* x) {
  T e{};
  // Atom numbers in the model are 1-based, so atom 2 starts at x[3].
  auto at = [&](int32_t atom, int c) { return x[3 * (atom - 1) + c]; };
  for (const MorseBond& bond : m.bonds) {
    T r2{};
    for (int c = 0; c < 3; ++c) {
      const T d = at(bond.i, c) - at(bond.j, c);
      r2 = r2 + d * d;
    }
    const T r = sqrt(r2);
    const T one_minus = T{1.0} - exp(-bond.a * (r - T{bond.re}));
    e = e + bond.De * (one_minus * one_minus);
  }
  for (const HarmonicBend& bend : m.bends) {
    T uu{}, vv{}, uv{};
    for (int c = 0; c < 3; ++c) {
      const T u = at(bend.i, c) - at(bend.j, c);
      const T v = at(bend.k, c) - at(bend.j, c);
      uu = uu + u * u;
      vv = vv + v * v;
      uv = uv + u * v;
    }
    const T cosine = uv / sqrt(uu * vv);
    // The derivatives of acos divide by powers of sqrt(1 - x^2), which reaches zero at a straight
    // or folded bend.
    assert(std::fabs(value(cosine)) < 1.0 - 1e-12 && "bend too close to 0 or 180 degrees");
    const T dtheta = acos(cosine) - T{bend.theta0};
    e = e + (0.5 * bend.force) * (dtheta * dtheta);
  }
  return e;
}

// Not owned: the model must outlive its use by modelpot_.
const ModelPotential* installed = nullptr;

}  // namespace

int64_t model_calls = 0;

double ModelPotential::energy(const double* xyz) const { return energy_of(*this, xyz); }

void ModelPotential::gradient(int32_t natoms, const double* xyz, double* g) const {
  const int64_t n = 3 * int64_t{natoms};
  std::vector<HyperDual> x(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) x[k].a = xyz[k];
  for (int64_t k = 0; k < n; ++k) {
    x[k].b = 1.0;
    // Only coordinate k carries an e1 part, so b is dE/dx_k. The seed is cleared afterwards, or
    // the next result would be a sum of slopes.
    g[k] = energy_of(*this, x.data()).b;
    x[k].b = 0.0;
  }
}

void ModelPotential::hessian(int32_t natoms, const double* xyz, double* H) const {
  const int64_t n = 3 * int64_t{natoms};
  std::vector<HyperDual> x(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) x[k].a = xyz[k];
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i <= j; ++i) {
      x[i].b = 1.0;
      x[j].c = 1.0;
      // When i equals j both seeds sit on one coordinate and d is the plain second derivative.
      // Each pair is evaluated once and stored twice, which makes H exactly symmetric: 45
      // evaluations for n = 9.
      const double h = energy_of(*this, x.data()).d;
      x[i].b = 0.0;
      x[j].c = 0.0;
      H[i + j * n] = h;
      H[j + i * n] = h;
    }
}

void install_model(const ModelPotential* model) { installed = model; }

void modelpot_(DriverArgs& a) {
  assert(installed && "modelpot_ needs an installed model");
  ++model_calls;
  a.energy = installed->energy(a.coord);
  if (a.job_kind == 2) installed->gradient(a.natoms, a.coord, a.gradient);
  a.status = 0;
}

ModelPotential water_model() {
  // O-H Morse near the RHF curve (De 0.2 hartree, re 1.81 bohr), and a bend
  // of 0.16 hartree/rad^2 about 104.5 degrees.
  ModelPotential m;
  m.bonds = {{1, 2, 0.2, 1.2, 1.81}, {1, 3, 0.2, 1.2, 1.81}};
  // The middle index is the apex, so the angle is at atom 1, the oxygen.
  m.bends = {{2, 1, 3, 0.16, 104.5 * std::acos(-1.0) / 180.0}};
  return m;
}

ModelPotential hcn_model() {
  // C-N and C-H Morse bonds with a soft H-C-N bend about 120 degrees.
  ModelPotential m;
  // The bonds fix the atom order a geometry must follow: C, N, H.
  m.bonds = {{1, 2, 0.3, 1.3, 2.19}, {1, 3, 0.18, 1.1, 2.01}};
  m.bends = {{3, 1, 2, 0.1, 120.0 * std::acos(-1.0) / 180.0}};
  return m;
}

}  // namespace ov::opt::testing
