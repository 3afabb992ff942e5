// Open-shell MP2 energies and density on the engine's UHF orbitals, checked
// against psi4 1.3.2 (testdata/ump2_ref.txt, written by ump2_ref.psi4: UHF,
// scf_type pk, mp2_type conv, the engine's geometry in bohr) and against
// the plain four-index loops of the fixture.
#include "abinitio/mp2/ump2.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "abinitio/mp2/trnsab.h"
#include "abinitio/mp2/ump2_test_support.h"
#include "abinitio/twoint/supermatrix.h"

namespace {

using ov::mp2::testing::OpenShell;
using ov::mp2::testing::SpinEnergies;
using ov::twoint::pair_index;

using ov::mp2::testing::Blocks;
using ov::mp2::testing::blocks_of;

// The energy-only path: the ov integral block of each spin case in one area
// of the largest size, then ump2e_.
SpinEnergies energy_only(const OpenShell& s, bool packed, int32_t ncore) {
  const int32_t n = s.nbf;
  const int64_t NA = int64_t{s.na - ncore} * (n - s.na), NB = int64_t{s.nb - ncore} * (n - s.nb);
  std::vector<double> T(size_t(std::max({NA * (NA + 1) / 2, NB * (NB + 1) / 2, NA * NB, int64_t{1}})));
  std::vector<double> H(size_t(s.npair * n)), h(size_t(s.npair)), Q(size_t(n) * n), g(static_cast<size_t>(n));
  std::vector<int64_t> off(size_t(s.npair));
  double e[3];
  for (int32_t spin = 1; spin <= 3; ++spin) {
    if (packed)
      ump2etrs_(spin, ncore, s.na, s.nb, n, s.Ca.data(), s.Cb.data(), s.npair, s.packed.data(), s.ia.data(),
                off.data(), H.data(), h.data(), Q.data(), g.data(), T.data());
    else
      ump2etr_(spin, ncore, s.na, s.nb, n, s.Ca.data(), s.Cb.data(), s.npair, s.square.data(), s.ia.data(), H.data(),
               h.data(), Q.data(), g.data(), T.data());
    ump2e_(spin, ncore, s.na, s.nb, n, s.ea.data(), s.eb.data(), s.ia.data(), s.npair, T.data(), e[spin - 1]);
  }
  return {e[0], e[1], e[2]};
}

SpinEnergies from_blocks(const OpenShell& s, const Blocks& b, int32_t ncore, int32_t na, int32_t nb) {
  SpinEnergies r;
  un4mp2_(1, ncore, na, nb, s.nbf, s.ea.data(), s.eb.data(), s.ia.data(), s.npair, b.aa.data(), r.aa);
  un4mp2_(2, ncore, na, nb, s.nbf, s.ea.data(), s.eb.data(), s.ia.data(), s.npair, b.bb.data(), r.bb);
  un4mp2_(3, ncore, na, nb, s.nbf, s.ea.data(), s.eb.data(), s.ia.data(), s.npair, b.ab.data(), r.ab);
  return r;
}

using ov::mp2::testing::Densities;
using ov::mp2::testing::densities;

struct Reference {
  const char* basis;
  int32_t pured, ncore;
  double euhf, e2, aa, bb, ab;  // psi4 (e2) and its numpy split (aa, bb, ab)
};

// What the test list shows of a job (and keeps its name the same from build
// to build).
void PrintTo(const Reference& r, std::ostream* os) {
  *os << r.basis << (r.pured ? " pured" : "") << (r.ncore ? " FC" : " FU");
}

// Test names from the job: basis, pure d, frozen core.
template <class R>
std::string job_name(const ::testing::TestParamInfo<R>& i) {
  std::string b = i.param.basis;
  for (char& c : b)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return b + (i.param.pured ? "_pured" : "") + (i.param.ncore ? "_fc" : "_fu");
}

class Methyl : public ::testing::TestWithParam<Reference> {};

// E(UHF) and every spin part against psi4; both stores of the energy-only
// path and the MO-block energies agree with each other and the plain loop.
TEST_P(Methyl, EnergiesMatchPsi4) {
  const Reference r = GetParam();
  const OpenShell& s = ov::mp2::testing::methyl(r.basis, r.pured);
  // The engine's integrals and psi4's differ in the last digits: E(UHF)
  // agrees to 2e-8.
  EXPECT_NEAR(s.euhf, r.euhf, 5e-8);
  const SpinEnergies plain = [&] {
    OpenShell t = s;
    t.ncore = r.ncore;
    return ov::mp2::testing::ump2_plain(t);
  }();
  const Blocks b = blocks_of(s);
  const SpinEnergies mo = from_blocks(s, b, r.ncore, s.na, s.nb);
  for (bool packed : {false, true}) {
    const SpinEnergies e = energy_only(s, packed, r.ncore);
    EXPECT_NEAR(e.aa, r.aa, 1e-8);
    EXPECT_NEAR(e.bb, r.bb, 1e-8);
    EXPECT_NEAR(e.ab, r.ab, 1e-8);
    EXPECT_NEAR(e.total(), r.e2, 1e-8);
    EXPECT_NEAR(s.euhf + e.total(), r.euhf + r.e2, 1e-6);
    EXPECT_NEAR(e.aa, mo.aa, 1e-10);
    EXPECT_NEAR(e.bb, mo.bb, 1e-10);
    EXPECT_NEAR(e.ab, mo.ab, 1e-10);
    EXPECT_NEAR(e.aa, plain.aa, 1e-10);
    EXPECT_NEAR(e.bb, plain.bb, 1e-10);
    EXPECT_NEAR(e.ab, plain.ab, 1e-10);
    EXPECT_LT(e.aa, 0.0);
    EXPECT_LT(e.bb, 0.0);
    EXPECT_LT(e.ab, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Psi4, Methyl,
    ::testing::Values(Reference{"6-31G*", 0, 1, -39.5589018746, -0.1098483377, -0.0162975445, -0.0058236561, -0.0877271372},
                      Reference{"STO-3G", 0, 1, -39.0767088554, -0.0379692384, -0.0007953048, -0.0007459700, -0.0364279636},
                      Reference{"6-31G*", 0, 0, -39.5589018746, -0.1141285587, -0.0167741147, -0.0061149279, -0.0912395161},
                      Reference{"6-31G*", 1, 1, -39.5586567018, -0.1088793895, -0.0161089856, -0.0057369909, -0.0870334130}),
    job_name<Reference>);

// Triplet H2 (nbeta = ncore = 0): only the alpha-alpha term, psi4's E2.
TEST(TripletH2, OnlyTheAlphaAlphaTerm) {
  const OpenShell& s = ov::mp2::testing::uhf_molecule({1, 1}, {0, 0, 0, 1.4, 0, 0}, "6-31G", 0, 2, 0, 0);
  EXPECT_NEAR(s.euhf, -0.7559669869, 5e-8);
  for (bool packed : {false, true}) {
    const SpinEnergies e = energy_only(s, packed, 0);
    EXPECT_EQ(e.bb, 0.0);
    EXPECT_EQ(e.ab, 0.0);
    EXPECT_NEAR(e.aa, -0.0009875655, 1e-9);
    EXPECT_NEAR(s.euhf + e.total(), -0.7569545523, 1e-6);
  }
}

// The basis-free invariants of the density correction of each spin in the
// AO basis, P = C D C^T: tr(P S) (zero), tr((P S)^2) and tr(P S Ds S) with
// the SCF density Ds = C_occ C_occ^T of that spin.
struct Invariants {
  double t1 = 0.0, t2 = 0.0, t3 = 0.0;
};
Invariants invariants(const OpenShell& s, const std::vector<double>& Pmo, const std::vector<double>& C, int32_t nocc) {
  const size_t n = size_t(s.nbf);
  auto mul = [n](const std::vector<double>& A, const std::vector<double>& B) {
    std::vector<double> R(n * n, 0.0);
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i) R[j * n + i] += A[k * n + i] * B[j * n + k];
    return R;
  };
  std::vector<double> Ct(n * n), Cocc(n * n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) Ct[j * n + i] = C[i * n + j];
  for (size_t j = 0; j < size_t(nocc); ++j)
    for (size_t i = 0; i < n; ++i) Cocc[j * n + i] = C[j * n + i];
  std::vector<double> Cocct(n * n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) Cocct[j * n + i] = Cocc[i * n + j];
  const std::vector<double> PS = mul(mul(mul(C, Pmo), Ct), s.S);
  const std::vector<double> DS = mul(mul(Cocc, Cocct), s.S);
  const std::vector<double> PS2 = mul(PS, PS), PSDS = mul(PS, DS);
  Invariants v;
  for (size_t i = 0; i < n; ++i) {
    v.t1 += PS[i * n + i];
    v.t2 += PS2[i * n + i];
    v.t3 += PSDS[i * n + i];
  }
  return v;
}

struct DensityReference {
  const char* basis;
  int32_t pured, ncore;
  double a2, a3, b2, b3;  // psi4's orbitals through the numpy blocks
};
void PrintTo(const DensityReference& r, std::ostream* os) {
  *os << r.basis << (r.pured ? " pured" : "") << (r.ncore ? " FC" : " FU");
}

class MethylDensity : public ::testing::TestWithParam<DensityReference> {};

TEST_P(MethylDensity, InvariantsMatchTheNumpyBlocks) {
  const DensityReference r = GetParam();
  const OpenShell& s = ov::mp2::testing::methyl(r.basis, r.pured);
  const Densities d = densities(s, blocks_of(s), r.ncore);
  const Invariants a = invariants(s, d.Pa, s.Ca, s.na), b = invariants(s, d.Pb, s.Cb, s.nb);
  EXPECT_NEAR(a.t1, 0.0, 1e-10);
  EXPECT_NEAR(b.t1, 0.0, 1e-10);
  EXPECT_NEAR(a.t2, r.a2, 1e-8);
  EXPECT_NEAR(a.t3, r.a3, 1e-8);
  EXPECT_NEAR(b.t2, r.b2, 1e-8);
  EXPECT_NEAR(b.t3, r.b3, 1e-8);
  // Exactly symmetric; frozen rows and columns zero.
  const int32_t n = s.nbf;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) {
      const size_t ij = size_t(j - 1) * n + size_t(i - 1), ji = size_t(i - 1) * n + size_t(j - 1);
      ASSERT_EQ(d.Pa[ij], d.Pa[ji]);
      ASSERT_EQ(d.Pb[ij], d.Pb[ji]);
      if (i <= r.ncore || j <= r.ncore) {
        ASSERT_EQ(d.Pa[ij], 0.0);
        ASSERT_EQ(d.Pb[ij], 0.0);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Psi4, MethylDensity,
                         ::testing::Values(DensityReference{"6-31G*", 0, 1, 0.000797462804, -0.039177116821,
                                                            0.001003981590, -0.032485162771},
                                           DensityReference{"STO-3G", 0, 1, 0.000161958415, -0.014329466160,
                                                            0.000143599414, -0.014300223786},
                                           DensityReference{"6-31G*", 0, 0, 0.000808154535, -0.039405422986,
                                                            0.001011874378, -0.032687922225}),
                         job_name<DensityReference>);

// A closed shell run as UHF (the same orbitals in both spins): the two
// same-spin energies and the two densities agree.
TEST(ClosedShellAsUhf, BothSpinsAgree) {
  const OpenShell& s = ov::mp2::testing::water_as_uhf("6-31G*");
  const Blocks b = blocks_of(s);
  const SpinEnergies mo = from_blocks(s, b, s.ncore, s.na, s.nb);
  EXPECT_NEAR(mo.aa, mo.bb, 1e-12);
  for (bool packed : {false, true}) {
    const SpinEnergies e = energy_only(s, packed, s.ncore);
    EXPECT_NEAR(e.aa, e.bb, 1e-12);
    EXPECT_NEAR(e.total(), mo.total(), 1e-10);
  }
  const Densities d = densities(s, b, s.ncore);
  for (size_t x = 0; x < d.Pa.size(); ++x) ASSERT_NEAR(d.Pa[x], d.Pb[x], 1e-12);
}

// Edge cases on methyl STO-3G: a spin case outside 1-3, too few active
// occupied orbitals of a spin, a single virtual orbital of a spin.
TEST(EdgeCases, EmptyTermsAreExactlyZero) {
  const OpenShell& s = ov::mp2::testing::methyl("STO-3G");
  const Blocks b = blocks_of(s);
  for (int32_t spin : {0, 4}) {
    double e = 1.0;
    ump2e_(spin, s.ncore, s.na, s.nb, s.nbf, s.ea.data(), s.eb.data(), s.ia.data(), s.npair, b.aa.data(), e);
    EXPECT_EQ(e, 0.0);
    e = 1.0;
    un4mp2_(spin, s.ncore, s.na, s.nb, s.nbf, s.ea.data(), s.eb.data(), s.ia.data(), s.npair, b.aa.data(), e);
    EXPECT_EQ(e, 0.0);
    std::vector<double> Pa(size_t(s.nbf) * s.nbf, 3.0), Pb(Pa.size(), 4.0);
    ump2dens_(spin, s.ncore, s.na, s.nb, s.nbf, s.ea.data(), s.eb.data(), s.ia.data(), s.lists.data(), s.npair,
              b.ab.data(), Pa.data(), Pb.data());
    for (size_t x = 0; x < Pa.size(); ++x) {
      ASSERT_EQ(Pa[x], 3.0);
      ASSERT_EQ(Pb[x], 4.0);
    }
  }
  // Three frozen orbitals leave one active beta orbital (nb = 4) and two
  // active alpha ones: beta-beta is exactly zero, the rest contributes.
  const SpinEnergies few = from_blocks(s, b, 3, s.na, s.nb);
  EXPECT_EQ(few.bb, 0.0);
  EXPECT_LT(few.aa, 0.0);
  EXPECT_LT(few.ab, 0.0);
  for (bool packed : {false, true}) {
    const SpinEnergies e = energy_only(s, packed, 3);
    EXPECT_EQ(e.bb, 0.0);
    EXPECT_NEAR(e.aa, few.aa, 1e-12);
    EXPECT_NEAR(e.ab, few.ab, 1e-12);
  }
  // nbf = na + 1: one alpha virtual, no alpha-alpha pair a < b.
  const SpinEnergies one = from_blocks(s, b, s.ncore, s.nbf - 1, s.nb);
  EXPECT_EQ(one.aa, 0.0);
  EXPECT_LT(one.ab, 0.0);
}

}  // namespace
