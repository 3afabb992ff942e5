#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "graphics/grid/gaussian.h"
#include "graphics/grid/phase.h"
#include "graphics/grid/sampling.h"
#include "graphics/grid/test_basis.h"

namespace ov::graphics {
namespace {

using testing::Basis;
using Row = std::vector<float>;

bool is_missing(float v) { return std::bit_cast<uint32_t>(v) == kMissingBits; }

// The retained flags of the last batch of the last local_ip call.
std::vector<int32_t> last_flags;

// local_ip_on_points with fresh (garbage-filled) work arrays.
Row local_ip(const Basis& b, const Row& density, const Row& orbitals, const Row& energies, int occupied,
             const Row& px, const Row& py, const Row& pz, int code = -1) {
  const int na = b.atoms(), n = static_cast<int>(px.size()), nbf = b.nbf;
  const size_t rows = static_cast<size_t>(nbf) * kBatchPoints;
  Row values(px.size(), 0.0f), basis(rows, 99.0f), weights(static_cast<size_t>(occupied) + 1, 99.0f);
  Row coefficients(static_cast<size_t>(nbf * nbf), 99.0f), retained(static_cast<size_t>(nbf * (nbf + 1) / 2), 99.0f);
  std::vector<int32_t> flags(static_cast<size_t>(nbf), 99);
  const float missing = missing_value();
  local_ip_on_points(&na, b.xyz.data(), &n, px.data(), py.data(), pz.data(), values.data(), &nbf, density.data(),
                     orbitals.data(), b.shells.data(), b.exponents.data(), b.coefficients.data(),
                     b.atom_shells.data(), basis.data(), &code, &occupied, energies.data(), weights.data(),
                     coefficients.data(), flags.data(), retained.data(), &missing);
  last_flags = flags;
  return values;
}

class LocalIp : public ::testing::Test {
 protected:
  void SetUp() override { init_exp_table(); }
  void TearDown() override { init_exp_table(); }
};

constexpr float kEv = 27.212f;

// One doubly occupied orbital with D = 2 C C^T: the ratio is |e| 27.212
// wherever the density is large enough, whatever the orbital's shape.
TEST_F(LocalIp, OneOrbitalGivesItsEnergy) {
  Basis b;
  b.atom(0, 0, -0.7f, 1);
  b.shell(0, 0, {{1.2f, 0.8f, 0, 0}, {0.3f, 0.4f, 0, 0}});
  b.atom(0, 0, 0.7f, 1);
  b.shell(0, 0, {{1.2f, 0.8f, 0, 0}, {0.3f, 0.4f, 0, 0}});
  const Row c{0.55f, 0.55f, 0.9f, -0.9f};  // second orbital unused
  const Row density{2 * 0.55f * 0.55f, 2 * 0.55f * 0.55f, 2 * 0.55f * 0.55f};
  const Row px{0.1f, 0.3f, 0.0f, 11.3f}, py{0.2f, -0.5f, 0.0f, 0.0f}, pz{0.0f, 1.1f, 0.7f, 0.0f};
  const Row v = local_ip(b, density, c, {-0.578f, 0.67f}, 1, px, py, pz);
  for (int p = 0; p < 3; ++p) EXPECT_NEAR(v[p] / (0.578 * 27.212), 1.0, 1e-5) << p;
  EXPECT_TRUE(is_missing(v[3]));  // 11 bohr away: no density
}

// Two orbitals by hand in double: sum_q 2 |e_q| psi_q^2 27.212 / rho.
TEST_F(LocalIp, WeightedAverageOfTwoOrbitals) {
  Basis b;
  b.atom(0, 0, 0, 8);
  b.shell(0, 0, {{0.9f, 0.7f, 0, 0}});
  b.atom(0.8f, 0, 0, 1);
  b.shell(0, 0, {{0.6f, 0.5f, 0, 0}});
  const double c1[2] = {0.8, 0.3}, c2[2] = {-0.4, 0.9}, e[2] = {-1.2, -0.45};
  Row orbitals{0.8f, 0.3f, -0.4f, 0.9f}, density;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j <= i; ++j) density.push_back(static_cast<float>(2 * (c1[i] * c1[j] + c2[i] * c2[j])));
  const Row px{0.3f}, py{0.4f}, pz{-0.2f};
  const double f0 = 0.7 * std::exp(-0.9 * 0.29), f1 = 0.5 * std::exp(-0.6 * (0.25 + 0.16 + 0.04));
  const double psi1 = c1[0] * f0 + c1[1] * f1, psi2 = c2[0] * f0 + c2[1] * f1;
  const double want = 2 * 27.212 * (1.2 * psi1 * psi1 + 0.45 * psi2 * psi2) / (2 * (psi1 * psi1 + psi2 * psi2));
  const Row v = local_ip(b, density, orbitals, {float(e[0]), float(e[1])}, 2, px, py, pz);
  EXPECT_NEAR(v[0] / want, 1.0, 2e-3);  // the table exponentials
}

// A shell is judged at the batch's nearest point; observed through a large
// contraction coefficient, which the bound does not see.
TEST_F(LocalIp, ShellScreeningAtTheNearestPoint) {
  struct Case {
    const char* name;
    int kind, pure;
    float alpha, distance;
    bool retained;
  };
  const Case cases[] = {
      {"s beyond 10 bohr, alpha 0.15: judged at 100", 0, 0, 0.15f, 10.05f, false},
      {"s beyond 10 bohr, alpha 0.14: exp(-14)", 0, 0, 0.14f, 10.05f, true},
      {"s at rmin2 4, exp(-14.8) unscaled", 0, 0, 3.7f, 2.0f, false},
      {"p at rmin2 4: scaled by 4", 1, 1, 3.7f, 2.0f, true},
      {"d at rmin2 4: scaled by 4", 2, 0, 3.7f, 2.0f, true},
      {"p at rmin2 0.5: not scaled", 1, 1, 28.6f, std::sqrt(0.5f), true},
      {"p at rmin2 0.5, just below", 1, 1, 29.8f, std::sqrt(0.5f), false},
  };
  for (const Case& c : cases) {
    Basis b;
    b.atom(0, 0, 0, 6);
    b.shell(c.kind, c.pure, {{c.alpha, 1e4f, 1e4f, 1e4f}});
    // The first function: s, px or xx, all of which are non-zero on the x axis.
    Row orbital(static_cast<size_t>(b.nbf), 0.0f), density(static_cast<size_t>(b.nbf * (b.nbf + 1) / 2), 0.0f);
    orbital[0] = 1.0f;
    density[0] = 2.0f;
    const Row v = local_ip(b, density, orbital, {-0.5f}, 1, {c.distance}, {0.0f}, {0.0f});
    EXPECT_EQ(last_flags[0], c.retained ? -1 : 0) << c.name;
    if (c.retained) {
      EXPECT_NEAR(v[0], 0.5f * kEv, 1e-4) << c.name;
    } else {
      EXPECT_TRUE(is_missing(v[0])) << c.name << " " << v[0];
    }
  }
}

TEST_F(LocalIp, BoundOfExactly5e7IsRetained) {
  Basis b;
  b.atom(0, 0, 0, 6);
  b.shell(0, 0, {{1.0f, 1e4f, 0, 0}});
  const size_t entry = static_cast<size_t>((1.0f * 4.0f + 0.000049f) * 10000.0f);
  for (auto [value, retained] : {std::pair{5e-7f, true}, std::pair{std::nextafter(5e-7f, 0.0f), false}}) {
    exp_table[entry] = value;
    const Row v = local_ip(b, {2.0f}, {1.0f}, {-0.5f}, 1, {2.0f}, {0.0f}, {0.0f});
    EXPECT_EQ(is_missing(v[0]), !retained) << value;
    EXPECT_EQ(last_flags[0], retained ? -1 : 0) << value;
    if (retained) {
      EXPECT_NEAR(v[0], 0.5f * kEv, 1e-4);
    }
  }
}

// A skipped shell keeps its functions' places: what follows still finds its
// density and coefficients.
TEST_F(LocalIp, SkippedFunctionsKeepTheirNumbering) {
  Basis b;
  b.atom(0, 0, 0, 8);
  b.shell(1, 0, {{5.0f, 0.5f, 0.5f, 0}});  // four functions, skipped far away
  b.atom(30.0f, 0, 0, 1);
  b.shell(0, 0, {{0.8f, 0.6f, 0, 0}});
  ASSERT_EQ(b.nbf, 5);
  Row density(15, 7.0f), orbitals(10, 9.0f);
  density[14] = 2 * 0.3f * 0.3f;
  orbitals[4] = 0.3f;   // orbital 1, function 5
  orbitals[9] = -0.6f;  // orbital 2, function 5
  density[14] = 2 * (0.3f * 0.3f + 0.6f * 0.6f);
  const Row v = local_ip(b, density, orbitals, {-0.8f, -0.2f}, 2, {30.2f}, {0.1f}, {0.0f});
  EXPECT_EQ(last_flags, (std::vector<int32_t>{0, 0, 0, 0, -1}));
  const double want = 27.212 * (0.8 * 0.09 + 0.2 * 0.36) / (0.09 + 0.36);
  EXPECT_NEAR(v[0] / want, 1.0, 1e-5);
}

TEST_F(LocalIp, DensityFloorIs2e5) {
  Basis b;
  b.atom(0, 0, 0, 1);
  b.shell(0, 0, {{1.0f, 1.0f, 0, 0}});  // phi = 1 exactly on the nucleus
  EXPECT_TRUE(is_missing(local_ip(b, {1.9e-5f}, {1.0f}, {-0.5f}, 1, {0.0f}, {0.0f}, {0.0f})[0]));
  const Row v = local_ip(b, {2e-5f}, {1.0f}, {-0.5f}, 1, {0.0f}, {0.0f}, {0.0f});
  EXPECT_NEAR(v[0], 0.5f * 2 * kEv / 2e-5f, 1.0f);
  // No occupied orbitals: 0 where the density is enough.
  EXPECT_EQ(local_ip(b, {1.0f}, {1.0f}, {-0.5f}, 0, {0.0f}, {0.0f}, {0.0f})[0], 0.0f);
}

TEST_F(LocalIp, SemiEmpiricalUsesDiagonalTermsAndNoEv) {
  Basis b;
  b.atom(0, 0, 0, 6);
  b.shell(0, 0, {{0.9f, 0.7f, 0, 0}});
  b.atom(0.8f, 0, 0, 1);
  b.shell(0, 0, {{0.6f, 0.5f, 0, 0}});
  const Row orbitals{0.8f, 0.3f}, density{0.9f, 0.4f, 0.2f};
  const Row px{0.3f}, py{0.4f}, pz{-0.2f};
  const double f0 = 0.7 * std::exp(-0.9 * 0.29), f1 = 0.5 * std::exp(-0.6 * 0.45);
  const double want = 2 * 0.6 * (0.64 * f0 * f0 + 0.09 * f1 * f1) / (0.9 * f0 * f0 + 0.2 * f1 * f1);
  for (int code : {0, 1, 2}) {
    const Row v = local_ip(b, density, orbitals, {-0.6f}, 1, px, py, pz, code);
    EXPECT_NEAR(v[0] / want, 1.0, 2e-3) << code;
  }
}

// 130 points: 128 near one atom and 2 near another 30 bohr away; each batch
// screens by itself, as single points do.
TEST_F(LocalIp, EachBatchScreenedAndCompactedByItself) {
  Basis b;
  b.atom(0, 0, 0, 1);
  b.shell(0, 0, {{0.8f, 0.6f, 0, 0}});
  b.atom(30.0f, 0, 0, 1);
  b.shell(0, 0, {{0.5f, 0.4f, 0, 0}});
  const Row orbitals{0.6f, 0.5f, 0.7f, -0.4f}, density{2 * 0.36f, 0.0f, 2 * 0.25f};
  Row px, py, pz;
  for (int p = 0; p < 130; ++p) {
    px.push_back(p < 128 ? 0.01f * p : 30.0f + 0.1f * p - 12.8f);
    py.push_back(0.2f);
    pz.push_back(-0.1f);
  }
  const Row all = local_ip(b, density, orbitals, {-0.4f}, 1, px, py, pz);
  for (int p : {0, 77, 127, 128, 129}) {
    const Row one = local_ip(b, density, orbitals, {-0.4f}, 1, {px[p]}, {py[p]}, {pz[p]});
    EXPECT_EQ(one[0], all[p]) << p;
    EXPECT_NEAR(all[p], 0.4f * kEv, 1e-4) << p;
  }
}

}  // namespace
}  // namespace ov::graphics
