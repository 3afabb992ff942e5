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
#include "utils/format.h"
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

  // The oracle's shells of the job's basis (pure d shells as pure) or of
  // its cartesian basis.
  std::vector<ov::oracle::Shell> shells(bool keep_pure) const {
    std::vector<ov::oracle::Shell> sh = mol.oracle_shells();
    if (keep_pure)
      for (size_t k = 0; k < sh.size(); ++k) sh[k].pure = mol.basis.shell_info[5 * k + 4];
    return sh;
  }

  // The UMP2 (closed shell: MP2) correlation energy by the plain sums over
  // the oracle's integrals, transformed one index at a time, with the
  // orbitals as the SCF gave them.
  double plain_e2() const {
    const bool uhf = nb >= 0;
    const ov::oracle::Tensor t = ov::oracle::eri_tensor(shells(true));
    const int32_t n = mol.n;
    const std::vector<double>& Ca = pure_C.empty() ? scf.Ca : pure_C[0];
    const std::vector<double>& Cb = pure_C.empty() ? scf.Cb : pure_C[1];
    // (pq|rs) over orbitals of spins (x, y): four quarter transformations.
    const auto mo = [&](const std::vector<double>& C1, const std::vector<double>& C2) {
      const size_t N = n;
      std::vector<double> a(t.v), b(a.size());
      const auto quarter = [&](const std::vector<double>& C, std::vector<double>& in, std::vector<double>& out) {
        // out[(q r s) p'] = sum_p C(p, p') in[p q r s]: rotates the index order.
        for (size_t p2 = 0; p2 < N; ++p2)
          for (size_t rest = 0; rest < N * N * N; ++rest) {
            double v = 0.0;
            for (size_t p = 0; p < N; ++p) v += C[p + N * p2] * in[p * N * N * N + rest];
            out[rest * N + p2] = v;
          }
        std::swap(in, out);
      };
      quarter(C1, a, b);
      quarter(C1, a, b);
      quarter(C2, a, b);
      quarter(C2, a, b);
      return a;  // (pq|rs) at ((p N + q) N + r) N + s
    };
    const auto at = [&](const std::vector<double>& v, int32_t p, int32_t q, int32_t r, int32_t s2) {
      return v[((static_cast<size_t>(p) * n + q) * n + r) * n + s2];
    };
    const int32_t nbe = uhf ? nb : na;
    const std::vector<double>& ea = scf.ea;
    const std::vector<double>& eb = uhf ? scf.eb : scf.ea;
    double e = 0.0;
    const std::vector<double> aa = mo(Ca, Ca), ab = mo(Ca, uhf ? Cb : Ca);
    if (!uhf) {
      for (int32_t i = ncore; i < na; ++i)
        for (int32_t j = ncore; j < na; ++j)
          for (int32_t a = na; a < n; ++a)
            for (int32_t b = na; b < n; ++b) {
              const double v = at(aa, i, a, j, b), x = at(aa, i, b, j, a);
              e += v * (2 * v - x) / (ea[i] + ea[j] - ea[a] - ea[b]);
            }
      return e;
    }
    const std::vector<double> bb = mo(Cb, Cb);
    const auto same = [&](const std::vector<double>& v, int32_t no, const std::vector<double>& eps) {
      double s2 = 0.0;
      for (int32_t i = ncore; i < no; ++i)
        for (int32_t j = i + 1; j < no; ++j)
          for (int32_t a = no; a < n; ++a)
            for (int32_t b = a + 1; b < n; ++b) {
              const double x = at(v, i, a, j, b) - at(v, i, b, j, a);
              s2 += x * x / (eps[i] + eps[j] - eps[a] - eps[b]);
            }
      return s2;
    };
    e = same(aa, na, ea) + same(bb, nbe, eb);
    for (int32_t i = ncore; i < na; ++i)
      for (int32_t j = ncore; j < nbe; ++j)
        for (int32_t a = na; a < n; ++a)
          for (int32_t b = nbe; b < n; ++b) {
            const double x = at(ab, i, a, j, b);
            e += x * x / (ea[i] + eb[j] - ea[a] - eb[b]);
          }
    return e;
  }

  // The in-core driver on the oracle's packed store over the same orbitals.
  double incore_e2() {
    const ov::oracle::Tensor t = ov::oracle::eri_tensor(shells(true));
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
    std::vector<double> w(static_cast<size_t>(ov::mp2::requirement(1, ncore, na, r.nbeta, n, nb >= 0)) + 16);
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


// PURED water 6-31G*: the store and sums over the 19 cartesian functions,
// the virtual orbitals ending at the 18th; psi4's E(MP2) with pure d.
TEST(drmp2, PureDShellsRunOverTheCartesianFunctions) {
  System s({8, 1, 1}, kWater, "6-31G*", 1, 5, -1, 1);
  ASSERT_EQ(s.mol.n, 18);
  ASSERT_EQ(s.mol.ncart, 19);
  s.expand_to_cartesian();
  const Mp2Run r = closed(s.request());
  ASSERT_EQ(r.exit_code, -1) << r.text;
  EXPECT_NEAR(s.ehf() + r.e2, -76.1937243017, 1e-6);
  EXPECT_NEAR(r.e2, s.incore_e2(), 1e-8);
}

std::string batch_line(int32_t first, int32_t last, const char* total, double e) {
  return "  Orbitals: " + ov::fmt::I(first, 3) + " -" + ov::fmt::I(last, 3) + " " + total +
         " MP2 energy contribution: " + ov::fmt::F(e, 17, 9);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t p = 0;
  for (size_t q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) out.push_back(text.substr(p, q - p));
  return out;
}

// Formaldehyde 6-31G* (ncart 34, 595 pairs, 6 correlated orbitals, 161840
// bytes a slab): room for 4 orbitals gives batches 3-6 and 7-8, the
// running total doubled; every limit from one orbital to all six gives the
// same energy.
TEST(drmp2, BatchesFollowTheMemoryLimit) {
  System& s = formaldehyde();
  ASSERT_EQ(s.mol.ncart, 34);
  ASSERT_EQ(s.mol.nttc, 595);
  DirectMp2Request r = s.request();
  const Mp2Run whole = closed(r);
  ASSERT_EQ(whole.exit_code, -1);
  r.memory_bytes = 4 * 161840;
  r.print = 3;
  const Mp2Run four = closed(r);
  const std::vector<std::string> lines = lines_of(four.text);
  ASSERT_EQ(lines.size(), 6u) << four.text;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "  RHF Direct MP2 procedure requested");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "  Up to   4 orbitals will be correlated simultaneously");
  EXPECT_EQ(lines[4].substr(0, 51), "  Orbitals:   3 -  6 total MP2 energy contribution:");
  EXPECT_EQ(lines[5], batch_line(7, 8, "total", four.e2));
  EXPECT_NEAR(four.e2, whole.e2, 1e-10);
  r.print = 2;
  for (int32_t nb = 1; nb <= 6; ++nb) {
    r.memory_bytes = nb * int64_t{161840};
    const Mp2Run b = closed(r);
    EXPECT_NEAR(b.e2, whole.e2, 1e-10) << nb;
    EXPECT_EQ(lines_of(b.text), (std::vector<std::string>{"", "  RHF Direct MP2 procedure requested", "",
                                                           "  Up to " + ov::fmt::I(nb, 3) +
                                                               " orbitals will be correlated simultaneously"}));
  }
}

// Water's closed shell through the open-shell driver: the same energy, one
// loop over the four correlated orbitals and no alpha-only pass.
TEST(dump2, ClosedShellGivesTheRestrictedEnergy) {
  System& s = water();
  DirectMp2Request r = s.request();
  const Mp2Run rhf = closed(r);
  r.nbeta = r.nalpha;
  r.Cb = r.Ca;
  r.eps_b = r.eps_a;
  r.print = 3;
  const Mp2Run uhf = open_shell(r);
  ASSERT_EQ(uhf.exit_code, -1) << uhf.text;
  EXPECT_NEAR(uhf.e2, rhf.e2, 1e-10);
  EXPECT_EQ(lines_of(uhf.text), (std::vector<std::string>{"", "  UHF Direct MP2 procedure requested", "",
                                                           "  Up to   4 orbitals will be correlated simultaneously",
                                                           batch_line(2, 5, "Total", uhf.e2)}));
}

// Open shells against psi4's UMP2 (direct_mp2_ref.txt), the plain sums
// and the in-core driver on the same orbitals: methyl; triplet H2, whose only correlated orbitals
// are alpha (no beta loop, its alpha-alpha term from the alpha-only pass);
// triplet CH2 at print level 3, the beta-occupied orbitals 2-3 first, then
// the alpha-only 4-5, the total running on.
TEST(dump2, OpenShellsMatchPsi4AndThePlainSums) {
  const struct Case {
    const char* what;
    std::vector<int32_t> z;
    std::vector<double> ang;
    const char* basis;
    int32_t na, nb, ncore;
    double psi4;
  } cases[] = {
      {"methyl", {6, 1, 1, 1}, kMethyl, "6-31G*", 5, 4, 1, -39.6687502123},
      {"triplet H2", {1, 1}, {0, 0, 0, 0, 0, 1.4 * kBohr}, "6-31G", 2, 0, 0, -0.7569545523},
      {"triplet CH2", {6, 1, 1}, {0, 0, 0, 0, 0.9923, 0.4212, 0, -0.9923, 0.4212}, "6-31G*", 5, 3, 1, -39.0032979052},
  };
  for (const Case& c : cases) {
    System s(c.z, c.ang, c.basis, 0, c.na, c.nb, c.ncore);
    DirectMp2Request r = s.request();
    r.print = 3;
    const Mp2Run u = open_shell(r);
    ASSERT_EQ(u.exit_code, -1) << c.what << u.text;
    EXPECT_EQ(u.status, 0);
    EXPECT_NEAR(s.ehf() + u.e2, c.psi4, 1e-6) << c.what;
    EXPECT_NEAR(u.e2, s.plain_e2(), 1e-8) << c.what;
    EXPECT_NEAR(u.e2, s.incore_e2(), 1e-8) << c.what;
    const std::vector<std::string> lines = lines_of(u.text);
    if (std::string(c.what) == "triplet CH2") {
      ASSERT_EQ(lines.size(), 6u) << u.text;
      EXPECT_EQ(lines[3], "  Up to   2 orbitals will be correlated simultaneously");
      EXPECT_EQ(lines[4].substr(0, 51), "  Orbitals:   2 -  3 Total MP2 energy contribution:");
      EXPECT_EQ(lines[5], batch_line(4, 5, "Total", u.e2));
    }
    if (std::string(c.what) == "triplet H2") {
      ASSERT_EQ(lines.size(), 5u) << u.text;
      EXPECT_EQ(lines[4], batch_line(1, 2, "Total", u.e2));
    }
  }
}

// Li+ 6-31G*: its one doubly occupied orbital is frozen, so E2 is 0 with
// status 0 and no store is taken, closed or open shell.
TEST(drmp2, NothingToCorrelateIsNoShortage) {
  System s({3}, {0, 0, 0}, "6-31G*", 0, 1, -1, 1);
  DirectMp2Request r = s.request();
  const int64_t total = ovmemq_(3);
  Mp2Run c = run([&](double& e, int32_t& st) {
    e = 5.0;
    drmp2_(r, e, st);
  });
  EXPECT_EQ(c.exit_code, -1);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.e2, 0.0);
  r.nbeta = 1;
  r.Cb = r.Ca;
  r.eps_b = r.eps_a;
  c = run([&](double& e, int32_t& st) {
    e = 5.0;
    dump2_(r, e, st);
  });
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.e2, 0.0);
  EXPECT_EQ(ovmemq_(3), total);
}

// Failure paths on water 6-31G* (19 cartesian functions, 190 pairs): a
// limit below one slab gives status -9 with E2 untouched; fewer than 20000
// free words behind the tables end the run with code 9 (20000 pass); a
// refused store while more than one orbital is asked for costs one orbital
// and nothing else; dump2_ asks for its trial block of both stores first.
TEST(drmp2, FailurePaths) {
  System& s = water();
  const int64_t slab_bytes = 8 * 19 * 190;
  DirectMp2Request r = s.request();
  const Mp2Run whole = closed(r);
  for (const bool uhf : {false, true}) {
    DirectMp2Request q = r;
    if (uhf) {
      q.nbeta = q.nalpha;
      q.Cb = q.Ca;
      q.eps_b = q.eps_a;
    }
    q.memory_bytes = (uhf ? 2 : 1) * slab_bytes - 1;
    const Mp2Run m = run([&](double& e, int32_t& st) {
      e = 5.0;
      uhf ? dump2_(q, e, st) : drmp2_(q, e, st);
    });
    EXPECT_EQ(m.exit_code, -1);
    EXPECT_EQ(m.status, -9);
    EXPECT_EQ(m.e2, 5.0);
  }

  // The tables: 4519 normalisation words, 42 and 21 integers, 6 x 4875
  // mask integers.
  const int64_t tables = 4519 + 22 + 11 + 14626;
  for (const int64_t spare : {int64_t{19999}, int64_t{20000}}) {
    DirectMp2Request q = s.request(tables + spare);
    const Mp2Run m = closed(q);
    if (spare < 20000) {
      EXPECT_EQ(m.exit_code, 9);
      const std::vector<std::string> l = lines_of(m.text);
      ASSERT_GE(l.size(), 3u);
      EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 3),
                (std::vector<std::string>{"", "  Not enough space for efficient direct MP2", ""}));
    } else {
      EXPECT_EQ(m.exit_code, -1) << m.text;
      EXPECT_NEAR(m.e2, whole.e2, 1e-10);
    }
  }

  r = s.request();
  r.print = 2;
  ov::alloc::fail_next_allocation();
  const Mp2Run shrunk = closed(r);
  EXPECT_EQ(shrunk.status, 0);
  EXPECT_NEAR(shrunk.e2, whole.e2, 1e-10);
  EXPECT_EQ(lines_of(shrunk.text).back(), "  Up to   3 orbitals will be correlated simultaneously");

  r.nbeta = r.nalpha;
  r.Cb = r.Ca;
  r.eps_b = r.eps_a;
  ov::alloc::fail_next_allocation();
  const Mp2Run trial = open_shell(r);
  EXPECT_EQ(trial.exit_code, -1) << trial.text;
  EXPECT_NEAR(trial.e2, whole.e2, 1e-10);
  EXPECT_EQ(lines_of(trial.text).back(), "  Up to   3 orbitals will be correlated simultaneously");
}

}  // namespace
