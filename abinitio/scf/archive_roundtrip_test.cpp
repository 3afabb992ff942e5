// SCF, archive, guess, SCF: orbitals written by wrarc_ and read back by
// readguess_ restart the in-core SCF where it stopped.  The integrals are
// the psi4 fixtures of testdata/ (README.md there), and the basis arrays
// hold psi4's own STO-3G numbers, so that the overlap readguess_ computes
// is the fixture's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "abinitio/frame/archive.h"
#include "abinitio/frame/options.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/scf/archive_guess_testkit.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/scf/scf_run_support.h"
#include "abinitio/scf/test_helpers.h"

using namespace guess_testing;

namespace {

using scf_testing::Problem;

Problem load(const std::string& name) { return scf_testing::make_problem(scf_testing::read_ao_fixture(name)); }

// The drivers' usual run: no damping, DIIS allowed, the RMS density change
// of control real 2 (1e-9) for both loops.
scf_testing::Controls controls() {
  scf_testing::Controls c;
  c.ctl[1] = 1;
  c.ctl[4] = 1;
  return c;
}

struct ScfResult {
  int32_t status = 0;
  double energy = 0.0;  // total: electronic plus the fixture's nuclear repulsion
  std::vector<double> Ca, Cb, ea, eb;
};

ScfResult run_rhf(const Problem& p, int32_t nocc, std::vector<double> C) {
  const scf_testing::Result r = scf_testing::run_rhf(p, controls(), nocc, std::move(C));
  return {r.status, r.energy + p.ao.enuc, r.Ca, {}, r.eps_a, {}};
}

// uhf_ from separate alpha and beta guesses.
ScfResult run_uhf(const Problem& p, int32_t na, int32_t nb, std::vector<double> Ca, std::vector<double> Cb) {
  const size_t nn = static_cast<size_t>(p.n) * p.n, ntt = static_cast<size_t>(p.ntt);
  std::vector<double> Fa(ntt), Fb(ntt), W(ntt), Wsq(nn), Pa(ntt), Pb(ntt), Pao(ntt), Pbo(ntt),
      Fs(20 * ntt), Es(20 * ntt), dw(4 * nn), Fx(2 * ntt), ea(static_cast<size_t>(p.n)),
      eb(static_cast<size_t>(p.n)), eig(nn);
  std::vector<double> exch = p.exch;  // scratch of the converged loop
  const std::vector<int32_t> none(1, 0);
  const std::vector<double> noned(1, 0.0);
  const int32_t one = 1, zero = 0;
  const scf_testing::Controls c = controls();
  ScfResult r;
  double e = 0.0;
  ov::testing::CapturedOutput out;
  const ov::scf::ScfArgs a{c.ctl,
                           c.rctl,
                           p.n,
                           p.ntt,
                           p.ia.data(),
                           p.ao.H.data(),
                           p.X.data(),
                           p.ao.S.data(),
                           W.data(),
                           Wsq.data(),
                           {zero, zero, one, none.data(), none.data(), noned.data(), noned.data(), none.data(),
                            none.data(), zero, one, none.data(), none.data(), eig.data()},
                           {Fs.data(), Es.data(), dw.data(), Fx.data()}};
  uhf_(a, na, nb, {Fa.data(), Pa.data(), Pao.data(), Ca.data(), ea.data()},
       {Fb.data(), Pb.data(), Pbo.data(), Cb.data(), eb.data()}, p.raff.data(), exch.data(), r.status, e);
  r.energy = e + p.ao.enuc;
  r.Ca = Ca;
  r.Cb = Cb;
  r.ea = ea;
  r.eb = eb;
  return r;
}

// The archive of a converged job, as the job dispatch writes it.
void write_archive(const std::vector<int32_t>& z, const std::vector<double>& xyz, const BasisArrays& b,
                   int32_t mult, ScfResult r, bool uhf, const char* title) {
  int32_t iopt[kNumOptionWords] = {};
  iopt[kOptUhf] = uhf ? 1 : 0;
  iopt[kOptPrint] = 1;
  const double energies[2] = {r.energy, 0.0};
  char group[3] = {'C', '1', ' '};
  if (!uhf) {
    r.Cb = r.Ca;
    r.eb = r.ea;
  }
  wrarc_({.unrestricted = uhf ? 1 : 0,
          .title1 = "ORVANE archive",
          .title2 = title,
          .runtype = 1,
          .ncentres = static_cast<int32_t>(z.size()),
          .ian = z.data(),
          .xyz = xyz.data(),
          .basis = "STO-3G",
          .nbf = b.nbf,
          .nshell = b.nshell,
          .shells = b.shell_info.data(),
          .nprim = b.nprim,
          .exx = b.EXX.data(),
          .cxx = b.CXX.data(),
          .iopt = iopt,
          .mult = mult,
          .nmo = b.nbf,
          .energies = energies,
          .eva = r.ea.data(),
          .ca = r.Ca.data(),
          .evb = r.eb.data(),
          .cb = r.Cb.data(),
          .group = group,
          .order = 1});
}

GuessJob guess_job(const std::vector<int32_t>& z, const std::vector<double>& xyz, const Problem& p, int32_t na,
                   int32_t nb, bool uhf) {
  GuessJob g;
  g.z = z;
  g.xyz = xyz;
  g.basis = psi4_sto3g(z);
  g.S.assign(static_cast<size_t>(p.n) * p.n, 0.0);
  expand_(p.n, p.ao.S.data(), g.S.data());
  g.nalpha = na;
  g.nbeta = nb;
  g.uhf = uhf;
  return g;
}

}  // namespace

TEST(ArchiveRoundTrip, WaterRestartsConvergedAndUhfTakesTheAlphaOrbitals) {
  JobFolder job;
  const Problem p = load("water_sto3g");
  const std::vector<double> xyz = water_xyz(0.52917721067);
  const ScfResult core = run_rhf(p, 5, scf_testing::core_orbitals(p));
  ASSERT_GT(core.status, 3);  // the core guess takes more than the fewest cycles
  EXPECT_NEAR(core.energy, p.ao.ehf, 1e-9);
  write_archive(kWater, xyz, psi4_sto3g(kWater), 1, core, false,
                "water STO-3G RHF of the psi4 fixture integrals (archive_roundtrip_test)");
  std::filesystem::copy_file(job.archive(), job.prevarc());
  const std::string text = slurp(job.prevarc());

  const GuessRun g = run_guess(guess_job(kWater, xyz, p, 5, 5, false));
  ASSERT_EQ(g.code, -1) << g.text;
  EXPECT_EQ(g.flag, 0);
  // The archive holds the energy to its D19.10 rounding: psi4's
  // -74.96306312979 for these integrals (psi4 converts with its own bohr;
  // at the engine's 0.529177249 it gives -74.9630631200).
  EXPECT_NEAR(g.energy, p.ao.ehf, 1e-9);
  EXPECT_NEAR(g.energy, -74.9630631200, 1e-8);
  const std::vector<double> stored = archive_list(text, "WAVEFUNC", 7, 49);
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 7; ++i) {
      if (j < 5)
        EXPECT_NEAR(g.ca[i + 7 * j], stored[i + 7 * j], 1e-7) << i << " " << j;
      else
        EXPECT_EQ(g.ca[i + 7 * j], 0.0);
    }
  const ScfResult again = run_rhf(p, 5, g.ca);
  EXPECT_EQ(again.status, 3);  // the fewest cycles a restricted SCF takes
  EXPECT_NEAR(again.energy, p.ao.ehf, 1e-9);

  // An unrestricted job on the restricted archive.
  const GuessRun u = run_guess(guess_job(kWater, xyz, p, 5, 5, true));
  ASSERT_EQ(u.code, -1) << u.text;
  EXPECT_EQ(u.flag, 0);
  EXPECT_TRUE(contains(u.text, "  No Beta MOs found on archive - using Alpha MOs instead\n")) << u.text;
  EXPECT_EQ(u.cb, u.ca);
}

TEST(ArchiveRoundTrip, MethylRadicalRestartsUnrestricted) {
  JobFolder job;
  const Problem p = load("methyl_sto3g");
  const std::vector<double> xyz = methyl_xyz();
  const std::vector<double> c0 = scf_testing::core_orbitals(p);
  const ScfResult first = run_uhf(p, 5, 4, c0, c0);
  ASSERT_GT(first.status, 4);
  EXPECT_NEAR(first.energy, p.ao.ehf, 1e-8);
  write_archive(kMethyl, xyz, psi4_sto3g(kMethyl), 2, first, true, "methyl radical STO-3G");
  std::filesystem::copy_file(job.archive(), job.prevarc());

  const GuessRun g = run_guess(guess_job(kMethyl, xyz, p, 5, 4, true));
  ASSERT_EQ(g.code, -1) << g.text;
  EXPECT_EQ(g.flag, 0);
  EXPECT_FALSE(contains(g.text, "No Beta MOs"));
  const ScfResult again = run_uhf(p, 5, 4, g.ca, g.cb);
  EXPECT_EQ(again.status, 4);  // the fewest cycles an unrestricted SCF takes
  EXPECT_NEAR(again.energy, -39.0767088554, 1e-9);
}
