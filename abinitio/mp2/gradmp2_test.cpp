// The MP2 gradient stage on the engine's own converged SCF.  References:
// Debian psi4 1.3.2 (testdata/gradmp2_ref.psi4, run once by hand; figures in
// testdata/gradmp2_ref.txt), closed forms evaluated by plain loops here, and
// a dense LU solve of the CPHF equations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "abinitio/frame/exit_test_support.h"
#include "abinitio/intbase/oracle/oneint.h"
#include "abinitio/mp2/gradmp2.h"
#include "abinitio/mp2/gradmp2_test_support.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/test_support.h"

using gradmp2_testing::Case;
using gradmp2_testing::mo;
using gradmp2_testing::Outcome;
using ov::frame::testing::exit_code_of;

namespace {

// psi4 1.3.2, all electrons correlated (gradmp2_ref.txt).
constexpr double kE2Water631gs = -0.1885365425;
constexpr double kE2Ammonia = -0.1732228935;
constexpr double kE2Formaldehyde = -0.3089146008;
constexpr double kE2WaterSto3g = -0.0355668306;
constexpr double kE2WaterPured = -0.1862444671;
// psi4's analytic SCF dipole (0.8762617987 au) less its relaxed MP2 dipole
// by central finite field at +-2e-4 au (0.8604208933 au): the z moment of
// the relaxed density correction, sum P'(mu nu) <mu|z|nu>.
constexpr double kZMomentWater = 0.8762617987 - 0.8604208933;

// One case per molecule, built once: the SCF runs are the slow part.
const Case& cached(int which) {
  static std::vector<std::unique_ptr<Case>> cases(6);
  if (!cases[which]) {
    switch (which) {
      case 0: cases[which] = std::make_unique<Case>(gradmp2_testing::water("6-31G*")); break;
      case 1: cases[which] = std::make_unique<Case>(gradmp2_testing::ammonia()); break;
      case 2: cases[which] = std::make_unique<Case>(gradmp2_testing::formaldehyde()); break;
      case 3: cases[which] = std::make_unique<Case>(gradmp2_testing::water("STO-3G")); break;
      case 4: cases[which] = std::make_unique<Case>(gradmp2_testing::water("6-31G*", 1)); break;
      default: cases[which] = std::make_unique<Case>(gradmp2_testing::helium()); break;
    }
  }
  return *cases[which];
}
const Case& water631() { return cached(0); }

double mp2_plain(const Case& c, const std::vector<double>& g) {
  double e = 0.0;
  const int n = c.n, o = c.nocc;
  for (int i = 1; i <= o; ++i)
    for (int j = 1; j <= o; ++j)
      for (int a = o + 1; a <= n; ++a)
        for (int b = o + 1; b <= n; ++b) {
          const double iajb = mo(g, n, i, a, j, b), ibja = mo(g, n, i, b, j, a);
          e -= iajb * (2 * iajb - ibja) / (c.eps[a - 1] + c.eps[b - 1] - c.eps[i - 1] - c.eps[j - 1]);
        }
  return e;
}

// The stages of the driver one by one, on arrays of their own, so that the
// MO-basis intermediates can be looked at.
struct Stages {
  int32_t o, v, N;
  int64_t M, noo, nvv, nov, npo;
  std::vector<int32_t> IA, D;
  std::vector<double> T, R, Poo, Pvv, L0, L, g, B, z, P, W, Rt;
  double residual = 0.0;
};

Stages stages(const Case& c, double threshold = ov::mp2::kCphfThreshold, int32_t store_kind = 1) {
  Stages s;
  s.o = c.nocc;
  s.N = c.n;
  s.v = s.N - s.o;
  s.M = c.M;
  s.noo = int64_t{s.o} * (s.o + 1) / 2;
  s.nvv = int64_t{s.v} * (s.v + 1) / 2;
  s.nov = int64_t{s.o} * s.v;
  s.npo = s.noo + s.nov;
  const size_t NN = static_cast<size_t>(s.N) * s.N;
  s.IA.assign(NN, 0);
  s.D.assign(NN, 0);
  get3a_(s.N, s.IA.data());
  s.T.assign(static_cast<size_t>(s.npo * s.M), 0.0);
  std::vector<double> H(static_cast<size_t>(s.M * s.N)), w(static_cast<size_t>(s.M)), S(NN), Q(NN), V(NN);
  std::vector<int64_t> ioff(static_cast<size_t>(s.M));
  ov::twoint::set_pair_offsets(s.M, ioff.data());
  if (store_kind == 0)
    rmp2gtr_(s.o, s.N, s.npo, c.C.data(), s.M, c.square.data(), c.ij.data(), s.IA.data(), H.data(), w.data(),
             S.data(), Q.data(), V.data(), s.T.data());
  else
    rmp2gtrs_(s.o, s.N, s.npo, c.C.data(), s.M, c.packed.data(), c.ij.data(), ioff.data(), s.IA.data(), H.data(),
              w.data(), S.data(), Q.data(), V.data(), s.T.data());
  const int64_t nx = std::max<int64_t>(1, s.nov * std::max({s.nov, s.nvv, s.noo}));
  std::vector<double> X(static_cast<size_t>(nx)), Sv(static_cast<size_t>(s.M));
  s.R.assign(static_cast<size_t>(s.nov * s.nov), 0.0);
  s.Poo.assign(static_cast<size_t>(s.noo), 0.0);
  s.Pvv.assign(static_cast<size_t>(s.nvv), 0.0);
  s.L.assign(static_cast<size_t>(s.nov), 0.0);
  forml_(s.o, s.v, s.N, s.IA.data(), c.ij.data(), s.D.data(), s.nvv, s.nov, s.noo, s.M, s.npo, s.T.data(),
         c.eps.data(), X.data(), Sv.data(), s.R.data(), s.Pvv.data(), s.Poo.data(), s.L.data());
  s.L0 = s.L;
  s.g.assign(static_cast<size_t>(s.nov), 0.0);
  forma_(s.o, s.v, s.N, s.IA.data(), s.D.data(), s.M, s.npo, s.nov, s.T.data(), c.eps.data(), s.g.data(),
         s.L.data(), X.data());
  s.B.assign(X.begin(), X.begin() + s.nov * s.nov);
  s.z = s.L;
  const int32_t n = static_cast<int32_t>(s.nov), m = ov::mp2::kCphfVectors;
  std::vector<double> cw(s.nov), cp(s.nov), E(m * s.nov), F(m * s.nov), Ss(m * m), S1(m * m),
      r(std::max<int64_t>(s.nov, 2 * m + 1));
  cphf_(n, m, threshold, s.B.data(), s.z.data(), cw.data(), cp.data(), E.data(), F.data(), Ss.data(), S1.data(),
        r.data());
  double rr = 0.0;
  for (int32_t q = 0; q < n; ++q) rr += r[q] * r[q];
  s.residual = std::sqrt(rr);
  s.P.assign(NN, 0.0);
  s.W.assign(NN, 0.0);
  s.Rt = s.R;
  std::vector<double> S1d(static_cast<size_t>(s.M)), S2d(static_cast<size_t>(s.M));
  formden_(s.o, s.v, s.N, c.ij.data(), s.IA.data(), s.D.data(), c.eps.data(), s.noo, s.nvv, s.nov, s.npo, s.M,
           s.T.data(), s.Rt.data(), s.Pvv.data(), s.Poo.data(), s.z.data(), reinterpret_cast<int32_t*>(S2d.data()),
           S2d.data(), S1d.data(), s.W.data(), s.P.data());
  return s;
}

// Solves A x = b by Gaussian elimination with partial pivoting (A n x n by
// columns, copied).
std::vector<double> lu_solve(int n, std::vector<double> A, std::vector<double> b) {
  for (int k = 0; k < n; ++k) {
    int piv = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(A[i + k * n]) > std::fabs(A[piv + k * n])) piv = i;
    for (int j = 0; j < n; ++j) std::swap(A[k + j * n], A[piv + j * n]);
    std::swap(b[k], b[piv]);
    for (int i = k + 1; i < n; ++i) {
      const double f = A[i + k * n] / A[k + k * n];
      for (int j = k; j < n; ++j) A[i + j * n] -= f * A[k + j * n];
      b[i] -= f * b[k];
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    for (int j = k + 1; j < n; ++j) b[k] -= A[k + j * n] * b[j];
    b[k] /= A[k + k * n];
  }
  return b;
}

double norm(const std::vector<double>& x) {
  double s = 0.0;
  for (double v : x) s += v * v;
  return std::sqrt(s);
}

// sum over mu, nu of P(mu nu) O(mu nu), P packed lower, O square.
double trace_with(int32_t n, const std::vector<double>& P, const std::vector<double>& O) {
  const std::vector<double> Ps = gradmp2_testing::unpack(n, P);
  double s = 0.0;
  for (size_t k = 0; k < Ps.size(); ++k) s += Ps[k] * O[k];
  return s;
}

}  // namespace

TEST(gradmp2, CorrelationEnergyMatchesPsi4AndThePlainSum) {
  const struct {
    int which;
    double ref;
    const char* what;
  } cases[] = {{0, kE2Water631gs, "water 6-31G*"},
               {1, kE2Ammonia, "ammonia 6-31G*"},
               {2, kE2Formaldehyde, "formaldehyde 6-31G*"},
               {3, kE2WaterSto3g, "water STO-3G"},
               {4, kE2WaterPured, "water 6-31G* PURED"}};
  for (const auto& k : cases) {
    const Case& c = cached(k.which);
    const Outcome out = gradmp2_testing::run(c, 1);
    EXPECT_NEAR(out.e2, k.ref, 1e-6) << k.what;
    EXPECT_NEAR(out.e2, mp2_plain(c, gradmp2_testing::mo_integrals(c)), 1e-10) << k.what;
  }
  EXPECT_EQ(cached(4).n, 18);
  EXPECT_EQ(cached(4).mol->ncart, 19);
}

TEST(gradmp2, RelaxedDensityGivesPsi4sFiniteFieldMoment) {
  const Case& c = water631();
  // The oracle's functions are the engine's: the overlaps agree.
  const ov::oracle::OneElectron check =
      ov::oracle::one_electron(c.mol->oracle_shells(), {8.0, 1.0, 1.0}, c.mol->xyz);
  ASSERT_EQ(check.n, c.ncart);
  for (size_t k = 0; k < check.S.size(); ++k) ASSERT_NEAR(check.S[k], c.Sc[k], 1e-10) << k;
  const Outcome out = gradmp2_testing::run(c, 1);
  EXPECT_NEAR(trace_with(c.ncart, out.P, c.Mz), kZMomentWater, 1e-6);
  // The molecule lies in the plane x = 0, symmetric under y -> -y; the y
  // moment carries what the SCF's 1e-8 density threshold leaves of the
  // mirror symmetry (3e-10 after DIIS).
  EXPECT_NEAR(trace_with(c.ncart, out.P, c.Mx), 0.0, 1e-10);
  EXPECT_NEAR(trace_with(c.ncart, out.P, c.My), 0.0, 1e-9);
}

TEST(gradmp2, CphfAgreesWithADenseSolve) {
  const Case& c = water631();
  const Stages s = stages(c);
  ASSERT_EQ(s.nov, 70);
  const std::vector<double> g = gradmp2_testing::mo_integrals(c);
  // [diag(Delta) + A] z = -L with A(ia,jb) = 4(ia|jb) - (ij|ab) - (ib|ja).
  const int n = static_cast<int>(s.nov), o = s.o, v = s.v;
  std::vector<double> A(static_cast<size_t>(n) * n), rhs(static_cast<size_t>(n));
  for (int i = 1; i <= o; ++i)
    for (int a = 1; a <= v; ++a) {
      const int ia = (i - 1) * v + a - 1;
      rhs[ia] = -s.L0[ia];
      for (int j = 1; j <= o; ++j)
        for (int b = 1; b <= v; ++b) {
          const int jb = (j - 1) * v + b - 1;
          A[ia + jb * n] = 4 * mo(g, c.n, i, o + a, j, o + b) - mo(g, c.n, i, j, o + a, o + b) -
                           mo(g, c.n, i, o + b, j, o + a);
        }
      A[ia + ia * n] += c.eps[o + a - 1] - c.eps[i - 1];
    }
  const std::vector<double> z = lu_solve(n, A, rhs);
  const double zn = norm(z);
  auto farthest = [&](const std::vector<double>& x) {
    double d = 0.0;
    for (int k = 0; k < n; ++k) d = std::max(d, std::fabs(x[k] - z[k]));
    return d;
  };
  EXPECT_LT(farthest(s.z), 1e-5 * zn);
  EXPECT_LT(farthest(stages(c, 1e-12).z), 1e-9 * zn);
  EXPECT_LE(s.residual, ov::mp2::kCphfThreshold);

  // A threshold equal to the first pass's residual ends the loop there.
  auto solve = [&](double t, std::vector<double>& E, double& resid) {
    std::vector<double> x = s.L;
    const int32_t m = ov::mp2::kCphfVectors;
    std::vector<double> w(n), p(n), F(m * n), S(m * m), S1(m * m), r(std::max(n, 2 * m + 1));
    E.assign(static_cast<size_t>(m) * n, std::numeric_limits<double>::quiet_NaN());
    cphf_(n, m, t, s.B.data(), x.data(), w.data(), p.data(), E.data(), F.data(), S.data(), S1.data(), r.data());
    double rr = 0.0;
    for (int k = 0; k < n; ++k) rr += r[k] * r[k];
    resid = std::sqrt(rr);
    return x;
  };
  std::vector<double> E1, E2;
  double first = 0.0, again = 0.0;
  const std::vector<double> x1 = solve(1e300, E1, first);
  const std::vector<double> x2 = solve(first, E2, again);
  EXPECT_GT(first, 0.0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(x2, x1);
  EXPECT_FALSE(std::isnan(E2[static_cast<size_t>(n)]));      // vector 2 formed
  EXPECT_TRUE(std::isnan(E2[static_cast<size_t>(2 * n)]));   // vector 3 never
}

TEST(gradmp2, DensityIdentities) {
  for (int which : {0, 1, 4}) {
    const Case& c = cached(which);
    // The square store: no coefficient screen, so the blocks match the
    // unscreened closed form to rounding.
    const Stages s = stages(c, ov::mp2::kCphfThreshold, 0);
    const int N = c.n, o = c.nocc, v = N - o;
    for (int p = 0; p < N; ++p)
      for (int q = 0; q < N; ++q) {
        ASSERT_EQ(s.P[p + q * N], s.P[q + p * N]) << which;
        ASSERT_EQ(s.W[p + q * N], s.W[q + p * N]) << which;
      }
    for (int i = 1; i <= o; ++i)
      for (int a = 1; a <= v; ++a) EXPECT_EQ(s.P[(o + a - 1) + (i - 1) * N], 0.5 * s.z[(i - 1) * v + a - 1]);
    // The oo and vv blocks of the MP2 density correction in closed form:
    // t(ia,jb) = (ia|jb)/den, t~ = 2t(ia,jb) - t(ib,ja);
    // D(c,a) = 2 sum_ijb t(ic,jb) t~(ia,jb), D(k,i) = -2 sum_jab t(ka,jb) t~(ia,jb).
    const std::vector<double> g = gradmp2_testing::mo_integrals(c);
    auto t = [&](int i, int a, int j, int b) {
      return mo(g, N, i, a, j, b) / (c.eps[a - 1] + c.eps[b - 1] - c.eps[i - 1] - c.eps[j - 1]);
    };
    auto tt = [&](int i, int a, int j, int b) { return 2 * t(i, a, j, b) - t(i, b, j, a); };
    for (int cc = o + 1; cc <= N; ++cc)
      for (int a = o + 1; a <= N; ++a) {
        double d = 0.0;
        for (int i = 1; i <= o; ++i)
          for (int j = 1; j <= o; ++j)
            for (int b = o + 1; b <= N; ++b) d += 2 * t(i, cc, j, b) * tt(i, a, j, b);
        EXPECT_NEAR(s.P[(cc - 1) + (a - 1) * N], d, 1e-12) << which;
      }
    for (int k = 1; k <= o; ++k)
      for (int i = 1; i <= o; ++i) {
        double d = 0.0;
        for (int j = 1; j <= o; ++j)
          for (int a = o + 1; a <= N; ++a)
            for (int b = o + 1; b <= N; ++b) d -= 2 * t(k, a, j, b) * tt(i, a, j, b);
        EXPECT_NEAR(s.P[(k - 1) + (i - 1) * N], d, 1e-12) << which;
      }
    // tr(P' S') = 0 over the gradient basis: the correction moves no charge.
    const Outcome out = gradmp2_testing::run(c, 1);
    EXPECT_NEAR(trace_with(c.ncart, out.P, c.Sc), 0.0, 1e-10) << which;
  }
}

// The packed path skips coefficients of 1e-8 or less; on water the
// elements that symmetry makes zero then differ by up to 2.2e-10.
TEST(gradmp2, StoreKindsAgree) {
  const Case& c = water631();
  const Outcome a = gradmp2_testing::run(c, 0), b = gradmp2_testing::run(c, 1);
  EXPECT_NEAR(a.e2, b.e2, 1e-10);
  for (size_t k = 0; k < a.P.size(); ++k) {
    EXPECT_NEAR(a.P[k], b.P[k], 1e-10) << k;
    EXPECT_NEAR(a.W[k], b.W[k], 1e-9) << k;
  }
  for (size_t k = 0; k < a.Gamma.size(); ++k) ASSERT_NEAR(a.Gamma[k], b.Gamma[k], 1e-9) << k;
}
