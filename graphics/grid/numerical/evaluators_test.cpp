// The numerical-basis evaluators on the generator's hydrogen functions
// (tools/dftbasis/dftbasis.py), against the closed forms of the hydrogen
// atom: 1s e^-r/sqrt(pi), 2s (1 - r/2) e^(-r/2)/sqrt(8 pi), 3d0
// r^2 e^(-r/3) (3 cos^2 - 1)/(81 sqrt(6 pi)), and against differences of the
// evaluators' own values for the gradients.
#include "graphics/grid/numerical/evaluators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "graphics/grid/numerical/setup.h"
#include "graphics/grid/numerical/splines.h"
#include "graphics/grid/numerical/test_support.h"

namespace ov::graphics::grid {
namespace {

using std::numbers::pi;
using testing::committed_basis;
using testing::fresh_state;
using testing::molecule_of;
using testing::run_captured;

double phi_1s(double r) { return std::exp(-r) / std::sqrt(pi); }
double phi_2s(double r) { return (1 - r / 2) * std::exp(-r / 2) / std::sqrt(8 * pi); }

// The tables of atoms with these nuclear charges (at the given bohr
// coordinates) and basis type; false when the set-up ended the run.
bool set_up(const std::vector<int>& charges, int basis_count, const char* type = "DN*") {
  fresh_state(committed_basis(), type);
  molecule_record m = molecule_of(charges, basis_count);
  int32_t flag = 1;
  return !run_captured([&] { setdft(m, flag); }).ended && flag == 2;
}

// Points at distance r[k] from the origin along assorted directions.
struct Points {
  std::vector<float> x, y, z;
  std::vector<double> r;
  int count() const { return static_cast<int>(x.size()); }
  void add(double rx, double ry, double rz) {
    x.push_back(static_cast<float>(rx)), y.push_back(static_cast<float>(ry)), z.push_back(static_cast<float>(rz));
    r.push_back(std::sqrt(double{x.back()} * x.back() + double{y.back()} * y.back() + double{z.back()} * z.back()));
  }
};

Points radial_points(const std::vector<double>& distances) {
  Points p;
  const double dirs[4][3] = {{0, 0, 1}, {0.6, 0, 0.8}, {-0.48, 0.6, 0.64}, {0.36, -0.48, -0.8}};
  for (size_t k = 0; k < distances.size(); ++k) {
    const double* d = dirs[k % 4];
    p.add(distances[k] * d[0], distances[k] * d[1], distances[k] * d[2]);
  }
  return p;
}

struct Hydrogen {
  int atoms = 1;
  std::vector<float> xyz = {0, 0, 0};
  int nbf = 2;
  std::vector<float> rows, dx, dy, dz;
  explicit Hydrogen(int basis_count = 2) : nbf(basis_count) {
    rows.assign(static_cast<size_t>(nbf) * kBatch, 0), dx = dy = dz = rows;
  }

  std::vector<float> density(const Points& p, const std::vector<float>& packed) {
    std::vector<float> v(p.x.size(), 0.0f);
    const int n = p.count();
    dft_density(&atoms, xyz.data(), &n, p.x.data(), p.y.data(), p.z.data(), v.data(), &nbf, packed.data(), nullptr,
                nullptr, nullptr, nullptr, rows.data());
    return v;
  }
  std::vector<float> mo(const Points& p, const std::vector<float>& c, int number = 1) {
    std::vector<float> v(p.x.size(), 0.0f);
    const int n = p.count();
    dft_mo_value(&atoms, xyz.data(), &n, p.x.data(), p.y.data(), p.z.data(), v.data(), &nbf, &number, c.data(),
                 nullptr, nullptr, nullptr, nullptr, rows.data());
    return v;
  }
  // Unit vectors and lengths.
  struct Gradient {
    std::vector<float> gx, gy, gz, length;
  };
  Gradient density_gradient(const Points& p, const std::vector<float>& packed) {
    Gradient g{std::vector<float>(p.x.size()), std::vector<float>(p.x.size()), std::vector<float>(p.x.size()),
               std::vector<float>(p.x.size())};
    const int n = p.count();
    dft_density_gradient(&atoms, xyz.data(), &n, p.x.data(), p.y.data(), p.z.data(), g.gx.data(), g.gy.data(),
                         g.gz.data(), &nbf, packed.data(), nullptr, nullptr, nullptr, nullptr, dx.data(), dy.data(),
                         dz.data(), rows.data(), g.length.data());
    return g;
  }
  Gradient mo_gradient(const Points& p, const std::vector<float>& c, int number = 1) {
    Gradient g{std::vector<float>(p.x.size()), std::vector<float>(p.x.size()), std::vector<float>(p.x.size()),
               std::vector<float>(p.x.size())};
    const int n = p.count();
    dft_mo_gradient(&atoms, xyz.data(), &n, p.x.data(), p.y.data(), p.z.data(), g.gx.data(), g.gy.data(),
                    g.gz.data(), &nbf, &number, c.data(), nullptr, nullptr, nullptr, nullptr, dx.data(), dy.data(),
                    dz.data(), g.length.data());
    return g;
  }
};

const std::vector<double> kDistances = {0.5, 1.0, 2.0, 3.0, 0.05, 4.5};

TEST(NumericalEvaluators, HydrogenDensityAndOrbital) {
  ASSERT_TRUE(set_up({1}, 2));
  Hydrogen h;
  const Points p = radial_points(kDistances);
  const std::vector<float> rho = h.density(p, {1, 0, 0});
  const std::vector<float> psi = h.mo(p, {1, 0, 0, 1});
  const std::vector<float> psi2 = h.mo(p, {1, 0, 0, 1}, 2);
  for (int k = 0; k < p.count(); ++k) {
    const double r = p.r[k];
    EXPECT_NEAR(rho[k], std::exp(-2 * r) / pi, 1e-5 * std::exp(-2 * r) / pi) << r;
    EXPECT_NEAR(psi[k], phi_1s(r), 1e-5 * phi_1s(r)) << r;
    EXPECT_NEAR(psi2[k], phi_2s(r), 2e-5 * std::fabs(phi_2s(r)) + 1e-8) << r;
  }
}

// Off-diagonal elements count twice: the packed density of (0.6, 0.8) is
// (0.36, 0.48, 0.64) and gives (0.6 phi1 + 0.8 phi2)^2.
TEST(NumericalEvaluators, MixedOrbitalDensityWeighsPairsTwice) {
  ASSERT_TRUE(set_up({1}, 2));
  Hydrogen h;
  const Points p = radial_points({0.5, 1.0, 2.0});
  const std::vector<float> rho = h.density(p, {0.36f, 0.48f, 0.64f});
  const double want[3] = {0.089118929, 0.029903538, 2.0988176e-3};
  for (int k = 0; k < 3; ++k) {
    const double r = p.r[k];
    const double closed = std::pow(0.6 * phi_1s(r) + 0.8 * phi_2s(r), 2);
    EXPECT_NEAR(closed, want[k], 1e-6 * want[k]);
    EXPECT_NEAR(rho[k], closed, 1e-5 * closed) << r;
    // Once-counted pairs would be off by 0.48 phi1 phi2, far outside that
    // (except on the 2s node at r = 2).
    if (r < 1.5) {
      EXPECT_GT(std::fabs(0.48 * phi_1s(r) * phi_2s(r)), 0.1 * closed);
    }
  }
}

// Closer to the nucleus than the grid's first point the radial factor is
// taken there: the density on the nucleus is 1/pi, finite everywhere.
TEST(NumericalEvaluators, PointOnTheNucleus) {
  ASSERT_TRUE(set_up({1}, 2));
  Hydrogen h;
  Points p;
  p.add(0, 0, 0);
  p.add(0, 0, 1e-6);
  const std::vector<float> rho = h.density(p, {1, 0, 0});
  for (float v : rho) EXPECT_NEAR(v, 1 / pi, 1e-3 / pi);
  const Hydrogen::Gradient g = h.mo_gradient(p, {1, 0, 0, 1});
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(std::isfinite(g.length[k]) && std::isfinite(g.gz[k])) << k;
}

// Unit vectors toward the nucleus (along +grad) and the lengths
// 2 e^-2r / pi and e^-r / sqrt(pi).
TEST(NumericalEvaluators, GradientsPointUpTheDensity) {
  ASSERT_TRUE(set_up({1}, 2));
  Hydrogen h;
  const Points p = radial_points(kDistances);
  const Hydrogen::Gradient rho = h.density_gradient(p, {1, 0, 0});
  const Hydrogen::Gradient psi = h.mo_gradient(p, {1, 0, 0, 1});
  for (int k = 0; k < p.count(); ++k) {
    const double r = p.r[k];
    const double in[3] = {-p.x[k] / r, -p.y[k] / r, -p.z[k] / r};
    for (const Hydrogen::Gradient* g : {&rho, &psi}) {
      EXPECT_NEAR(g->gx[k], in[0], 1e-6) << r;
      EXPECT_NEAR(g->gy[k], in[1], 1e-6) << r;
      EXPECT_NEAR(g->gz[k], in[2], 1e-6) << r;
    }
    const double rho_slope = 2 * std::exp(-2 * r) / pi;
    EXPECT_NEAR(rho.length[k], rho_slope, 1e-5 * rho_slope) << r;
    EXPECT_NEAR(psi.length[k], phi_1s(r), 1e-5 * phi_1s(r)) << r;
  }
}

// With "DN**" hydrogen has 1s, 2s and the five 3d functions: a 3d0 orbital
// against its closed form, and the gradient of a mixed orbital against
// central differences of the orbital itself.
TEST(NumericalEvaluators, DFunctionValuesAndGradients) {
  ASSERT_TRUE(set_up({1}, 7, "DN**"));
  Hydrogen h(7);
  const NumericalBasisTables& t = dft_tables();
  ASSERT_EQ(t.functions[2].L, 2);
  ASSERT_EQ(t.functions[2].m, 0);
  const Points p = radial_points({0.7, 1.3, 2.6, 4.0});
  std::vector<float> d0(7, 0.0f);
  d0[2] = 1;
  const std::vector<float> v = h.mo(p, d0);
  for (int k = 0; k < p.count(); ++k) {
    const double r = p.r[k], c = p.z[k] / r;
    const double want = r * r * std::exp(-r / 3) * (3 * c * c - 1) / (81 * std::sqrt(6 * pi));
    EXPECT_NEAR(v[k], want, 1e-5 * std::fabs(want) + 1e-9) << r;
  }
  const std::vector<float> c = {0.3f, -0.2f, 0.5f, 0.4f, -0.6f, 0.25f, 0.7f};
  Points q;
  q.add(0.7, -0.4, 1.1);
  q.add(-1.6, 0.9, 0.3);
  q.add(0.2, 2.1, -1.7);
  const Hydrogen::Gradient g = h.mo_gradient(q, c);
  const double step = 1e-3;
  for (int k = 0; k < q.count(); ++k) {
    double diff[3];
    for (int a = 0; a < 3; ++a) {
      Points pm;
      double at[2][3] = {{q.x[k], q.y[k], q.z[k]}, {q.x[k], q.y[k], q.z[k]}};
      at[0][a] += step, at[1][a] -= step;
      pm.add(at[0][0], at[0][1], at[0][2]);
      pm.add(at[1][0], at[1][1], at[1][2]);
      const std::vector<float> w = h.mo(pm, c);
      diff[a] = (double{w[0]} - w[1]) / (2 * step);
    }
    const double length = std::sqrt(diff[0] * diff[0] + diff[1] * diff[1] + diff[2] * diff[2]);
    EXPECT_NEAR(g.length[k], length, 2e-3 * length) << k;
    EXPECT_NEAR(g.gx[k], diff[0] / length, 2e-3) << k;
    EXPECT_NEAR(g.gy[k], diff[1] / length, 2e-3) << k;
    EXPECT_NEAR(g.gz[k], diff[2] / length, 2e-3) << k;
  }
}

// 129 points run as 128 + 1; every function of one radial function shares
// its spline evaluation and every function of one (L, m) its harmonic.
TEST(NumericalEvaluators, BatchesAndSharedEvaluations) {
  ASSERT_TRUE(set_up({1}, 7, "DN**"));
  Hydrogen h(7);
  std::vector<double> distances(129);
  for (size_t k = 0; k < distances.size(); ++k) distances[k] = 0.1 + 0.03 * static_cast<double>(k);
  const Points p = radial_points(distances);
  std::vector<float> c(7, 0.0f);
  c[0] = 1;
  testing::reset_evaluator_counts();
  const std::vector<float> v = h.mo(p, c);
  const testing::EvaluatorCounts n = testing::evaluator_counts();
  EXPECT_EQ(n.batches, 2);
  // Per batch: three radial functions (1s, 2s, 3d) and six harmonics (the
  // s functions share (0, 0); the five d ones have their own).
  EXPECT_EQ(n.radial, 2 * 3);
  EXPECT_EQ(n.harmonic, 2 * 6);
  EXPECT_NEAR(v[128], phi_1s(p.r[128]), 1e-5 * phi_1s(p.r[128]));
  EXPECT_NEAR(v[127], phi_1s(p.r[127]), 1e-5 * phi_1s(p.r[127]));

  // No points: nothing runs and nothing changes.
  testing::reset_evaluator_counts();
  std::vector<float> untouched = {42.0f};
  const int none = 0, one_atom = 1, nbf = 7, first = 1;
  const float origin[3] = {0, 0, 0};
  dft_mo_value(&one_atom, origin, &none, p.x.data(), p.y.data(), p.z.data(), untouched.data(), &nbf, &first,
               c.data(), nullptr, nullptr, nullptr, nullptr, h.rows.data());
  EXPECT_EQ(untouched[0], 42.0f);
  EXPECT_EQ(testing::evaluator_counts().batches, 0);
}

// Midway between two hydrogen atoms the density gradient vanishes: length 0
// and direction (0, 0, 0); beyond every grid the values are the clamped
// tails (0 here).
TEST(NumericalEvaluators, VanishingGradientAndFarPoints) {
  ASSERT_TRUE(set_up({1, 1}, 4));
  Hydrogen h(4);
  h.atoms = 2;
  h.xyz = {0, 0, -0.7f, 0, 0, 0.7f};
  Points p;
  p.add(0, 0, 0);
  p.add(0, 0, 500);
  // Both 1s functions singly occupied: D = 1 on their diagonal entries.
  const std::vector<float> packed = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  const Hydrogen::Gradient g = h.density_gradient(p, packed);
  EXPECT_EQ(g.length[0], 0.0f);
  EXPECT_EQ(g.gx[0], 0.0f);
  EXPECT_EQ(g.gy[0], 0.0f);
  EXPECT_EQ(g.gz[0], 0.0f);
  const std::vector<float> rho = h.density(p, packed);
  EXPECT_NEAR(rho[0], 2 * std::exp(-1.4) / pi, 1e-5 * 2 * std::exp(-1.4) / pi);
  EXPECT_TRUE(std::isfinite(rho[1]));
  EXPECT_LT(std::fabs(rho[1]), 1e-20);
}

}  // namespace
}  // namespace ov::graphics::grid
