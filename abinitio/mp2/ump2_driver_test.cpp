// The open-shell paths of the in-core MP2 driver on the engine's UHF
// orbitals: energies against psi4 1.3.2 (testdata/ump2_ref.txt), a closed
// shell run as UHF against the closed-shell paths, the layouts and the
// per-spin denominator check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abinitio/mp2/drvmp2.h"
#include "abinitio/mp2/ump2.h"
#include "abinitio/mp2/ump2_test_support.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/test_support.h"

namespace {

using ov::mp2::Mp2Request;
using ov::mp2::Mp2Result;
using ov::mp2::testing::OpenShell;

constexpr double kUntouched = -9.0;

Mp2Request request(const OpenShell& s, int32_t mode, int32_t kind, bool open = true) {
  Mp2Request r;
  r.mode = mode;
  r.print = 1;
  r.store_kind = kind;
  r.open_shell = open ? -1 : 0;
  r.ncore = s.ncore;
  r.nalpha = s.na;
  r.nbeta = open ? s.nb : 0;
  r.nbf = s.nbf;
  r.eps_a = s.ea.data();
  r.eps_b = s.eb.data();
  r.C_a = s.Ca.data();
  r.C_b = s.Cb.data();
  r.ia = s.ia.data();
  r.lists = s.lists.data();
  r.npair = s.npair;
  r.store = kind == 0 ? s.square.data() : s.packed.data();
  return r;
}

struct DriverRun {
  std::vector<double> work, pa, pb;
  Mp2Result out;
  std::vector<std::string> lines;
};

// The driver with `words` words of work (its requirement when -1); the word
// past them must stay as it was.
DriverRun run(Mp2Request r, int64_t words = -1) {
  DriverRun x;
  if (words < 0) words = ov::mp2::requirement(r.mode, r.ncore, r.nalpha, r.nbeta, r.nbf, (r.open_shell & 1) != 0);
  x.work.assign(size_t(words) + 1, 0.0);
  x.work.back() = 12345.0;
  x.pa.assign(size_t(r.npair), kUntouched);
  x.pb = x.pa;
  r.work = x.work.data();
  r.work_words = words;
  x.out.energy = 99.0;
  x.out.dens_a = x.pa.data();
  x.out.dens_b = x.pb.data();
  ov::testing::CapturedOutput cap;
  drvmp2_(r, x.out);
  x.lines = cap.lines();
  EXPECT_EQ(x.work.back(), 12345.0);
  return x;
}

// Every path and store gives psi4's E2 of methyl 6-31G*; the energy path's
// status is its extent, the density path's is left alone.
TEST(Drvmp2OpenShell, PathsAndStoresGivePsi4sEnergy) {
  const OpenShell& s = ov::mp2::testing::methyl("6-31G*");
  for (int32_t mode : {1, 2, 3, 4})
    for (int32_t kind : {0, 1}) {
      const DriverRun x = run(request(s, mode, kind));
      EXPECT_NEAR(x.out.energy, -0.1098483377, 1e-8) << mode << kind;
      EXPECT_NEAR(s.euhf + x.out.energy, -39.6687502123, 1e-6);
      EXPECT_EQ(x.out.status, mode == 2 ? 0 : 9046) << mode;
      EXPECT_EQ(x.pa[0] == kUntouched, mode != 2) << mode;
      EXPECT_EQ(x.pb[0] == kUntouched, mode != 2) << mode;
      EXPECT_EQ(x.lines, std::vector<std::string>{mode == 2 ? "  Frozen-core MP2 energy and density corrections computed"
                                                            : "  Frozen-core MP2 energy correction computed"});
    }
}

// The packed AO corrections are C P C^T of ump2dens_'s MO-basis matrices
// with each spin's own orbitals, on both stores; tr(P S) = 0 for each.
TEST(Drvmp2OpenShell, DensitiesAreEachSpinsBackTransform) {
  const OpenShell& s = ov::mp2::testing::methyl("STO-3G");
  const DriverRun x = run(request(s, 2, 1));
  const DriverRun y = run(request(s, 2, 0));
  const ov::mp2::testing::Densities mo = ov::mp2::testing::densities(s, ov::mp2::testing::blocks_of(s), s.ncore);
  const int32_t n = s.nbf;
  for (int spin = 0; spin < 2; ++spin) {
    const std::vector<double>& C = spin == 0 ? s.Ca : s.Cb;
    const std::vector<double>& D = spin == 0 ? mo.Pa : mo.Pb;
    const std::vector<double>& square = spin == 0 ? y.pa : y.pb;
    const std::vector<double>& packed = spin == 0 ? x.pa : x.pb;
    double trace = 0.0;
    for (int32_t mu = 1; mu <= n; ++mu)
      for (int32_t nu = 1; nu <= mu; ++nu) {
        double v = 0.0;
        for (int32_t p = 1; p <= n; ++p)
          for (int32_t q = 1; q <= n; ++q)
            v += C[size_t(p - 1) * n + mu - 1] * D[size_t(q - 1) * n + p - 1] * C[size_t(q - 1) * n + nu - 1];
        const size_t k = size_t(ov::twoint::pair_index(mu, nu) - 1);
        ASSERT_NEAR(square[k], v, 1e-12) << spin << " " << mu << " " << nu;
        ASSERT_NEAR(packed[k], v, 1e-10) << "packed store " << spin;
        trace += (mu == nu ? 1.0 : 2.0) * square[k] * s.S[size_t(nu - 1) * n + mu - 1];
      }
    EXPECT_NEAR(trace, 0.0, 1e-10) << spin;
  }
}

// A closed shell run as UHF (water 6-31G*, the same orbitals in both
// spins) gives the closed-shell driver's energy on every path and store,
// and on the density path Pa = Pb with Pa + Pb the closed-shell correction.
// No coefficient is left at or below the packed store's screen, which
// would otherwise skip different terms for the alpha and the beta pair.
TEST(Drvmp2OpenShell, ClosedShellAsUhfIsTheClosedShell) {
  const OpenShell s = ov::mp2::testing::unscreened(ov::mp2::testing::water_as_uhf("6-31G*"));
  for (int32_t mode : {1, 2})
    for (int32_t kind : {0, 1}) {
      const DriverRun closed = run(request(s, mode, kind, false));
      const DriverRun open = run(request(s, mode, kind, true));
      EXPECT_NEAR(open.out.energy, closed.out.energy, 1e-10) << mode << kind;
      if (mode != 2) continue;
      for (size_t k = 0; k < open.pa.size(); ++k) {
        ASSERT_NEAR(open.pa[k], open.pb[k], 1e-12) << k;
        ASSERT_NEAR(open.pa[k] + open.pb[k], closed.pa[k], 1e-10) << k;
      }
    }
}

// The plan of the unrestricted paths (methyl 6-31G*: 21 functions, npair
// 231, na 5, nb 4, 1 frozen; NA = 4 x 16 = 64, NB = 3 x 17 = 51):
//   energy:  B = max(2080, 1326, 3264) = 3264 at e5 = 5781, extent 9046;
//            F = 2346 + 24 x 231 + 42 = 7932
//   density: u1 = 885, u2 = 54247, u7 = 59817, extent 60049; F = 58947
// Triplet H2 6-31G (4 functions, na 2, nb 0 = ncore): NB = 0, the case-1
// block of NA(NA+1)/2 = 10 words sets B: extent 86 + 10 + 1 = 97 (F = 88).
TEST(Drvmp2OpenShell, Requirement) {
  EXPECT_EQ(ov::mp2::requirement(1, 1, 5, 4, 21, true), 9046);
  EXPECT_EQ(ov::mp2::requirement(3, 1, 5, 4, 21, true), 9046);
  EXPECT_EQ(ov::mp2::requirement(2, 1, 5, 4, 21, true), 60049);
  EXPECT_EQ(ov::mp2::requirement(1, 0, 2, 0, 4, true), 97);
  EXPECT_EQ(ov::mp2::requirement(2, 0, 50000, 40000, 2000000000, true), INT64_MAX);
}

// Exactly the requirement passes; one word short gives status -1 and the
// message, whatever the print level, with nothing written.
TEST(Drvmp2OpenShell, OneWordShort) {
  const OpenShell& s = ov::mp2::testing::methyl("STO-3G");
  for (int32_t mode : {1, 2})
    for (int32_t print : {0, 1}) {
      Mp2Request r = request(s, mode, 1);
      r.print = print;
      const int64_t need = ov::mp2::requirement(mode, r.ncore, r.nalpha, r.nbeta, r.nbf, true);
      EXPECT_LT(run(r, need).out.energy, 0.0);
      const DriverRun x = run(r, need - 1);
      EXPECT_EQ(x.out.status, -1);
      EXPECT_EQ(x.out.energy, 99.0);
      EXPECT_EQ(x.pa[0], kUntouched);
      EXPECT_EQ(x.pb[0], kUntouched);
      EXPECT_EQ(x.lines, (std::vector<std::string>{
                             "", "  MP2 calculation requires          1 additional doublewords to continue", ""}));
    }
}

// Triplet H2 (nbeta = ncore = 0) on both paths: only the alpha-alpha term,
// psi4's E(UMP2); all electrons correlated, so the summary says "Full".
TEST(Drvmp2OpenShell, TripletH2) {
  const OpenShell& s = ov::mp2::testing::uhf_molecule({1, 1}, {0, 0, 0, 1.4, 0, 0}, "6-31G", 0, 2, 0, 0);
  for (int32_t mode : {1, 2})
    for (int32_t kind : {0, 1}) {
      const DriverRun x = run(request(s, mode, kind));
      EXPECT_NEAR(s.euhf + x.out.energy, -0.7569545523, 1e-6) << mode << kind;
      EXPECT_EQ(x.lines.back(), mode == 2 ? "  Full MP2 energy and density corrections computed"
                                          : "  Full MP2 energy correction computed");
      if (mode == 2) {
        for (double v : x.pb) ASSERT_EQ(v, 0.0);
      }
    }
}

// A beta virtual below a correlated beta occupied orbital ends the job with
// code 1 before any division, though the alpha orbitals are in order.
TEST(Drvmp2OpenShell, BetaVirtualBelowOccupied) {
  OpenShell s = ov::mp2::testing::methyl("STO-3G");
  std::swap(s.eb[size_t(s.nb - 1)], s.eb[size_t(s.nb)]);
  for (int32_t mode : {1, 2}) {
    ov::testing::ExitTrap trap;
    ov::testing::CapturedOutput cap;
    Mp2Request r = request(s, mode, 1);
    std::vector<double> work(size_t(ov::mp2::requirement(mode, r.ncore, r.nalpha, r.nbeta, r.nbf, true)));
    r.work = work.data();
    r.work_words = int64_t(work.size());
    Mp2Result out;
    try {
      drvmp2_(r, out);
      ADD_FAILURE() << "no exit";
    } catch (const ov::testing::ProcessEnd& e) {
      EXPECT_EQ(e.code, 1);
    }
    const std::vector<std::string> lines = cap.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "  ***ERROR*** MP2 needs every virtual orbital above every occupied orbital");
    EXPECT_EQ(out.energy, 0.0);
  }
  // A frozen orbital above a virtual one enters no denominator: no refusal.
  OpenShell t = ov::mp2::testing::methyl("STO-3G");
  t.eb[0] = t.eb[size_t(t.nb)] + 1.0;
  t.ea[0] = t.ea[size_t(t.na)] + 1.0;
  EXPECT_LT(run(request(t, 1, 1)).out.energy, 0.0);
}

}  // namespace
