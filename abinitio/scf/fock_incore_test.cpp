/*
 * Checks the closed-shell, single-precision and unrestricted in-core Fock builds against a plain
 * four-index sum over the same integrals. Each fixture supplies the integral tensor; Stores packs
 * it once into the supermatrix stores and runs the builds on them, while contract() works from the
 * tensor itself, so an error in the packing or the pair weights shows up as a difference.
 * Densities and results are packed lower triangles throughout. The last two tests cover the
 * smallest matrix, a zero density and the cut below which a row is not scattered.
 */
#include "abinitio/scf/fock_incore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "abinitio/scf/test_helpers.h"

using scf_testing::AoFixture;

namespace {

using Packed = std::vector<double>;

int64_t ntt_of(int n) { return int64_t{n} * (n + 1) / 2; }
// Takes 1-based indices in either order and returns a 0-based packed position: (1,1) gives 0,
// (2,1) and (1,2) both give 1, (3,2) gives 4.
int64_t pos(int i, int j) { return i >= j ? int64_t{i} * (i - 1) / 2 + j - 1 : int64_t{j} * (j - 1) / 2 + i - 1; }

Packed random_symmetric(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Packed d(ntt_of(n));
  for (auto& v : d) v = u(rng);
  return d;
}

// sum over all k, l of D_kl [cj (ij|kl) - ck (ik|jl)], straight from the tensor.
Packed contract(const AoFixture& f, const Packed& D, double cj, double ck) {
  const int n = f.n;
  Packed G(ntt_of(n), 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0;
      // Runs over ordered pairs, so an off-diagonal element of D enters twice, as (k,l) and (l,k).
      // The builds reach the same sum by doubling its weight instead.
      for (int k = 1; k <= n; ++k)
        for (int l = 1; l <= n; ++l) s += D[pos(k, l)] * (cj * f(i, j, k, l) - ck * f(i, k, j, l));
      G[pos(i, j)] = s;
    }
  return G;
}

// Owns the pair table and the three stores of one fixture. The build wrappers are const and
// allocate their own work arrays, so one instance serves any number of densities.
struct Stores {
  int32_t n;
  int64_t ntt;
  std::vector<int32_t> ia;
  std::vector<double> raff, exch;
  std::vector<float> raff_sp;
  explicit Stores(const AoFixture& f)
      : n(f.n), ntt(ntt_of(f.n)), ia(scf_testing::pair_table(f.n)),
        raff(scf_testing::raffenetti_store(f)), exch(scf_testing::exchange_store(f)) {
    raff_sp.assign(raff.begin(), raff.end());
  }
  Packed closed(const Packed& D) const {
    // The -9 fill makes a build that added to G without clearing it first fail the comparison.
    Packed G(ntt, -9.0), W(ntt);
    buildf_(G.data(), D.data(), raff.data(), n, ntt, ia.data(), W.data());
    return G;
  }
  Packed closed_sp(const Packed& D) const {
    Packed G(ntt, -9.0);
    std::vector<float> W(ntt), A(ntt);
    buildfsp_(G.data(), D.data(), raff_sp.data(), n, ntt, ia.data(), W.data(), A.data());
    return G;
  }
  std::pair<Packed, Packed> open(const Packed& Pa, const Packed& Pb) const {
    Packed Ga(ntt, -9.0), Gb(ntt, -9.0), T(ntt), W(ntt);
    buildfu_(n, ntt, Pa.data(), Pb.data(), raff.data(), exch.data(), ia.data(), T.data(), W.data(),
             Ga.data(), Gb.data());
    return {Ga, Gb};
  }
};

void expect_near(const Packed& a, const Packed& b, double tol, const char* what) {
  // A size mismatch leaves only this helper, before the loop could index past the shorter vector;
  // the calling test carries on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], tol) << what << " at " << k;
}

}  // namespace

TEST(scf_fock, ClosedShellMatchesTensor) {
  for (const char* name : {"water_sto3g", "methyl_sto3g"}) {
    const AoFixture f = scf_testing::read_ao_fixture(name);
    const Stores st(f);
    std::mt19937 rng(11);
    for (int trial = 0; trial < 3; ++trial) {
      const Packed D = random_symmetric(f.n, rng);
      expect_near(st.closed(D), contract(f, D, 1.0, 0.5), 1e-12, name);
    }
  }
}

TEST(scf_fock, OpenShellMatchesTensor) {
  for (const char* name : {"water_sto3g", "methyl_sto3g"}) {
    const AoFixture f = scf_testing::read_ao_fixture(name);
    const Stores st(f);
    std::mt19937 rng(5);
    const Packed Pa = random_symmetric(f.n, rng), Pb = random_symmetric(f.n, rng);
    Packed T(Pa.size());
    for (size_t k = 0; k < T.size(); ++k) T[k] = Pa[k] + Pb[k];
    const Packed J = contract(f, T, 1.0, 0.0), Ka = contract(f, Pa, 0.0, 1.0),
                 Kb = contract(f, Pb, 0.0, 1.0);
    Packed wa(J.size()), wb(J.size());
    for (size_t k = 0; k < J.size(); ++k) {
      wa[k] = J[k] + Ka[k];  // contract() already carries the minus sign of K
      wb[k] = J[k] + Kb[k];
    }
    const auto [Ga, Gb] = st.open(Pa, Pb);
    expect_near(Ga, wa, 1e-12, name);
    expect_near(Gb, wb, 1e-12, name);

    // Equal spin densities P/2 give the closed-shell G of P for both spins.
    Packed half(Pa.size());
    // With equal spins the density difference is zero, so the exchange store contributes nothing
    // and both results are the Raffenetti part alone.
    for (size_t k = 0; k < half.size(); ++k) half[k] = 0.5 * Pa[k];
    const auto [Ha, Hb] = st.open(half, half);
    const Packed G = contract(f, Pa, 1.0, 0.5);
    expect_near(Ha, G, 1e-12, name);
    expect_near(Hb, G, 1e-12, name);
  }
}

TEST(scf_fock, SinglePrecisionStore) {
  const AoFixture f = scf_testing::read_ao_fixture("water_sto3g");
  const Stores st(f);
  std::mt19937 rng(3);
  for (int trial = 0; trial < 3; ++trial) {
    const Packed D = random_symmetric(f.n, rng);
    const Packed G = st.closed(D);
    double big = 0;
    for (double g : G) big = std::max(big, std::abs(g));
    // The bound scales with the largest element of G, since rounding in the float accumulator
    // follows the size of the summed terms, not that of a small final element.
    expect_near(st.closed_sp(D), G, 1e-5 * big, "single precision");
  }
}

TEST(scf_fock, OneFunctionAndZeroDensity) {
  // n = 1: the store holds (11|11) - 0.5 (11|11) (Raffenetti) and (11|11)
  // (exchange); G = 0.5 (11|11) D, and the open-shell G_alpha = (11|11) P_beta.
  const double v = 0.7746;
  // The table holds 1-based positions, so the only diagonal pair is 1.
  const int32_t ia[1] = {1};
  const int64_t one = 1;
  const double raff[1] = {0.5 * v}, exch[1] = {v};
  const float raff_sp[1] = {static_cast<float>(0.5 * v)};
  const double D[1] = {1.3}, Pa[1] = {0.9}, Pb[1] = {0.4};
  double G[1], Ga[1], Gb[1], W[1], T[1];
  float Wf[1], Af[1];
  // One pair leaves no two rows to sweep together, so only the final single-row step runs. The
  // weight is 2 * 1.3 halved back to 1.3.
  buildf_(G, D, raff, 1, one, ia, W);
  EXPECT_NEAR(G[0], 0.5 * v * 1.3, 1e-15);
  buildfsp_(G, D, raff_sp, 1, one, ia, Wf, Af);
  EXPECT_NEAR(G[0], 0.5 * v * 1.3, 1e-7);
  // Here the Raffenetti part is 0.5 v * 1.3 = 0.65 v and the exchange part v * 0.5 * (0.9 - 0.4) =
  // 0.25 v, giving 0.4 v for alpha and 0.9 v for beta.
  buildfu_(1, one, Pa, Pb, raff, exch, ia, T, W, Ga, Gb);
  EXPECT_NEAR(Ga[0], v * 0.4, 1e-15);
  EXPECT_NEAR(Gb[0], v * 0.9, 1e-15);

  const AoFixture f = scf_testing::read_ao_fixture("water_sto3g");
  const Stores st(f);
  const Packed zero(st.ntt, 0.0);
  // Exact equality holds because every term is a product with a zero weight.
  EXPECT_EQ(st.closed(zero), zero);
  EXPECT_EQ(st.closed_sp(zero), zero);
  const auto [Za, Zb] = st.open(zero, zero);
  EXPECT_EQ(Za, zero);
  EXPECT_EQ(Zb, zero);
}

TEST(scf_fock, NegligibleRowWeightSkipsTheScatter) {
  // A single off-diagonal element (pair 2 = (2,1)) with weight 2 D at or
  // below 1e-10 reaches the later pairs only through the scatter, so they
  // stay 0; just above the cut it reaches them.
  const AoFixture f = scf_testing::read_ao_fixture("water_sto3g");
  const Stores st(f);
  const int64_t p = pos(2, 1);
  struct Row {
    double d;
    bool reaches_later;
  };
  // The weights are 1e-10 and 1.2e-10. The cut is a strict comparison, so the first, exactly equal
  // to it, is still skipped.
  for (const Row r : {Row{0.5e-10, false}, Row{0.6e-10, true}}) {
    Packed D(st.ntt, 0.0);
    D[p] = r.d;
    const Packed G = st.closed(D);
    EXPECT_NE(G[0], 0.0);  // rows before p see it through their row sums
    bool later = false;
    // Comparing with exact zero works because every other weight is zero, and a later row's own
    // sum starts at its diagonal and never reads column p.
    for (int64_t q = p + 1; q < st.ntt; ++q) later = later || G[q] != 0.0;
    EXPECT_EQ(later, r.reaches_later) << r.d;
  }
}
