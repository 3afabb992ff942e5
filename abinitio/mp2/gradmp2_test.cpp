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
#include "abinitio/matrix/blas.h"
#include "abinitio/basis/basis_index.h"
#include "abinitio/mp2/drvmp2.h"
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
// The same with pure d functions (0.8737621863 and 0.8595653247 au).
constexpr double kZMomentWaterPured = 0.8737621863 - 0.8595653247;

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
    // The in-core MP2 driver, all electrons, on the same orbitals.
    std::vector<int32_t> ia(c.ij.size()), lists(static_cast<size_t>(2 * c.M));
    get1a_(c.n, static_cast<int32_t>(c.M), ia.data(), lists.data());
    std::vector<double> work(static_cast<size_t>(ov::mp2::requirement(1, 0, c.nocc, 0, c.n)));
    ov::mp2::Mp2Request r;
    r.nalpha = c.nocc;
    r.nbf = c.n;
    r.eps_a = c.eps.data();
    r.C_a = c.C.data();
    r.ia = ia.data();
    r.lists = lists.data();
    r.npair = c.M;
    r.store = c.packed.data();
    r.work = work.data();
    r.work_words = static_cast<int64_t>(work.size());
    ov::mp2::Mp2Result res;
    drvmp2_(r, res);
    EXPECT_NEAR(out.e2, res.energy, 1e-10) << k.what;
  }
  // PURED: 18 functions, 19 Cartesian ones; the orbitals stay orthonormal
  // over the Cartesian basis (C'^T S' C' = I).
  const Case& pd = cached(4);
  EXPECT_EQ(pd.n, 18);
  ASSERT_EQ(pd.ncart, 19);
  for (int i = 0; i < pd.n; ++i)
    for (int j = 0; j < pd.n; ++j) {
      double x = 0.0;
      for (int mu = 0; mu < pd.ncart; ++mu)
        for (int nu = 0; nu < pd.ncart; ++nu)
          x += pd.Cc[mu + i * pd.ncart] * pd.Sc[mu + nu * pd.ncart] * pd.Cc[nu + j * pd.ncart];
      EXPECT_NEAR(x, i == j ? 1.0 : 0.0, 1e-9) << i << " " << j;  // the engine's S against the oracle's
    }
}

TEST(gradmp2, RelaxedDensityGivesPsi4sFiniteFieldMoment) {
  const Case& c = water631();
  // The oracle's functions are the engine's: the overlaps agree.
  const std::vector<double> engine_S =
      gradmp2_testing::unpack(c.n, std::vector<double>(c.mol->m.Scopy, c.mol->m.Scopy + c.M));
  ASSERT_EQ(c.ncart, c.n);
  for (size_t k = 0; k < engine_S.size(); ++k) ASSERT_NEAR(c.Sc[k], engine_S[k], 1e-10) << k;
  const Outcome out = gradmp2_testing::run(c, 1);
  EXPECT_NEAR(trace_with(c.ncart, out.P, c.Mz), kZMomentWater, 1e-6);
  // PURED: P' over the 19 Cartesian functions from C' = T^T C.
  const Case& pd = cached(4);
  EXPECT_NEAR(trace_with(pd.ncart, gradmp2_testing::run(pd, 1).P, pd.Mz), kZMomentWaterPured, 1e-6);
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
    // The norm as the solver forms it (BLAS ddot), so that equal means equal.
    const int one = 1;
    resid = std::sqrt(ddot_(&n, r.data(), &one, r.data(), &one));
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
    // W in the closed form of its blocks (lower triangle, the orbital
    // energy of the column index), from the plain MO integrals.
    auto Rm = [&](int k, int cc, int i, int a) {  // R(kc, ia), MO labels
      return s.R[((k - 1) * v + cc - o - 1) + static_cast<size_t>((i - 1) * v + a - o - 1) * s.nov];
    };
    auto zf = [&](int k, int a) { return s.z[(k - 1) * v + a - o - 1]; };
    auto Pm = [&](int p, int q) { return s.P[(p - 1) + (q - 1) * N]; };
    auto Wm = [&](int p, int q) { return s.W[(p - 1) + (q - 1) * N]; };
    auto kc_sum = [&](auto f) {
      double x = 0.0;
      for (int k = 1; k <= o; ++k)
        for (int cc = o + 1; cc <= N; ++cc) x += f(k, cc);
      return x;
    };
    for (int a = o + 1; a <= N; ++a)
      for (int b = a; b <= N; ++b) {
        double x = 0.0;
        for (int i = 1; i <= o; ++i) x += kc_sum([&](int k, int cc) { return Rm(k, cc, i, b) * mo(g, N, k, cc, i, a); });
        EXPECT_NEAR(Wm(b, a), 2 * x - c.eps[a - 1] * Pm(b, a), 1e-12) << which;
      }
    for (int i = 1; i <= o; ++i)
      for (int a = o + 1; a <= N; ++a) {
        double x = 0.0;
        for (int j = 1; j <= o; ++j) x += kc_sum([&](int k, int cc) { return mo(g, N, k, cc, i, j) * Rm(k, cc, j, a); });
        EXPECT_NEAR(Wm(a, i), 2 * x - 0.5 * c.eps[i - 1] * zf(i, a), 1e-12) << which;
      }
    for (int j = 1; j <= o; ++j)
      for (int i = j; i <= o; ++i) {
        double x = 0.0;
        for (int a = o + 1; a <= N; ++a) x += 2 * kc_sum([&](int k, int cc) { return Rm(k, cc, i, a) * mo(g, N, k, cc, j, a); });
        x -= c.eps[j - 1] * Pm(i, j);
        for (int k = 1; k <= o; ++k)
          for (int a = o + 1; a <= N; ++a)
            x -= 0.5 * zf(k, a) * (4 * mo(g, N, k, a, i, j) - mo(g, N, i, a, j, k) - mo(g, N, j, a, i, k));
        for (int a = o + 1; a <= N; ++a)
          for (int b = o + 1; b <= N; ++b)
            x -= 0.5 * Pm(a, b) * (4 * mo(g, N, i, j, a, b) - mo(g, N, i, a, j, b) - mo(g, N, i, b, j, a));
        for (int k = 1; k <= o; ++k)
          for (int l = 1; l <= o; ++l)
            x -= 0.5 * Pm(k, l) * (4 * mo(g, N, i, j, k, l) - mo(g, N, i, k, j, l) - mo(g, N, i, l, j, k));
        EXPECT_NEAR(Wm(i, j), x, 1e-12) << which;
      }
    for (size_t k = 0; k < s.R.size(); ++k) ASSERT_EQ(s.Rt[k], -0.5 * s.R[k]);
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

TEST(gradmp2, PackedScreenAndSymmetryOfT) {
  // A coefficient of exactly 1e-8 is skipped, one just above it is used,
  // in the first quarter (C(mu,i)) and in the second (C(nu,j)): two
  // functions, one occupied MO, a store of ones, C diagonal.
  {
    const std::vector<double> ones(6, 1.0);
    std::vector<int32_t> IJ2 = {1, 2, 2, 3}, IA2(4);
    get3a_(2, IA2.data());
    std::vector<int64_t> off2(3);
    ov::twoint::set_pair_offsets(3, off2.data());
    for (double x : {1e-8, std::nextafter(1e-8, 1.0)})
      for (int first : {1, 0}) {
        // first: C(1,1) = x, (11|22) = x^2; else C(2,2) = x, (12|12) = x^2.
        const std::vector<double> C2 = first ? std::vector<double>{x, 0, 0, 1} : std::vector<double>{1, 0, 0, x};
        std::vector<double> H(6), w(3), S(4), Q(4), V(4), T(6, -1.0);
        rmp2gtrs_(1, 2, 2, C2.data(), 3, ones.data(), IJ2.data(), off2.data(), IA2.data(), H.data(), w.data(),
                  S.data(), Q.data(), V.data(), T.data());
        const double got = first ? T[(IA2[3] - 1) * 2 + IA2[0] - 1] : T[(IA2[2] - 1) * 2 + IA2[2] - 1];
        if (x == 1e-8) {
          EXPECT_EQ(got, 0.0) << first;
        } else {
          EXPECT_EQ(got, x * x) << first;
        }
      }
  }
  const Case& c = cached(3);  // water STO-3G
  const int32_t o = c.nocc, N = c.n;
  const int64_t M = c.M, npo = int64_t{o} * (o + 1) / 2 + int64_t{o} * (N - o);
  std::vector<int32_t> IA(static_cast<size_t>(N) * N);
  get3a_(N, IA.data());
  std::vector<int64_t> ioff(static_cast<size_t>(M));
  ov::twoint::set_pair_offsets(M, ioff.data());
  auto transform = [&](const std::vector<double>& C, bool packed, int32_t occ) {
    const int64_t np = int64_t{occ} * (occ + 1) / 2 + int64_t{occ} * (N - occ);
    std::vector<double> H(static_cast<size_t>(M * N)), w(static_cast<size_t>(M)), S(N * N), Q(N * N), V(N * N),
        T(static_cast<size_t>(np * M), std::numeric_limits<double>::quiet_NaN());
    if (packed)
      rmp2gtrs_(occ, N, np, C.data(), M, c.packed.data(), c.ij.data(), ioff.data(), IA.data(), H.data(), w.data(),
                S.data(), Q.data(), V.data(), T.data());
    else
      rmp2gtr_(occ, N, np, C.data(), M, c.square.data(), c.ij.data(), IA.data(), H.data(), w.data(), S.data(),
               Q.data(), V.data(), T.data());
    return T;
  };
  // Both pairs with an occupied smaller index: T is symmetric there.
  const std::vector<double> T = transform(c.C, true, o);
  for (int64_t r = 1; r <= npo; ++r)
    for (int64_t s = 1; s <= npo; ++s) ASSERT_EQ(T[(s - 1) * npo + r - 1], T[(r - 1) * npo + s - 1]);
  // With o = N every element is written, in both orders.
  const std::vector<double> Tall = transform(c.C, false, N);
  for (int64_t r = 1; r <= M; ++r)
    for (int64_t s = 1; s <= M; ++s) {
      ASSERT_FALSE(std::isnan(Tall[(s - 1) * M + r - 1]));
      ASSERT_EQ(Tall[(s - 1) * M + r - 1], Tall[(r - 1) * M + s - 1]);
    }
}

TEST(gradmp2, StatusIsTheLargestStageAndShortArraysEndTheJob) {
  for (int which : {3, 0}) {
    const Case& c = cached(which);
    // The stage needs from the layout table, derived here on their own.
    const int64_t N = c.n, o = c.nocc, v = N - o, M = c.M, nc = c.ncart, mc = nc * (nc + 1) / 2;
    const int64_t noo = o * (o + 1) / 2, nvv = v * (v + 1) / 2, nov = o * v, npo = noo + nov;
    const int64_t ints = N * N / 2 + 1;
    const int64_t toT = ints + 2 * nc * nc + nov * nov + ints;
    const int64_t toH = toT + npo * M;
    const int64_t stA = toH + N * M + M + 3 * N * N;
    const int64_t toS = toH + nvv + noo + nov;
    const int64_t stB = toS + M;
    const int64_t stC = toS + 2 * nov + 200 * nov + 20000 + std::max<int64_t>(nov, 201);
    const int64_t stD = toS + 2 * M;
    const int64_t stE = toT + std::max(nov * mc, N * nc) + o * mc + std::max(nc * N, mc);
    const int64_t need = std::max({stA, stB, stC, stD, stE});
    const ov::mp2::GradMp2Layout l = ov::mp2::gradmp2_layout(1, c.nocc, c.n, c.ncart);
    EXPECT_EQ(l.stage[0], stA);
    EXPECT_EQ(l.stage[1], stB);
    EXPECT_EQ(l.stage[2], stC);
    EXPECT_EQ(l.stage[3], stD);
    EXPECT_EQ(l.stage[4], stE);
    EXPECT_EQ(l.x_need, std::max({M * (M + 1) / 2, nov * std::max({nov, nvv, noo}), nov * mc, mc * (mc + 1) / 2}));
    EXPECT_EQ(gradmp2_testing::run(c, 1).status, need) << which;
    // One word short of any stage, or of X: code 9 and the EXTRAMEM hint,
    // from the check made before anything is written.
    for (int64_t words : l.stage) {
      std::string text;
      EXPECT_EQ(exit_code_of([&] { gradmp2_testing::run_sized(c, 1, words - 1, l.x_need); }, &text), 9) << words;
      EXPECT_NE(text.find("EXTRAMEM"), std::string::npos);
    }
    EXPECT_EQ(exit_code_of([&] { gradmp2_testing::run_sized(c, 1, need, l.x_need - 1); }), 9);
  }
}

TEST(gradmp2, BacktransformationMatchesItsClosedForm) {
  const int32_t nc = 5, o = 2, v = 3, N = 5;
  const int64_t mc = 15, nov = 6;
  std::mt19937 gen(48);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> Cc(nc * N), Rt(nov * nov);
  for (double& x : Cc) x = u(gen);
  for (int64_t a = 0; a < nov; ++a)
    for (int64_t b = 0; b <= a; ++b) Rt[a + b * nov] = Rt[b + a * nov] = u(gen);
  // Function 4's coefficients all at the screen: its pairs stay zero.
  for (int p = 0; p < N; ++p) Cc[3 + p * nc] = (p % 2 ? -1e-8 : 1e-8);
  std::vector<int32_t> IJc(nc * nc), D(N * N);
  for (int32_t p = 1; p <= nc; ++p)
    for (int32_t q = 1; q <= nc; ++q) IJc[(q - 1) * nc + p - 1] = static_cast<int32_t>(ov::twoint::pair_index(p, q));
  for (int32_t i = 1; i <= o; ++i)
    for (int32_t a = 1; a <= v; ++a) D[(i - 1) * v + a - 1] = (i - 1) * v + a;
  std::vector<int64_t> ioff(mc);
  ov::twoint::set_pair_offsets(mc, ioff.data());
  std::vector<double> X(std::max(nov * mc, mc * (mc + 1) / 2)), G(mc * nov), Z(o * mc), Ct(std::max<int64_t>(nc * N, mc));
  backtr_(o, v, nc, mc, nov, IJc.data(), ioff.data(), D.data(), Cc.data(), Rt.data(), X.data(), G.data(), Z.data(),
          Ct.data());
  auto C = [&](int mu, int p) { return Cc[(mu - 1) + (p - 1) * nc]; };
  auto kept = [](double x) { return std::fabs(x) > 1e-8 ? x : 0.0; };
  auto single = [&](int mu, int nu, int la, int si) {  // one order of each pair
    double s = 0.0;
    for (int i = 1; i <= o; ++i)
      for (int a = 1; a <= v; ++a)
        for (int j = 1; j <= o; ++j)
          for (int b = 1; b <= v; ++b)
            s += Rt[((i - 1) * v + a - 1) + ((j - 1) * v + b - 1) * nov] * kept(C(mu, o + a)) * kept(C(nu, i)) *
                 kept(C(la, o + b)) * kept(C(si, j));
    return s;
  };
  for (int mu = 1; mu <= nc; ++mu)
    for (int nu = 1; nu <= mu; ++nu)
      for (int la = 1; la <= nc; ++la)
        for (int si = 1; si <= la; ++si) {
          const int64_t K = ov::twoint::pair_index(mu, nu), L = ov::twoint::pair_index(la, si);
          if (K > L) continue;
          const double ref = single(mu, nu, la, si) + single(nu, mu, la, si) + single(mu, nu, si, la) +
                             single(nu, mu, si, la);
          const double got = X[ioff[K - 1] + L - 1];
          EXPECT_NEAR(got, ref, 1e-12) << K << " " << L;
          if (mu == nu && la == si) {
            EXPECT_NEAR(got, 4 * single(mu, mu, la, la), 1e-12);
          }
          if (mu == nu && la != si) {
            EXPECT_NEAR(got, 2 * (single(mu, mu, la, si) + single(mu, mu, si, la)), 1e-12);
          }
          if (mu == 4 || nu == 4 || la == 4 || si == 4) {
            EXPECT_EQ(got, 0.0);
          }
        }
  // onetr_ in place equals out of place.
  std::vector<double> Xin(N * N), H(N * nc), out(nc * nc), inplace(nc * nc);
  for (int p = 0; p < N; ++p)
    for (int q = 0; q <= p; ++q) Xin[p + q * N] = Xin[q + p * N] = u(gen);
  for (int p = 1; p <= N; ++p)
    for (int mu = 1; mu <= nc; ++mu) Ct[(p - 1) + (mu - 1) * N] = C(mu, p);
  onetr_(nc, N, Cc.data(), Ct.data(), H.data(), Xin.data(), out.data());
  std::copy(Xin.begin(), Xin.end(), inplace.begin());
  onetr_(nc, N, Cc.data(), Ct.data(), H.data(), inplace.data(), inplace.data());
  EXPECT_EQ(inplace, out);
  for (int mu = 1; mu <= nc; ++mu)
    for (int nu = 1; nu <= nc; ++nu) {
      double s = 0.0;
      for (int p = 1; p <= N; ++p)
        for (int q = 1; q <= N; ++q) s += C(mu, p) * Xin[(p - 1) + (q - 1) * N] * C(nu, q);
      EXPECT_NEAR(out[(mu - 1) + (nu - 1) * nc], s, 1e-12);
    }
}

TEST(gradmp2, NoVirtualOrbitalsGiveZeroCorrections) {
  const Case& c = cached(5);  // He STO-3G: o = 1, v = 0
  ASSERT_EQ(c.n, 1);
  const Outcome out = gradmp2_testing::run(c, 1);
  EXPECT_EQ(out.e2, 0.0);
  for (double x : out.P) EXPECT_EQ(x, 0.0);
  for (double x : out.W) EXPECT_EQ(x, 0.0);
  for (double x : out.Gamma) EXPECT_EQ(x, 0.0);
  // A zero right-hand side: zero solution, a 2 x 2 identity subspace, zero
  // residual after the first expansion.
  const int32_t n = 4, m = ov::mp2::kCphfVectors;
  std::vector<double> B(n * n, 0.25), x(n, 0.0), w(n), p(n), E(m * n), F(m * n), S(m * m, -7.0), S1(m * m),
      r(2 * m + 1, 9.0);
  cphf_(n, m, 1e-6, B.data(), x.data(), w.data(), p.data(), E.data(), F.data(), S.data(), S1.data(), r.data());
  for (double v : x) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(S[0], 1.0);
  EXPECT_EQ(S[1], 0.0);
  EXPECT_EQ(S[m], 0.0);
  EXPECT_EQ(S[m + 1], 1.0);
  EXPECT_EQ(S[2 * m + 2], -7.0);  // no third vector
  for (int k = 0; k < n; ++k) EXPECT_EQ(r[k], 0.0);
}

TEST(gradmp2, CphfFailuresEndTheJob) {
  const int32_t m = ov::mp2::kCphfVectors;
  auto solve = [m](int32_t n, const std::vector<double>& B, bool unit = false) {
    std::vector<double> c(n), w(n), p(n), E(m * n), F(m * n), S(m * m), S1(m * m), r(std::max(n, 2 * m + 1));
    for (int32_t k = 0; k < n; ++k) c[k] = unit ? (k == 0) : 1.0 + 0.01 * k;
    cphf_(n, m, 1e-6, B.data(), c.data(), w.data(), p.data(), E.data(), F.data(), S.data(), S1.data(), r.data());
  };
  // I - B with eigenvalues spread from 1e-6 to 1: 100 vectors cannot resolve it.
  const int32_t n = 150;
  std::vector<double> B(n * n, 0.0);
  for (int32_t k = 0; k < n; ++k) B[k + k * n] = 1.0 - std::pow(1e-6, 1.0 - static_cast<double>(k) / (n - 1));
  std::string text;
  EXPECT_EQ(exit_code_of([&] { solve(n, B); }, &text), 29);
  EXPECT_EQ(text.rfind("\n  Maximum number of cycles exceeded in CPHF\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("Reason for exit: Maximum number of cycles exceeded in CPHF"), std::string::npos) << text;
  // B = I: I - B is zero, so the subspace matrix is singular (exactly, for
  // a unit right-hand side).
  std::vector<double> I(9, 0.0);
  I[0] = I[4] = I[8] = 1.0;
  EXPECT_EQ(exit_code_of([&] { solve(3, I, true); }, &text), 1);
  EXPECT_EQ(text.rfind("\n  Coefficient matrix singular in CPHF\n\n", 0), 0u) << text;
}

// Systems of one, two and three unknowns (H2 in a minimal basis has one):
// once the expansion spans the whole space its solution is exact, so the
// solver stops there instead of adding a vector with nothing left of it.
// Checked against the closed-form solution of each small system.
TEST(gradmp2, CphfStopsWhenTheExpansionSpansTheSpace) {
  const int32_t m = ov::mp2::kCphfVectors;
  struct Case {
    int32_t n;
    std::vector<double> B, c;  // B by columns
  };
  const Case cases[] = {{1, {0.3}, {0.7}},
                        {1, {-2.5}, {1.0e-9}},
                        {2, {0.2, -0.1, -0.1, 0.4}, {1.0, -2.0}},
                        {3, {0.1, 0.05, 0.0, 0.05, -0.3, 0.02, 0.0, 0.02, 0.6}, {0.3, 0.0, -1.0}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.n);
    const int32_t n = k.n;
    std::vector<double> x = k.c, w(n), p(n), E(m * n), F(m * n), S(m * m), S1(m * m), r(std::max(n, 2 * m + 1));
    cphf_(n, m, 1e-6, k.B.data(), x.data(), w.data(), p.data(), E.data(), F.data(), S.data(), S1.data(), r.data());
    // (I - B) x = c, solved here by Gaussian elimination.
    std::vector<double> A(static_cast<size_t>(n) * n), want = k.c;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) A[i + j * n] = (i == j ? 1.0 : 0.0) - k.B[i + j * n];
    for (int32_t col = 0; col < n; ++col)
      for (int32_t row = col + 1; row < n; ++row) {
        const double f = A[row + col * n] / A[col + col * n];
        for (int32_t j = col; j < n; ++j) A[row + j * n] -= f * A[col + j * n];
        want[row] -= f * want[col];
      }
    for (int32_t row = n - 1; row >= 0; --row) {
      for (int32_t j = row + 1; j < n; ++j) want[row] -= A[row + j * n] * want[j];
      want[row] /= A[row + row * n];
    }
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], want[i], 1e-12 * std::max(1.0, std::fabs(want[i]))) << i;
  }
}

TEST(gradmp2, CompletionLineAtPrintLevelOne) {
  const Case& c = cached(3);
  for (int32_t print : {0, 1}) {
    ov::testing::CapturedOutput out;
    gradmp2_testing::run(c, 1, print);
    EXPECT_EQ(out.text(), print ? "  Full MP2 gradient density matrices computed\n" : "") << print;
  }
}
