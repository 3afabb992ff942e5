/*
 * Checks the derivative rows and the density and orbital kernels built on them. Small wrappers
 * allocate the work rows, fill them with a garbage value and call the pointer-based kernels, so
 * tests can pass plain vectors. Expected results come from closed forms, from central differences
 * of values, or from the same kernel run on single points. Most tests use the table exponentials;
 * those that compare with smooth functions switch to exact ones, which the fixture undoes
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "graphics/grid/gaussian.h"
#include "graphics/grid/phase.h"
#include "graphics/grid/test_basis.h"

namespace ov::graphics {
namespace {

using testing::Basis;
using Row = std::vector<float>;

// One entry per point: the unit direction in gx, gy, gz and the gradient's length in magnitude.
struct Gradient {
  Row gx, gy, gz, magnitude;
};

// density_gradient_on_points over the points; work rows start as garbage.
Gradient density_gradient(const Basis& b, const Row& density, const Row& px, const Row& py, const Row& pz) {
  const int na = b.atoms(), n = static_cast<int>(px.size());
  const size_t rows = static_cast<size_t>(b.nbf) * kBatchPoints;
  Row dx(rows, 99.0f), dy(rows, 99.0f), dz(rows, 99.0f), v(rows, 99.0f);
  // The kernel adds into gx, gy and gz, so they start at zero. A length cannot be negative, so a
  // magnitude still at -1 would reveal a point that was never written.
  Gradient g{Row(px.size(), 0.0f), Row(px.size(), 0.0f), Row(px.size(), 0.0f), Row(px.size(), -1.0f)};
  density_gradient_on_points(&na, b.xyz.data(), &n, px.data(), py.data(), pz.data(), g.gx.data(), g.gy.data(),
                             g.gz.data(), &b.nbf, density.data(), b.shells.data(), b.exponents.data(),
                             b.coefficients.data(), b.atom_shells.data(), dx.data(), dy.data(), dz.data(), v.data(),
                             g.magnitude.data());
  return g;
}

// Counterpart for one orbital. mo counts from 1, and c holds b.nbf coefficients per orbital, one
// orbital after the other.
Gradient mo_gradient(const Basis& b, int mo, const Row& c, const Row& px, const Row& py, const Row& pz) {
  const int na = b.atoms(), n = static_cast<int>(px.size());
  const size_t rows = static_cast<size_t>(b.nbf) * kBatchPoints;
  Row dx(rows, 99.0f), dy(rows, 99.0f), dz(rows, 99.0f);
  Gradient g{Row(px.size(), 0.0f), Row(px.size(), 0.0f), Row(px.size(), 0.0f), Row(px.size(), -1.0f)};
  mo_gradient_on_points(&na, b.xyz.data(), &n, px.data(), py.data(), pz.data(), g.gx.data(), g.gy.data(),
                        g.gz.data(), &b.nbf, &mo, c.data(), b.shells.data(), b.exponents.data(),
                        b.coefficients.data(), b.atom_shells.data(), dx.data(), dy.data(), dz.data(),
                        g.magnitude.data());
  return g;
}

// values is passed in by the caller and not cleared here, because the kernel adds to it and one
// test depends on that.
void mo_values(const Basis& b, int mo, const Row& c, const Row& px, const Row& py, const Row& pz, Row& values) {
  const int na = b.atoms(), n = static_cast<int>(px.size());
  Row rows(static_cast<size_t>(b.nbf) * kBatchPoints, 99.0f);
  mo_on_points(&na, b.xyz.data(), &n, px.data(), py.data(), pz.data(), values.data(), &b.nbf, &mo, c.data(),
               b.shells.data(), b.exponents.data(), b.coefficients.data(), b.atom_shells.data(), rows.data());
}

// Fills the exponential table before each test and restores table lookup after it, as the exact
// switch outlives a single test.
class GradientKernel : public ::testing::Test {
 protected:
  void SetUp() override { init_exp_table(); }
  void TearDown() override { testing::set_exact_exponentials(false); }
};

// Function f of a one-shell basis at q (relative to the atom) in double:
// sum over primitives of c E P with the polynomial of the function.
double value(const Basis& b, int kind, int pure, int f, const double* q) {
  // Loops over all exponents of the basis, so it is valid only if the basis has a single shell.
  const double x = q[0], y = q[1], z = q[2], r2 = x * x + y * y + z * z, s3 = std::sqrt(3.0);
  double sum = 0;
  for (size_t k = 0; k < b.exponents.size(); ++k) {
    const double e = std::exp(-double{b.exponents[k]} * r2);
    const float* c = &b.coefficients[4 * k];
    double v = 0;
    if (kind == 0) v = c[0];
    if (kind == 1) {
      // Maps the function number to an axis. In the four-function form f = 0 gives -1, the s
      // function, and f = 2 gives 1, the y axis; in the pure form f = 2 is already z.
      const int g = pure ? f : f - 1;
      v = g < 0 ? c[0] : c[1] * q[g];
    }
    if (kind == 2 && !pure) {
      const double polys[6] = {x * x, y * y, z * z, s3 * x * y, s3 * x * z, s3 * y * z};
      v = c[2] * polys[f];
    }
    if (kind == 2 && pure) {
      // sqrt(0.75) is sqrt(3)/2, the same factor the kernel writes as a decimal.
      const double polys[5] = {0.5 * (3 * z * z - r2), std::sqrt(0.75) * (x * x - y * y), s3 * x * y, s3 * x * z,
                               s3 * y * z};
      v = c[2] * polys[f];
    }
    sum += v * e;
  }
  return sum;
}

// Each derivative row of every shell form against central differences of the
// value rows, exact exponentials, h = 1e-3 bohr.
TEST_F(GradientKernel, DerivativeRowsMatchCentralDifferences) {
  // The reference uses true exponentials, while a table lookup can be off by about 5e-5 relative,
  // too close to the 1e-4 tolerance used here.
  testing::set_exact_exponentials(true);
  struct Case {
    const char* name;
    int kind, pure;
  };
  const Case cases[] = {{"s", 0, 0}, {"L", 1, 0}, {"p", 1, 1}, {"cartesian d", 2, 0}, {"pure d", 2, 1}};
  // A fixed seed keeps the 40 points the same from run to run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  Row px, py, pz;
  for (int p = 0; p < 40; ++p) px.push_back(u(rng)), py.push_back(u(rng)), pz.push_back(u(rng));
  const int n = static_cast<int>(px.size());
  const double h = 1e-3;
  for (const Case& c : cases) {
    Basis b;
    b.atom(0.1f, -0.2f, 0.3f, 6);
    // Two primitives with differing coefficients exercise the accumulation. The s, p and d
    // coefficients are all non-zero, so a shell form that read the wrong one would show up.
    b.shell(c.kind, c.pure, {{1.3f, 0.6f, 0.8f, 0.9f}, {0.35f, 0.3f, 0.4f, 0.5f}});
    const size_t rows = static_cast<size_t>(b.nbf) * kBatchPoints;
    Row dx(rows, 99.0f), dy(rows, 99.0f), dz(rows, 99.0f), v(rows, 99.0f);
    BatchGeometry g;
    SlopeRow s;
    batch_basis_gradients(g, s, b.atoms(), b.xyz.data(), px.data(), py.data(), pz.data(), 0, n, b.nbf,
                          b.shells.data(), b.exponents.data(), b.coefficients.data(), b.atom_shells.data(),
                          dx.data(), dy.data(), dz.data(), v.data());
    // Whole rows are compared, so the entries past the 40 points must have been cleared of the 99s
    // as well.
    EXPECT_EQ(v, b.rows(px, py, pz)) << c.name;  // the value rows are those of the density kernel
    const Row* got[3] = {&dx, &dy, &dz};
    for (int axis = 0; axis < 3; ++axis) {
      for (int f = 0; f < b.nbf; ++f) {
        double largest = 0;
        // The tolerance scales with the largest entry of the row, since some derivatives pass
        // close to zero at single points.
        for (int p = 0; p < n; ++p) largest = std::fmax(largest, std::fabs((*got[axis])[f * kBatchPoints + p]));
        // Makes sure each row carries a real signal; otherwise the scaled tolerance below would
        // shrink towards nothing.
        ASSERT_GT(largest, 0.01) << c.name;
        for (int p = 0; p < n; ++p) {
          double q[3] = {double{px[p]} - 0.1, double{py[p]} + 0.2, double{pz[p]} - 0.3};
          q[axis] += h;
          const double plus = value(b, c.kind, c.pure, f, q);
          // Moves from +h to -h around the point, hence twice the step.
          q[axis] -= 2 * h;
          const double minus = value(b, c.kind, c.pure, f, q);
          const size_t k = static_cast<size_t>(f) * kBatchPoints + p;
          EXPECT_NEAR((*got[axis])[k], (plus - minus) / (2 * h), 1e-4 * largest)
              << c.name << " function " << f << " axis " << axis;
        }
      }
    }
  }
}

TEST_F(GradientKernel, OneSFunctionDensityClosedForm) {
  // phi = c exp(-alpha r2): |grad rho| = 4 alpha D c^2 E^2 r toward the atom.
  const float alpha = 0.8f, c = 0.7f, d11 = 1.5f;
  Basis b;
  b.atom(0.2f, 0.1f, -0.3f, 1);
  b.shell(0, 0, {{alpha, c, 0, 0}});
  const Row px{1.0f, 0.2f, -0.5f}, py{0.1f, 0.9f, 0.6f}, pz{-0.3f, -0.3f, 0.4f};
  const Gradient g = density_gradient(b, {d11}, px, py, pz);
  for (size_t p = 0; p < px.size(); ++p) {
    // Coordinates relative to the atom. The gradient points along the negative of this vector, as
    // the density grows towards the nucleus.
    const double x = px[p] - 0.2, y = py[p] - 0.1, z = pz[p] + 0.3, r = std::sqrt(x * x + y * y + z * z);
    // Repeats the kernel's table lookup, because the test runs with the table on and e must be the
    // same entry. For the first point r2 is 0.64, the argument 0.512, and 5120.49 truncates to
    // entry 5120.
    const double e = exp_table[static_cast<size_t>((alpha * float(x * x + y * y + z * z) + 0.000049f) * 10000.0f)];
    EXPECT_NEAR(g.magnitude[p] / (4 * alpha * d11 * c * c * e * e * r), 1.0, 2e-5) << p;
    EXPECT_NEAR(g.gx[p], -x / r, 1e-5);
    EXPECT_NEAR(g.gy[p], -y / r, 1e-5);
    EXPECT_NEAR(g.gz[p], -z / r, 1e-5);
  }
}

// The packed density is D11 = 0, D21 = 0.35, D22 = 0, so only the cross term contributes. It also
// shows that skipping the zero D11 still moves on to D21.
TEST_F(GradientKernel, OffDiagonalPairIsCountedTwice) {
  testing::set_exact_exponentials(true);
  Basis b;
  b.atom(0, 0, 0, 1);
  b.shell(0, 0, {{0.9f, 0.6f, 0, 0}});
  b.atom(0, 0, 1.4f, 1);
  b.shell(0, 0, {{0.5f, 0.4f, 0, 0}});
  const Row px{0.3f}, py{-0.2f}, pz{0.5f};
  const Gradient g = density_gradient(b, {0.0f, 0.35f, 0.0f}, px, py, pz);
  // 2 D21 (phi1 grad phi2 + phi2 grad phi1), in double.
  const double r1[3] = {0.3, -0.2, 0.5}, r2[3] = {0.3, -0.2, 0.5 - 1.4};
  // Squared distances to the two atoms, 0.38 and 0.94; the 0.81 is (0.5 - 1.4) squared.
  const double q1 = 0.09 + 0.04 + 0.25, q2 = 0.09 + 0.04 + 0.81;
  const double f1 = 0.6 * std::exp(-0.9 * q1), f2 = 0.4 * std::exp(-0.5 * q2);
  double want[3], m = 0;
  for (int a = 0; a < 3; ++a) {
    // Uses grad phi = -2 alpha r phi for each s function, with exponents 0.5 and 0.9.
    want[a] = 2 * 0.35 * (f1 * (-2 * 0.5 * r2[a] * f2) + f2 * (-2 * 0.9 * r1[a] * f1));
    m += want[a] * want[a];
  }
  m = std::sqrt(m);
  EXPECT_NEAR(g.magnitude[0] / m, 1.0, 1e-5);
  EXPECT_NEAR(g.gx[0], want[0] / m, 1e-5);
  EXPECT_NEAR(g.gy[0], want[1] / m, 1e-5);
  EXPECT_NEAR(g.gz[0], want[2] / m, 1e-5);
}

TEST_F(GradientKernel, OneSOrbitalValueAndGradient) {
  const float alpha = 1.1f, c = 0.5f;
  Basis b;
  b.atom(0, 0, 0, 1);
  b.shell(0, 0, {{alpha, c, 0, 0}});
  const Row px{0.6f}, py{0.0f}, pz{0.8f};  // r = 1
  // With r = 1 the argument is 1.1, which becomes 11000.49 steps and selects entry 11000.
  const double e = exp_table[static_cast<size_t>((alpha * 1.0f + 0.000049f) * 10000.0f)];
  for (float coefficient : {2.0f, -2.0f}) {
    Row values{0.0f};
    mo_values(b, 1, {coefficient}, px, py, pz, values);
    EXPECT_NEAR(values[0] / (coefficient * c * e), 1.0, 1e-6);
    const Gradient g = mo_gradient(b, 1, {coefficient}, px, py, pz);
    // The length is 2 alpha |C c| E r with r = 1. The absolute value is needed because a magnitude
    // does not carry the orbital's sign.
    EXPECT_NEAR(g.magnitude[0] / (2 * alpha * std::fabs(coefficient * c) * e), 1.0, 2e-5);
    // Toward the atom for a positive C c, away for a negative one.
    const float sign = coefficient > 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(g.gx[0], sign * 0.6f, 1e-5);
    EXPECT_NEAR(g.gy[0], 0.0f, 1e-6);
    EXPECT_NEAR(g.gz[0], sign * 0.8f, 1e-5);
  }
}

// A basis of every evaluated form on one atom, and a second atom.
Basis every_form() {
  // 1 + 4 + 3 + 6 + 5 functions on the first atom and one on the second, 20 in all.
  Basis b;
  b.atom(0, 0, 0, 8);
  b.shell(0, 0, {{3.0f, 0.5f, 0, 0}});
  b.shell(1, 0, {{1.2f, 0.4f, 0.7f, 0}});
  // The 9.0 sits in the s slot, which a pure kind 1 shell does not read. It is large so that using
  // it by mistake would spoil the results.
  b.shell(1, 1, {{0.6f, 9.0f, 0.45f, 0}});
  b.shell(2, 0, {{0.8f, 0, 0, 0.6f}});
  b.shell(2, 1, {{0.5f, 0, 0, 0.3f}});
  b.atom(0.5f, 1.2f, -0.7f, 1);
  b.shell(0, 0, {{0.7f, 0.4f, 0, 0}});
  return b;
}

// At the centre of a shell the s and d functions are flat, while a p function rises linearly along
// its axis. Its derivative there is just its coefficient, as E is 1.
TEST_F(GradientKernel, OnANucleusOnlyPFunctionsContribute) {
  Basis b = every_form();
  // The arrays must be cut consistently: three coordinates, one shell pair, and five shells of
  // five integers. The exponents may stay longer, since the shell table decides which are read.
  b.xyz.resize(3);  // the hydrogen dropped: only the nucleus's own functions
  b.atom_shells.resize(2);
  b.shells.resize(25);
  b.nbf = 1 + 4 + 3 + 6 + 5;
  const Row px{0}, py{0}, pz{0};
  BatchGeometry g;
  SlopeRow s;
  const size_t rows = static_cast<size_t>(b.nbf) * kBatchPoints;
  Row dx(rows), dy(rows), dz(rows);
  batch_basis_gradients(g, s, 1, b.xyz.data(), px.data(), py.data(), pz.data(), 0, 1, b.nbf, b.shells.data(),
                        b.exponents.data(), b.coefficients.data(), b.atom_shells.data(), dx.data(), dy.data(),
                        dz.data(), nullptr);
  auto at = [&](const Row& r, int f) { return r[static_cast<size_t>(f) * kBatchPoints]; };
  // L shell p coefficient 0.7 on rows 2..4, p-only 0.45 on rows 5..7.
  for (int f = 0; f < b.nbf; ++f) {
    // Row 0 is the s shell and row 1 the s part of the L shell, so its p functions take rows 2 to
    // 4 and the p-only shell rows 5 to 7. Other rows get axis -1 and must be zero.
    const int axis = f >= 2 && f <= 4 ? f - 2 : f >= 5 && f <= 7 ? f - 5 : -1;
    const float c = f <= 4 ? 0.7f : 0.45f;
    EXPECT_EQ(at(dx, f), axis == 0 ? c : 0.0f) << f;
    EXPECT_EQ(at(dy, f), axis == 1 ? c : 0.0f) << f;
    EXPECT_EQ(at(dz, f), axis == 2 ? c : 0.0f) << f;
  }
  // An orbital of the p functions only: its gradient there is its coefficients.
  Row orbital(static_cast<size_t>(b.nbf), 0.3f);
  // Row 2 contributes 1.0 * 0.7 along x and row 6 contributes 2.0 * 0.45 = 0.9 along y. The s and
  // d functions keep 0.3 and must add nothing.
  orbital[2] = 1.0f, orbital[3] = 0, orbital[4] = 0, orbital[5] = 0, orbital[6] = 2.0f, orbital[7] = 0;
  const Gradient grad = mo_gradient(b, 1, orbital, px, py, pz);
  EXPECT_NEAR(grad.magnitude[0], std::hypot(0.7, 0.9), 1e-6);
  EXPECT_NEAR(grad.gx[0], 0.7 / std::hypot(0.7, 0.9), 1e-6);
  EXPECT_NEAR(grad.gy[0], 0.9 / std::hypot(0.7, 0.9), 1e-6);
  EXPECT_EQ(grad.gz[0], 0.0f);
}

TEST_F(GradientKernel, FarPointGivesZeroMagnitudeAndZeroVector) {
  const Basis b = every_form();
  // Even the smallest exponent, 0.5, gives an argument of 800 at this distance, far past the
  // table's end at 15. The rows are exactly zero, and normalising must not turn that into 0/0.
  const Row px{40.0f}, py{0}, pz{0};
  const Row density(static_cast<size_t>(b.nbf * (b.nbf + 1) / 2), 0.2f);
  const Gradient g = density_gradient(b, density, px, py, pz);
  EXPECT_EQ(g.magnitude[0], 0.0f);
  EXPECT_EQ(g.gx[0], 0.0f);
  EXPECT_EQ(g.gy[0], 0.0f);
  EXPECT_EQ(g.gz[0], 0.0f);
  const Gradient o = mo_gradient(b, 1, Row(static_cast<size_t>(b.nbf), 0.5f), px, py, pz);
  EXPECT_EQ(o.magnitude[0], 0.0f);
  EXPECT_FALSE(std::isnan(o.gx[0]) || std::isnan(o.gy[0]) || std::isnan(o.gz[0]));
  EXPECT_EQ(o.gx[0], 0.0f);
}

TEST_F(GradientKernel, BatchesOf128And1EqualPointByPoint) {
  const Basis b = every_form();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  Row px, py, pz;
  // One point more than a full batch, so the last point is evaluated in a batch of its own.
  for (int p = 0; p < 129; ++p) px.push_back(u(rng)), py.push_back(u(rng)), pz.push_back(u(rng));
  Row density, orbitals;
  for (int k = 0; k < b.nbf * (b.nbf + 1) / 2; ++k) density.push_back(0.05f * ((k * 7) % 11) - 0.2f);
  // Two orbitals' worth of coefficients. The tests below use number 2, so the block offset takes
  // part as well.
  for (int k = 0; k < 2 * b.nbf; ++k) orbitals.push_back(0.1f * ((k * 5) % 9) - 0.4f);
  const Gradient all = density_gradient(b, density, px, py, pz);
  const Gradient mo = mo_gradient(b, 2, orbitals, px, py, pz);
  Row values(129, 0.0f);
  mo_values(b, 2, orbitals, px, py, pz, values);
  // The first, a middle and the last point of the full batch, then the lone point after it.
  for (size_t p : {size_t{0}, size_t{64}, size_t{127}, size_t{128}}) {
    const Row x{px[p]}, y{py[p]}, z{pz[p]};
    const Gradient one = density_gradient(b, density, x, y, z);
    EXPECT_EQ(one.magnitude[0], all.magnitude[p]) << p;
    EXPECT_EQ(one.gx[0], all.gx[p]) << p;
    EXPECT_EQ(one.gz[0], all.gz[p]) << p;
    const Gradient mo_one = mo_gradient(b, 2, orbitals, x, y, z);
    // The BLAS update may round a lone point differently from a full batch.
    EXPECT_FLOAT_EQ(mo_one.magnitude[0], mo.magnitude[p]) << p;
    EXPECT_FLOAT_EQ(mo_one.gy[0], mo.gy[p]) << p;
    Row v{0.0f};
    mo_values(b, 2, orbitals, x, y, z, v);
    // An absolute tolerance, because terms of opposite sign can cancel and leave a value near
    // zero, where a relative one would be too strict.
    EXPECT_NEAR(v[0], values[p], 2e-8) << p;
  }
}

TEST_F(GradientKernel, OrbitalNumberSelectsItsBlockAndValuesAdd) {
  const Basis b = every_form();
  const Row px{0.3f, -0.4f}, py{0.2f, 0.5f}, pz{-0.1f, 0.6f};
  Row first(static_cast<size_t>(b.nbf), 0.0f), second(static_cast<size_t>(b.nbf), 0.0f);
  first[0] = 1.0f;
  second[1] = 1.0f;
  // Two orbital blocks back to back. Number 2 of this array must give the same values as number 1
  // of the second block on its own.
  Row both = first;
  both.insert(both.end(), second.begin(), second.end());
  Row v2(2, 0.0f), only_second(2, 0.0f);
  mo_values(b, 2, both, px, py, pz, v2);
  mo_values(b, 1, second, px, py, pz, only_second);
  EXPECT_EQ(v2, only_second);
  // Added, not stored: a second call doubles.
  mo_values(b, 2, both, px, py, pz, v2);
  // The orbital has a single non-zero coefficient, so the second call adds the very same float and
  // the doubling is exact.
  EXPECT_EQ(v2[0], 2 * only_second[0]);
  EXPECT_EQ(v2[1], 2 * only_second[1]);
  // No points: nothing read or written.
  const int none = 0, mo = 1, na = b.atoms();
  Row untouched{5.0f};
  // The work rows are null and one single-element vector serves as all four outputs, so the call
  // has to return before using them.
  mo_gradient_on_points(&na, b.xyz.data(), &none, px.data(), py.data(), pz.data(), untouched.data(),
                        untouched.data(), untouched.data(), &b.nbf, &mo, first.data(), b.shells.data(),
                        b.exponents.data(), b.coefficients.data(), b.atom_shells.data(), nullptr, nullptr, nullptr,
                        untouched.data());
  EXPECT_EQ(untouched[0], 5.0f);
}

// The two shells differ only in the s slot, 123 against 0. Values and gradients must match
// exactly, and the shell must count three functions, with no row for s.
TEST_F(GradientKernel, PureKindOneIgnoresItsSCoefficient) {
  Basis with, without;
  with.atom(0, 0, 0, 6);
  with.shell(1, 1, {{0.9f, 123.0f, 0.5f, 0}});
  without.atom(0, 0, 0, 6);
  without.shell(1, 1, {{0.9f, 0.0f, 0.5f, 0}});
  ASSERT_EQ(with.nbf, 3);
  const Row px{0.3f}, py{-0.6f}, pz{0.4f}, c{0.2f, 0.7f, -0.5f};
  Row a{0.0f}, b{0.0f};
  mo_values(with, 1, c, px, py, pz, a);
  mo_values(without, 1, c, px, py, pz, b);
  EXPECT_EQ(a, b);
  const Gradient ga = mo_gradient(with, 1, c, px, py, pz), gb = mo_gradient(without, 1, c, px, py, pz);
  EXPECT_EQ(ga.magnitude, gb.magnitude);
  EXPECT_EQ(ga.gx, gb.gx);
}

// The gradient agrees with differences of the density kernel (table
// exponentials switched off so both are smooth).
TEST_F(GradientKernel, DensityGradientMatchesDifferencesOfTheDensity) {
  testing::set_exact_exponentials(true);
  const Basis b = every_form();
  Row density;
  for (int k = 0; k < b.nbf * (b.nbf + 1) / 2; ++k) density.push_back(0.03f * ((k * 7) % 13) - 0.1f);
  const Row px{0.4f, -0.3f}, py{0.1f, 0.7f}, pz{-0.2f, 0.5f};
  const Gradient g = density_gradient(b, density, px, py, pz);
  // A step of 2^-9 is small enough for the difference formula, yet large enough that the float
  // density changes visibly between the two sides.
  const float h = 1.0f / 512;  // exact in float at these coordinates
  for (size_t p = 0; p < px.size(); ++p) {
    double diff[3];
    for (int axis = 0; axis < 3; ++axis) {
      Row x{px[p]}, y{py[p]}, z{pz[p]};
      // Refers to the coordinate being shifted, so the same code serves all three axes. The
      // vectors are rebuilt for each axis, which undoes the previous shift.
      Row& q = axis == 0 ? x : axis == 1 ? y : z;
      const float base = q[0];
      // Both start at zero because the density kernel adds to its output.
      Row plus{0.0f}, minus{0.0f};
      q[0] = base + h;
      b.density(density, x, y, z, plus);
      q[0] = base - h;
      b.density(density, x, y, z, minus);
      diff[axis] = (double{plus[0]} - double{minus[0]}) / (2 * h);
    }
    // The kernel returns a unit vector, so the differences are divided by their own length before
    // the directions are compared.
    const double m = std::sqrt(diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]);
    // The tolerance is loose because subtracting two nearly equal float densities and dividing by
    // a small step magnifies their rounding.
    EXPECT_NEAR(g.magnitude[p] / m, 1.0, 2e-3) << p;
    EXPECT_NEAR(g.gx[p], diff[0] / m, 2e-3);
    EXPECT_NEAR(g.gy[p], diff[1] / m, 2e-3);
    EXPECT_NEAR(g.gz[p], diff[2] / m, 2e-3);
  }
}

}  // namespace
}  // namespace ov::graphics
