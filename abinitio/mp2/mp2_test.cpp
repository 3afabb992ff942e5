// The closed-shell transformations, energies and density correction against
// plain four-index sums, the textbook H2 figure and each other.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "abinitio/mp2/density.h"
#include "abinitio/mp2/energy_only.h"
#include "abinitio/mp2/mp2_fixture.h"
#include "abinitio/mp2/mp2_index.h"
#include "abinitio/mp2/ncore.h"
#include "abinitio/mp2/transform.h"
#include "abinitio/twoint/supermatrix.h"

namespace {

using ov::mp2::testing::ClosedShell;

// The scratch of the transformations.
struct Scratch {
  std::vector<double> T, U, V, W, Z, M, K;
  std::vector<int64_t> off;
  explicit Scratch(const ClosedShell& s) {
    const size_t n = size_t(s.nbf), np = size_t(s.npair);
    const size_t nov = size_t(s.nocc - s.ncore) * size_t(s.nbf - s.nocc);
    T.assign(np * n, 0.0);
    U.assign(np, 0.0);
    V.assign(n * n, 0.0);
    W.assign(n, 0.0);
    Z.assign(n, 0.0);
    M.assign(np * np, 0.0);
    K.assign(nov * (nov + 1) / 2 + 1, 0.0);
    off.assign(np, 0);
  }
};

std::vector<double> full_square(const ClosedShell& s, Scratch& w) {
  fulltr_(1, s.ncore, s.nocc, s.nbf, s.C.data(), s.npair, s.square.data(), s.ia.data(), w.T.data(), w.U.data(),
          w.V.data(), w.W.data(), w.Z.data(), w.M.data());
  return w.M;
}
std::vector<double> full_packed(const ClosedShell& s, Scratch& w) {
  fulltrs_(1, s.ncore, s.nocc, s.nbf, s.C.data(), s.npair, s.packed.data(), s.ia.data(), w.off.data(), w.T.data(),
           w.U.data(), w.V.data(), w.W.data(), w.Z.data(), w.M.data());
  return w.M;
}
std::vector<double> ov_square(const ClosedShell& s, Scratch& w) {
  rmp2etr_(s.ncore, s.nocc, s.nbf, s.C.data(), s.npair, s.square.data(), s.ia.data(), w.T.data(), w.U.data(),
           w.V.data(), w.W.data(), w.K.data());
  return w.K;
}
std::vector<double> ov_packed(const ClosedShell& s, Scratch& w) {
  rmp2etrs_(s.ncore, s.nocc, s.nbf, s.C.data(), s.npair, s.packed.data(), s.ia.data(), w.off.data(), w.T.data(),
            w.U.data(), w.V.data(), w.W.data(), w.K.data());
  return w.K;
}
double e_full(const ClosedShell& s, const std::vector<double>& M) {
  double e = 1.0;
  rn4mp2_(s.ncore, s.nocc, s.nbf, s.eps.data(), s.ia.data(), s.npair, M.data(), e);
  return e;
}
double e_ov(const ClosedShell& s, const std::vector<double>& K) {
  double e = 1.0;
  rmp2e_(s.ncore, s.nocc, s.nbf, s.eps.data(), K.data(), e);
  return e;
}
double max_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

// H2 STO-3G at 1.4 bohr: E2 = -0.0131578701 (psi4 1.3.2, mp2_type conv,
// abinitio/mp2/testdata/mp2_ref.psi4 style run; Szabo and Ostlund give
// -0.0132), from both energies over both stores.  With one occupied and
// one virtual orbital it is -(12|12)^2 / (2 (eps2 - eps1)).
TEST(Mp2Energy, H2MinimalBasis) {
  const ClosedShell s = ov::mp2::testing::h2_sto3g();
  const std::vector<double> mo = s.mo_all();
  const double closed = -std::pow(s.mo(mo, 1, 2, 1, 2), 2) / (2.0 * (s.eps[1] - s.eps[0]));
  EXPECT_NEAR(closed, -0.0131578701, 1e-8);
  Scratch w(s);
  const double e[] = {e_full(s, full_square(s, w)), e_full(s, full_packed(s, w)), e_ov(s, ov_square(s, w)),
                      e_ov(s, ov_packed(s, w))};
  for (double x : e) EXPECT_NEAR(x, -0.0131578701, 1e-8);
  for (double x : e) EXPECT_NEAR(x, closed, 1e-14);
}

// The MO integral block holds (ij|ab) for every quartet whose smallest
// index is active, in both triangles, and the untouched rest as it was.
TEST(Mp2Transform, BlockAgainstPlainFourIndexSum) {
  const ClosedShell s = ov::mp2::testing::synthetic_water();
  const std::vector<double> mo = s.mo_all();
  Scratch w(s);
  std::fill(w.M.begin(), w.M.end(), 7.0);
  const std::vector<double> M = full_square(s, w);
  int checked = 0, untouched = 0;
  for (int32_t p = 1; p <= s.nbf; ++p)
    for (int32_t q = 1; q <= p; ++q)
      for (int32_t r = 1; r <= s.nbf; ++r)
        for (int32_t t = 1; t <= r; ++t) {
          const int64_t P = ov::twoint::pair_index(p, q), Q = ov::twoint::pair_index(r, t);
          const double got = M[size_t((Q - 1) * s.npair + P - 1)];
          const int32_t low = std::min({p, q, r, t});
          if (low > s.ncore && low <= s.nocc) {
            ASSERT_NEAR(got, s.mo(mo, p, q, r, t), 1e-12) << p << q << r << t;
            ++checked;
          } else {
            ASSERT_EQ(got, 7.0) << p << q << r << t;
            ++untouched;
          }
        }
  EXPECT_GT(checked, 10000);
  EXPECT_GT(untouched, 0);
}

// Square and packed variants agree when no coefficient is at the screen,
// and both energies equal the plain sum.
TEST(Mp2Transform, SquareAndPackedAgree) {
  const ClosedShell s = ov::mp2::testing::synthetic_water();
  Scratch w(s);
  const std::vector<double> Ms = full_square(s, w), Mp = full_packed(s, w);
  const std::vector<double> Ks = ov_square(s, w), Kp = ov_packed(s, w);
  EXPECT_LT(max_diff(Ms, Mp), 1e-12);
  EXPECT_LT(max_diff(Ks, Kp), 1e-12);
  const double plain = ov::mp2::testing::mp2_energy_plain(s, s.mo_all());
  EXPECT_LT(plain, -1e-3);
  EXPECT_NEAR(e_full(s, Ms), plain, 1e-12);
  EXPECT_NEAR(e_ov(s, Ks), plain, 1e-12);
  EXPECT_NEAR(e_ov(s, Kp), e_full(s, Mp), 1e-12);
}

// A coefficient of exactly 1e-8 is skipped by the packed reader (its terms,
// of order 1e-8 here, are missing); one just above it is used.
TEST(Mp2Transform, CoefficientScreenAtOneEMinusEight) {
  EXPECT_TRUE(ov::mp2::screened_out(1e-8));
  EXPECT_TRUE(ov::mp2::screened_out(-1e-8));
  EXPECT_FALSE(ov::mp2::screened_out(std::nextafter(1e-8, 1.0)));
  for (double c : {1e-8, std::nextafter(1e-8, 1.0)}) {
    ClosedShell s = ov::mp2::testing::synthetic_water();
    s.C[size_t(s.ncore) * size_t(s.nbf) + 3] = c;  // function 4 of the first active orbital
    Scratch w(s);
    const double d = max_diff(full_square(s, w), full_packed(s, w));
    if (c == 1e-8) {
      EXPECT_GT(d, 1e-10);
    } else {
      EXPECT_LT(d, 1e-12);
    }
  }
}

// Edge cases of the energies: no active occupied orbital, no virtual one.
TEST(Mp2Energy, EmptyWindows) {
  ClosedShell s = ov::mp2::testing::synthetic_water();
  struct Case {
    int32_t ncore, nocc;
  } cases[] = {{5, 5}, {0, 19}, {3, 19}};
  for (const Case& c : cases) {
    s.ncore = c.ncore;
    s.nocc = c.nocc;
    Scratch w(s);
    EXPECT_EQ(e_full(s, full_square(s, w)), 0.0) << c.ncore << " " << c.nocc;
    EXPECT_EQ(e_ov(s, ov_packed(s, w)), 0.0) << c.ncore << " " << c.nocc;
  }
}

// The MO-basis density against its closed form, evaluated by plain sums
// over t(ij,ab) = (ia|jb)/den: the vv, oo and ov blocks of the upper
// triangle (the vv block in full), zero frozen rows and columns, zero
// trace.
TEST(Mp2Density, AgainstClosedForm) {
  const ClosedShell s = ov::mp2::testing::synthetic_water();
  const std::vector<double> mo = s.mo_all();
  Scratch w(s);
  const std::vector<double> M = full_packed(s, w);
  const size_t n = size_t(s.nbf);
  std::vector<double> D(n * n, -1.0), buf(n);
  rmp2dens_(s.ncore, s.nocc, s.nbf, s.eps.data(), s.C.data(), s.ia.data(), s.lists.data(), s.npair, M.data(),
            buf.data(), D.data());
  auto e = [&](int32_t p) { return s.eps[size_t(p - 1)]; };
  auto t = [&](int32_t i, int32_t j, int32_t a, int32_t b) {
    return s.mo(mo, i, a, j, b) / (e(a) + e(b) - e(i) - e(j));
  };
  auto t2 = [&](int32_t i, int32_t j, int32_t a, int32_t b) { return 2.0 * t(i, j, a, b) - t(i, j, b, a); };
  const int32_t o0 = s.ncore + 1, o1 = s.nocc, v0 = s.nocc + 1, v1 = s.nbf;
  auto d = [&](int32_t r, int32_t c) { return D[size_t(c - 1) * n + size_t(r - 1)]; };
  for (int32_t c = v0; c <= v1; ++c)
    for (int32_t a = v0; a <= v1; ++a) {
      double x = 0.0;
      for (int32_t i = o0; i <= o1; ++i)
        for (int32_t j = o0; j <= o1; ++j)
          for (int32_t b = v0; b <= v1; ++b) x += t(i, j, c, b) * t2(i, j, a, b);
      ASSERT_NEAR(d(c, a), 2.0 * x, 1e-12) << c << " " << a;
    }
  for (int32_t i = o0; i <= o1; ++i)
    for (int32_t k = o0; k <= i; ++k) {
      double x = 0.0;
      for (int32_t j = o0; j <= o1; ++j)
        for (int32_t a = v0; a <= v1; ++a)
          for (int32_t b = v0; b <= v1; ++b) x += t(k, j, a, b) * t2(i, j, a, b);
      ASSERT_NEAR(d(k, i), -2.0 * x, 1e-12) << k << " " << i;
    }
  for (int32_t m = o0; m <= o1; ++m)
    for (int32_t ev = v0; ev <= v1; ++ev) {
      double x = 0.0;
      for (int32_t j = o0; j <= o1; ++j)
        for (int32_t a = v0; a <= v1; ++a)
          for (int32_t b = v0; b <= v1; ++b) x += t2(m, j, a, b) * s.mo(mo, j, b, ev, a);
      for (int32_t i = o0; i <= o1; ++i)
        for (int32_t j = o0; j <= o1; ++j)
          for (int32_t b = v0; b <= v1; ++b) x -= t2(i, j, ev, b) * s.mo(mo, j, b, m, i);
      ASSERT_NEAR(d(m, ev), 2.0 * x / (e(ev) - e(m)), 1e-12) << m << " " << ev;
    }
  double trace = 0.0;
  for (int32_t p = 1; p <= s.nbf; ++p) {
    trace += d(p, p);
    for (int32_t q = 1; q <= s.nbf; ++q) {
      if (p <= s.ncore || q <= s.ncore) {
        ASSERT_EQ(d(p, q), 0.0) << p << " " << q;
      }
      if (p > q && q <= s.nocc) {
        ASSERT_EQ(d(p, q), 0.0) << "lower triangle " << p << " " << q;
      }
    }
  }
  EXPECT_NEAR(trace, 0.0, 1e-12);
}

// motoao_ with C = I gives the packed lower triangle of the symmetrised D;
// with the orbitals, the packed C D C^T.
TEST(Mp2Density, BackTransformation) {
  const ClosedShell s = ov::mp2::testing::synthetic_water();
  const size_t n = size_t(s.nbf);
  std::vector<double> D0(n * n), I(n * n, 0.0), S1(n * n), S2(n * n), out(size_t(s.npair));
  for (size_t k = 0; k < n * n; ++k) D0[k] = std::sin(double(k) + 0.5);
  for (size_t k = 0; k < n; ++k) I[k * n + k] = 1.0;
  auto upper = [&](size_t r, size_t c) { return r <= c ? D0[c * n + r] : D0[r * n + c]; };
  std::vector<double> D = D0;
  motoao_(s.nbf, I.data(), D.data(), S1.data(), S2.data(), s.npair, s.lists.data(), out.data());
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= i; ++j) EXPECT_EQ(out[i * (i - 1) / 2 + j - 1], upper(i - 1, j - 1));
  D = D0;
  motoao_(s.nbf, s.C.data(), D.data(), S1.data(), S2.data(), s.npair, s.lists.data(), out.data());
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= i; ++j) {
      double x = 0.0;
      for (size_t p = 0; p < n; ++p)
        for (size_t q = 0; q < n; ++q) x += s.C[p * n + i - 1] * upper(p, q) * s.C[q * n + j - 1];
      EXPECT_NEAR(out[i * (i - 1) / 2 + j - 1], x, 1e-12);
    }
}

TEST(Ncore, FrozenOrbitalsPerAtom) {
  const struct {
    std::vector<int32_t> z;
    int32_t want;
  } cases[] = {{{8, 1, 1}, 1}, {{1, 17}, 5}, {{1, 1}, 0}, {{2}, 0}, {{19}, 9}, {{31}, 14}, {{37}, 18},
               {{49}, 23},     {{55}, 0},     {{6, 8, 1, 1}, 2},  {{}, 0}};
  for (const auto& c : cases) EXPECT_EQ(ncore_(int32_t(c.z.size()), c.z.data()), c.want) << c.want;
  EXPECT_EQ(ncore_(-1, nullptr), 0);
}

}  // namespace
