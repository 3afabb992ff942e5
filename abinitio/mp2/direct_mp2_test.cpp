// Direct MP2 on direct SCF orbitals: energies against psi4
// (testdata/mp2_ref.txt, testdata/direct_mp2_ref.txt) and against the
// in-core driver drvmp2_ on the same orbitals over the integral oracle's
// store; batching, printing and the failure paths.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/exit_test_support.h"
#include "abinitio/intbase/oracle/eri.h"
#include "abinitio/mp2/drmp2.h"
#include "abinitio/mp2/drvmp2.h"
#include "abinitio/mp2/dump2.h"
#include "abinitio/scf/direct_test_support.h"
#include "abinitio/scf/dtransform.h"
#include "utils/alloc.h"
#include "utils/test_support.h"

namespace {

using direct_testing::Molecule;
using direct_testing::ScfRun;
using ov::mp2::DirectMp2Request;

constexpr double kBohr = 0.529177249;

std::vector<double> bohr(std::vector<double> ang) {
  for (double& v : ang) v /= kBohr;
  return ang;
}

const std::vector<double> kWater = {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587};
const std::vector<double> kFormaldehyde = {0, 0, 0, 0, 0, 1.203, 0, 0.9362, -0.5794, 0, -0.9362, -0.5794};
const std::vector<double> kMethyl = {0, 0, 0, 1.079, 0, 0, -0.5395, 0.9344414, 0, -0.5395, -0.9344414, 0};

direct_testing::ScfControls tight() {
  direct_testing::ScfControls c;
  c.ctl[1] = 1;
  c.rctl[1] = 1e-9;
  c.rctl[6] = 1.0;
  return c;
}

// One molecule with its converged direct SCF and the direct MP2 tables.
struct System {
  System(std::vector<int32_t> z, const std::vector<double>& ang, const char* basis, int32_t pured, int32_t na,
         int32_t nb, int32_t ncore)
      : mol(z, bohr(ang), basis, pured, false), na(na), nb(nb), ncore(ncore) {
    std::vector<double> C, eps;
    mol.core_guess(na, nb, C, eps);
    scf = direct_testing::run_direct(mol, tight(), na, nb, C, C);
    EXPECT_EQ(scf.exit_code, -1) << scf.text;
    EXPECT_GT(scf.status, 0) << scf.text;
    const size_t ns2 = static_cast<size_t>(mol.nshell) * mol.nshell;
    shell_pairs.assign(ns2, 0);
    B.assign(ns2, 0.0);
  }
  double ehf() const { return scf.energy + mol.enuc(); }

  // The orbitals over the cartesian functions (pure d shells expanded).
  void expand_to_cartesian() {
    if (mol.ncart == mol.n) return;
    std::vector<double> T(static_cast<size_t>(mol.n) * mol.ncart);
    getpt_(mol.nshell, mol.n, mol.ncart, mol.basis.shell_info.data(), mol.bix.first, mol.firstcart.data(), T.data());
    for (std::vector<double>* C : {&scf.Ca, &scf.Cb}) {
      std::vector<double> X(static_cast<size_t>(mol.ncart) * mol.n, 0.0);
      for (int32_t k = 0; k < mol.n; ++k)
        for (int32_t c = 0; c < mol.ncart; ++c) {
          double t = 0.0;
          for (int32_t p = 0; p < mol.n; ++p) t += T[p + static_cast<size_t>(mol.n) * c] * (*C)[p + static_cast<size_t>(mol.n) * k];
          X[c + static_cast<size_t>(mol.ncart) * k] = t;
        }
      pure_C.push_back(*C);
      *C = X;
    }
  }

  DirectMp2Request request(int64_t free_words = 2000000) {
    work.assign(static_cast<size_t>(free_words), 0.0);
    DirectMp2Request r;
    r.print = 1;
    r.ncore = ncore;
    r.nalpha = na;
    r.nbeta = nb < 0 ? 0 : nb;
    r.nshell = mol.nshell;
    r.nmo = mol.n;
    r.ncart = mol.ncart;
    r.npaircart = mol.nttc;
    r.maxtype = mol.bix.maxtype;
    r.basis = mol.batch();
    r.P = mol.iac.data();
    r.firstcart = mol.firstcart.data();
    r.shell_pairs = shell_pairs.data();
    r.B = B.data();
    r.Ca = scf.Ca.data();
    r.Cb = scf.Cb.data();
    r.eps_a = scf.ea.data();
    r.eps_b = scf.eb.data();
    r.work = work.data();
    r.free_words = free_words;
    return r;
  }

  // The in-core driver on the oracle's packed store over the same orbitals.
  double incore_e2() {
    const ov::oracle::Tensor t = ov::oracle::eri_tensor(mol.oracle_shells());
    const std::vector<double> store = ov::oracle::supermatrix(t);
    const int32_t n = mol.n;
    std::vector<int32_t> lists(2 * static_cast<size_t>(mol.ntt));
    for (int32_t i = 1, p = 0; i <= n; ++i)
      for (int32_t j = 1; j <= i; ++j, ++p) {
        lists[p] = i;
        lists[mol.ntt + p] = j;
      }
    ov::mp2::Mp2Request r;
    r.mode = 1;
    r.store_kind = 1;
    r.open_shell = nb < 0 ? 0 : 1;
    r.ncore = ncore;
    r.nalpha = na;
    r.nbeta = nb < 0 ? 0 : nb;
    r.nbf = n;
    r.eps_a = scf.ea.data();
    r.eps_b = scf.eb.data();
    r.C_a = pure_C.empty() ? scf.Ca.data() : pure_C[0].data();
    r.C_b = pure_C.empty() ? scf.Cb.data() : pure_C[1].data();
    r.ia = mol.bix.ia;
    r.lists = lists.data();
    r.npair = mol.ntt;
    r.store = store.data();
    std::vector<double> w(static_cast<size_t>(ov::mp2::requirement(1, ncore, na, r.nbeta, n)) + 16);
    r.work = w.data();
    r.work_words = static_cast<int64_t>(w.size());
    ov::mp2::Mp2Result out;
    drvmp2_(r, out);
    EXPECT_GE(out.status, 0);
    return out.energy;
  }

  Molecule mol;
  int32_t na, nb, ncore;
  ScfRun scf;
  std::vector<std::vector<double>> pure_C;  // the orbitals over the pure basis, once expanded
  std::vector<int32_t> shell_pairs;
  std::vector<double> B, work;
};

struct Mp2Run {
  double e2 = 0.0;
  int32_t status = 0;
  std::string text;
  int32_t exit_code = -1;
};

template <class F>
Mp2Run run(F f) {
  Mp2Run out;
  ov::testing::ExitTrap trap;
  OVSetExitCB(AbInitioExit);
  ov::testing::CapturedOutput text;
  try {
    f(out.e2, out.status);
  } catch (const ov::testing::ProcessEnd& e) {
    out.exit_code = e.code;
  }
  out.text = text.text();
  return out;
}

Mp2Run closed(const DirectMp2Request& r) {
  return run([&](double& e, int32_t& s) { drmp2_(r, e, s); });
}
Mp2Run open_shell(const DirectMp2Request& r) {
  return run([&](double& e, int32_t& s) { dump2_(r, e, s); });
}

System& water() {
  static System s({8, 1, 1}, kWater, "6-31G*", 0, 5, -1, 1);
  return s;
}
System& formaldehyde() {
  static System s({6, 8, 1, 1}, kFormaldehyde, "6-31G*", 0, 8, -1, 2);
  return s;
}

// Water and formaldehyde 6-31G*: E(HF) + E2 as psi4's E(MP2) (mp2_ref.txt),
// and E2 as the in-core driver's on the same orbitals within 1e-8.
TEST(drmp2, ClosedShellsMatchPsi4AndTheInCoreDriver) {
  struct Case {
    System* s;
    double psi4;
  } cases[] = {{&water(), -76.1966308025}, {&formaldehyde(), -114.1671645754}};
  for (const Case& c : cases) {
    const Mp2Run r = closed(c.s->request());
    ASSERT_EQ(r.exit_code, -1) << r.text;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "");  // print level 1: nothing
    EXPECT_NEAR(c.s->ehf() + r.e2, c.psi4, 1e-6);
    EXPECT_NEAR(r.e2, c.s->incore_e2(), 1e-8);
  }
}

}  // namespace
