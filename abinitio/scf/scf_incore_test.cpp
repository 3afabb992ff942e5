#include "abinitio/scf/scf_incore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/scf/fock_incore.h"
#include "abinitio/scf/guess.h"
#include "abinitio/scf/scf_run_support.h"
#include "abinitio/scf/test_helpers.h"
#include "utils/format.h"

using scf_testing::Controls;
using scf_testing::make_problem;
using scf_testing::Problem;
using scf_testing::Result;

namespace {

// H2/STO-3G at 1.4 bohr with the textbook integrals: symmetry fixes the
// orbitals to sigma_g = (1 + 2)/sqrt(2(1 + S)) and sigma_u = (1 - 2)/sqrt(2(1 - S)),
// so E = 2 h_gg + J_gg, e_g = h_gg + J_gg and e_u = h_uu + 2 J_gu - K_gu.
// Evaluated by hand in double precision from the seven integrals; the
// textbook (Szabo and Ostlund, section 3.5.2) rounds them to -1.8310, -0.578
// and 0.670.
constexpr double kH2Elec = -1.8310386546;
constexpr double kH2EpsG = -0.5782212015;
constexpr double kH2EpsU = 0.6704893628;
constexpr double kH2Total = -1.1167529403;  // with 1/1.4

// psi4 1.3.2 on the fixtures' geometries (scf_type pk, symmetry c1,
// e_convergence 1e-12, d_convergence 1e-10), run once by hand: the orbital
// energies of water and <S**2> of the methyl radical.  The SCF energies and
// nuclear repulsions are those of the fixture files.
const double kWaterEps[7] = {-20.24196697, -1.26816105, -0.61738544, -0.45315328,
                             -0.39127422, 0.60513596,  0.74124093};
constexpr double kMethylS2 = 0.7652248429;

// True when line is prefix, a g8.2 field holding a number, then suffix.
bool g8_line(const std::string& line, const std::string& prefix, const std::string& suffix) {
  if (line.size() != prefix.size() + 8 + suffix.size()) return false;
  double v = 0.0;
  return line.compare(0, prefix.size(), prefix) == 0 && line.compare(prefix.size() + 8, suffix.size(), suffix) == 0 &&
         line.substr(prefix.size(), 8).find_first_not_of(" ") != std::string::npos &&
         ov::fmt::read_F(line.substr(prefix.size(), 8), 0, v) == ov::fmt::ReadStatus::ok;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Problem water() { return make_problem(scf_testing::read_ao_fixture("water_sto3g")); }
Problem methyl() { return make_problem(scf_testing::read_ao_fixture("methyl_sto3g")); }

}  // namespace

TEST(scf_incore_helpers, EnergyIsHalfTheFullTrace) {
  // n = 2: H = [[1, 2], [2, 3]], F = [[4, 5], [5, 6]], P = [[0.5, 0.25], [0.25, 2]].
  // (1/2) tr[(H + F) P] = (1/2)(5*0.5 + 7*0.25 + 7*0.25 + 9*2) = 12.
  const std::vector<double> H = {1, 2, 3}, F = {4, 5, 6}, P = {0.5, 0.25, 2.0};
  const auto ia = scf_testing::pair_table(2);
  EXPECT_DOUBLE_EQ(evale_(2, H.data(), F.data(), P.data(), ia.data()), 12.0);
}

TEST(scf_incore_helpers, RmsDensityAndDamping) {
  const std::vector<double> A = {1, 2, 3}, Z = {0, 0, 0};
  EXPECT_DOUBLE_EQ(rmdiff_(3, A.data(), Z.data()), std::sqrt(14.0 / 3.0));
  EXPECT_DOUBLE_EQ(rmdiff_(3, A.data(), A.data()), 0.0);

  std::vector<double> P = {1.0, 3.0};
  const std::vector<double> Pold = {3.0, 1.0};
  dampp_(2, 0.25, P.data(), Pold.data());
  EXPECT_EQ(P, (std::vector<double>{1.5, 2.5}));

  // Two orbitals over three functions, columns (1, 2, 0) and (0, 1, 1).
  const std::vector<double> C = {1, 2, 0, 0, 1, 1, 9, 9, 9};
  std::vector<double> D(6, -1.0);
  buildp_(2, 3, 2.0, D.data(), C.data());
  // Rows: (1,1) 1; (2,1) 2, (2,2) 5; (3,1) 0, (3,2) 1, (3,3) 1; all doubled.
  EXPECT_EQ(D, (std::vector<double>{2, 4, 10, 0, 2, 2}));
}

TEST(scf_incore_helpers, SpinSquaredClosedForms) {
  // Orthonormal basis (S = 1), orbitals the unit vectors.
  const int32_t n = 3;
  const std::vector<double> S = {1, 0, 1, 0, 0, 1};
  const std::vector<double> I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> swapped = {0, 1, 0, 1, 0, 0, 0, 0, 1};  // columns e2, e1, e3
  std::vector<double> W1(9), W2(9);
  struct Case {
    int32_t na, nb;
    const std::vector<double>* Cb;
    double want;
  };
  const Case cases[] = {
      {2, 2, &I, 0.0},         // closed shell: identical orbitals
      {1, 0, &I, 0.75},        // one unpaired electron: S(S+1) with S = 1/2
      {2, 1, &I, 0.75},        // doublet, beta orbital inside the alpha space
      {1, 1, &swapped, 1.0},   // alpha and beta electron in orthogonal orbitals
      {3, 1, &swapped, 2.0},   // Sz = 1, beta inside the alpha space: a triplet
  };
  for (const auto& c : cases)
    EXPECT_NEAR(uhfssq_(c.na, c.nb, n, I.data(), c.Cb->data(), 6, S.data(), W1.data(), W2.data()),
                c.want, 1e-15)
        << c.na << " " << c.nb;
}

TEST(scf_incore_h2, RestrictedTextbookEnergyAndOrbitals) {
  const Problem p = make_problem(scf_testing::h2_textbook());
  Controls c;
  c.ctl[4] = 0;
  const Result r = scf_testing::run_rhf(p, c, 1, scf_testing::core_orbitals(p));
  // The core guess already has the symmetry-fixed orbitals, so the density
  // never changes and the DIIS error vectors are zero to rounding: a system
  // that may not be solvable, after which the loop goes on with its own Fock
  // matrix.
  EXPECT_EQ(r.status, 3);
  EXPECT_NEAR(r.energy, kH2Elec, 1e-9);
  EXPECT_NEAR(r.energy + p.ao.enuc, kH2Total, 1e-9);
  EXPECT_NEAR(r.eps_a[0], kH2EpsG, 1e-9);
  EXPECT_NEAR(r.eps_a[1], kH2EpsU, 1e-9);
  EXPECT_EQ(r.text, "");
}

TEST(scf_incore_h2, UnrestrictedOneAndOneMatchesRestricted) {
  const Problem p = make_problem(scf_testing::h2_textbook());
  Controls c;
  c.ctl[4] = 2;
  const Result r = scf_testing::run_uhf(p, c, 1, 1, scf_testing::core_orbitals(p));
  EXPECT_EQ(r.status, 4);
  EXPECT_NEAR(r.energy, kH2Elec, 1e-9);
  EXPECT_NEAR(r.eps_a[0], kH2EpsG, 1e-9);
  EXPECT_NEAR(r.eps_b[1], kH2EpsU, 1e-9);
  ASSERT_FALSE(lines_of(r.text).empty());
  EXPECT_EQ(lines_of(r.text).back(), "  SCF converged to  0.0     in   4 cycles. <S**2> = 0.000");
}

TEST(scf_incore_h2, CycleTablesMatchGoldenText) {
  // Print level 2: the header, one line per cycle and the convergence line,
  // laid out field by field as the Fortran formats of the cycle table give
  // them (the cycle-2 figures are rounding noise of a density that never
  // changes).  The unrestricted run starts from the energy -1.5, so its
  // first energy change is -0.33.
  const Problem p = make_problem(scf_testing::h2_textbook());
  const Controls c;
  const Result r = scf_testing::run_rhf(p, c, 1, scf_testing::core_orbitals(p));
  EXPECT_EQ(r.text, read_text("testdata/h2_rhf_cycles.txt"));
  const Result u = scf_testing::run_uhf(p, c, 1, 1, scf_testing::core_orbitals(p), -1.5);
  EXPECT_EQ(u.text, read_text("testdata/h2_uhf_cycles.txt"));
}

TEST(scf_incore_water, ConvergesToPsi4FromEverySetting) {
  struct Case {
    const char* what;
    int32_t damp_off, diis_off;
    double factor;
    bool huckel, symmetric;
  };
  const Case cases[] = {
      {"DIIS", 1, 0, 0.0, false, false},
      {"no DIIS", 1, 1, 0.0, false, false},
      {"damping, factor 0.0 read as 0.5", 0, 0, 0.0, false, false},
      {"Hueckel start", 1, 0, 0.0, true, false},
      {"C2v: symmetrised G, blocked eigensolver", 1, 0, 0.0, false, true},
  };
  const Problem plain = water();
  const scf_testing::PointGroup c2v = scf_testing::water_c2v(plain);
  // The symmetric run gets a store whose two-electron matrix carries a part
  // that averages to zero over the group, as a skeleton store's does: the
  // element (H1 H1|O1s O1s) raised and (H2 H2|O1s O1s) lowered by the same
  // amount.
  Problem skeleton = plain;
  scf_testing::add_to_store(skeleton, 21, 1, 0.05);
  scf_testing::add_to_store(skeleton, 28, 1, -0.05);
  skeleton.group = &c2v;
  for (const auto& k : cases) {
    const Problem& p = k.symmetric ? skeleton : plain;
    Controls c;
    c.ctl[0] = k.damp_off;
    c.ctl[3] = k.diis_off;
    c.ctl[4] = 0;
    c.rctl[0] = k.factor;
    std::vector<double> guess = scf_testing::core_orbitals(p);
    if (k.huckel) {
      const int32_t ian[3] = {8, 1, 1};
      std::vector<double> W(49), W2(49), E(7);
      const int32_t one = 1;
      huckel_(3, ian, 7, 0, p.ao.S.data(), p.X.data(), W.data(), guess.data(), E.data(), 0, 1, &one,
              &one, W2.data(), 0);
    }
    const Result r = scf_testing::run_rhf(p, c, 5, guess);
    EXPECT_GT(r.status, 2) << k.what;
    EXPECT_NEAR(r.energy + p.ao.enuc, p.ao.ehf, 1e-8) << k.what;
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(r.eps_a[i], kWaterEps[i], 1e-6) << k.what << " " << i;
  }
}

TEST(scf_incore_water, ConvergedArraysBelongTogether) {
  // On convergence P is the density of the returned orbitals and F, built
  // up cycle by cycle from density changes, is H + G(P) of that density.
  const Problem p = water();
  Controls c;
  c.ctl[4] = 0;
  const Result r = scf_testing::run_rhf(p, c, 5, scf_testing::core_orbitals(p));
  ASSERT_GT(r.status, 0);
  std::vector<double> P(p.ntt), G(p.ntt), W(p.ntt);
  buildp_(5, p.n, 2.0, P.data(), r.Ca.data());
  buildf_(G.data(), r.Pa.data(), p.raff.data(), p.n, p.ntt, p.ia.data(), W.data());
  for (int64_t k = 0; k < p.ntt; ++k) {
    EXPECT_NEAR(r.Pa[k], P[k], 1e-8) << k;
    EXPECT_NEAR(r.Fa[k], p.ao.H[k] + G[k], 1e-8) << k;
  }
  // Nothing of this call survives into the next.
  const Result again = scf_testing::run_rhf(p, c, 5, scf_testing::core_orbitals(p));
  EXPECT_EQ(again.status, r.status);
  EXPECT_EQ(again.energy, r.energy);
}

// Damping, cycle by cycle: the run limited to k cycles repeats the first
// k - 1 cycles of the run limited to k - 1, whose returned orbitals and
// density are those cycle k starts from.  So the density of cycle k is
// P := buildp(C) + f (P_old - buildp(C)) when the RMS change of cycle k - 1
// (from the densities of the runs limited to k - 1 and k - 2) is above
// 0.005, and buildp(C) otherwise, for each spin on its own.
TEST(scf_incore_damping, FactorAndThresholdCycleByCycle) {
  struct Case {
    const char* what;
    bool unrestricted;
    int32_t word1;
    double real1, f;
  };
  const Case cases[] = {
      {"rhf, factor 0.0 read as 0.5", false, 0, 0.0, 0.5},
      {"rhf, factor 0.25", false, 0, 0.25, 0.25},
      {"rhf, word 1 set: never damped", false, 1, 0.3, 0.0},
      {"uhf, factor 0.0 read as 0.5", true, 0, 0.0, 0.5},
  };
  const Problem w = water(), m = methyl();
  for (const auto& k : cases) {
    const Problem& p = k.unrestricted ? m : w;
    const std::vector<double> guess = scf_testing::core_orbitals(p);
    Controls c;
    c.ctl[0] = k.word1;
    c.ctl[3] = 1;  // no DIIS: damping acts for longer
    c.ctl[4] = 0;
    c.rctl[0] = k.real1;
    auto run = [&](int32_t cycles) {
      c.ctl[2] = cycles;
      return k.unrestricted ? scf_testing::run_uhf(p, c, 5, 4, guess) : scf_testing::run_rhf(p, c, 5, guess);
    };
    std::vector<double> zero(p.ntt, 0.0);
    Result before_prev, prev = run(1);
    int damped = 0, undamped = 0, split = 0;
    for (int32_t cyc = 2; cyc <= 12; ++cyc) {
      const Result now = run(cyc);
      ASSERT_EQ(now.status, -cyc) << k.what;
      bool decision[2] = {false, false};
      for (int spin = 0; spin < (k.unrestricted ? 2 : 1); ++spin) {
        const auto& P = spin ? now.Pb : now.Pa;
        const auto& Pprev = spin ? prev.Pb : prev.Pa;
        const auto& Pprev2 = cyc == 2 ? zero : (spin ? before_prev.Pb : before_prev.Pa);
        std::vector<double> fresh(p.ntt);
        buildp_(k.unrestricted ? (spin ? 4 : 5) : 5, p.n, k.unrestricted ? 1.0 : 2.0, fresh.data(),
                spin ? prev.Cb.data() : prev.Ca.data());
        const bool damp = k.f > 0.0 && rmdiff_(p.ntt, Pprev.data(), Pprev2.data()) > 0.005;
        (damp ? damped : undamped)++;
        decision[spin] = damp;
        for (int64_t q = 0; q < p.ntt; ++q)
          EXPECT_NEAR(P[q], fresh[q] + (damp ? k.f : 0.0) * (Pprev[q] - fresh[q]), 1e-12)
              << k.what << ", cycle " << cyc << ", spin " << spin;
      }
      if (k.unrestricted && decision[0] != decision[1]) ++split;
      before_prev = prev;
      prev = now;
    }
    EXPECT_GT(undamped, 0) << k.what;  // the threshold was crossed
    if (k.f > 0.0) {
      EXPECT_GT(damped, 0) << k.what;
    }
    if (k.unrestricted) {
      EXPECT_GT(split, 0) << "one spin damped, the other not";
    }
  }
}

TEST(scf_incore_water, DiisStartsOnceThePreviousChangeIsSmallEnough) {
  // Without DIIS the RMS changes of cycles 1-3 are 1.0, 0.58 and 0.064: a
  // start threshold of 1.0 turns DIIS on in cycle 2, 0.5 in cycle 4, 0.0
  // never.  The DIIS column (columns 57-64) reads " 0.0    " until then and
  // never again after.
  const Problem p = water();
  const std::vector<double> guess = scf_testing::core_orbitals(p);
  struct Case {
    double start;
    int first_diis_cycle;  // 0: none
  };
  std::vector<int32_t> statuses;
  for (const Case& k : {Case{1.0, 2}, Case{0.5, 4}, Case{0.0, 0}}) {
    Controls c;
    c.rctl[6] = k.start;
    const Result r = scf_testing::run_rhf(p, c, 5, guess);
    ASSERT_GT(r.status, 0);
    statuses.push_back(r.status);
    const auto lines = lines_of(r.text);
    for (int cyc = 1; cyc <= r.status; ++cyc) {
      const std::string& l = lines[2 + cyc];
      ASSERT_EQ(l.size(), 64u) << l;
      const bool on = k.first_diis_cycle > 0 && cyc >= k.first_diis_cycle;
      EXPECT_EQ(l.substr(56) != " 0.0    ", on) << k.start << ": " << l;
    }
  }
  // The extrapolated matrices are the ones diagonalised: the earlier DIIS
  // starts, the fewer cycles.
  EXPECT_LT(statuses[0], statuses[1]);
  EXPECT_LT(statuses[1], statuses[2]);
}

TEST(scf_incore_water, SinglePrecisionStoreLandsNearTheDoubleResult) {
  // Single precision in the store and the accumulation moves this energy by
  // a few 1e-7; the hybrid model's direct refinement takes it the rest of the
  // way.
  const Problem p = water();
  Controls c;
  c.ctl[4] = 0;
  const Result d = scf_testing::run_rhf(p, c, 5, scf_testing::core_orbitals(p));
  const Result s = scf_testing::run_rhf(p, c, 5, scf_testing::core_orbitals(p), 0.0, true);
  EXPECT_GT(s.status, 2);
  EXPECT_NEAR(s.energy, d.energy, 5e-5);
  EXPECT_NE(s.energy, d.energy);  // the single-precision store was used
}

TEST(scf_incore_limits, CycleLimitIsAStatusWithItsMessage) {
  const Problem p = water();
  const std::vector<double> guess = scf_testing::core_orbitals(p);
  struct Case {
    int32_t word3;
    double threshold;
    int32_t status;
  };
  for (const Case& k : {Case{1, 1e-9, -1}, Case{2, 1e-9, -2}, Case{-1, -1.0, -100}}) {
    Controls c;
    c.ctl[2] = k.word3;
    c.rctl[1] = k.threshold;
    c.ctl[4] = 0;
    const Result r = scf_testing::run_rhf(p, c, 5, guess);
    EXPECT_EQ(r.status, k.status) << k.word3;
    EXPECT_EQ(r.text, "") << k.word3;
  }
  Controls c;
  c.ctl[2] = 2;
  c.ctl[4] = 1;
  for (bool single : {false, true}) {
    const auto lines = lines_of(scf_testing::run_rhf(p, c, 5, guess, 0.0, single).text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(g8_line(lines[1], "  SCF failed.  Converged to ",
                        single ? " after   2 cycles (rhfsp)" : " after   2 cycles (rhf)"))
        << lines[1];
    EXPECT_EQ(lines[2], "");
  }
}

TEST(scf_incore_limits, FailedRunReturnsTheLastDiagonalisation) {
  // One cycle: F is H + G of the guess density and C its eigenvectors, so
  // C^T F C = diag(eps) and C^T S C = 1.
  const Problem p = water();
  Controls c;
  c.ctl[2] = 1;
  c.ctl[4] = 0;
  const Result r = scf_testing::run_rhf(p, c, 5, scf_testing::core_orbitals(p));
  ASSERT_EQ(r.status, -1);
  const int n = p.n;
  auto packed = [](const std::vector<double>& m, int i, int j) {
    return i >= j ? m[i * (i + 1) / 2 + j] : m[j * (j + 1) / 2 + i];
  };
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      double f = 0.0, s = 0.0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          const double cc = r.Ca[i + n * a] * r.Ca[j + n * b];
          f += cc * packed(r.Fa, i, j);
          s += cc * packed(p.ao.S, i, j);
        }
      // The eigensolver leaves residuals of a few 1e-10 on elements of size 20.
      EXPECT_NEAR(f, a == b ? r.eps_a[a] : 0.0, 2e-9) << a << " " << b;
      EXPECT_NEAR(s, a == b ? 1.0 : 0.0, 1e-10) << a << " " << b;
    }
}

TEST(scf_incore_uhf, MethylRadicalMatchesPsi4) {
  const Problem plain = methyl();
  const scf_testing::PointGroup c2v = scf_testing::methyl_c2v(plain);
  // As for water: a store part that averages to zero over the group, on the
  // pair of hydrogens the group exchanges, which both spins must lose.
  Problem skeleton = plain;
  scf_testing::add_to_store(skeleton, 28, 1, 0.05);
  scf_testing::add_to_store(skeleton, 36, 1, -0.05);
  skeleton.group = &c2v;
  for (bool symmetric : {false, true}) {
    const Problem& p = symmetric ? skeleton : plain;
    Controls c;
    c.ctl[1] = 1;  // control real 2, 1e-9, is the threshold
    const Result r = scf_testing::run_uhf(p, c, 5, 4, scf_testing::core_orbitals(p));
    EXPECT_GT(r.status, 3) << symmetric;
    EXPECT_NEAR(r.energy + p.ao.enuc, p.ao.ehf, 1e-8) << symmetric;
    const auto lines = lines_of(r.text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(lines.back().size() - 14), "<S**2> = 0.765") << symmetric;
    std::vector<double> W1(64), W2(64);
    EXPECT_NEAR(uhfssq_(5, 4, 8, r.Ca.data(), r.Cb.data(), p.ntt, p.ao.S.data(), W1.data(), W2.data()),
                kMethylS2, 1e-7);
  }
}

TEST(scf_incore_uhf, ThresholdSelectorAndCycleLimit) {
  const Problem p = methyl();
  const std::vector<double> guess = scf_testing::core_orbitals(p);
  // Control word 2 = 0: 1e-6 whatever control real 2 holds.
  Controls c;
  c.ctl[1] = 0;
  c.rctl[1] = 1e-12;
  const Result loose = scf_testing::run_uhf(p, c, 5, 4, guess);
  c.ctl[1] = 1;
  const Result tight = scf_testing::run_uhf(p, c, 5, 4, guess);
  ASSERT_GT(loose.status, 3);
  EXPECT_GT(tight.status, loose.status);
  double rms = -1.0;
  const std::string last = lines_of(loose.text).back();
  ASSERT_EQ(ov::fmt::read_F(last.substr(19, 8), 0, rms), ov::fmt::ReadStatus::ok) << last;
  EXPECT_LE(rms, 1e-6);
  EXPECT_GT(rms, 1e-12);

  // The unrestricted loop needs four cycles: three are a failure.
  c.ctl[2] = 3;
  c.ctl[4] = 1;
  const Result r = scf_testing::run_uhf(p, c, 5, 4, guess);
  EXPECT_EQ(r.status, -3);
  const auto lines = lines_of(r.text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(g8_line(lines[1], "  ***ERROR*** SCF failed. Converged to ", " after   3 cycles")) << lines[1];
  EXPECT_EQ(lines[2], "");
  // The reported change is the larger of the two spins' (beta's in cycle 4).
  c.ctl[2] = 4;
  c.ctl[4] = 2;
  const auto table = lines_of(scf_testing::run_uhf(p, c, 5, 4, guess).text);
  ASSERT_EQ(table.size(), 10u);
  double ra = 0.0, rb = 0.0, reported = 0.0;
  ASSERT_EQ(ov::fmt::read_F(table[6].substr(42, 8), 0, ra), ov::fmt::ReadStatus::ok);
  ASSERT_EQ(ov::fmt::read_F(table[6].substr(52, 8), 0, rb), ov::fmt::ReadStatus::ok);
  ASSERT_EQ(ov::fmt::read_F(table[8].substr(39, 8), 0, reported), ov::fmt::ReadStatus::ok);
  EXPECT_LT(ra, rb);
  EXPECT_EQ(reported, rb);
  EXPECT_LT(rb, 0.01);  // a change of cycle 4, not of cycle 1
  c.ctl[4] = 0;
  EXPECT_EQ(scf_testing::run_uhf(p, c, 5, 4, guess).text, "");
  c.ctl[2] = -1;
  c.rctl[1] = -1.0;
  EXPECT_EQ(scf_testing::run_uhf(p, c, 5, 4, guess).status, -100);
}

TEST(scf_incore_uhf, ClosedShellFollowsTheRestrictedLoop) {
  // Five and five electrons from the same orbitals: every alpha quantity is
  // half the restricted one and DIIS sees the same system up to a scale, so
  // the cycle energies agree (to the incremental build's 1e-10).
  const Problem p = water();
  const std::vector<double> guess = scf_testing::core_orbitals(p);
  const Controls c;
  const auto r = lines_of(scf_testing::run_rhf(p, c, 5, guess).text);
  const auto u = lines_of(scf_testing::run_uhf(p, c, 5, 5, guess).text);
  for (int cyc = 1; cyc <= 8; ++cyc) {
    double er = 0.0, eu = 0.0;
    ASSERT_EQ(ov::fmt::read_F(r[2 + cyc].substr(10, 16), 9, er), ov::fmt::ReadStatus::ok);
    ASSERT_EQ(ov::fmt::read_F(u[2 + cyc].substr(10, 16), 9, eu), ov::fmt::ReadStatus::ok);
    EXPECT_NEAR(eu, er, 2e-9) << "cycle " << cyc;
  }
}

TEST(scf_incore_uhf, DiisWaitsForTheLargerSpinChange) {
  // Without DIIS the RMS changes of cycle 2 are 0.37 (alpha) and 0.39
  // (beta), of cycle 3 0.028 and 0.020: with the start threshold 0.38 DIIS
  // waits for cycle 4.  The DIIS column is columns 64-71.
  const Problem p = methyl();
  Controls c;
  c.ctl[1] = 1;
  c.rctl[6] = 0.38;
  const Result r = scf_testing::run_uhf(p, c, 5, 4, scf_testing::core_orbitals(p));
  ASSERT_GT(r.status, 4);
  const auto lines = lines_of(r.text);
  for (int cyc = 1; cyc <= r.status; ++cyc) {
    const std::string& l = lines[2 + cyc];
    ASSERT_EQ(l.size(), 71u) << l;
    EXPECT_EQ(l.substr(63) != " 0.0    ", cyc >= 4) << l;
  }
}

TEST(scf_incore_symmetry, PureDShellsUseThePureTables) {
  // One pure d shell under C2(z): d0, d(x2-y2), dxy are even, dxz and dyz
  // odd, so a two-electron element between d0 and dxz cannot survive the
  // symmetrisation.  (The cartesian table would keep it: its fourth
  // function, xy, is even.)  S = 1, no two-electron integrals except that
  // element, d0 doubly occupied.
  scf_testing::AoFixture ao;
  ao.n = 5;
  ao.S = {1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ao.H = {-1.0, 0, -0.5, 0, 0, -0.4, 0, 0, 0, -0.3, 0, 0, 0, 0, -0.2};
  ao.eri.assign(625, 0.0);
  Problem p = make_problem(ao);
  scf_testing::add_to_store(p, 7, 1, 0.1);  // pairs (dxz, d0) and (d0, d0)
  const scf_testing::PointGroup c2 = scf_testing::pure_d_c2(p);
  p.group = &c2;
  Controls c;
  c.ctl[4] = 0;
  const Result r = scf_testing::run_rhf(p, c, 1, scf_testing::core_orbitals(p));
  EXPECT_EQ(r.status, 3);
  EXPECT_NEAR(r.Fa[6], 0.0, 1e-15);
  EXPECT_NEAR(r.energy, -2.0, 1e-14);
}
