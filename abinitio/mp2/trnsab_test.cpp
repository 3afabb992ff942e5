// The open-shell transformations against the plain four-index loop of the
// fixture, on the engine's own UHF orbitals of methyl.
#include "abinitio/mp2/trnsab.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "abinitio/mp2/transform.h"
#include "abinitio/mp2/ump2_test_support.h"
#include "abinitio/twoint/supermatrix.h"

namespace {

using ov::mp2::testing::OpenShell;
using ov::twoint::pair_index;

constexpr double kSentinel = -777.0;

// The scratch of one call, sized as the Part asks.
struct Scratch {
  explicit Scratch(const OpenShell& s)
      : H(size_t(s.npair * s.nbf)), h(size_t(s.npair)), Q(size_t(s.nbf) * s.nbf), g(size_t(s.nbf)),
        f(size_t(s.nbf)), off(size_t(s.npair), -1) {}
  std::vector<double> H, h, Q, g, f;
  std::vector<int64_t> off;
};

std::vector<double> alpha_beta(const OpenShell& s, bool packed, int32_t range, const std::vector<double>& Ca,
                               int32_t ncore) {
  Scratch w(s);
  std::vector<double> W(size_t(s.npair * s.npair), kSentinel);
  if (packed)
    trnsabs_(range, ncore, s.na, s.nb, s.nbf, Ca.data(), s.Cb.data(), s.npair, s.packed.data(), s.ia.data(),
             w.off.data(), w.H.data(), w.h.data(), w.Q.data(), w.g.data(), w.f.data(), W.data());
  else
    trnsab_(range, ncore, s.na, s.nb, s.nbf, Ca.data(), s.Cb.data(), s.npair, s.square.data(), s.ia.data(),
            w.H.data(), w.h.data(), w.Q.data(), w.g.data(), w.f.data(), W.data());
  return W;
}

std::vector<double> ov_block(const OpenShell& s, bool packed, int32_t spin, int32_t ncore, int32_t na, int32_t nb,
                             size_t words) {
  Scratch w(s);
  std::vector<double> T(words, kSentinel);
  if (packed)
    ump2etrs_(spin, ncore, na, nb, s.nbf, s.Ca.data(), s.Cb.data(), s.npair, s.packed.data(), s.ia.data(),
              w.off.data(), w.H.data(), w.h.data(), w.Q.data(), w.g.data(), T.data());
  else
    ump2etr_(spin, ncore, na, nb, s.nbf, s.Ca.data(), s.Cb.data(), s.npair, s.square.data(), s.ia.data(), w.H.data(),
             w.h.data(), w.Q.data(), w.g.data(), T.data());
  return T;
}

struct Case {
  const char* basis;
  bool packed;
  int32_t range;
};

// What the test list shows of a case (and keeps its name the same from
// build to build).
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.basis << (c.packed ? " packed" : " square") << " range " << c.range;
}

// Test names from the case: basis, store, range mode.
std::string case_name(const ::testing::TestParamInfo<Case>& i) {
  std::string b = i.param.basis;
  for (char& c : b)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return b + (i.param.packed ? "_packed" : "_square") + (i.param.range ? "_range" + std::to_string(i.param.range) : "");
}

class AlphaBeta : public ::testing::TestWithParam<Case> {};

// Every written element is (ij|kl) of the plain loop (orbitals with no
// coefficient at or below the packed store's screen); exactly the elements
// the range mode names are written, the rest keep the sentinel.  STO-3G
// methyl has 8 functions (the four-column sweep alone), 6-31G* 21 (one
// column left over).
TEST_P(AlphaBeta, MatchesThePlainLoopOverItsWindow) {
  const Case c = GetParam();
  const OpenShell s = ov::mp2::testing::unscreened(ov::mp2::testing::methyl(c.basis));
  const std::vector<double> mo = s.mo_all(s.Ca, s.Cb);
  const std::vector<double> W = alpha_beta(s, c.packed, c.range, s.Ca, s.ncore);
  const int32_t ilast = c.range == 1 ? s.na : s.nbf;
  int written = 0;
  for (int32_t i = 1; i <= s.nbf; ++i)
    for (int32_t j = i; j <= s.nbf; ++j)
      for (int32_t k = 1; k <= s.nbf; ++k)
        for (int32_t l = k; l <= s.nbf; ++l) {
          const double w = W[size_t((pair_index(k, l) - 1) * s.npair + pair_index(i, j) - 1)];
          if (i > s.ncore && i <= ilast && k > s.ncore) {
            ASSERT_NEAR(w, s.mo(mo, i, j, k, l), 1e-12) << i << j << k << l;
            ++written;
          } else {
            ASSERT_EQ(w, kSentinel) << i << j << k << l;
          }
        }
  EXPECT_GT(written, 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, AlphaBeta,
                         ::testing::Values(Case{"STO-3G", false, 1}, Case{"STO-3G", true, 2},
                                           Case{"6-31G*", false, 2}, Case{"6-31G*", true, 1}),
                         case_name);

class OvBlock : public ::testing::TestWithParam<Case> {};

// Cases 1 and 2 fill the whole triangle over (ia) <= (jb), case 3 the whole
// NA x NB rectangle, each element the plain (ia|jb) of its spins.
TEST_P(OvBlock, EachSpinCaseMatchesThePlainLoop) {
  const Case c = GetParam();
  const OpenShell s = ov::mp2::testing::unscreened(ov::mp2::testing::methyl(c.basis));
  const std::vector<double> maa = s.mo_all(s.Ca, s.Ca), mbb = s.mo_all(s.Cb, s.Cb), mab = s.mo_all(s.Ca, s.Cb);
  const int32_t n = s.nbf, nc = s.ncore;
  const int64_t NA = int64_t{s.na - nc} * (n - s.na), NB = int64_t{s.nb - nc} * (n - s.nb);
  for (int32_t spin = 1; spin <= 3; ++spin) {
    const int32_t occ1 = spin == 2 ? s.nb : s.na, occ2 = spin == 1 ? s.na : s.nb;
    const int64_t N1 = spin == 2 ? NB : NA, N2 = spin == 1 ? NA : NB;
    const size_t words = size_t(spin == 3 ? NA * NB : N1 * (N1 + 1) / 2);
    const std::vector<double> T = ov_block(s, c.packed, spin, nc, s.na, s.nb, words);
    const std::vector<double>& mo = spin == 1 ? maa : spin == 2 ? mbb : mab;
    size_t seen = 0;
    for (int32_t i = nc + 1; i <= occ1; ++i)
      for (int32_t a = occ1 + 1; a <= n; ++a)
        for (int32_t j = nc + 1; j <= occ2; ++j)
          for (int32_t b = occ2 + 1; b <= n; ++b) {
            const int64_t P = int64_t{i - nc - 1} * (n - occ1) + (a - occ1);
            const int64_t R = int64_t{j - nc - 1} * (n - occ2) + (b - occ2);
            if (spin != 3 && R < P) continue;
            const int64_t pos = spin == 3 ? (P - 1) * N2 + R : P * (2 * N1 - P + 1) / 2 - N1 + R;
            ASSERT_NEAR(T[size_t(pos - 1)], s.mo(mo, i, a, j, b), 1e-12) << spin << " " << i << a << j << b;
            ++seen;
          }
    EXPECT_EQ(seen, words) << "spin case " << spin;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, OvBlock,
                         ::testing::Values(Case{"STO-3G", false, 0}, Case{"STO-3G", true, 0},
                                           Case{"6-31G*", false, 0}, Case{"6-31G*", true, 0}),
                         case_name);

// The same four-column sweep on 7 functions (water STO-3G, three left
// over): the square and packed routines agree with the plain loop.
TEST(OvBlock, SevenFunctionsMatchThePlainLoop) {
  const OpenShell s = ov::mp2::testing::unscreened(ov::mp2::testing::water_as_uhf("STO-3G"));
  ASSERT_EQ(s.nbf, 7);
  const std::vector<double> mo = s.mo_all(s.Ca, s.Ca);
  const int64_t N = int64_t{s.na - s.ncore} * (s.nbf - s.na);
  for (bool packed : {false, true}) {
    const std::vector<double> T = ov_block(s, packed, 1, s.ncore, s.na, s.nb, size_t(N * (N + 1) / 2));
    // (ia|jb) for i = 2, a = 6 and every j >= i, b.
    const int64_t P = 0 * 2 + 1;
    for (int32_t j = 2; j <= 5; ++j)
      for (int32_t b = 6; b <= 7; ++b) {
        const int64_t R = int64_t{j - 2} * 2 + (b - 5);
        if (R < P) continue;
        EXPECT_NEAR(T[size_t(P * (2 * N - P + 1) / 2 - N + R - 1)], s.mo(mo, 2, 6, j, b), 1e-12);
      }
  }
}

// With identical orbitals in both spins (none screened), the alpha-beta block is the
// same-spin MO block and case 3 is case 1 unfolded to a square.
TEST(OvBlock, IdenticalSpinsGiveTheSameSpinBlocks) {
  const OpenShell s = ov::mp2::testing::unscreened(ov::mp2::testing::water_as_uhf("6-31G*"));
  const int64_t N = int64_t{s.na - s.ncore} * (s.nbf - s.na);
  for (bool packed : {false, true}) {
    const std::vector<double> T1 = ov_block(s, packed, 1, s.ncore, s.na, s.nb, size_t(N * (N + 1) / 2));
    const std::vector<double> T2 = ov_block(s, packed, 2, s.ncore, s.na, s.nb, size_t(N * (N + 1) / 2));
    const std::vector<double> T3 = ov_block(s, packed, 3, s.ncore, s.na, s.nb, size_t(N * N));
    EXPECT_EQ(T1, T2);
    for (int64_t P = 1; P <= N; ++P)
      for (int64_t R = P; R <= N; ++R) {
        const double t1 = T1[size_t(P * (2 * N - P + 1) / 2 - N + R - 1)];
        ASSERT_NEAR(T3[size_t((P - 1) * N + R - 1)], t1, 1e-12);
        ASSERT_NEAR(T3[size_t((R - 1) * N + P - 1)], t1, 1e-12);
      }
    const std::vector<double> W = alpha_beta(s, packed, 1, s.Ca, s.ncore);
    // fulltr_'s same-spin block of the same orbitals, wherever both write.
    {
      Scratch w(s);
      std::vector<double> M(W.size(), kSentinel);
      if (packed)
        fulltrs_(1, s.ncore, s.na, s.nbf, s.Ca.data(), s.npair, s.packed.data(), s.ia.data(), w.off.data(), w.H.data(),
                 w.h.data(), w.Q.data(), w.g.data(), w.f.data(), M.data());
      else
        fulltr_(1, s.ncore, s.na, s.nbf, s.Ca.data(), s.npair, s.square.data(), s.ia.data(), w.H.data(), w.h.data(),
                w.Q.data(), w.g.data(), w.f.data(), M.data());
      size_t both = 0;
      for (size_t x = 0; x < W.size(); ++x)
        if (W[x] != kSentinel && M[x] != kSentinel) {
          ASSERT_NEAR(W[x], M[x], 1e-12) << x;
          ++both;
        }
      EXPECT_GT(both, W.size() / 10);
    }
    const std::vector<double> mo = s.mo_all(s.Ca, s.Ca);
    for (int32_t i = s.ncore + 1; i <= s.na; ++i)
      for (int32_t j = i; j <= s.nbf; ++j)
        for (int32_t k = s.ncore + 1; k <= s.nbf; ++k)
          for (int32_t l = k; l <= s.nbf; ++l) {
            const double w = W[size_t((pair_index(k, l) - 1) * s.npair + pair_index(i, j) - 1)];
            const double mirror = W[size_t((pair_index(i, j) - 1) * s.npair + pair_index(k, l) - 1)];
            ASSERT_NEAR(w, s.mo(mo, i, j, k, l), 1e-12);
            // Written at the mirrored place too when that row is in range.
            if (k <= s.na) {
              ASSERT_NEAR(mirror, w, 1e-12);
            }
          }
  }
}

// On the real orbitals the packed store differs from the square one only by
// the skipped coefficients' share (the energies agree to 1e-10, ump2_test).
TEST(PackedStore, AgreesWithTheSquareStoreToTheScreen) {
  const OpenShell& s = ov::mp2::testing::methyl("6-31G*");
  const std::vector<double> a = alpha_beta(s, false, 2, s.Ca, s.ncore), b = alpha_beta(s, true, 2, s.Ca, s.ncore);
  double apart = 0.0;
  for (size_t x = 0; x < a.size(); ++x) apart = std::max(apart, std::abs(a[x] - b[x]));
  EXPECT_LT(apart, 2e-8);  // 5e-9 seen: high virtuals carry coefficients of 5 and more
}

// Coefficients of magnitude at most 1e-8 are skipped on the packed store:
// one of exactly 1e-8 (either sign) gives what a zero gives, bit for bit.
TEST(PackedStore, SkipsCoefficientsOfAtMostOneE8) {
  const OpenShell& s = ov::mp2::testing::methyl("STO-3G");
  const int32_t i = s.ncore + 1, m = 3;
  auto with = [&](double c) {
    std::vector<double> Ca = s.Ca;
    Ca[size_t((i - 1) * s.nbf + m - 1)] = c;
    return Ca;
  };
  const std::vector<double> zero = alpha_beta(s, true, 1, with(0.0), s.ncore);
  EXPECT_EQ(alpha_beta(s, true, 1, with(1e-8), s.ncore), zero);
  EXPECT_EQ(alpha_beta(s, true, 1, with(-1e-8), s.ncore), zero);
  // The square store skips nothing.
  EXPECT_NE(alpha_beta(s, false, 1, with(1e-8), s.ncore), alpha_beta(s, false, 1, with(0.0), s.ncore));
}

// A coefficient just above the screen is used at all: compared with the
// same coefficient set to zero, the first quarter changes.
TEST(PackedStore, UsesACoefficientJustAboveTheScreen) {
  const OpenShell& s = ov::mp2::testing::methyl("STO-3G");
  const int32_t i = s.ncore + 1, m = 3;
  std::vector<double> Ca = s.Ca;
  Ca[size_t((i - 1) * s.nbf + m - 1)] = 0.0;
  const std::vector<double> zero = alpha_beta(s, true, 1, Ca, s.ncore);
  Ca[size_t((i - 1) * s.nbf + m - 1)] = std::nextafter(1e-8, 1.0);
  EXPECT_NE(alpha_beta(s, true, 1, Ca, s.ncore), zero);
}

// Empty windows leave every output as it was: na = ncore for W and case 1,
// nb = ncore for case 2, an unknown spin case for T.
TEST(Windows, EmptyWindowsLeaveTheOutputsAlone) {
  const OpenShell& s = ov::mp2::testing::methyl("STO-3G");
  for (bool packed : {false, true}) {
    for (int32_t range : {1, 2}) {
      const std::vector<double> W = alpha_beta(s, packed, range, s.Ca, s.nbf);
      for (double w : W) ASSERT_EQ(w, kSentinel);
    }
    for (double t : ov_block(s, packed, 1, s.na, s.na, s.nb, 64)) ASSERT_EQ(t, kSentinel);
    for (double t : ov_block(s, packed, 2, s.nb, s.na, s.nb, 64)) ASSERT_EQ(t, kSentinel);
    for (int32_t spin : {0, 4, -1})
      for (double t : ov_block(s, packed, spin, s.ncore, s.na, s.nb, 64)) ASSERT_EQ(t, kSentinel);
  }
  // Range mode 1 with na = ncore writes nothing, though mode 2 would.
  const std::vector<double> W = alpha_beta(s, false, 1, s.Ca, s.na);
  for (double w : W) ASSERT_EQ(w, kSentinel);
}

}  // namespace
