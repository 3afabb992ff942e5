#include "graphics/grid/polpot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "graphics/grid/boys.h"
#include "graphics/grid/elpot.h"

namespace ov::graphics {
namespace {

// A hand-made basis: shells of one primitive (alpha, s, p, d) on atoms.
struct Basis {
  std::vector<float> xyz;
  std::vector<int32_t> shells, first;
  std::vector<float> exponents, coefficients;
  int32_t nbf = 0;
  void atom(float x, float y, float z) {
    xyz.push_back(x);
    xyz.push_back(y);
    xyz.push_back(z);
  }
  void shell(int kind, int pure, int atom, float alpha, float s, float p, float d) {
    shells.insert(shells.end(), {kind, 1, static_cast<int32_t>(exponents.size()) + 1, atom, pure});
    exponents.push_back(alpha);
    coefficients.insert(coefficients.end(), {s, p, d, 0.0f});
    first.push_back(nbf + 1);
    static constexpr int kCount[2][3] = {{1, 4, 6}, {1, 3, 5}};
    nbf += kCount[pure ? 1 : 0][kind];
  }
  int32_t shell_count() const { return static_cast<int32_t>(shells.size() / 5); }
  std::vector<float> integrals(const float* C, int32_t semiempirical = -1) const {
    std::vector<float> V(static_cast<size_t>(nbf) * nbf, 99.0f);
    polarization_integral_matrix(xyz.data(), shell_count(), shells.data(), exponents.data(), coefficients.data(),
                                 first.data(), nbf, semiempirical, C, V.data());
    return V;
  }
  // pol at the points with these orbitals (nbf x nbf) and energies.
  std::vector<float> polarization(const std::vector<float>& px, const std::vector<float>& py,
                                  const std::vector<float>& pz, const std::vector<float>& mo,
                                  const std::vector<float>& energies, int32_t nocc, int32_t semiempirical = -1) const {
    std::vector<float> values(px.size(), 0.0f);
    const int32_t n = static_cast<int32_t>(px.size()), shells_n = shell_count(), pure = 0;
    polarization_potential_on_points(xyz.data(), &shells_n, shells.data(), exponents.data(), coefficients.data(),
                                     first.data(), &nbf, &n, px.data(), py.data(), pz.data(), values.data(),
                                     &semiempirical, &pure, mo.data(), energies.data(), &nocc);
    return values;
  }
};

class Polpot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { polpot_boys_tables(); }
};

double boys_f0(double t) { return t < 1e-12 ? 1.0 : 0.5 * std::sqrt(M_PI / t) * std::erf(std::sqrt(t)); }

// -integral of exp(-a |r - A|^2) exp(-b |r - B|^2) / |r - C|, the closed
// form of two s primitives.
double ss_closed(double a, const double* A, double b, const double* B, const double* C) {
  const double g = a + b;
  double ab2 = 0, pc2 = 0;
  for (int x = 0; x < 3; ++x) {
    const double P = (a * A[x] + b * B[x]) / g;
    ab2 += (A[x] - B[x]) * (A[x] - B[x]);
    pc2 += (P - C[x]) * (P - C[x]);
  }
  return -(2 * M_PI / g) * std::exp(-a * b * ab2 / g) * boys_f0(g * pc2);
}

// Integrals of p and d primitives are derivatives of the s closed form by
// the centre: x_A e = (1/2a) d/dA_x e, x_A^2 e = (d2/dA_x^2 + 2a)/(4a^2) e,
// x_A y_A e = d2/(dA_x dA_y) e / (4a^2).  Central differences, h = 1e-3.
TEST_F(Polpot, IntegralsAreDerivativesOfTheSsClosedForm) {
  const double a = 0.8, b = 0.45;
  const double A[3] = {0.1, -0.2, 0.3}, B[3] = {0.9, 0.4, -0.5};
  const float C[3] = {0.35f, 0.7f, 0.15f};
  const double Cd[3] = {C[0], C[1], C[2]};
  Basis basis;
  basis.atom(static_cast<float>(B[0]), static_cast<float>(B[1]), static_cast<float>(B[2]));
  basis.atom(static_cast<float>(A[0]), static_cast<float>(A[1]), static_cast<float>(A[2]));
  basis.shell(0, 0, 1, static_cast<float>(b), 1, 0, 0);     // function 0: s on B
  basis.shell(1, 0, 2, static_cast<float>(a), 1, 1, 0);     // 1..4: s, x, y, z on A
  basis.shell(2, 0, 2, static_cast<float>(a), 0, 0, 1);     // 5..10: xx .. sqrt3 yz on A
  const double Af[3] = {double{basis.xyz[3]}, double{basis.xyz[4]}, double{basis.xyz[5]}};
  const double Bf[3] = {double{basis.xyz[0]}, double{basis.xyz[1]}, double{basis.xyz[2]}};
  const std::vector<float> V = basis.integrals(C);
  const int n = basis.nbf;
  const double h = 1e-3;
  auto moved = [&](int x, double dx, int y, double dy) {
    double M[3] = {Af[0], Af[1], Af[2]};
    M[x] += dx;
    M[y] += dy;
    return ss_closed(a, M, b, Bf, Cd);
  };
  const double ss = ss_closed(a, Af, b, Bf, Cd);
  EXPECT_NEAR(V[1 * n + 0], ss, 1e-6);
  for (int x = 0; x < 3; ++x) {
    const double p = (moved(x, h, x, 0) - moved(x, -h, x, 0)) / (2 * h) / (2 * a);
    EXPECT_NEAR(V[(2 + x) * n + 0], p, 2e-6) << x;
    EXPECT_NEAR(V[0 * n + 2 + x], p, 2e-6) << x;
    const double d2 = (moved(x, h, x, 0) - 2 * ss + moved(x, -h, x, 0)) / (h * h);
    EXPECT_NEAR(V[(5 + x) * n + 0], (d2 + 2 * a * ss) / (4 * a * a), 2e-5) << x;
  }
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int k = 0; k < 3; ++k) {
    const int x = pairs[k][0], y = pairs[k][1];
    const double dxy =
        (moved(x, h, y, h) - moved(x, h, y, -h) - moved(x, -h, y, h) + moved(x, -h, y, -h)) / (4 * h * h);
    EXPECT_NEAR(V[(8 + k) * n + 0], std::sqrt(3.0) * dxy / (4 * a * a), 2e-5) << k;
  }
  // Symmetric throughout.
  for (int u = 0; u < n; ++u)
    for (int v = 0; v < n; ++v) EXPECT_EQ(V[u * n + v], V[v * n + u]) << u << " " << v;
}

// Two s functions on two centres with made-up orbitals: the value equals the
// sum written out from the closed-form integrals.
TEST_F(Polpot, TwoFunctionSumFromClosedForms) {
  Basis basis;
  basis.atom(0, 0, 0);
  basis.atom(0, 0, 1.4f);
  basis.shell(0, 0, 1, 1.2f, 0.9f, 0, 0);
  basis.shell(0, 0, 2, 0.6f, 0.5f, 0, 0);
  const std::vector<float> mo{0.7f, 0.4f, 0.6f, -0.9f}, e{-0.6f, 0.3f};
  const std::vector<float> px{0.3f, -0.5f}, py{0.2f, 0.0f}, pz{0.5f, 2.5f};
  const std::vector<float> got = basis.polarization(px, py, pz, mo, e, 1);
  const double A[3] = {0, 0, 0}, B[3] = {0, 0, 1.4f};
  for (size_t p = 0; p < px.size(); ++p) {
    const double C[3] = {px[p], py[p], pz[p]};
    const double v00 = 0.81 * ss_closed(1.2f, A, 1.2f, A, C), v11 = 0.25 * ss_closed(0.6f, B, 0.6f, B, C);
    const double v01 = 0.45 * ss_closed(1.2f, A, 0.6f, B, C);
    const double m = mo[2] * (v00 * mo[0] + v01 * mo[1]) + mo[3] * (v01 * mo[0] + v11 * mo[1]);
    const double want = 2 * m * m / (double{e[0]} - e[1]);
    EXPECT_NEAR(got[p], want, 1e-5 * std::fabs(want)) << p;
    EXPECT_LT(got[p], 0.0f);
  }
}

// nocc = nbf (and nocc = 0) leave the values as they were; exactly equal
// energies drop their pair instead of dividing by zero.
TEST_F(Polpot, NoVirtualsAndDegeneratePairs) {
  Basis basis;
  basis.atom(0, 0, 0);
  basis.shell(1, 0, 1, 0.9f, 0.8f, 0.8f, 0);  // s, x, y, z
  std::vector<float> mo(16, 0.0f);
  for (int k = 0; k < 4; ++k) mo[static_cast<size_t>(k * 5)] = 1.0f;  // the functions themselves
  const std::vector<float> px{0.4f}, py{0.3f}, pz{-0.2f};
  for (int32_t nocc : {0, 4})
    EXPECT_EQ(basis.polarization(px, py, pz, mo, {-1, -0.5f, 0.2f, 0.3f}, nocc)[0], 0.0f) << nocc;
  // s occupied; x, y, z virtual.  With x as degenerate as s, only y and z
  // count.
  const float C[3] = {0.4f, 0.3f, -0.2f};
  const std::vector<float> V = basis.integrals(C);
  const double y = V[2 * 4 + 0], z = V[3 * 4 + 0];
  const float got = basis.polarization(px, py, pz, mo, {-0.5f, -0.5f, 0.2f, 0.3f}, 1)[0];
  EXPECT_TRUE(std::isfinite(got));
  const double want = 2 * (y * y / (-0.5 - 0.2f) + z * z / (-0.5 - 0.3f));
  EXPECT_NEAR(got, want, 1e-6 * std::fabs(want));
}

// Semi-empirical code: V holds the one-centre blocks only, equal to the ab
// initio ones; the two-centre blocks are 0.
TEST_F(Polpot, SemiEmpiricalKeepsOneCentreIntegrals) {
  Basis basis;
  basis.atom(0, 0, 0);
  basis.atom(1.1f, 0.4f, 0);
  basis.shell(1, 0, 1, 0.9f, 0.7f, 0.6f, 0);
  basis.shell(1, 0, 2, 0.7f, 0.5f, 0.4f, 0);
  const float C[3] = {0.5f, -0.3f, 0.2f};
  const std::vector<float> full = basis.integrals(C), se = basis.integrals(C, 1);
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      const bool same_atom = (u < 4) == (v < 4);
      EXPECT_EQ(se[u * 8 + v], same_atom ? full[u * 8 + v] : 0.0f) << u << " " << v;
      if (!same_atom) {
        EXPECT_NE(full[u * 8 + v], 0.0f);
      }
    }
}

// A primitive with p coefficient 0: its x, y, z rows are 0, its s row as
// for an s shell of the same primitive.
TEST_F(Polpot, ZeroPCoefficientAddsNothingThroughP) {
  Basis l, s;
  for (Basis* b : {&l, &s}) {
    b->atom(0, 0, 0);
    b->atom(0.8f, 0, 0.6f);
    b->shell(0, 0, 2, 0.5f, 0.9f, 0, 0);
  }
  l.shell(1, 0, 1, 1.3f, 0.6f, 0.0f, 0);
  s.shell(0, 0, 1, 1.3f, 0.6f, 0.0f, 0);
  const float C[3] = {0.2f, 0.1f, 0.9f};
  const std::vector<float> vl = l.integrals(C), vs = s.integrals(C);
  for (int u = 0; u < 5; ++u)
    for (int v = 2; v < 5; ++v) EXPECT_EQ(vl[u * 5 + v], 0.0f) << u << " " << v;
  EXPECT_EQ(vl[0], vs[0]);
  EXPECT_EQ(vl[1 * 5 + 0], vs[1 * 2 + 0]);
  EXPECT_EQ(vl[1 * 5 + 1], vs[1 * 2 + 1]);
}

// Pure shells by their own flags: a pure d shell gets U^T V_cart U (rows z2,
// x2-y2, xy, xz, yz of U), a pure p shell the x, y, z rows of an L shell,
// and a Cartesian d shell beside them stays as in an all-Cartesian basis.
TEST_F(Polpot, PureShellsAreTransformedShellByShell) {
  Basis cart, mixed;
  for (Basis* b : {&cart, &mixed}) {
    b->atom(0, 0, 0);
    b->atom(0.3f, -0.9f, 1.1f);
  }
  cart.shell(2, 0, 1, 0.8f, 0, 0, 0.7f);
  cart.shell(1, 0, 2, 0.6f, 0.4f, 0.5f, 0);
  cart.shell(2, 0, 2, 0.5f, 0, 0, 0.6f);
  mixed.shell(2, 1, 1, 0.8f, 0, 0, 0.7f);
  mixed.shell(1, 1, 2, 0.6f, 0.4f, 0.5f, 0);
  mixed.shell(2, 0, 2, 0.5f, 0, 0, 0.6f);
  const float C[3] = {0.4f, -0.2f, 0.5f};
  const std::vector<float> vc = cart.integrals(C), vm = mixed.integrals(C);
  const int nc = cart.nbf, nm = mixed.nbf;
  ASSERT_EQ(nc, 16);
  ASSERT_EQ(nm, 14);
  // Each mixed function as a combination of the Cartesian ones, the
  // Cartesian norms (sqrt3 on xy, xz, yz) divided out of the pure rows.
  const double r3 = std::sqrt(3.0);
  std::vector<std::vector<double>> T(14, std::vector<double>(16, 0.0));
  const double d_rows[5][6] = {{-0.5, -0.5, 1, 0, 0, 0}, {0.8660254, -0.8660254, 0, 0, 0, 0},
                               {0, 0, 0, r3 / r3, 0, 0},  {0, 0, 0, 0, 1, 0},
                               {0, 0, 0, 0, 0, 1}};
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 6; ++k) T[i][k] = d_rows[i][k];
  for (int i = 0; i < 3; ++i) T[5 + i][7 + i] = 1;     // p: x, y, z of the L shell
  for (int i = 0; i < 6; ++i) T[8 + i][10 + i] = 1;    // Cartesian d unchanged
  for (int u = 0; u < nm; ++u)
    for (int v = 0; v < nm; ++v) {
      double want = 0;
      for (int k = 0; k < nc; ++k)
        for (int l = 0; l < nc; ++l) want += T[u][k] * vc[k * nc + l] * T[v][l];
      EXPECT_NEAR(vm[u * nm + v], want, 2e-6 * (1 + std::fabs(want))) << u << " " << v;
    }
}

}  // namespace
}  // namespace ov::graphics
