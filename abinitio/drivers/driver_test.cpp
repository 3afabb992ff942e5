// The in-core energy driver on psi4's AO integral fixtures: the driver
// computes the one-electron integrals, symmetry tables, orthogonaliser,
// guess and SCF itself; only the supermatrix comes from the fixture file,
// through this test's own store filler (the library's is not linked).
//
// References: psi4 1.3.2 (scf_type pk, symmetry c1, no reorientation), the
// energies and nuclear repulsions in the fixture files, written once by
// tools/psi4_dump_ints.py (see abinitio/scf/testdata/README.md).  The
// molecules are placed in bohr with psi4's own factor, so that the driver's
// one-electron integrals and the fixture's two-electron ones belong to one
// geometry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/drivers/single_point.h"
#include "abinitio/drivers/mp2_step.h"
#include "abinitio/mp2/drvmp2.h"
#include "abinitio/drivers/settings.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/scf/fock_direct.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/twoint/incore_store.h"
#include "abinitio/twoint/supermatrix.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace {

constexpr double kWaterHF = -74.96306312979314;   // psi4, water_sto3g.txt
constexpr double kMethylHF = -39.07670885511895;  // psi4, methyl_sto3g.txt
constexpr double kWaterEnuc = 9.188258413405288;  // psi4, water_sto3g.txt
constexpr double kPsi4Bohr = 0.52917721067;       // psi4 1.3.2, Angstrom per bohr
// The built-in STO-3G keeps the system's single-precision numbers, which
// moves E(HF) by up to 1e-7 from psi4's basis (measured with psi4 on the
// issue's nine cases); the converged figure itself is tighter than 1e-9.
constexpr double kTol = 1e-6;

// The (ij|kl) of a fixture file, every permutation filled.
struct EriTable {
  int n = 0;
  std::vector<double> v;
  double operator()(int i, int j, int k, int l) const {
    return v[(((i - 1) * n + (j - 1)) * n + (k - 1)) * static_cast<size_t>(n) + (l - 1)];
  }
};

EriTable read_eri(const std::string& name) {
  std::ifstream in(std::string(SCF_TESTDATA) + "/" + name + ".txt");
  EriTable t;
  std::string line;
  int64_t count = -1;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "nbf") ls >> t.n;
    if (key == "eri") {
      ls >> count;
      break;
    }
  }
  const int n = t.n;
  t.v.assign(static_cast<size_t>(n) * n * n * n, 0.0);
  for (int64_t c = 0; c < count && std::getline(in, line); ++c) {
    std::istringstream ls(line);
    int i, j, k, l;
    double x;
    ls >> i >> j >> k >> l >> x;
    for (auto [a, b] : {std::pair{i, j}, std::pair{j, i}})
      for (auto [p, q] : {std::pair{k, l}, std::pair{l, k}}) {
        t.v[(((a - 1) * n + (b - 1)) * n + (p - 1)) * static_cast<size_t>(n) + (q - 1)] = x;
        t.v[(((p - 1) * n + (q - 1)) * n + (a - 1)) * static_cast<size_t>(n) + (b - 1)] = x;
      }
  }
  EXPECT_EQ(count, [&] {
    const int64_t ntt = int64_t{n} * (n + 1) / 2;
    return ntt * (ntt + 1) / 2;
  }()) << name;
  return t;
}

const EriTable* g_eri = nullptr;
int g_store_calls = 0;

// The supermatrix of the current fixture: plain integrals over pairs of
// pairs, upper triangle by rows, and the pair offsets.
void fixture_store(const ov::twoint::TwoElectronRequest& r) {
  ++g_store_calls;
  ASSERT_NE(g_eri, nullptr);
  ASSERT_EQ(g_eri->n, r.nbf);
  const int64_t npair = r.npair;
  ov::twoint::set_pair_offsets(npair, r.offsets);
  std::vector<int> row(npair + 1), col(npair + 1);
  for (int i = 1; i <= r.nbf; ++i)
    for (int j = 1; j <= i; ++j) {
      row[ov::twoint::pair_index(i, j)] = i;
      col[ov::twoint::pair_index(i, j)] = j;
    }
  for (int64_t p = 1; p <= npair; ++p)
    for (int64_t q = p; q <= npair; ++q)
      r.store[ov::twoint::position(p, q, r.offsets) - 1] = (*g_eri)(row[p], col[p], row[q], col[q]);
}

struct Molecule {
  std::vector<int32_t> z;
  std::vector<double> xyz_ang;
  int32_t mult;
  const char* fixture;
};
const Molecule kWater = {ov::oracle::water_reference().z, ov::oracle::water_reference().xyz, 1, "water_sto3g"};
const Molecule kMethyl = {ov::oracle::methyl_reference().z, ov::oracle::methyl_reference().xyz, 2, "methyl_sto3g"};

// One driver call with every array the dispatch would give it.
struct DriverRun {
  ov::symmetry::SymmetryResult sym;
  BasisArrays basis;
  std::vector<double> xyz;  // bohr, as the symmetry search centred them
  int32_t iopt[kNumOptionWords] = {};
  double ropt[kNumOptionWords] = {};
  std::vector<double> work, eiga, cmoa, eigb, cmob, onee, grad;
  std::vector<int32_t> free_atoms;
  DriverArgs a;
  std::string text;
  int32_t exit_code = -1;  // set when the call ended the process

  DriverRun(const Molecule& m, bool use_sym, int64_t work_words = 400000, const char* basis_name = "STO-3G",
            double angstrom_per_bohr = kPsi4Bohr) {
    const int32_t natoms = static_cast<int32_t>(m.z.size());
    std::vector<double> bohr = m.xyz_ang;
    for (double& v : bohr) v /= angstrom_per_bohr;
    sym = ov::symmetry::find_symmetry(m.z, bohr);
    // The fixture's integrals are in the input frame: the search may only
    // have moved the molecule to its centre.
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(sym.qrc(r, c), r == c ? 1.0 : 0.0);
    xyz = sym.xyz;
    maxorbs = ov::basis::estimate_basis_limits(natoms, m.z.data(), false);
    basis.allocate(maxorbs);
    const int32_t flags[2] = {0, 0};
    getbas_(basis_name, flags, natoms, m.z.data(), basis.nshell, basis.shell_info.data(), basis.nprim,
            basis.EXX.data(), basis.CXX.data(), basis.nbf);
    const size_t n = static_cast<size_t>(basis.nbf);
    work.assign(static_cast<size_t>(work_words), 0.0);
    eiga.assign(n, 0.0);
    cmoa.assign(n * n, 0.0);
    eigb = eiga;
    cmob = cmoa;
    onee.assign(static_cast<size_t>(onee_scratch_words(natoms)), 0.0);
    grad.assign(3 * static_cast<size_t>(natoms), 7.0);
    free_atoms.assign(static_cast<size_t>(natoms), 1);
    // What the keyword reader, the option check and the set-up leave for a
    // job without keywords.
    iopt[kOptUhf] = m.mult > 1 ? 1 : 0;
    iopt[kOptNoDamp] = 1;
    iopt[kOptGuess] = 4;
    iopt[kOptSmallMem] = 1;
    iopt[kOptPrint] = 1;
    ropt[kRoptJkRatio] = 1.0;

    a.natoms = natoms;
    a.ian = m.z.data();
    a.coord = xyz.data();
    a.basis.nbf = basis.nbf;
    a.basis.nshell = basis.nshell;
    a.basis.shell_info = basis.shell_info.data();
    a.basis.nprim = basis.nprim;
    a.basis.EXX = basis.EXX.data();
    a.basis.CXX = basis.CXX.data();
    a.point_group.use_sym = use_sym;
    std::copy_n(use_sym ? sym.family.c_str() : "C1 ", 4, a.point_group.group);
    a.point_group.axis_order = use_sym ? sym.n : 1;
    a.point_group.nops = use_sym ? sym.nops : 1;
    a.point_group.atom_map = sym.atmap.data();
    a.point_group.op_mat = sym.ops.data();
    a.mult = m.mult;
    a.iopt = iopt;
    a.ropt = ropt;
    a.work = work.data();
    a.work_size = work_words;
    a.EIGA = eiga.data();
    a.CMOA = cmoa.data();
    a.EIGB = eigb.data();
    a.CMOB = cmob.data();
    a.onee_scr = onee.data();
    a.onee_scr_words = static_cast<int64_t>(onee.size());
    a.gradient = grad.data();
    a.free_atoms = free_atoms.data();
    a.job_kind = 1;
  }

  // One call of fn with the process end trapped and the output captured.
  template <class F>
  void run(F fn) {
    ov::testing::ExitTrap trap;
    OVSetExitCB(AbInitioExit);
    ov::testing::CapturedOutput out;
    sfsmalli_();
    srysinit_();
    vrysinit_();
    try {
      fn(a);
    } catch (const ov::testing::ProcessEnd& e) {
      exit_code = e.code;
    }
    text = out.text();
  }
  void call(const EriTable& eri) {
    ov::testing::ExitTrap trap;
    OVSetExitCB(AbInitioExit);
    ov::testing::CapturedOutput out;
    g_eri = &eri;
    sfsmalli_();
    try {
      orvaneincore_(a, fixture_store);
    } catch (const ov::testing::ProcessEnd& e) {
      exit_code = e.code;
    }
    g_eri = nullptr;
    text = out.text();
  }
  bool has_line(const std::string& want) const {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      if (l == want) return true;
    return false;
  }
  bool has_text(const std::string& want) const { return text.find(want) != std::string::npos; }
};

const EriTable& water_eri() {
  static const EriTable t = read_eri("water_sto3g");
  return t;
}
const EriTable& methyl_eri() {
  static const EriTable t = read_eri("methyl_sto3g");
  return t;
}

// The driver's own threshold by job kind whatever the keywords chose, and
// the DIIS start only when DIIS was given a value.
TEST(scf_settings, DecodedOnceFromTheWords) {
  int32_t iopt[kNumOptionWords] = {};
  double ropt[kNumOptionWords] = {};
  iopt[kOptConvSet] = 2;
  ropt[kRoptConv] = 1e-3;
  ropt[kRoptDiisStart] = 0.25;
  iopt[kOptMaxCycles] = 40;
  ropt[kRoptDamp] = 0.3;
  ScfSettings s = scf_settings(iopt, ropt, 1);
  EXPECT_EQ(s.conv_test, 1);
  EXPECT_EQ(s.convergence, 5e-6);
  EXPECT_EQ(s.diis_start, 1.0);
  EXPECT_EQ(s.max_cycles, 40);
  EXPECT_EQ(s.damping, 0.3);
  iopt[kOptDiisStart] = 1;
  s = scf_settings(iopt, ropt, 2);
  EXPECT_EQ(s.convergence, 1e-7);
  EXPECT_EQ(s.diis_start, 0.25);
}

// An MP2 gradient call converges down to a threshold set in the option
// record (the optimiser and the frequency step set 1e-8), never looser
// than a gradient's 1e-7; energies and Hartree-Fock gradients keep theirs.
TEST(scf_settings, MP2GradientsTakeTheRecordsTighterThreshold) {
  struct Case {
    int32_t mp2, kind, set;
    double conv, want;
  };
  for (const Case& c : {Case{3, 2, 1, 1e-8, 1e-8}, Case{3, 2, 0, 1e-8, 1e-7}, Case{3, 2, 1, 1e-5, 1e-7},
                        Case{4, 2, 2, 1e-9, 1e-9}, Case{3, 2, 1, 0.0, 1e-7}, Case{0, 2, 1, 1e-8, 1e-7},
                        Case{1, 1, 1, 1e-10, 1e-8}, Case{3, 1, 1, 1e-8, 5e-6}}) {
    int32_t iopt[kNumOptionWords] = {};
    double ropt[kNumOptionWords] = {};
    iopt[kOptMp2] = c.mp2;
    iopt[kOptConvSet] = c.set;
    ropt[kRoptConv] = c.conv;
    EXPECT_EQ(scf_settings(iopt, ropt, c.kind).convergence, c.want)
        << "MP2 " << c.mp2 << ", job kind " << c.kind << ", word " << c.set << " " << c.conv;
  }
}

TEST(orvaneincore, EnergiesMatchPsi4WithAndWithoutSymmetry) {
  struct Case {
    const char* what;
    const Molecule* mol;
    bool use_sym;
    int32_t abel, guess;
    double ref;
  };
  const Case cases[] = {
      {"water C2v, symmetry-adapted orbitals", &kWater, true, 0, 1, kWaterHF},
      {"water, no symmetry", &kWater, false, 0, 1, kWaterHF},
      {"water, diagonal operations only", &kWater, true, 1, 1, kWaterHF},
      {"water, Hueckel guess", &kWater, true, 0, 2, kWaterHF},
      {"methyl D3h, integral symmetry only", &kMethyl, true, 0, 1, kMethylHF},
      {"methyl, no symmetry", &kMethyl, false, 0, 1, kMethylHF},
      {"methyl, diagonal operations only", &kMethyl, true, 1, 2, kMethylHF},
  };
  std::vector<double> water;
  for (const Case& c : cases) {
    DriverRun r(*c.mol, c.use_sym);
    r.iopt[kOptAbel] = c.abel;
    r.iopt[kOptGuess] = c.guess;
    r.call(c.mol == &kWater ? water_eri() : methyl_eri());
    ASSERT_EQ(r.exit_code, -1) << c.what << "\n" << r.text;
    EXPECT_EQ(r.a.status, 0) << c.what;
    EXPECT_NEAR(r.a.energy, c.ref, kTol) << c.what;
    EXPECT_EQ(r.iopt[kOptConvSet], 0) << "the option record is only read";
    EXPECT_EQ(r.ropt[kRoptConv], 0.0);
    EXPECT_EQ(r.grad, std::vector<double>(r.grad.size(), 7.0)) << "an energy call leaves the gradient";
    if (c.mol == &kWater) water.push_back(r.a.energy);
    // Ascending orbital energies, and for the doublet a beta set of its own.
    EXPECT_TRUE(std::is_sorted(r.eiga.begin(), r.eiga.end())) << c.what;
    if (c.mol == &kMethyl) {
      EXPECT_NE(r.eiga, r.eigb) << c.what;
    }
  }
  // One Hamiltonian whichever symmetry path: the water geometry is exactly
  // C2v (the methyl fixture's 0.9344414 is D3h only to 1e-8).
  ASSERT_EQ(water.size(), 4u);
  const auto [lo, hi] = std::minmax_element(water.begin(), water.end());
  EXPECT_LT(*hi - *lo, 1e-9);
}

TEST(orvaneincore, VerboseOutputAndFreedBlocks) {
  // A first call lets the shared eigen-solver scratch grow to its size.
  DriverRun warm(kWater, true);
  warm.call(water_eri());
  DriverRun r(kWater, true);
  r.iopt[kOptPrint] = 2;
  const int64_t before = ovmemq_(1);
  r.call(water_eri());
  ASSERT_EQ(r.exit_code, -1) << r.text;
  EXPECT_EQ(ovmemq_(1), before) << "the OVEF blocks are freed";
  // No previous archive: the archive guess gives way to the core guess; the
  // option record keeps the guess asked for.
  EXPECT_TRUE(r.has_line(" Initial Wavfunction failed. Using core guess"));
  EXPECT_TRUE(r.has_line("  Core Guess"));
  EXPECT_EQ(r.iopt[kOptGuess], kGuessArchive);
  EXPECT_TRUE(r.has_text("  Nuclear Repulsion Energy = " + ov::fmt::F(kWaterEnuc, 17, 9) + "\n"));
  EXPECT_TRUE(r.has_text("\n\n  E(HF) = " + ov::fmt::F(r.a.energy, 17, 9) + "\n"));
  EXPECT_TRUE(r.has_line("   Routine    Cputime (secs)   Elapsed Time (secs)"));
  std::istringstream in(r.text);
  std::string grad_row;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("    GRAD     ", 0) == 0) grad_row = l;
  EXPECT_EQ(grad_row, "    GRAD          0.00               0.00");
}

// MP2 after the SCF: water STO-3G, E2 -0.0354671260 with one frozen
// orbital (psi4 1.3.2, abinitio/mp2/testdata/mp2_ref.txt; the fixture's
// geometry differs from the table's only in the last digits of the bohr
// factor), the same energy on the density path, the threshold of an MP2
// energy, the lines of print level 2 and every block given back.
TEST(orvaneincore, Mp2AfterTheScf) {
  int32_t io[kNumOptionWords] = {};
  const double ro[kNumOptionWords] = {};
  for (int32_t mode : {1, 2, 3}) {
    io[kOptMp2] = mode;
    EXPECT_EQ(scf_settings(io, ro, 1).convergence, mode == 3 ? 5e-6 : 1e-8) << mode;
  }
  DriverRun warm(kWater, true);
  warm.call(water_eri());
  double e2[2] = {0.0, 0.0};
  for (int32_t mode : {1, 2}) {
    DriverRun r(kWater, true);
    r.iopt[kOptMp2] = mode;
    r.iopt[kOptAbel] = 1;
    r.iopt[kOptPrint] = 2;
    const int64_t npair = r.a.basis.npair();
    std::vector<double> p2(static_cast<size_t>(npair), 7.0);
    r.a.P2A = p2.data();
    const int64_t before = ovmemq_(1);
    r.call(water_eri());
    ASSERT_EQ(r.exit_code, -1) << r.text;
    EXPECT_EQ(r.a.status, 0);
    EXPECT_EQ(ovmemq_(1), before) << "the OVEF blocks are freed";
    e2[mode - 1] = r.a.energy2 - r.a.energy;
    EXPECT_NEAR(e2[mode - 1], -0.0354671260, 1e-6) << mode;
    EXPECT_EQ(p2[0] == 7.0, mode == 1);
    const char* summary = mode == 1 ? "  Frozen-core MP2 energy correction computed\n"
                                    : "  Frozen-core MP2 energy and density corrections computed\n";
    EXPECT_TRUE(r.has_text(std::string(summary) + "\n  E(HF) = " + ov::fmt::F(r.a.energy, 17, 9) +
                           "\n  E(MP2) = " + ov::fmt::F(r.a.energy2, 17, 9) + "\n"))
        << r.text;
    const size_t scf = r.text.find("\n    SCF      "), mp2 = r.text.find("\n    MP2      ");
    EXPECT_NE(mp2, std::string::npos);
    EXPECT_LT(scf, mp2);
  }
  EXPECT_NEAR(e2[0], e2[1], 1e-12);
}

// A job whose work holds the SCF but not MP2's plan: at the least work the
// SCF runs in (found by bisection), the density path's plan does not fit
// in what the SCF leaves; the driver returns -1 after the messages, with no
// E(MP2) line and every block given back.  The probes of the bisection run
// in child processes: a probe that ends the job leaves its blocks behind,
// as the process end would.
TEST(orvaneincore, Mp2ShortOfWork) {
  auto setup = [](int64_t words, int32_t mp2) {
    auto r = std::make_unique<DriverRun>(kWater, true, words);
    r->iopt[kOptMp2] = mp2;
    r->iopt[kOptAbel] = 1;
    r->iopt[kOptPrint] = 2;
    return r;
  };
  auto scf_runs = [&](int64_t words) {
    const pid_t pid = fork();
    if (pid == 0) {
      const auto r = setup(words, 0);
      r->call(water_eri());
      _exit(r->exit_code == -1 ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  };
  int64_t lo = 1, hi = 400000;  // the SCF fails at lo, runs at hi
  ASSERT_TRUE(scf_runs(hi));
  while (hi - lo > 1) {
    const int64_t mid = (lo + hi) / 2;
    (scf_runs(mid) ? hi : lo) = mid;
  }
  // A first call lets the shared eigen-solver scratch grow to its size.
  DriverRun warm(kWater, true);
  warm.call(water_eri());
  std::vector<double> p2(28);
  const auto r = setup(hi, 2);
  r->a.P2A = p2.data();
  const int64_t before = ovmemq_(1);
  r->call(water_eri());
  ASSERT_EQ(r->exit_code, -1) << r->text;
  EXPECT_EQ(r->a.status, -1);
  EXPECT_EQ(r->a.energy2, 0.0);
  EXPECT_EQ(ovmemq_(1), before);
  EXPECT_TRUE(r->has_text("\n  MP2 calculation requires "));
  EXPECT_TRUE(r->has_line("  ***ERROR*** Not enough memory to carry out MP2 request"));
  EXPECT_FALSE(r->has_text("E(MP2)"));
  EXPECT_FALSE(r->has_text("  E(HF) = "));
}

// Too little work for MP2: drvmp2_'s shortage message, then the step's
// error line and status -1 with no energy.
TEST(incore_mp2_step, ShortWorkIsAStatus) {
  const int32_t nbf = 7, npair = 28;
  std::vector<int32_t> ia(nbf * nbf), lists(2 * npair);
  get1a_(nbf, npair, ia.data(), lists.data());
  ov::basis::BasisIndex bix;
  bix.ia = ia.data();
  bix.lists = lists.data();
  std::vector<double> store(npair * (npair + 1) / 2, 0.0), eps(nbf), C(nbf * nbf, 0.0);
  for (int32_t p = 0; p < nbf; ++p) eps[p] = p < 5 ? -1.0 + 0.1 * p : 0.5 + 0.1 * p;
  for (int32_t p = 0; p < nbf; ++p) C[p * nbf + p] = 1.0;
  std::vector<int64_t> off(npair);
  const int32_t ian[3] = {8, 1, 1};
  int32_t io[kNumOptionWords] = {};
  io[kOptMp2] = 1;
  DriverArgs a;
  a.natoms = 3;
  a.ian = ian;
  a.basis.nbf = nbf;
  a.iopt = io;
  a.EIGA = eps.data();
  a.CMOA = C.data();
  const int64_t need = ov::mp2::requirement(1, 1, 5, 0, nbf);
  std::vector<double> work(static_cast<size_t>(need));
  ov::testing::CapturedOutput out;
  auto step = [&](int64_t words) {
    return ov::drivers::incore_mp2_step(a, {false, 5, 0, &bix, store.data(), off.data(), work.data(), words}, nullptr,
                                        nullptr);
  };
  const ov::drivers::Mp2StepOutcome short_run = step(need - 3);
  EXPECT_EQ(short_run.status, -1);
  EXPECT_EQ(short_run.ecorr, 0.0);
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"", "  MP2 calculation requires          4 additional doublewords"
                                                       " to continue",
                                                   "", "", "  ***ERROR*** Not enough memory to carry out MP2 request",
                                                   ""}));
  const ov::drivers::Mp2StepOutcome full = step(need);
  EXPECT_EQ(full.status, need);
  EXPECT_EQ(full.ecorr, 0.0) << "zero integrals";
}

TEST(orvaneincore, UnconvergedScfReturnsItsStatus) {
  DriverRun r(kWater, true);
  r.iopt[kOptMaxCycles] = 2;  // MAXCYCLE=2
  r.iopt[kOptGuess] = 1;
  r.iopt[kOptPrint] = 2;
  r.call(water_eri());
  ASSERT_EQ(r.exit_code, -1) << r.text;
  EXPECT_EQ(r.a.status, -29);
  EXPECT_LT(r.a.energy, -70.0) << "nuclear repulsion plus the last electronic energy";
  EXPECT_TRUE(r.has_text("  SCF failed.  Converged to "));
  EXPECT_FALSE(r.has_text("E(HF) = "));
  EXPECT_FALSE(r.has_text("Routine    Cputime"));
}

TEST(orvaneincore, StartingOrbitalsAtPrintLevelFour) {
  DriverRun r(kMethyl, true);
  r.iopt[kOptPrint] = 4;
  r.iopt[kOptGuess] = 1;
  r.call(methyl_eri());
  ASSERT_EQ(r.exit_code, -1) << r.text;
  const size_t alpha = r.text.find(" Initial Guess Molecular Orbitals:\n\n\n");
  const size_t beta = r.text.find(" Initial Beta Molecular Orbitals:\n\n\n");
  ASSERT_NE(alpha, std::string::npos);
  ASSERT_NE(beta, std::string::npos);
  // 5 alpha and 4 beta columns of 8 rows, one group each.
  std::istringstream in(r.text.substr(alpha));
  std::string l;
  for (int k = 0; k < 3; ++k) std::getline(in, l);
  std::getline(in, l);
  EXPECT_EQ(l.size(), 1u + 5 * 12);
  std::istringstream inb(r.text.substr(beta));
  for (int k = 0; k < 4; ++k) std::getline(inb, l);
  EXPECT_EQ(l.size(), 1u + 4 * 12);
}

TEST(orvaneincore, SkippedGuessStartsFromTheOrbitalsGiven) {
  DriverRun first(kWater, true);
  first.iopt[kOptGuess] = 1;
  first.call(water_eri());
  DriverRun again(kWater, true);
  again.iopt[kOptSkipGuess] = 1;
  again.iopt[kOptPrint] = 2;
  again.cmoa = first.cmoa;
  again.call(water_eri());
  ASSERT_EQ(again.exit_code, -1) << again.text;
  EXPECT_FALSE(again.has_text("Guess"));
  EXPECT_NEAR(again.a.energy, first.a.energy, 1e-9);
}

// The FORMSV-failed flag belongs to the job: a job whose blocked
// orthogonalisation failed before orthogonalises over the whole basis (same
// Hamiltonian, same energy) and keeps its flag; a new job starts without it,
// whatever ran before it in the process.
TEST(orvaneincore, FormsvFlagIsTheJobs) {
  DriverRun failed(kWater, true);
  failed.a.formsv_failed = true;
  failed.call(water_eri());
  ASSERT_EQ(failed.exit_code, -1) << failed.text;
  EXPECT_EQ(failed.a.status, 0);
  EXPECT_NEAR(failed.a.energy, kWaterHF, kTol);
  EXPECT_TRUE(failed.a.formsv_failed);
  DriverRun fresh(kWater, true);
  EXPECT_FALSE(fresh.a.formsv_failed);
  fresh.call(water_eri());
  ASSERT_EQ(fresh.exit_code, -1) << fresh.text;
  EXPECT_FALSE(fresh.a.formsv_failed);
  EXPECT_NEAR(fresh.a.energy, failed.a.energy, 1e-9);
}

TEST(orvaneincore, RefusedCalls) {
  struct Case {
    const char* what;
    int32_t mult, charge;
    int64_t work, onee;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"a doublet of ten electrons", 2, 0, 400000, -1, 1,
       "  ***ERROR*** Spin Multiplicity inconsistent with the number of electrons"},
      {"work array too small", 1, 0, 200, -1, 9, "EXTRAMEM"},
      {"one-electron scratch too small", 1, 0, 400000, 3, 9, "EXTRAMEM"},
  };
  for (const Case& c : cases) {
    DriverRun r(kWater, true, c.work);
    r.a.mult = c.mult;
    r.a.charge = c.charge;
    if (c.onee >= 0) r.a.onee_scr_words = c.onee;
    g_store_calls = 0;
    r.call(water_eri());
    EXPECT_EQ(r.exit_code, c.code) << c.what;
    EXPECT_TRUE(r.has_text(c.text)) << c.what << "\n" << r.text;
    EXPECT_EQ(g_store_calls, 0) << c.what;
  }
}

}  // namespace

namespace {

// The listing of each driver: the hybrid timing table, the direct SCF's
// cycle header, the in-core one.
const char* const kHybridRow = " In-core SCF  ";
const char* const kDirectHeader = "DIIS Acurcy (minutes)";

}  // namespace

TEST(ovef2, EachModelRunsItsDriver) {
  const struct {
    int32_t model;
    bool hybrid, direct;
  } cases[] = {{1, false, true}, {2, true, true}, {0, false, false}, {3, false, false}, {7, false, false}};
  for (const auto& c : cases) {
    DriverRun r(kWater, true);
    r.iopt[kOptPrint] = 2;
    r.run([&](DriverArgs& a) { ovef2_(c.model, 1, a); });
    ASSERT_EQ(r.exit_code, -1) << c.model << "\n" << r.text;
    EXPECT_EQ(r.a.status, 0) << c.model;
    EXPECT_NEAR(r.a.energy, kWaterHF, kTol) << c.model;
    EXPECT_EQ(r.has_text(kHybridRow), c.hybrid) << c.model;
    EXPECT_EQ(r.has_text(kDirectHeader), c.direct) << c.model;
  }
  // An open shell under the hybrid model runs direct.
  DriverRun m(kMethyl, true);
  m.iopt[kOptPrint] = 2;
  m.run([](DriverArgs& a) { ovef2_(2, 1, a); });
  ASSERT_EQ(m.exit_code, -1) << m.text;
  EXPECT_NEAR(m.a.energy, kMethylHF, kTol);
  EXPECT_TRUE(m.has_text(kDirectHeader));
  EXPECT_FALSE(m.has_text(kHybridRow));
}

// Every entry point fills the gradient of a gradient call, one gradient
// for all (gradient_test checks it against psi4); the atoms' rows add to
// zero.
TEST(ovef2, GradientCallsFillTheGradient) {
  void (*const drivers[])(DriverArgs&) = {
      [](DriverArgs& a) { ovef2_(1, 2, a); }, [](DriverArgs& a) { ovef2_(3, 2, a); },
      [](DriverArgs& a) { ovef2_(2, 2, a); },
      [](DriverArgs& a) { a.job_kind = 2; orvanedirect_(a); },
      [](DriverArgs& a) { a.job_kind = 2; orvanehybrid_(a); },
      [](DriverArgs& a) { a.job_kind = 2; orvaneincore_(a); }};
  vrysinitg_();
  if (onedrv_scratch.n < 8) onedrv_0_(8);
  std::vector<double> first;
  for (auto* d : drivers) {
    DriverRun r(kWater, true);
    r.run(d);
    ASSERT_EQ(r.exit_code, -1) << r.text;
    if (first.empty()) first = r.grad;
    for (size_t k = 0; k < first.size(); ++k) EXPECT_NEAR(r.grad[k], first[k], 1e-6) << k;
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(r.grad[q] + r.grad[3 + q] + r.grad[6 + q], 0.0, 1e-9);
  }
  EXPECT_GT(std::fabs(first[2]), 0.05);  // O z of water STO-3G: psi4 0.0610
}

TEST(orvanehybrid, RefusesAnOpenShell) {
  DriverRun r(kMethyl, true);
  r.run([](DriverArgs& a) { orvanehybrid_(a); });
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.has_line("  ***ERROR*** The hybrid memory model applies to closed-shell jobs only"));
}

// The direct driver hands the rest of the work array to the direct SCF:
// 20000 free words still run, in batches (more than one in the first
// cycle, where the whole starting density is contracted), one word less
// ends the job.
TEST(orvanedirect, FreeSpaceOfTheDirectScf) {
  DriverRun full(kWater, true, 4000000, "6-31G*");
  full.run([](DriverArgs& a) { orvanedirect_(a); });
  ASSERT_EQ(full.exit_code, -1) << full.text;
  ASSERT_EQ(full.a.status, 0);
  // The smallest work array that runs, found by bisection on the exit,
  // must leave the direct SCF exactly its 20000-word minimum.
  int64_t lo = 1000, hi = 4000000;  // lo ends the job, hi runs
  auto ends = [&](int64_t words) {
    DriverRun r(kWater, true, words, "6-31G*");
    r.run([](DriverArgs& a) { orvanedirect_(a); });
    return r.exit_code == 9;
  };
  while (hi - lo > 1) {
    const int64_t mid = (lo + hi) / 2;
    (ends(mid) ? lo : hi) = mid;
  }
  DriverRun last(kWater, true, hi, "6-31G*");
  last.run([](DriverArgs& a) { orvanedirect_(a); });
  ASSERT_EQ(last.exit_code, -1) << last.text;
  EXPECT_NEAR(last.a.energy, full.a.energy, 1e-9);
  // The first cycle alone (MAXCYCLE=1): its batches at the least space and
  // with room to spare.
  int64_t flushes[2] = {};
  for (int k = 0; k < 2; ++k) {
    DriverRun one(kWater, true, k == 0 ? hi : 4000000, "6-31G*");
    ov::scf::DirectFockCounters counts;
    one.a.direct_counters = &counts;
    one.iopt[kOptMaxCycles] = 1;
    one.run([](DriverArgs& a) { orvanedirect_(a); });
    ASSERT_EQ(one.exit_code, -1) << one.text;
    EXPECT_EQ(one.a.status, -29);
    flushes[k] = counts.flushes;
  }
  EXPECT_GT(flushes[0], 1);
  EXPECT_GT(flushes[0], flushes[1]) << "the least space forces smaller batches";
  DriverRun short_run(kWater, true, lo, "6-31G*");
  short_run.run([](DriverArgs& a) { orvanedirect_(a); });
  EXPECT_EQ(short_run.exit_code, 9);
  EXPECT_TRUE(short_run.has_line("  available space:    19999 words")) << short_run.text;
}

namespace {

// psi4 1.3.2 at the engine's 0.529177249 Angstrom per bohr, cartesian d
// (abinitio/testdata/hf_energies.txt, direct_energies.txt).
constexpr double kEngineBohr = 0.529177249;
constexpr double kWater631gs = -76.0104961725;
constexpr double kMethyl321g = -39.3424956596;
// Water 6-31G(2D) with oxygen's d shell of exponent 1.6 pure and that of
// 0.4 cartesian (24 functions): an RHF over psi4 1.3.2's cartesian
// integrals with that shell taken to its five pure combinations, which
// gives psi4's own all-cartesian and all-pure energies to 1e-10
// (testdata/mixed_pure_d.psi4 and .txt).
constexpr double kWaterMixedD = -76.0140715340;
constexpr double kUntouched = 12345.0;

// oveg_'s record over the arrays of run r, with the words of an energy
// call: the density test at 5e-6, the memory model given.
OvegArgs single_point_record(DriverRun& r, int32_t model) {
  r.iopt[kOptConvSet] = 1;
  r.ropt[kRoptConv] = 5e-6;
  r.iopt[kOptModel] = model;
  OvegArgs o;
  o.natoms = r.a.natoms;
  o.ian = r.a.ian;
  o.coord = r.a.coord;
  o.basis = r.a.basis;
  o.point_group = r.a.point_group;
  o.charge = r.a.charge;
  o.mult = r.a.mult;
  o.iopt = r.iopt;
  o.ropt = r.ropt;
  o.work = r.a.work;
  o.work_size = r.a.work_size;
  o.energy[1] = kUntouched;
  o.EIGA = r.a.EIGA;
  o.CMOA = r.a.CMOA;
  o.EIGB = r.a.EIGB;
  o.CMOB = r.a.CMOB;
  o.onee_scr = r.a.onee_scr;
  o.onee_scr_words = r.a.onee_scr_words;
  return o;
}

// The timing rows of a listing, label and both columns.
std::vector<std::string> timing_lines(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  bool table = false;
  for (std::string l; std::getline(in, l);) {
    if (l == "   -------    --------------   -------------------") table = true;
    if (table && l.size() == 41) rows.push_back(l);
  }
  return rows;
}

}  // namespace

// Both models give the energy drivers' energy and psi4's, with the MP2
// row at 0.00 and E(MP2) untouched; the direct one has no TWOE phase.
TEST(oveg, EnergyOfEachModel) {
  const struct {
    const Molecule* mol;
    const char* basis;
    double ref;
  } molecules[] = {{&kWater, "6-31G*", kWater631gs}, {&kMethyl, "3-21G", kMethyl321g}};
  // A first call lets the shared eigen-solver scratch grow to its size.
  DriverRun warm(kWater, true, 1000000, "6-31G*", kEngineBohr);
  warm.run([](DriverArgs& a) { orvaneincore_(a); });
  for (const auto& mol : molecules)
    for (int32_t model : {0, 1}) {
      const std::string what = std::string(mol.basis) + (model ? " direct" : " in core");
      DriverRun driver(*mol.mol, true, 1000000, mol.basis, kEngineBohr);
      driver.run([&](DriverArgs& a) { model ? orvanedirect_(a) : orvaneincore_(a); });
      ASSERT_EQ(driver.exit_code, -1) << what << driver.text;

      DriverRun r(*mol.mol, true, 1000000, mol.basis, kEngineBohr);
      r.iopt[kOptPrint] = 2;
      OvegArgs o = single_point_record(r, model);
      const int64_t before = ovmemq_(1);
      r.run([&](DriverArgs&) { oveg_(o); });
      ASSERT_EQ(r.exit_code, -1) << what << "\n" << r.text;
      EXPECT_EQ(ovmemq_(1), before) << what << ": the OVEG blocks are freed";
      EXPECT_EQ(o.status, 0) << what;
      EXPECT_NEAR(o.energy[0], driver.a.energy, 1e-9) << what;
      EXPECT_NEAR(o.energy[0], mol.ref, 1e-6) << what;
      EXPECT_EQ(o.energy[1], kUntouched) << what;
      EXPECT_FALSE(o.formsv_failed) << what;
      EXPECT_EQ(r.ropt[kRoptConv], 5e-6) << "the option words are only read";
      EXPECT_EQ(r.has_text(kDirectHeader), model == 1) << what;
      // Its own fallback line after the archive guess (there is no
      // previous archive here), not the energy drivers'.
      EXPECT_TRUE(r.has_line(" Initial Wavefunction failed. Using core guess")) << what;
      EXPECT_FALSE(r.has_text("Wavfunction")) << what;
      EXPECT_TRUE(r.has_text("\n\n  E(HF) = " + ov::fmt::F(o.energy[0], 17, 9) + "\n")) << what;
      EXPECT_FALSE(r.has_text("E(MP2)")) << what;
      const std::vector<std::string> rows = timing_lines(r.text);
      ASSERT_EQ(rows.size(), 5u) << what << "\n" << r.text;
      const char* const labels[] = {" ONEE     ", " TWOE     ", " SCF      ", " MP2      ", " Total    "};
      for (size_t k = 0; k < 5; ++k) EXPECT_EQ(rows[k].substr(0, 13), std::string("   ") + labels[k]) << what;
      EXPECT_EQ(rows[3], "    MP2           0.00               0.00") << what;
      if (model == 1) {
        EXPECT_EQ(rows[1], "    TWOE          0.00               0.00") << what;
      }
    }
}

// The SCF converges by the test and threshold the caller left in the words.
TEST(oveg, ConvergesToTheCallersThreshold) {
  int32_t cycles[2] = {};
  double energy[2] = {};
  const double thresholds[2] = {5e-6, 1e-2};
  for (int k = 0; k < 2; ++k) {
    DriverRun r(kWater, true, 1000000, "3-21G", kEngineBohr);
    r.iopt[kOptPrint] = 2;
    OvegArgs o = single_point_record(r, 1);
    r.ropt[kRoptConv] = thresholds[k];
    r.run([&](DriverArgs&) { oveg_(o); });
    ASSERT_EQ(r.exit_code, -1) << r.text;
    const size_t at = r.text.find("  RMS Density converged to ");
    ASSERT_NE(at, std::string::npos) << r.text;
    const size_t in = r.text.find(" in ", at);
    cycles[k] = std::stoi(r.text.substr(in + 4, 3));
    energy[k] = o.energy[0];
  }
  EXPECT_LT(cycles[1], cycles[0]);
  EXPECT_GT(std::fabs(energy[1] - energy[0]), 1e-9);
  EXPECT_LT(std::fabs(energy[1] - energy[0]), 1e-3);
}

// Each shell's own pure mark counts, and the caller's shell records come
// back as they went in.
TEST(oveg, MixedPureAndCartesianDShells) {
  auto mixed = [](DriverRun& r) {
    int pure = 0;
    for (int32_t s = 1; s <= r.basis.nshell; ++s)
      if (r.basis.type(s) == 2 && std::fabs(r.basis.exponent(r.basis.first(s)) - 1.6) < 1e-6) {
        r.basis.shell_info[5 * (s - 1) + 4] = 1;
        ++pure;
      }
    ASSERT_EQ(pure, 1);
    r.a.basis.nbf = --r.basis.nbf;
    ASSERT_EQ(r.a.basis.nbf, 24);
  };
  DriverRun driver(kWater, true, 2000000, "6-31G(2D)", kEngineBohr);
  mixed(driver);
  driver.run([](DriverArgs& a) { orvaneincore_(a); });
  ASSERT_EQ(driver.exit_code, -1) << driver.text;
  EXPECT_NEAR(driver.a.energy, kWaterMixedD, 1e-6);
  for (int32_t model : {0, 1}) {
    DriverRun r(kWater, true, 2000000, "6-31G(2D)", kEngineBohr);
    mixed(r);
    const std::vector<int32_t> shells = r.basis.shell_info;
    OvegArgs o = single_point_record(r, model);
    r.run([&](DriverArgs&) { oveg_(o); });
    ASSERT_EQ(r.exit_code, -1) << model << "\n" << r.text;
    EXPECT_EQ(r.basis.shell_info, shells) << model;
    EXPECT_EQ(o.status, 0) << model;
    EXPECT_NEAR(o.energy[0], kWaterMixedD, 1e-6) << model;
    if (model == 0) {
      EXPECT_NEAR(o.energy[0], driver.a.energy, 1e-9);
    }
  }
}

// MP2 in core: water 6-31G* at the engine's geometry, E(MP2) as psi4's
// (-76.1966308025, abinitio/mp2/testdata/mp2_ref.txt) and as the in-core
// energy driver's, energy only and with the density, which matches the
// driver's too; the E(MP2) line and a timed MP2 row at print level 2.
TEST(oveg, Mp2InCore) {
  DriverRun warm(kWater, true, 1000000, "6-31G*", kEngineBohr);
  warm.run([](DriverArgs& a) { orvaneincore_(a); });
  for (int32_t mode : {1, 2}) {
    DriverRun driver(kWater, true, 1000000, "6-31G*", kEngineBohr);
    driver.iopt[kOptMp2] = mode;
    driver.iopt[kOptAbel] = 1;
    const size_t npair = static_cast<size_t>(driver.a.basis.npair());
    std::vector<double> p2_driver(npair, 0.0), p2(npair, kUntouched);
    driver.a.P2A = p2_driver.data();
    driver.run([](DriverArgs& a) { orvaneincore_(a); });
    ASSERT_EQ(driver.exit_code, -1) << driver.text;

    DriverRun r(kWater, true, 1000000, "6-31G*", kEngineBohr);
    r.iopt[kOptPrint] = 2;
    r.iopt[kOptMp2] = mode;
    r.iopt[kOptAbel] = 1;
    OvegArgs o = single_point_record(r, 0);
    r.ropt[kRoptConv] = 1e-8;
    o.mp2_density_a = p2.data();
    const int64_t before = ovmemq_(1);
    r.run([&](DriverArgs&) { oveg_(o); });
    ASSERT_EQ(r.exit_code, -1) << r.text;
    EXPECT_EQ(ovmemq_(1), before) << "the OVEG blocks are freed";
    EXPECT_EQ(o.status, 0);
    EXPECT_NEAR(o.energy[1], -76.1966308025, 1e-6) << mode;
    EXPECT_NEAR(o.energy[1], driver.a.energy2, 1e-9) << mode;
    EXPECT_TRUE(r.has_text("\n  E(HF) = " + ov::fmt::F(o.energy[0], 17, 9) + "\n  E(MP2) = " +
                           ov::fmt::F(o.energy[1], 17, 9) + "\n"));
    const std::vector<std::string> rows = timing_lines(r.text);
    ASSERT_EQ(rows.size(), 5u) << r.text;
    EXPECT_EQ(rows[3].substr(0, 13), "    MP2      ");
    for (size_t k = 0; k < npair; ++k) {
      if (mode == 2) {
        ASSERT_NEAR(p2[k], p2_driver[k], 1e-9) << k;
      } else {
        ASSERT_EQ(p2[k], kUntouched) << k;
      }
    }
  }
}

// Open-shell MP2 in core: methyl 6-31G* at the engine's geometry, E(UMP2)
// as psi4's (-39.6687502123, abinitio/mp2/testdata/ump2_ref.txt) and as the
// in-core energy driver's, energy only and with the density; both density
// corrections come back and match the driver's.
TEST(oveg, Ump2InCore) {
  for (int32_t mode : {1, 2}) {
    DriverRun driver(kMethyl, true, 1000000, "6-31G*", kEngineBohr);
    driver.iopt[kOptMp2] = mode;
    driver.iopt[kOptAbel] = 1;
    const size_t npair = static_cast<size_t>(driver.a.basis.npair());
    std::vector<double> pa_driver(npair, kUntouched), pb_driver(npair, kUntouched);
    driver.a.P2A = pa_driver.data();
    driver.a.P2B = pb_driver.data();
    driver.run([](DriverArgs& a) { orvaneincore_(a); });
    ASSERT_EQ(driver.exit_code, -1) << driver.text;
    EXPECT_NEAR(driver.a.energy2, -39.6687502123, 1e-6) << mode;

    DriverRun r(kMethyl, true, 1000000, "6-31G*", kEngineBohr);
    r.iopt[kOptMp2] = mode;
    r.iopt[kOptAbel] = 1;
    OvegArgs o = single_point_record(r, 0);
    r.ropt[kRoptConv] = 1e-8;
    std::vector<double> pa(npair, kUntouched), pb(npair, kUntouched);
    o.mp2_density_a = pa.data();
    o.mp2_density_b = pb.data();
    const int64_t before = ovmemq_(1);
    r.run([&](DriverArgs&) { oveg_(o); });
    ASSERT_EQ(r.exit_code, -1) << r.text;
    EXPECT_EQ(ovmemq_(1), before) << "the OVEG blocks are freed";
    EXPECT_EQ(o.status, 0);
    EXPECT_NEAR(o.energy[0], -39.5589018746, 1e-6);
    EXPECT_NEAR(o.energy[1], -39.6687502123, 1e-6) << mode;
    EXPECT_NEAR(o.energy[1], driver.a.energy2, 1e-9) << mode;
    for (size_t k = 0; k < npair; ++k) {
      if (mode == 2) {
        ASSERT_NEAR(pa[k], pa_driver[k], 1e-9) << k;
        ASSERT_NEAR(pb[k], pb_driver[k], 1e-9) << k;
      } else {
        ASSERT_EQ(pa[k], kUntouched) << k;
        ASSERT_EQ(pb[k], kUntouched) << k;
      }
    }
    if (mode == 2) {
      EXPECT_NE(pa, pb);
    }
  }
}

// The direct MP2 step: water 6-31G* at the engine's geometry through the
// direct and hybrid energy drivers and through oveg_ on the direct and
// hybrid models gives psi4's E(MP2) (-76.1966308025, mp2_ref.txt) and the
// in-core oveg_'s within 1e-7; methyl 6-31G* through orvanedirect_ and
// oveg_ psi4's UMP2 (-39.6687502123, mp2/testdata/direct_mp2_ref.txt).  A
// MEMORY limit of 0 bytes gives status -9 after the error line.
TEST(oveg, Mp2DirectOnEveryModelButInCore) {
  const auto setup = [](DriverRun& r, int32_t model) {
    r.iopt[kOptMp2] = 1;
    r.iopt[kOptAbel] = 1;
    r.iopt[kOptMemory] = 15728640;
    r.iopt[kOptModel] = model;
  };
  double incore = 0.0;
  {
    // The first direct run builds the tables that live for the process.
    DriverRun warm(kWater, true, 1000000, "6-31G*", kEngineBohr);
    setup(warm, 1);
    OvegArgs o = single_point_record(warm, 1);
    warm.run([&](DriverArgs&) { oveg_(o); });
  }
  for (int32_t model : {0, 1, 2}) {
    DriverRun r(kWater, true, 1000000, "6-31G*", kEngineBohr);
    setup(r, model);
    OvegArgs o = single_point_record(r, model);
    r.ropt[kRoptConv] = 1e-8;
    const int64_t before = ovmemq_(1);
    r.run([&](DriverArgs&) { oveg_(o); });
    ASSERT_EQ(r.exit_code, -1) << r.text;
    EXPECT_EQ(ovmemq_(1), before);
    EXPECT_EQ(o.status, 0);
    EXPECT_NEAR(o.energy[1], -76.1966308025, 1e-6) << model;
    if (model == 0) incore = o.energy[1];
    EXPECT_NEAR(o.energy[1], incore, 1e-7) << model;
  }
  for (int32_t model : {1, 2}) {
    DriverRun r(kWater, true, 1000000, "6-31G*", kEngineBohr);
    setup(r, model);
    r.ropt[kRoptConv] = 1e-8;
    r.run([](DriverArgs& a) { a.iopt[kOptModel] == 1 ? orvanedirect_(a) : orvanehybrid_(a); });
    ASSERT_EQ(r.exit_code, -1) << r.text;
    EXPECT_EQ(r.a.status, 0);
    EXPECT_NEAR(r.a.energy2, incore, 1e-7) << model;
  }
  {
    DriverRun r(kMethyl, true, 1000000, "6-31G*", kEngineBohr);
    setup(r, 1);
    r.run([](DriverArgs& a) { orvanedirect_(a); });
    ASSERT_EQ(r.exit_code, -1) << r.text;
    EXPECT_NEAR(r.a.energy2, -39.6687502123, 1e-6);
    DriverRun p(kMethyl, true, 1000000, "6-31G*", kEngineBohr);
    setup(p, 1);
    OvegArgs o = single_point_record(p, 1);
    p.ropt[kRoptConv] = 1e-8;
    p.run([&](DriverArgs&) { oveg_(o); });
    ASSERT_EQ(p.exit_code, -1) << p.text;
    EXPECT_NEAR(o.energy[1], -39.6687502123, 1e-6);
  }
  DriverRun r(kWater, true, 1000000, "6-31G*", kEngineBohr);
  setup(r, 1);
  r.iopt[kOptMemory] = 0;
  OvegArgs o = single_point_record(r, 1);
  r.run([&](DriverArgs&) { oveg_(o); });
  ASSERT_EQ(r.exit_code, -1) << r.text;
  EXPECT_EQ(o.status, -9);
  EXPECT_TRUE(r.has_line("  ***ERROR*** Not enough memory to carry out MP2 request")) << r.text;
}

namespace {
double* g_grabbed_store = nullptr;
int64_t g_grabbed_elements = 0;
// The fixture's supermatrix, then a failure of the next heap request.
void store_then_fail(const ov::twoint::TwoElectronRequest& r) {
  g_grabbed_store = r.store;
  g_grabbed_elements = ov::twoint::supermatrix_elements(r.npair);
  fixture_store(r);
  ov::alloc::fail_next_allocation();
}
}  // namespace

// The heap blocks carry the single point's labels: the supermatrix, the
// exchange store of an open shell, the density-change blocks of a closed
// one (each named by the failure of its own request).
TEST(oveg, HeapBlockLabels) {
  DriverRun warm(kWater, true);
  warm.call(water_eri());
  {
    DriverRun r(kWater, true);
    OvegArgs o = single_point_record(r, 0);
    ov::alloc::fail_next_allocation();
    r.run([&](DriverArgs&) { oveg_(o); });
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_TRUE(r.has_line("     Requested by OVEG X2E")) << r.text;
  }
  const struct {
    const Molecule* mol;
    const EriTable& eri;
    const char* label;
  } cases[] = {{&kWater, water_eri(), "     Requested by OVEG D1 "},
               {&kMethyl, methyl_eri(), "     Requested by OVEG XK "}};
  for (const auto& c : cases) {
    DriverRun r(*c.mol, true);
    OvegArgs o = single_point_record(r, 0);
    g_eri = &c.eri;
    r.run([&](DriverArgs&) { oveg_(o, store_then_fail); });
    g_eri = nullptr;
    memjunk_(g_grabbed_store, g_grabbed_elements);
    EXPECT_EQ(r.exit_code, 9) << c.label;
    EXPECT_TRUE(r.has_line(c.label)) << r.text;
  }
}

// Its own line when the blocked orthogonalisation fails: a basis whose
// oxygen sp shell has the s function of the 1s shell is singular in the
// totally symmetric block, and then over the whole basis too.
TEST(oveg, FormsvFailureText) {
  DriverRun r(kWater, true);
  r.iopt[kOptPrint] = 2;
  // Oxygen's shells 1 (1s) and 2 (2sp), three primitives each.
  ASSERT_EQ(r.basis.type(1), 0);
  ASSERT_EQ(r.basis.type(2), 1);
  for (int k = 0; k < 3; ++k) {
    r.basis.EXX[r.basis.first(2) - 1 + k] = r.basis.EXX[r.basis.first(1) - 1 + k];
    r.basis.CXX[4 * (r.basis.first(2) - 1 + k)] = r.basis.CXX[4 * (r.basis.first(1) - 1 + k)];
  }
  OvegArgs o = single_point_record(r, 0);
  r.run([&](DriverArgs&) { oveg_(o); });
  EXPECT_EQ(r.exit_code, 66) << r.text;
  EXPECT_TRUE(r.has_line("  Numerical instability detected in FORMSV(G)")) << r.text;
  EXPECT_FALSE(r.has_line("Numerical instability in FORMSV"));
}
