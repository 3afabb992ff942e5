// The stage functions of the energy drivers: every memory model runs the
// same set-up, guess and reporting stages and differs only in its
// two-electron part and SCF call.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include "abinitio/basis/basis_index.h"
#include "abinitio/basis/onee_matrices.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/drivers/settings.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/scf/density_symmetry.h"
#include "abinitio/scf/guess.h"
#include "abinitio/scf/orthog.h"
#include "abinitio/scf/scf_direct.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/symmetry/symmetry_tables.h"
#include "abinitio/twoint/incore_store.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"
#include "utils/timing.h"

namespace ov::drivers {


namespace fmt = ov::fmt;
using ov::frame::WorkArray;
using ov::symmetry::kMaxOps;
using ov::symmetry::SymmetryTables;

// CPU and elapsed seconds of one phase, and the clocks they are read from.
struct Seconds {
  double cpu = 0.0, wall = 0.0;
  Seconds& operator+=(const Seconds& o) {
    cpu += o.cpu;
    wall += o.wall;
    return *this;
  }
};
class Clock {
 public:
  Clock() { restart(); }
  void restart() {
    m_cpu = ovtim_();
    m_wall = elaptime_();
  }
  Seconds lap() {
    const Seconds s{ovtim_() - m_cpu, static_cast<double>(elaptime_()) - m_wall};
    restart();
    return s;
  }

 private:
  double m_cpu = 0.0, m_wall = 0.0;
};

// Electrons of each spin.  Restricted: nalpha doubly occupied orbitals,
// nbeta 0.  An unrestricted split that does not add up or leaves a negative
// beta count, or more occupied orbitals than functions, cannot be run.
inline void electron_split(const DriverArgs& a, bool uhf, int32_t& nalpha, int32_t& nbeta) {
  int64_t nelec = -int64_t{a.charge};
  for (int32_t i = 0; i < a.natoms; ++i) nelec += a.ian[i];
  const int64_t m = a.mult, half = nelec / 2;
  int64_t na = half, nb = 0;
  if (uhf) {
    if (m % 2 != 0) {
      na = half + (m - 1) / 2;
      nb = half - (m - 1) / 2;
    } else {
      na = m / 2 + half;
      nb = half - m / 2 + 1;
    }
  }
  const bool bad_split = uhf && (na + nb != nelec || nb < 0);
  if (bad_split || na > a.basis.nbf || na < 0) {
    ov::out::write_line("");
    ov::out::write_line("  ***ERROR*** Spin Multiplicity inconsistent with the number of electrons");
    ov::out::write_line("");
    ovexit_(1);
  }
  nalpha = static_cast<int32_t>(na);
  nbeta = static_cast<int32_t>(nb);
}

struct TimingRow {
  const char* label;  // padded to the table's column
  Seconds time;
};

// The timing table: its header, one row per routine, then their total.
inline void timing_rows(std::initializer_list<TimingRow> rows, const char* total_label) {
  ov::out::write_line("");
  ov::out::write_line("   Routine    Cputime (secs)   Elapsed Time (secs)");
  ov::out::write_line("   -------    --------------   -------------------");
  ov::out::write_line("");
  auto row = [](const char* label, const Seconds& s) {
    ov::out::write_line("   " + std::string(label) + fmt::F(s.cpu, 9, 2) + fmt::X(10) + fmt::F(s.wall, 9, 2));
  };
  Seconds total;
  for (const TimingRow& r : rows) {
    row(r.label, r.time);
    total += r.time;
  }
  row(total_label, total);
}

inline void timing_table(const Seconds& onee, const Seconds& twoe, const Seconds& scf, const Seconds& grad) {
  timing_rows({{" ONEE     ", onee}, {" TWOE     ", twoe}, {" SCF      ", scf}, {" GRAD     ", grad}}, " Total    ");
}

// True when the density of the occupied alpha or beta orbitals is not
// totally symmetric under the operations the SCF would use.
inline bool open_shell_breaks_symmetry(const DriverArgs& a, const SymmetryTables& t, int32_t nalpha, int32_t nbeta,
                                const int32_t* ia, const int32_t* first, const int32_t* nfn, WorkArray& w) {
  const int64_t npair = int64_t{a.basis.nbf} * (a.basis.nbf + 1) / 2;
  const int64_t mark = w.mark();
  double* P = w.reals(npair + 1);
  double* T = w.reals(npair + 1);
  double* W = w.reals(npair + 1);
  bool broken = false;
  for (const auto& [nocc, C] : {std::pair{nalpha, a.CMOA}, std::pair{nbeta, a.CMOB}}) {
    buildp_(nocc, a.basis.nbf, 1.0, P, C);
    broken = broken || asymden_(P, T, W, a.basis.nbf, ia, a.basis.nshell, t.nunique, t.smap, t.inverse, t.pmat, t.dmat,
                                first, nfn);
  }
  w.reset(mark);
  return broken;
}

// The symmetric orthogonaliser S^-1/2 of a run without symmetry into V;
// Wsq and U are n x n work.  A linearly dependent basis ends the job.
inline void lowdin_orthogonaliser(int32_t nbf, const double* Spacked, double* V, double* Wsq, double* U) {
  std::copy(Spacked, Spacked + int64_t{nbf} * (nbf + 1) / 2, Wsq);
  int32_t lindep = 0;
  formv_(nbf, Wsq, V, U, Wsq, lindep);
  if (lindep != 0) ovexit_(66);
}

// An open shell whose occupied alpha or beta orbitals take only part of a
// degenerate set has no totally symmetric density, which the skeleton Fock
// build needs: its SCF runs on the path of a job without symmetry (whole
// integrals, the symmetric orthogonaliser, the eigen driver over the whole
// basis), from the guess orbitals it has.  They are kept, not made again
// without symmetry: which partners of the set they occupy decides which of
// the symmetry-broken solutions the SCF reaches, and the symmetry-adapted
// partners make that choice reproducible, where a guess over the whole
// basis would leave it to the rounding inside a degenerate eigenvalue.
// Labels and the archive keep the molecule's group.  This drops the
// symmetry tables to the identity and the orthogonaliser to S^-1/2.
inline void drop_symmetry(const DriverArgs& a, SymmetryTables& sym, const ov::basis::OneElectronMatrices& m, double* Wsq,
                   double* eigwork) {
  sym.sao = false;
  sym.nrep = 1;
  ov::symmetry::identity_operation(sym, a.natoms);
  ov::symmetry::operation_tables(sym, a.natoms, a.basis.nshell, a.basis.shell_info, sym.nunique, sym.umap, sym.uops);
  lowdin_orthogonaliser(a.basis.nbf, m.Scopy, m.X, Wsq, eigwork);
}

// What the symmetry stage reads of the job.
inline ov::symmetry::SymmetryRequest symmetry_request(const DriverArgs& a, bool restrict_diag,
                                               const ov::basis::BasisIndex& x) {
  ov::symmetry::SymmetryRequest r;
  r.use_sym = a.point_group.use_sym;
  r.restrict_diag = restrict_diag;
  r.formsv_failed = a.formsv_failed;
  r.group = a.point_group.group;
  r.axis_order = a.point_group.axis_order;
  r.natoms = a.natoms;
  r.nops = a.point_group.nops;
  r.atom_map = a.point_group.atom_map;
  r.op_mat = a.point_group.op_mat;
  r.nshell = a.basis.nshell;
  r.nbf = a.basis.nbf;
  r.shell_info = a.basis.shell_info;
  r.maxtype = x.maxtype;
  r.first = x.first;
  r.count = x.count;
  return r;
}

// The pair lists and offsets of the integral pass, carved once.
struct PassTables {
  int32_t* lists[3] = {nullptr, nullptr, nullptr};
  int64_t* offsets = nullptr;
};
inline PassTables pass_tables(const DriverArgs& a, WorkArray& w) {
  PassTables t;
  const int64_t pair_entries = std::max<int64_t>(int64_t{a.natoms} * (a.natoms - 1), a.natoms);
  for (int32_t*& list : t.lists) list = w.ints(pair_entries);
  t.offsets = w.longs(int64_t{a.basis.nbf} * (a.basis.nbf + 1) / 2);
  return t;
}

// The supermatrix request of the current symmetry settings; its scratch is
// what the work array has left.
inline ov::twoint::TwoElectronRequest store_request(const DriverArgs& a, const ScfSettings& set,
                                             const ov::basis::BasisIndex& x, const SymmetryTables& sym,
                                             const ov::intbase::PrimitiveTables& prim, const PassTables& t,
                                             int32_t intsym, int32_t restrict_diag, WorkArray& w) {
  ov::twoint::TwoElectronRequest r = ov::twoint::store_request(a.basis, x, sym, prim, a.natoms, a.coord);
  r.print = set.print;
  r.layout = set.store_layout;
  r.skeleton = intsym ? -1 : 0;
  r.replicate = restrict_diag ? -1 : 0;
  r.offsets = t.offsets;
  for (int k = 0; k < 3; ++k) r.lists[k] = t.lists[k];
  r.scratch = w.rest();
  r.scratch_words = w.left();
  return r;
}

// The guess stage's request from the job and the one-electron matrices.
inline ov::scf::GuessRequest guess_request(const DriverArgs& a, const ScfSettings& set, bool uhf, int32_t nalpha,
                                    int32_t nbeta,
                                    const ov::basis::BasisIndex& x, const ov::basis::OneElectronMatrices& m,
                                    const SymmetryTables& sym, int32_t symeig, double* Wsq, double* eigwork) {
  ov::scf::GuessRequest r;
  r.kind = set.guess;
  r.alter = set.alter;
  r.minimal = set.sto_star;
  r.print = set.print;
  r.uhf = uhf;
  r.nalpha = nalpha;
  r.nbeta = nbeta;
  r.natoms = a.natoms;
  r.ian = a.ian;
  r.coord = a.coord;
  r.basis = a.basis;
  r.first = x.first;
  r.H = m.H;
  r.X = m.X;
  r.S = m.Scopy;
  r.symeig = symeig;
  r.sym = &sym;
  r.Wsq = Wsq;
  r.eigwork = eigwork;
  r.EIGA = a.EIGA;
  r.CMOA = a.CMOA;
  r.EIGB = a.EIGB;
  r.CMOB = a.CMOB;
  return r;
}

// The starting orbitals at print level 4.
inline void print_guess(const DriverArgs& a, const ScfSettings& set, bool uhf, int32_t nalpha, int32_t nbeta) {
  if (set.print < 4) return;
  ov::out::write_line(" Initial Guess Molecular Orbitals:");
  prntv_(nalpha, a.basis.nbf, a.CMOA);
  if (uhf) {
    ov::out::write_line(" Initial Beta Molecular Orbitals:");
    prntv_(nbeta, a.basis.nbf, a.CMOB);
  }
}

// The SCF loops' control words and reals from the settings.
struct ScfControls {
  int32_t ctl[5];
  double rctl[7];
};
inline ScfControls scf_controls(const ScfSettings& set) {
  return {{set.no_damp, set.conv_test, set.max_cycles, set.no_diis, set.print},
          {set.damping, set.convergence, 0.0, 0.0, 0.0, 0.0, set.diis_start}};
}

// The energy lines and the timing table of a converged SCF.
// With MP2 (mp2 given) also its energy and its row after the SCF's.
inline void energy_lines(const DriverArgs& a, const ScfSettings& set, const Seconds& onee, const Seconds& twoe,
                  const Seconds& scf, const Seconds* mp2 = nullptr, const Seconds& grad = Seconds{}) {
  if (set.print < 2) return;
  ov::out::write_line("");
  ov::out::write_line("  E(HF) = " + fmt::F(a.energy, 17, 9));
  if (!mp2) return timing_table(onee, twoe, scf, grad);
  ov::out::write_line("  E(MP2) = " + fmt::F(a.energy2, 17, 9));
  timing_rows({{" ONEE     ", onee}, {" TWOE     ", twoe}, {" SCF      ", scf}, {" MP2      ", *mp2},
               {" GRAD     ", grad}},
              " Total    ");
}

// The tables every stage indexes, carved from w in this order: the basis
// bookkeeping, the symmetry tables, the primitive tables.  The shell records
// index every table: they are checked before any is built.
struct JobTables {
  ov::basis::BasisIndex bix;
  SymmetryTables sym;
  ov::intbase::PrimitiveTables prim;
};
inline JobTables job_tables(const DriverArgs& a, bool restrict_diag, WorkArray& w) {
  memchk_(onee_scratch_words(a.natoms), a.onee_scr_words);
  chkshl_(a.natoms, a.basis.nshell, a.basis.shell_info, a.basis.nprim, a.basis.nbf);
  const ov::basis::BasisIndex bix = ov::basis::basis_index(a.basis, a.natoms, w);
  return {bix, ov::symmetry::symmetry_tables(symmetry_request(a, restrict_diag, bix), w),
          ov::intbase::primitive_tables(a.basis, a.natoms, a.coord, w)};
}

// The one-electron matrices and the orthogonaliser, whose scratch after S is
// handed back with S (kept as Scopy).  A FORMSV failure drops only the
// blocking, for the rest of the job, with instability_text at print level
// 2 or more.
inline ov::basis::OneElectronMatrices one_electron_stage(
    DriverArgs& a, JobTables& t, int32_t print, WorkArray& w,
    const char* instability_text = "Numerical instability in FORMSV") {
  const ov::basis::OneElectronMatrices m = ov::basis::one_electron_matrices(
      a.basis, t.bix, t.sym, a.point_group.use_sym, a.natoms, a.ian, a.coord, t.prim.coef, a.onee_scr, w);
  ov::scf::orthogonalise(a.basis.nbf, m.S, m.X, t.sym, a.formsv_failed, print, w, instability_text);
  w.reset(m.mark_S);
  return m;
}

// The two-electron part of the in-core model: the pass tables, the
// supermatrix stores and, restricted, the two density-change blocks, all
// labelled label_prefix (" X2E", " XK", " D1", " D2").
struct IncoreTwoElectron {
  PassTables pass;
  ov::twoint::IncoreStores stores;
  double* D1 = nullptr;
  double* D2 = nullptr;
};
inline IncoreTwoElectron incore_two_electron(const DriverArgs& a, const ScfSettings& set, const JobTables& t, int32_t intsym,
                                      int32_t restrict_diag, bool uhf, ov::twoint::StoreFiller fill_store,
                                      WorkArray& w, const char* label_prefix = "OVEF") {
  IncoreTwoElectron two;
  two.pass = pass_tables(a, w);
  two.stores =
      ov::twoint::incore_stores(store_request(a, set, t.bix, t.sym, t.prim, two.pass, intsym, restrict_diag, w), uhf,
                                t.bix.lists, fill_store, label_prefix);
  if (!uhf) {
    const std::string prefix(label_prefix);
    two.D1 = memgrab_(a.basis.npair(), (prefix + " D1").c_str(), 1);
    two.D2 = memgrab_(a.basis.npair(), (prefix + " D2").c_str(), 1);
  }
  return two;
}
// The supermatrix again, over the symmetry now in use (after an open shell
// dropped it).
inline void refill_stores(const DriverArgs& a, const ScfSettings& set, const JobTables& t, int32_t intsym,
                          int32_t restrict_diag, bool uhf, ov::twoint::StoreFiller fill_store, IncoreTwoElectron& two,
                          WorkArray& w, const char* label_prefix = "OVEF") {
  ov::twoint::release_stores(two.stores);
  two.stores =
      ov::twoint::incore_stores(store_request(a, set, t.bix, t.sym, t.prim, two.pass, intsym, restrict_diag, w), uhf,
                                t.bix.lists, fill_store, label_prefix);
}
// The blocks only the SCF reads: the exchange store and the density-change
// blocks; the supermatrix stays.
inline void release_scf_blocks(const DriverArgs& a, IncoreTwoElectron& two) {
  if (two.stores.XK) memjunk_(two.stores.XK, two.stores.elements);
  if (two.D1) memjunk_(two.D1, a.basis.npair());
  if (two.D2) memjunk_(two.D2, a.basis.npair());
  two.stores.XK = two.D1 = two.D2 = nullptr;
}
inline void release_two_electron(const DriverArgs& a, IncoreTwoElectron& two) {
  release_scf_blocks(a, two);
  ov::twoint::release_stores(two.stores);
  two.stores.X2E = nullptr;
}

// The square work of the guess and the SCF (nbf x nbf + 1 words each).
struct SquareWork {
  double* Wsq = nullptr;
  double* eigwork = nullptr;
};
inline SquareWork square_work(int32_t nbf, WorkArray& w) {
  double* Wsq = w.reals(int64_t{nbf} * nbf + 1);
  return {Wsq, w.reals(int64_t{nbf} * nbf + 1)};
}

// After the guess: an open shell whose density breaks the symmetry the SCF
// would use runs without it (drop_symmetry).  True when it was dropped.
inline bool drop_symmetry_of_open_shell(const DriverArgs& a, bool uhf, int32_t nalpha, int32_t nbeta, JobTables& t,
                                        const ov::basis::OneElectronMatrices& m, const SquareWork& sq,
                                        int32_t& intsym, int32_t& symeig, WorkArray& w) {
  if (!uhf || intsym % 2 == 0 ||
      !open_shell_breaks_symmetry(a, t.sym, nalpha, nbeta, t.bix.ia, t.bix.first, t.bix.count, w))
    return false;
  ov::out::write_line("  Open shell with a partly filled degenerate set: SCF run without symmetry");
  intsym = symeig = 0;
  drop_symmetry(a, t.sym, m, sq.Wsq, sq.eigwork);
  return true;
}

// The nuclear repulsion, with its line at print level 2 or more.
inline double nuclear_repulsion(const DriverArgs& a, int32_t print) {
  const double enuc = enuc_(a.natoms, a.ian, a.coord);
  if (print >= 2) ov::out::write_line("  Nuclear Repulsion Energy = " + fmt::F(enuc, 17, 9));
  return enuc;
}

// The SCF over the in-core stores, which it leaves held.
inline ov::scf::ScfOutcome incore_scf_stage(DriverArgs& a, const ScfSettings& set, bool uhf, int32_t nalpha,
                                            int32_t nbeta, const JobTables& t, const ov::basis::OneElectronMatrices& m,
                                            const SquareWork& sq, int32_t intsym, int32_t symeig,
                                            const IncoreTwoElectron& two, WorkArray& w) {
  const ScfControls c = scf_controls(set);
  return ov::scf::incore_scf({c.ctl, c.rctl, uhf, nalpha, nbeta, a.basis.nbf, a.basis.nshell, &t.bix, m.H, m.X,
                              m.Scopy, sq.Wsq, sq.eigwork, intsym, symeig, &t.sym, two.stores.X2E, two.stores.XK,
                              two.D1, two.D2, a.EIGA, a.CMOA, a.EIGB, a.CMOB},
                             w);
}

// Nuclear repulsion and the SCF over the stores; the stores and the density
// blocks are given back before it returns.
inline double scf_stage(DriverArgs& a, const ScfSettings& set, bool uhf, int32_t nalpha, int32_t nbeta, const JobTables& t,
                 const ov::basis::OneElectronMatrices& m, const SquareWork& sq, int32_t intsym, int32_t symeig,
                 IncoreTwoElectron& two, ov::scf::ScfOutcome& scf, WorkArray& w) {
  const double enuc = nuclear_repulsion(a, set.print);
  scf = incore_scf_stage(a, set, uhf, nalpha, nbeta, t, m, sq, intsym, symeig, two, w);
  release_two_electron(a, two);
  return enuc;
}

// The cartesian side of the basis the direct SCF reads: the first
// cartesian function of each shell and the (ncart, ncart) pair index table.
struct CartTables {
  int32_t ncart = 0;
  int32_t* firstcart = nullptr;
  int32_t* iac = nullptr;
};
inline CartTables cart_tables(const DriverArgs& a, WorkArray& w) {
  CartTables c;
  c.firstcart = w.ints(a.basis.nshell);
  gadd_(a.basis.nshell, a.basis.shell_info, c.ncart, c.firstcart);
  c.iac = w.ints(int64_t{c.ncart} * c.ncart);
  getg1a_(c.ncart, c.iac);
  return c;
}

// The three atom-pair lists the gradient reads, carved as the in-core
// driver carves them.
inline void atom_pair_lists(const DriverArgs& a, WorkArray& w) {
  const int64_t pair_entries = std::max<int64_t>(int64_t{a.natoms} * (a.natoms - 1), a.natoms);
  for (int k = 0; k < 3; ++k) w.ints(pair_entries);
}

// The direct SCF over the regions of the direct model (per spin: G, the
// previous and new Fock matrices and densities, the density change; then
// the shell-pair table, the bounds, the density-change table and the pair
// weights; the DIIS stores, with the 11 x 11 matrix for a restricted job),
// with everything behind them as its free space.  energy_in is the
// reference of its first energy change.
inline ov::scf::ScfOutcome direct_scf_stage(DriverArgs& a, const ScfSettings& set, bool uhf, int32_t nalpha,
                                            int32_t nbeta, const JobTables& t, const CartTables& c,
                                            const ov::basis::OneElectronMatrices& m,
                                            int32_t intsym, int32_t symeig, double energy_in, WorkArray& w) {
  const int32_t nbf = a.basis.nbf, nshell = a.basis.nshell;
  const int64_t ntt = a.basis.npair(), nttc = int64_t{c.ncart} * (c.ncart + 1) / 2;
  const int64_t ns2 = int64_t{nshell} * nshell;
  const int nspin = uhf ? 2 : 1;
  ov::scf::DirectSpinArrays s[2];
  for (int k = 0; k < nspin; ++k) s[k].G = w.reals(nttc + 1);
  for (int k = 0; k < nspin; ++k) {
    s[k].Fprev = w.reals(ntt + 1);
    s[k].F = w.reals(ntt + 1);
    s[k].Pprev = w.reals(ntt + 1);
    s[k].P = w.reals(ntt + 1);
  }
  for (int k = 0; k < nspin; ++k) s[k].dP = w.reals(nttc + 1);
  s[0].C = a.CMOA;
  s[0].eps = a.EIGA;
  s[1].C = a.CMOB;
  s[1].eps = a.EIGB;

  ov::scf::DirectScfArgs d;
  const ScfControls ctl = scf_controls(set);
  d.ctl = ctl.ctl;
  d.rctl = ctl.rctl;
  d.nshell = nshell;
  d.n = nbf;
  d.ncart = c.ncart;
  d.ntt = ntt;
  d.nttc = nttc;
  d.options = intsym % 2 != 0 ? 1 : 0;
  d.ia = t.bix.ia;
  d.iac = c.iac;
  d.first = t.bix.first;
  d.firstcart = c.firstcart;
  d.maxtype = t.bix.maxtype;
  d.basis.nshell = nshell;
  d.basis.shell_info = a.basis.shell_info;
  d.basis.coords = a.coord;
  d.basis.EXX = a.basis.EXX;
  d.basis.coef = t.prim.coef;
  d.basis.nt = t.prim.nt;
  d.basis.pair_factors = t.prim.pair_factors;
  d.basis.prim_offsets = t.prim.offsets;
  d.H = m.H;
  d.X = m.X;
  d.S = m.Scopy;
  d.shell_pairs = w.ints(ns2);
  d.Q = w.reals(ns2 + 1);
  d.D = w.reals(ns2 + 1);
  d.W1 = w.reals(nttc + 1);
  d.W2 = w.reals(nttc + 1);
  d.sym = {intsym,     nshell,    t.sym.nunique, t.sym.smap, t.sym.inverse, t.sym.pmat, t.sym.dmat, t.bix.first,
           t.bix.count, symeig,   t.sym.nrep,    t.sym.cnt,  t.sym.deg,     nullptr};
  if (set.no_diis == 0) {
    d.diis.Fstore = w.reals(10 * ntt * nspin + 1);
    d.diis.Estore = w.reals(10 * ntt * nspin + 1);
    d.diis.work = w.reals(4 * int64_t{nbf} * nbf + 1);
    if (!uhf) w.reals(121);
  }
  d.work = w.rest();
  d.work_size = w.left();
  d.counters = a.direct_counters;

  ov::scf::ScfOutcome out;
  out.eelec = energy_in;
  if (uhf)
    duhf_(d, nalpha, nbeta, s[0], s[1], out.cycles, out.eelec);
  else
    drhf_(d, nalpha, s[0], out.cycles, out.eelec);
  return out;
}

}  // namespace ov::drivers
