#include "graphics/grid/elpot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/common/test_sink.h"
#include "graphics/grid/boys.h"
#include "platform/process/process.h"

namespace ov::graphics {
namespace {

// A hand-made molecule for the kernels.
struct Basis {
  std::vector<int32_t> charges;
  std::vector<float> xyz;
  std::vector<int32_t> shells;
  std::vector<float> exponents, coefficients;
  int32_t nbf = 0;
  void atom(int32_t z, float x, float y, float w) {
    charges.push_back(z);
    xyz.insert(xyz.end(), {x, y, w});
  }
  // One shell of one primitive with coefficients (s, p, d) on atom (from 1).
  void shell(int kind, int pure, int atom, float alpha, float s, float p, float d) {
    shells.insert(shells.end(), {kind, 1, static_cast<int32_t>(exponents.size()) + 1, atom, pure});
    exponents.push_back(alpha);
    coefficients.insert(coefficients.end(), {s, p, d, 0.0f});
    static constexpr int kCount[2][3] = {{1, 4, 6}, {1, 3, 5}};
    nbf += kCount[pure ? 1 : 0][kind];
  }
};

struct Options {
  int32_t kind = kPotentialElectrostatic;
  int32_t semiempirical = -1;
  int64_t words = -1;  // -1: the drivers' count
  // Orbitals of the polarization kinds.
  std::vector<float> mo, energies;
  int32_t occupied = 0;
};

std::vector<float> potential(const Basis& b, const std::vector<float>& density, const std::vector<float>& x,
                             const std::vector<float>& y, const std::vector<float>& z, const Options& run = {},
                             std::vector<float> values = {}) {
  const int32_t atoms = static_cast<int32_t>(b.charges.size());
  const int32_t shells = static_cast<int32_t>(b.shells.size() / 5);
  const int32_t n = static_cast<int32_t>(x.size());
  if (values.empty()) values.assign(x.size(), 0.0f);
  elpot_workspace work;
  const elpot_layout layout = elpot_layout_of(shells, b.shells.data(), b.nbf);
  work.ints.resize(static_cast<size_t>(layout.ints));
  work.reals.resize(static_cast<size_t>(layout.reals));
  const int64_t words = run.words < 0 ? elpot_driver_words(b.nbf, shells) : run.words;
  const float scale = 1.0f;
  elpot_on_points(&atoms, b.charges.data(), b.xyz.data(), &b.nbf, &shells, b.shells.data(), b.exponents.data(),
                  b.coefficients.data(), &work, &words, density.data(), &scale, &n, x.data(), y.data(), z.data(),
                  values.data(), &run.semiempirical, &run.kind, run.mo.data(), run.energies.data(), &run.occupied);
  return values;
}

class Elpot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RYSINIT(); }
};

// He as one normalised s primitive (alpha 0.5) holding two electrons:
// V = 2 (1 - erf(r)) / r.  2e-6 of the electronic term 2 erf(r) / r, which
// cancels the nuclear term beyond 1 bohr, so the bound is absolute.
TEST_F(Elpot, HeliumClosedForm) {
  Basis he;
  he.atom(2, 0, 0, 0);
  he.shell(0, 0, 1, 0.5f, static_cast<float>(std::pow(1.0 / M_PI, 0.75)), 0, 0);
  const std::vector<float> r{0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
  const std::vector<float> v = potential(he, {2.0f}, r, std::vector<float>(5, 0.0f), std::vector<float>(5, 0.0f));
  for (size_t i = 0; i < r.size(); ++i)
    EXPECT_NEAR(v[i], 627.51 * 2 * (1 - std::erf(r[i])) / r[i], 627.51 * 4e-6 / r[i]) << r[i];
}

// A lone primitive with density D: -(2 pi / gamma) c^2 D F0(gamma |C - A|^2)
// (kind 5 adds nothing, so the kernel is called directly), regular at T = 0.
TEST_F(Elpot, LonePrimitiveAndCentre) {
  const float alpha = 0.8f, c = 0.6f, D = 1.5f;
  const float xyz[3] = {0.3f, -0.2f, 0.1f};
  const int32_t shells[5] = {0, 1, 1, 1, 0}, nshell = 1, first = 1, nc = 1, pairs = 1, minus1 = -1;
  const float coef[4] = {c, 0, 0, 0}, scale = 1.0f;
  const float px[2] = {0.3f, 1.3f}, py[2] = {-0.2f, -0.2f}, pz[2] = {0.1f, 0.1f};
  float values[2] = {0, 0}, t[128], f[640], reals[512];
  int32_t ints[384];
  const int32_t count = 2;
  electron_potential_on_points(xyz, &nshell, shells, &alpha, coef, &first, &nc, &pairs, &D, &scale, &count, px, py,
                               pz, values, t, f, ints, reals, &minus1);
  const double g = 2.0 * alpha;
  EXPECT_NEAR(values[0], -(2 * M_PI / g) * c * c * D, 2e-6);
  const double T = g * 1.0, f0 = 0.5 * std::sqrt(M_PI / T) * std::erf(std::sqrt(T));
  EXPECT_NEAR(values[1], -(2 * M_PI / g) * c * c * D * f0, 2e-6);
}

// The record lengths of the six pair classes.
TEST_F(Elpot, RecordLengths) {
  const int lengths[] = {1, 4, 11, 11, 24, 46};
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(pair_record_length(c), lengths[c - 1]) << c;
}

// A p shell equals the L shell with zero s rows and columns; a pure d shell
// equals Cartesian d with M^T P M.  Random densities; s and L/p on a second
// atom so every class between shells appears.
TEST_F(Elpot, PureShellsEqualTheirCartesianForms) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  auto random_packed = [&](int n) {
    std::vector<float> p(static_cast<size_t>(n * (n + 1) / 2));
    for (float& x : p) x = u(rng);
    return p;
  };
  auto at = [](std::vector<float>& p, int i, int j) -> float& {
    return p[static_cast<size_t>(i > j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i)];
  };
  const std::vector<float> x{0.5f, -1.0f, 2.0f}, y{0.2f, 0.7f, -1.5f}, z{1.5f, 0.0f, 0.3f};

  // s (O), p (O), d pure (H): 1 + 3 + 5 = 9 functions; Cartesian 1 + 4 + 6.
  Basis pure, cart;
  for (Basis* b : {&pure, &cart}) {
    b->atom(8, 0, 0, 0);
    b->atom(1, 0.4f, 0.3f, 1.6f);
    b->shell(0, 0, 1, 1.1f, 0.7f, 0, 0);
  }
  pure.shell(1, 1, 1, 0.9f, 0, 0.8f, 0);
  cart.shell(1, 0, 1, 0.9f, 0.3f, 0.8f, 0);  // s coefficient meets only zero density
  pure.shell(2, 1, 2, 0.6f, 0, 0, 0.5f);
  cart.shell(2, 0, 2, 0.6f, 0, 0, 0.5f);
  std::vector<float> P = random_packed(9);
  // Cartesian density: function map pure -> Cartesian.
  const double h = 0.8660254;
  const double M[5][6] = {
      {-0.5, -0.5, 1, 0, 0, 0}, {h, -h, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}};
  std::vector<std::vector<double>> T(9, std::vector<double>(11, 0.0));
  T[0][0] = 1;
  for (int k = 0; k < 3; ++k) T[1 + k][2 + k] = 1;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 6; ++k) T[4 + r][5 + k] = M[r][k];
  std::vector<float> C(66, 0.0f);
  for (int k = 0; k < 11; ++k)
    for (int l = 0; l <= k; ++l) {
      double sum = 0;
      for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) sum += T[i][k] * at(P, i, j) * T[j][l];
      at(C, k, l) = static_cast<float>(sum);
    }
  const std::vector<float> a = potential(pure, P, x, y, z), b = potential(cart, C, x, y, z);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(a[i] / 627.51, b[i] / 627.51, 2e-6) << i;
}

// Batches of 128: a point gives the same value alone and as the 129th or
// 300th, and 129 points (128 + 1) give what the first 129 of 300 get;
// kinds: 5 with no virtual orbital (nocc = nbf = 1) gives nothing, not even
// the nuclei; another
// kind gives the nuclei alone; values on entry are kept and scaled.
TEST_F(Elpot, BatchesKindsAndEntryValues) {
  Basis he;
  he.atom(2, 0, 0, 0);
  he.shell(0, 0, 1, 0.5f, static_cast<float>(std::pow(1.0 / M_PI, 0.75)), 0, 0);
  std::vector<float> x(300), y(300, 0.1f), z(300, -0.2f);
  for (int i = 0; i < 300; ++i) x[static_cast<size_t>(i)] = 0.3f + 0.01f * i;
  const std::vector<float> all = potential(he, {2.0f}, x, y, z);
  for (int i : {0, 127, 128, 255, 256, 299}) {
    const std::vector<float> one =
        potential(he, {2.0f}, {x[static_cast<size_t>(i)]}, {0.1f}, {-0.2f});
    EXPECT_FLOAT_EQ(all[static_cast<size_t>(i)], one[0]) << i;
  }
  // 129 points: one full batch and a batch of one.
  const std::vector<float> x129(x.begin(), x.begin() + 129), y129(129, 0.1f), z129(129, -0.2f);
  const std::vector<float> first = potential(he, {2.0f}, x129, y129, z129);
  ASSERT_EQ(first.size(), 129u);
  for (size_t i = 0; i < 129; ++i) EXPECT_FLOAT_EQ(first[i], all[i]) << i;
  const std::vector<float> p{1.0f}, q{0.0f};
  Options polar;
  polar.kind = kPotentialPolarization;
  polar.mo = {1.0f};
  polar.energies = {-0.9f};
  polar.occupied = 1;
  EXPECT_EQ(potential(he, {2.0f}, p, q, q, polar)[0], 0.0f);
  Options other;
  other.kind = 4;
  EXPECT_FLOAT_EQ(potential(he, {2.0f}, p, q, q, other)[0], 627.51f * 2.0f);
  EXPECT_FLOAT_EQ(potential(he, {2.0f}, p, q, q, other, {1.0f})[0], 627.51f * 3.0f);
}

// Semi-empirical: pairs of shells on different atoms contribute nothing.
TEST_F(Elpot, SemiEmpiricalKeepsOneCentrePairs) {
  Basis two;
  two.atom(0, 0, 0, 0);
  two.atom(0, 1.2f, 0, 0);
  two.shell(0, 0, 1, 1.0f, 0.7f, 0, 0);
  two.shell(0, 0, 2, 1.0f, 0.7f, 0, 0);
  const std::vector<float> diagonal{0.8f, 0.0f, 0.6f}, full{0.8f, 0.4f, 0.6f};
  const std::vector<float> x{0.6f}, y{0.3f}, z{0.0f};
  Options se;
  se.semiempirical = 1;
  EXPECT_FLOAT_EQ(potential(two, full, x, y, z, se)[0], potential(two, diagonal, x, y, z)[0]);
  EXPECT_NE(potential(two, full, x, y, z)[0], potential(two, diagonal, x, y, z)[0]);
}

TEST_F(Elpot, WorkspaceOneWordShortEndsTheRun) {
  Basis he;
  he.atom(2, 0, 0, 0);
  he.shell(0, 0, 1, 0.5f, 1.0f, 0, 0);
  struct Ended {
    uint32_t status;
  };
  testing::OutputSink sink;
  ov::platform::set_exit_hook([](int32_t, uint32_t s) { throw Ended{s}; });
  Options shorter;
  shorter.words = elpot_layout_of(1, he.shells.data(), 1).words() - 1;
  uint32_t status = 0;
  try {
    potential(he, {2.0f}, {1.0f}, {0.0f}, {0.0f}, shorter);
  } catch (const Ended& e) {
    status = e.status;
  }
  ov::platform::set_exit_hook(nullptr);
  EXPECT_EQ(status, 0xA500000Cu);
  EXPECT_EQ(exit_reason(), "Insufficient workspace");
  testing::reset_graphics_state();
  EXPECT_GT(elpot_driver_words(1, 1), elpot_layout_of(1, he.shells.data(), 1).words());
}

// Point charges: 627.51 sum q / d; the gradient of one charge has length
// 627.51 q / d^2 signed against V and points toward a positive charge.
TEST_F(Elpot, PointCharges) {
  const int32_t atoms = 2, n = 2;
  const float xyz[6] = {0, 0, 0, 1.5f, 0, 0};
  const float q[2] = {-0.66f, 0.33f}, scale = 1.0f;
  const float px[2] = {0, 3.0f}, py[2] = {2.0f, 0}, pz[2] = {0, 1.0f};
  float v[2] = {0, 0};
  charge_potential_on_points(&atoms, xyz, q, &scale, &n, px, py, pz, v);
  EXPECT_NEAR(v[0], 627.51 * (-0.66 / 2.0 + 0.33 / 2.5), 1e-5 * std::fabs(v[0]));
  EXPECT_NEAR(v[1], 627.51 * (-0.66 / std::sqrt(10.0) + 0.33 / std::sqrt(3.25)), 1e-5 * std::fabs(v[1]));

  for (float charge : {0.5f, -0.5f}) {
    const int32_t one = 1, points = 1;
    const float p[1] = {2.0f}, zero[1] = {0.0f};
    float gx[1] = {0}, gy[1] = {0}, gz[1] = {0}, val[1] = {0};
    charge_potential_gradient_on_points(&one, xyz, &charge, &scale, &points, p, zero, zero, gx, gy, gz, val);
    EXPECT_FLOAT_EQ(val[0], -627.51f * charge / 4.0f) << charge;
    EXPECT_FLOAT_EQ(gx[0], charge > 0 ? -1.0f : 1.0f) << charge;  // toward the atom for q > 0
  }
  // A point on a charge: missing value, no infinity.
  const int32_t one = 1;
  const float on[1] = {0.0f};
  float w[1] = {0};
  charge_potential_on_points(&one, xyz, q, &scale, &one, on, on, on, w);
  EXPECT_EQ(std::bit_cast<uint32_t>(w[0]), 0x7FF00000u);
  // Zero gradient between equal charges: length 0, direction (0, 0, 0).
  const float pair[2] = {0.5f, 0.5f}, mid[1] = {0.75f}, zero[1] = {0.0f};
  float gx[1] = {0}, gy[1] = {0}, gz[1] = {0}, val[1] = {0};
  charge_potential_gradient_on_points(&atoms, xyz, pair, &scale, &one, mid, zero, zero, gx, gy, gz, val);
  EXPECT_EQ(val[0], 0.0f);
  EXPECT_EQ(gx[0], 0.0f);
}

}  // namespace
}  // namespace ov::graphics
