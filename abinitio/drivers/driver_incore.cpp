// The in-core energy driver: one-electron integrals, orthogonalisation,
// guess, the whole two-electron supermatrix in memory, then the restricted
// or unrestricted SCF over it.
#include <algorithm>
#include <span>
#include <string>

#include "abinitio/basis/basis_index.h"
#include "abinitio/basis/oneint.h"
#include "abinitio/drivers/driver.h"
#include "abinitio/drivers/settings.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/matrix/listings.h"
#include "abinitio/matrix/scfeig.h"
#include "abinitio/scf/archive_guess.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/scf/density_symmetry.h"
#include "abinitio/scf/guess.h"
#include "abinitio/scf/orthog.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/symmetry/symgcl.h"
#include "abinitio/symmetry/symmetry_tables.h"
#include "abinitio/twoint/incore_store.h"
#include "abinitio/twoint/raffenetti.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"
#include "utils/timing.h"

namespace {

namespace fmt = ov::fmt;
using ov::frame::WorkArray;
using ov::symmetry::kMaxOps;
using ov::symmetry::SymmetryTables;


// CPU and elapsed seconds of one phase, and the clocks they are read from.
struct Seconds {
  double cpu = 0.0, wall = 0.0;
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
void electron_split(const DriverArgs& a, bool uhf, int32_t& nalpha, int32_t& nbeta) {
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
  if (bad_split || na > a.nbf || na < 0) {
    ov::out::write_line("");
    ov::out::write_line("  ***ERROR*** Spin Multiplicity inconsistent with the number of electrons");
    ov::out::write_line("");
    ovexit_(1);
  }
  nalpha = static_cast<int32_t>(na);
  nbeta = static_cast<int32_t>(nb);
}

void timing_table(const Seconds& onee, const Seconds& twoe, const Seconds& scf, const Seconds& grad) {
  const Seconds total{onee.cpu + twoe.cpu + scf.cpu + grad.cpu, onee.wall + twoe.wall + scf.wall + grad.wall};
  ov::out::write_line("");
  ov::out::write_line("   Routine    Cputime (secs)   Elapsed Time (secs)");
  ov::out::write_line("   -------    --------------   -------------------");
  ov::out::write_line("");
  auto row = [](const char* label, const Seconds& s) {
    ov::out::write_line("   " + std::string(label) + fmt::F(s.cpu, 9, 2) + fmt::X(10) + fmt::F(s.wall, 9, 2));
  };
  row(" ONEE     ", onee);
  row(" TWOE     ", twoe);
  row(" SCF      ", scf);
  row(" GRAD     ", grad);
  row(" Total    ", total);
}

// True when the density of the occupied alpha or beta orbitals is not
// totally symmetric under the operations the SCF would use.
bool open_shell_breaks_symmetry(const DriverArgs& a, const SymmetryTables& t, int32_t nalpha, int32_t nbeta,
                                const int32_t* ia, const int32_t* first, const int32_t* nfn, WorkArray& w) {
  const int64_t npair = int64_t{a.nbf} * (a.nbf + 1) / 2;
  const int64_t mark = w.mark();
  double* P = w.reals(npair + 1);
  double* T = w.reals(npair + 1);
  double* W = w.reals(npair + 1);
  bool broken = false;
  for (const auto& [nocc, C] : {std::pair{nalpha, a.CMOA}, std::pair{nbeta, a.CMOB}}) {
    buildp_(nocc, a.nbf, 1.0, P, C);
    broken = broken || asymden_(P, T, W, a.nbf, ia, a.nshell, t.nunique, t.smap, t.inverse, t.pmat, t.dmat,
                                first, nfn);
  }
  w.reset(mark);
  return broken;
}

// The symmetric orthogonaliser S^-1/2 of a run without symmetry into V;
// Wsq and U are n x n work.  A linearly dependent basis ends the job.
void lowdin_orthogonaliser(int32_t nbf, const double* Spacked, double* V, double* Wsq, double* U) {
  std::copy(Spacked, Spacked + int64_t{nbf} * (nbf + 1) / 2, Wsq);
  int32_t lindep = 0;
  formv_(nbf, Wsq, V, U, Wsq, lindep);
  if (lindep != 0) ovexit_(66);
}

}  // namespace

void orvaneincore_(DriverArgs& a) { orvaneincore_(a, ov::twoint::fill_incore_store); }

void orvaneincore_(DriverArgs& a, ov::twoint::StoreFiller fill_store) {
  // 1. Status, clocks, the settings with the SCF threshold.
  a.status = 0;
  const ScfSettings set = scf_settings(a.iopt, a.ropt, a.job_kind);
  const int32_t prt = set.print;
  Clock clock;
  Seconds t_onee, t_twoe, t_scf, t_grad, t_guess;
  const bool uhf = a.mult > 1 || set.uhf_asked;

  // 2. Electrons.
  int32_t nalpha = 0, nbeta = 0;
  electron_split(a, uhf, nalpha, nbeta);

  // 3. The basis and its pure d shells.
  const ov::basis::BasisView basis{a.nshell, a.ngauss, a.nbf, a.shell_info, a.EXX, a.CXX};
  const int32_t pured = basis.pure_d() ? 1 : 0;

  const int32_t nbf = a.nbf, natoms = a.natoms, nshell = a.nshell;
  const int64_t nn = int64_t{nbf} * nbf;
  const int64_t npair = int64_t{nbf} * (nbf + 1) / 2;
  const int64_t npair2 = npair * (npair + 1) / 2;
  memchk_(onee_scratch_words(natoms), a.onee_scr_words);
  // The shell records index every table below: checked before any is built.
  chkshl_(natoms, nshell, a.shell_info, a.ngauss, nbf);
  WorkArray w(a.work, a.work_size);

  // 4. Basis bookkeeping: first function and count of every shell, the pair
  // index table with its lists, the shells of every atom.
  const ov::basis::BasisIndex bix = ov::basis::basis_index(basis, natoms, w);
  int32_t* const first = bix.first;
  int32_t* const nfn = bix.count;
  const int32_t maxtype = bix.maxtype;
  int32_t* const ia = bix.ia;
  int32_t* const lists = bix.lists;
  int32_t* const atom_shells = bix.atom_shells;

  // 5, 6. Symmetry: the unique operations, the character table, the
  // symmetry-adapted orbitals, and the tables of the integral code.  Without
  // symmetry the tables hold the identity alone.
  int32_t intsym = a.use_sym ? 1 : 0;
  const int32_t restrict_diag = a.use_sym && set.abelian ? 1 : 0;
  ov::symmetry::SymmetryRequest symreq;
  symreq.use_sym = a.use_sym;
  symreq.restrict_diag = restrict_diag != 0;
  symreq.formsv_failed = ovformsv.formsv_failed;
  symreq.group = a.group;
  symreq.axis_order = a.axis_order;
  symreq.natoms = natoms;
  symreq.nops = a.nops;
  symreq.atom_map = a.atom_map;
  symreq.op_mat = a.op_mat;
  symreq.nshell = nshell;
  symreq.nbf = nbf;
  symreq.shell_info = a.shell_info;
  symreq.maxtype = maxtype;
  symreq.first = first;
  symreq.count = nfn;
  SymmetryTables sym = ov::symmetry::symmetry_tables(symreq, w);

  // 7. Primitive tables of this geometry.
  const ov::intbase::PrimitiveTables prim = ov::intbase::primitive_tables(basis, natoms, a.coord, w);

  // 8. One-electron integrals (check 1 is made as each region is carved).
  double* H = w.reals(npair + 1);
  double* V = w.reals(nn + 1);
  double* Scopy = w.reals(npair + 1);
  const int64_t mark_S = w.mark();
  double* S = w.reals(npair + 1);
  {
    const int64_t na1 = int64_t{natoms} + 1;
    double* scr = a.onee_scr;
    auto vec = [&](int k) { return std::span<double>(scr + k * na1, static_cast<size_t>(natoms)); };
    double* boys = scr + 9 * na1;
    int32_t* iw = reinterpret_cast<int32_t*>(boys + 5 * int64_t{natoms});
    oneint_(pured, natoms, std::span<const int32_t>(a.ian, static_cast<size_t>(natoms)),
            std::span<const double>(a.coord, 3 * static_cast<size_t>(natoms)), nshell,
            std::span<const int32_t>(a.shell_info, 5 * static_cast<size_t>(nshell)),
            std::span<const int32_t>(first, static_cast<size_t>(nshell)),
            std::span<const double>(a.EXX, static_cast<size_t>(a.ngauss)),
            std::span<const double>(prim.coef, 4 * static_cast<size_t>(a.ngauss)), nbf,
            std::span<const int32_t>(ia, static_cast<size_t>(nn)), intsym, sym.nunique,
            std::span<const int32_t>(sym.smap, static_cast<size_t>(int64_t{kMaxOps} * nshell)),
            std::span<double>(S, static_cast<size_t>(npair)), std::span<double>(H, static_cast<size_t>(npair)),
            vec(0), vec(1), vec(2), vec(3), vec(4), vec(5), vec(6), vec(7), vec(8),
            std::span<double>(boys, 5 * static_cast<size_t>(natoms)),
            std::span<int32_t>(iw, 2 * static_cast<size_t>(natoms)));
  }
  if (intsym) {
    // The skeleton of the unique shell pairs made whole.
    double* pw = w.reals(npair + 1);
    for (double* M : {H, S})
      symgcl_(M, pw, nbf, ia, nshell, sym.nunique, sym.smap, sym.inverse, sym.pmat, sym.dmat,
              sym.dmat + 36 * int64_t{sym.nunique}, first, nfn);
  }
  std::copy(S, S + npair, Scopy);

  // 9. Orthogonalisation (its scratch after S; the pointer then falls back
  // to S, which is no longer needed beside its copy): per irreducible
  // representation when the
  // symmetry-adapted orbitals exist; over the whole basis when they do not
  // or when the blocks turn out numerically singular (then never again in
  // this process).  A basis that is linearly dependent as a whole cannot
  // give a meaningful wave function.
  {
    double* W1 = w.reals(nn + 1);
    double* W2 = w.reals(nn + 1);
    double* E = w.reals(nbf);
    if (sym.sao) {
      int32_t flag = 0;
      formsv_(nbf, S, W1, W2, E, sym.nrep, sym.cnt, sym.deg, sym.U, V, flag);
      if (flag != 0) {
        ovformsv.formsv_failed = true;
        sym.sao = false;
        sym.nrep = 1;
        if (prt >= 2) ov::out::write_line("Numerical instability in FORMSV");
      }
    }
    if (!sym.sao) {
      int32_t lindep = 0;
      formv_(nbf, S, V, W1, E, lindep);
      if (lindep != 0) ovexit_(66);
    }
  }
  w.reset(mark_S);
  if (restrict_diag) intsym = 0;

  // 10. One-electron times.
  t_onee = clock.lap();

  // 11. The supermatrix: plain integrals, the exchange store of an
  // unrestricted job, then the Raffenetti form in place.
  const int64_t pair_entries = std::max<int64_t>(int64_t{natoms} * (natoms - 1), natoms);
  int32_t* list1 = w.ints(pair_entries);
  int32_t* list2 = w.ints(pair_entries);
  int32_t* list3 = w.ints(pair_entries);
  int64_t* offsets = w.longs(npair);
  double* X2E = nullptr;
  double *XK = nullptr, *D1 = nullptr, *D2 = nullptr;
  // The stores of the current symmetry settings (again without symmetry
  // when an open shell cannot keep it, step 12).
  auto build_stores = [&]() {
    X2E = memgrab_(npair2, "OVEF X2E", 1);
    ov::twoint::TwoElectronRequest r;
    r.natoms = natoms;
    r.nbf = nbf;
    r.nshell = nshell;
    r.shell_info = a.shell_info;
    r.coords = a.coord;
    r.EXX = a.EXX;
    r.pured = pured;
    r.print = prt;
    r.layout = set.store_layout;
    r.maxtype = maxtype;
    r.skeleton = intsym ? -1 : 0;
    r.replicate = restrict_diag ? -1 : 0;
    r.first = first;
    r.ia = ia;
    r.offsets = offsets;
    r.nops = sym.nunique;
    r.atom_map = sym.amap;
    r.shell_map = sym.smap;
    r.pmat = sym.pmat;
    // The sign tables of the replicating path read the d matrices of the
    // functions the store keeps.
    r.dmat = pured ? sym.dmat + 36 * int64_t{sym.nunique} : sym.dmat;
    r.atom_shells = atom_shells;
    r.lists[0] = list1;
    r.lists[1] = list2;
    r.lists[2] = list3;
    r.prim = &prim;
    r.scratch = w.rest();
    r.scratch_words = w.left();
    r.npair = npair;
    r.store = X2E;
    fill_store(r);
    if (uhf) {
      XK = memgrab_(npair2, "OVEF XK", 1);
      getexs_(nbf, npair, X2E, XK, ia, lists, offsets);
    }
    raffs_(nbf, npair, X2E, lists, ia, offsets);
  };
  build_stores();
  if (!uhf) {
    D1 = memgrab_(npair, "OVEF D1", 1);
    D2 = memgrab_(npair, "OVEF D2", 1);
  }
  t_twoe = clock.lap();

  // 12. The guess.
  double* Wsq = w.reals(nn + 1);
  double* eigwork = w.reals(nn + 1);
  int32_t symeig = sym.sao ? 1 : 0;
  auto copy_to_beta = [&]() {
    if (!uhf) return;
    std::copy(a.CMOA, a.CMOA + nn, a.CMOB);
    std::copy(a.EIGA, a.EIGA + nbf, a.EIGB);
  };
  if (!set.skip_guess) {
    int32_t kind = set.guess;
    if (kind == kGuessRetired) {
      expand_(nbf, Scopy, Wsq);
      seguess_(nbf, Wsq, a.CMOA, a.EIGA);
    } else if (kind == kGuessArchive) {
      expand_(nbf, Scopy, Wsq);
      const int64_t mark = w.mark();
      int32_t* counts = w.ints(nshell);
      double* eb = uhf ? a.EIGB : w.reals(nbf);
      double* cb = uhf ? a.CMOB : eigwork;
      double archive_energy = 0.0;
      int32_t failed = 0;
      readguess_(uhf ? 1 : 0, natoms, a.ian, a.coord, nalpha, nbeta, nshell, nbf, first, a.shell_info, a.EXX,
                 a.CXX, Wsq, counts, a.CMOA, cb, a.EIGA, eb, archive_energy, w.left(), w.rest(), prt, failed, 0);
      w.reset(mark);
      if (failed != 0) {
        if (prt >= 2) ov::out::write_line(" Initial Wavfunction failed. Using core guess");
        kind = kGuessCore;
      }
    }
    if (kind == kGuessCore) {
      corguess_(nbf, H, V, a.CMOA, a.EIGA, Wsq, symeig, sym.nrep, sym.cnt, sym.deg, eigwork, prt);
      copy_to_beta();
    } else if (kind == kGuessHuckel) {
      huckel_(natoms, a.ian, nbf, set.sto_star, Scopy, V, Wsq, a.CMOA, a.EIGA, symeig, sym.nrep, sym.cnt,
              sym.deg, eigwork, prt);
      copy_to_beta();
    }
    if (set.alter >= 1)
      altmos_(uhf ? 1 : 0, set.alter, nalpha, nbeta, nbf, prt, a.CMOA, uhf ? a.CMOB : a.CMOA);
  }

  // An open shell whose occupied alpha or beta orbitals take only part of a
  // degenerate set has no totally symmetric density, which the skeleton
  // Fock build needs: its SCF runs on the path of a job without symmetry
  // (whole integrals, the symmetric orthogonaliser, the eigen driver over
  // the whole basis), from the guess orbitals it has.  They are kept, not
  // made again without symmetry: which partners of the set they occupy
  // decides which of the symmetry-broken solutions the SCF reaches, and the
  // symmetry-adapted partners make that choice reproducible, where a guess
  // over the whole basis would leave it to the rounding inside a degenerate
  // eigenvalue.  Labels and the archive keep the molecule's group.
  if (uhf && intsym % 2 != 0 &&
      open_shell_breaks_symmetry(a, sym, nalpha, nbeta, ia, first, nfn, w)) {
    ov::out::write_line("  Open shell with a partly filled degenerate set: SCF run without symmetry");
    intsym = 0;
    symeig = 0;
    sym.sao = false;
    sym.nrep = 1;
    ov::symmetry::identity_operation(sym, natoms);
    ov::symmetry::operation_tables(sym, natoms, nshell, a.shell_info, sym.nunique, sym.umap, sym.uops);
    lowdin_orthogonaliser(nbf, Scopy, V, Wsq, eigwork);
    memjunk_(X2E, npair2);
    memjunk_(XK, npair2);
    // The guess so far counts with the SCF, the second supermatrix with the
    // first.
    t_guess = clock.lap();
    build_stores();
    const Seconds again = clock.lap();
    t_twoe.cpu += again.cpu;
    t_twoe.wall += again.wall;
  }

  // 13. The starting orbitals at print level 4.
  if (prt >= 4) {
    ov::out::write_line(" Initial Guess Molecular Orbitals:");
    prntv_(nalpha, nbf, a.CMOA);
    if (uhf) {
      ov::out::write_line(" Initial Beta Molecular Orbitals:");
      prntv_(nbeta, nbf, a.CMOB);
    }
  }

  // 14. Nuclear repulsion.
  const double enuc = enuc_(natoms, a.ian, a.coord);
  if (prt >= 2) ov::out::write_line("  Nuclear Repulsion Energy = " + fmt::F(enuc, 17, 9));

  // 15. The SCF.
  const int32_t ctl[5] = {set.no_damp, set.conv_test, set.max_cycles, set.no_diis, prt};
  const double rctl[7] = {set.damping, set.convergence, 0.0, 0.0, 0.0, 0.0, set.diis_start};
  const int64_t spins = uhf ? 2 : 1;
  double* F = w.reals(npair + 1);
  double* Fb = uhf ? w.reals(npair + 1) : nullptr;
  double* W = w.reals(npair + 1);
  // A region the unrestricted loop once took and never read: kept, so that
  // the work a job needs stays what it was.
  if (uhf) w.reals(npair + 1);
  double* P = w.reals(npair + 1);
  double* Pb = uhf ? w.reals(npair + 1) : nullptr;
  double* Pold = w.reals(npair + 1);
  double* Pbold = uhf ? w.reals(npair + 1) : nullptr;
  // DIIS storage only when DIIS may run; the extrapolated Fock matrices are
  // kept in every case, since the SCF forms their addresses.
  double* Fext = w.reals(spins * npair + 1);
  double *Fstore = Fext, *Estore = Fext, *diiswork = Fext;
  if (set.no_diis == 0) {
    Fstore = w.reals(10 * spins * npair + 1);
    Estore = w.reals(10 * spins * npair + 1);
    diiswork = w.reals(4 * nn + 1);
  }
  int32_t cycles = 0;
  double eelec = 0.0;
  const ov::scf::ScfArgs sa{ctl,
                            rctl,
                            nbf,
                            npair,
                            ia,
                            H,
                            V,
                            Scopy,
                            W,
                            Wsq,
                            {intsym, nshell, sym.nunique, sym.smap, sym.inverse, sym.pmat, sym.dmat, first, nfn,
                             symeig, sym.nrep, sym.cnt, sym.deg, eigwork},
                            {Fstore, Estore, diiswork, Fext}};
  if (uhf)
    uhf_(sa, nalpha, nbeta, {F, P, Pold, a.CMOA, a.EIGA}, {Fb, Pb, Pbold, a.CMOB, a.EIGB}, X2E, XK, cycles, eelec);
  else
    rhf_(sa, nalpha, {F, P, Pold, a.CMOA, a.EIGA}, X2E, D1, D2, cycles, eelec);
  memjunk_(X2E, npair2);
  if (uhf) {
    memjunk_(XK, npair2);
  } else {
    memjunk_(D1, npair);
    memjunk_(D2, npair);
  }

  // 16. The energy; a failed SCF goes back to the caller at once.
  a.energy = enuc + eelec;
  t_scf = clock.lap();
  t_scf.cpu += t_guess.cpu;
  t_scf.wall += t_guess.wall;
  if (cycles < 0) {
    a.status = -29;
    return;
  }

  // 18. Success.
  a.status = 0;
  if (prt >= 2) {
    ov::out::write_line("");
    ov::out::write_line("  E(HF) = " + fmt::F(a.energy, 17, 9));
  }

  // 20. Times.
  if (prt >= 2) timing_table(t_onee, t_twoe, t_scf, t_grad);
}
