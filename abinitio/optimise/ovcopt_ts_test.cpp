// The transition-state search through the in-core driver and the analytic
// gradient: HCN <-> HNC in RHF/STO-3G from a bent start, with psi4's
// analytic Hessian there as the initial Hessian.
//
// References (testdata/psi4_opt_refs.py, Debian's psi4 1.3.2, opt_type ts,
// full_hess_every 0): the start geometry hcn_ts_start.xyz (bohr), its
// Hessian hcn_ts_start.hess (input orientation), and the saddle point of
// psi4_opt_refs.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/options.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/optimise/gethes.h"
#include "abinitio/optimise/ovcopt.h"
#include "abinitio/optimise/testing/fixtures.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace {

using ov::opt::testing::fixture_dir;
constexpr double kBohr = 0.529177249;

// The hcn-ts row of psi4_opt_refs.txt: E, then RCN, RCH, RNH, AHCN.
std::vector<double> psi4_saddle() {
  std::ifstream in(fixture_dir() + "/psi4_opt_refs.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("hcn-ts ", 0) != 0) continue;
    std::istringstream ls(line);
    std::string name, basis, label;
    double e = 0, v[4] = {};
    ls >> name >> basis >> e;
    for (double& x : v) ls >> label >> x;
    return {e, v[0], v[1], v[2], v[3]};
  }
  return {};
}

double dist_ang(const std::vector<double>& bohr, int i, int j) {
  return ov::opt::testing::distance(bohr, i, j) * kBohr;
}
using ov::opt::testing::angle_deg;

TEST(OvcoptIncore, HcnTransitionState) {
  const std::vector<double> ref = psi4_saddle();
  ASSERT_EQ(ref.size(), 5u);
  const std::vector<int32_t> Z = {6, 7, 1};
  const int32_t N = 3, n = 9;

  // The start in the standard orientation, as the dispatch hands it over,
  // and psi4's Hessian turned into that frame with the same Q.
  std::vector<double> ang = ov::opt::testing::read_values(fixture_dir() + "/hcn_ts_start.xyz");
  ASSERT_EQ(ang.size(), 9u);
  for (double& v : ang) v *= kBohr;
  const ov::symmetry::SymmetryResult sym = ov::symmetry::find_symmetry(Z, ang);
  EXPECT_EQ(sym.family, "CS ");
  std::vector<double> xyz = sym.xyz;
  for (double& v : xyz) v /= kBohr;
  std::vector<double> H = ov::opt::testing::read_values(fixture_dir() + "/hcn_ts_start.hess");
  ASSERT_EQ(H.size(), 81u);
  double rot_work[9];
  rothes_(N, n, sym.q.data(), rot_work, H.data());

  BasisArrays basis;
  maxorbs = ov::basis::estimate_basis_limits(N, Z.data(), false);
  basis.allocate(maxorbs);
  const int32_t flags[2] = {0, 0};
  getbas_("STO-3G", flags, N, Z.data(), basis.nshell, basis.shell_info.data(), basis.nprim, basis.EXX.data(),
          basis.CXX.data(), basis.nbf);

  OptionRecord opt;
  relkey_(0, {}, {}, opt);
  chkopts_(opt, 0, 1, N, Z.data());
  int32_t* io = opt.iopt;
  io[kOptTsopt] = 1;
  io[kOptTolGrad] = 1;
  opt.ropt[kRoptTolGrad] = 1.0e-5;
  io[kOptNoSuff] = 1;
  io[kOptArchive] = 0;
  io[kOptPrint] = 2;

  const size_t nbf = static_cast<size_t>(basis.nbf);
  std::vector<double> work(2000000), eiga(nbf), cmoa(nbf * nbf), onee(static_cast<size_t>(onee_scratch_words(N)));
  std::vector<int32_t> frozen(3, 1), list{1, 2, 3};
  std::string labels(24, ' ');
  OptimiserArgs a;
  a.natoms = N;
  a.n = n;
  a.ian = Z.data();
  a.coord = xyz.data();
  a.basis_name = "STO-3G         ";
  a.basis = {basis.nshell, basis.nprim, basis.nbf, basis.shell_info.data(), basis.EXX.data(), basis.CXX.data()};
  a.iopt = io;
  a.ropt = opt.ropt;
  a.work = work.data();
  a.work_size = static_cast<int64_t>(work.size());
  a.hess = H.data();
  a.EIGA = eiga.data();
  a.CMOA = cmoa.data();
  a.onee_scr = onee.data();
  a.onee_scr_words = static_cast<int64_t>(onee.size());
  a.frozen = frozen.data();
  a.label_list = list.data();
  a.labels = labels.data();
  a.model = 3;

  ov::opt::testing::reset_optimiser();
  ov::testing::ExitTrap trap;
  OVSetExitCB(AbInitioExit);
  ov::testing::CapturedOutput out;
  sfsmalli_();
  srysinit_();
  vrysinit_();
  vrysinitg_();
  if (onedrv_scratch.n < 8) onedrv_0_(8);
  try {
    ovcopt_(a);
  } catch (const ov::testing::ProcessEnd& e) {
    FAIL() << "ended with code " << e.code << "\n" << out.text();
  }
  EXPECT_EQ(a.status, 0);
  EXPECT_NEAR(a.energies[0], ref[0], 1e-6);
  EXPECT_NEAR(dist_ang(xyz, 0, 1), ref[1], 1e-4);
  EXPECT_NEAR(dist_ang(xyz, 0, 2), ref[2], 1e-4);
  EXPECT_NEAR(dist_ang(xyz, 1, 2), ref[3], 1e-4);
  EXPECT_NEAR(angle_deg(xyz, 2, 0, 1), ref[4], 0.01);
  // The last criteria table: one negative eigenvalue found, one wanted.
  const std::vector<std::string> lines = out.lines();
  const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                 [](const std::string& l) { return l.rfind("     Negative Eigenvaules", 0) == 0; });
  ASSERT_NE(last, lines.rend());
  EXPECT_EQ(*last, "     Negative Eigenvaules            1          1                yes");
}

}  // namespace
