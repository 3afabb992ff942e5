/*
 * Sets up molecules for SCF tests and runs them through the direct and in-core drivers, handing
 * back plain result records. The Molecule constructor carves its basis, symmetry, primitive and
 * one-electron tables out of one work array, and the later functions pass raw pointers to them, so
 * the molecule must outlive what is built from it. In-core runs borrow the room above those tables
 * and reset the mark when done, while direct runs use vectors of their own. Both go through
 * captured, which turns a process end inside a driver into an exit code.
 */
#include "abinitio/scf/direct_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "abinitio/basis/getbas.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/boys.h"
#include "abinitio/intbase/rys.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/scf/fock_incore.h"
#include "abinitio/scf/guess.h"
#include "abinitio/scf/orthog.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/twoint/bounds.h"
#include "abinitio/twoint/incore_store.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace direct_testing {

namespace {

// Size in doubles, so 32,000,000 bytes per Molecule. The permanent tables and the in-core integral
// scratch share this room.
constexpr int64_t kStageWords = 4000000;

void integral_tables() {
  // The initialiser of a function-local static runs once per process, so each constructor can call
  // this first without rebuilding the tables.
  static const bool built = [] {
    sfsmalli_();
    srysinit_();
    vrysinit_();
    return true;
  }();
  (void)built;
}

}  // namespace

// Takes its argument by value, so the caller's coordinates keep their values; an entry equal to 2
// kBohr comes back as 2.0.
std::vector<double> to_bohr(std::vector<double> ang) {
  for (double& v : ang) v /= kBohr;
  return ang;
}

Molecule::Molecule(std::vector<int32_t> atoms, const std::vector<double>& bohr, const char* basis_name,
                   int32_t pured, bool sym_on)
    : z(std::move(atoms)), use_sym(sym_on), work_store(kStageWords, 0.0), w(work_store.data(), kStageWords) {
  integral_tables();
  natoms = static_cast<int32_t>(z.size());
  // The search runs even with symmetry switched off, because its atom map and operations are
  // passed on below either way. Only with use_sym do its coordinates replace the input; otherwise
  // the group is C1 with one operation.
  const ov::symmetry::SymmetryResult found = ov::symmetry::find_symmetry(z, bohr);
  xyz = use_sym ? found.xyz : bohr;
  // The arrays must be sized before getbas_ fills them, so a limit estimated from the atoms comes
  // first and is replaced by the final one once the shell and primitive counts are known.
  maxorbs = ov::basis::estimate_basis_limits(natoms, z.data(), false);
  basis.allocate(maxorbs);
  const int32_t flags[2] = {pured, 0};
  getbas_(basis_name, flags, natoms, z.data(), basis.nshell, basis.shell_info.data(), basis.nprim,
          basis.EXX.data(), basis.CXX.data(), basis.nbf);
  maxorbs = ov::basis::final_basis_limits(natoms, basis.nshell, basis.nprim, maxorbs.at(3));
  view = {basis.nshell, basis.nprim, basis.nbf, basis.shell_info.data(), basis.EXX.data(), basis.CXX.data()};
  n = basis.nbf;
  nshell = basis.nshell;
  // Widened before multiplying, since n(n+1) passes the 32-bit range from n = 46341 on. For n = 7
  // this gives 28.
  ntt = int64_t{n} * (n + 1) / 2;

  bix = ov::basis::basis_index(view, natoms, w);
  ov::symmetry::SymmetryRequest r;
  r.use_sym = use_sym;
  // The group name, atom map and operations point into the local found, so r can be used only
  // inside this constructor.
  r.group = use_sym ? found.family.c_str() : "C1 ";
  r.axis_order = use_sym ? found.n : 1;
  r.natoms = natoms;
  r.nops = use_sym ? found.nops : 1;
  r.atom_map = found.atmap.data();
  r.op_mat = found.ops.data();
  r.nshell = nshell;
  r.nbf = n;
  r.shell_info = basis.shell_info.data();
  r.maxtype = bix.maxtype;
  r.first = bix.first;
  r.count = bix.count;
  sym = ov::symmetry::symmetry_tables(r, w);
  prim = ov::intbase::primitive_tables(view, natoms, xyz.data(), w);
  // The one-electron scratch the drivers hand over: 15 natoms + 9 words.
  onee.assign(static_cast<size_t>(15 * natoms + 9), 0.0);
  m = ov::basis::one_electron_matrices(view, bix, sym, use_sym, natoms, z.data(), xyz.data(), prim.coef,
                                       onee.data(), w);
  bool formsv_failed = false;
  ov::scf::orthogonalise(n, m.S, m.X, sym, formsv_failed, 0, w);
  // Gives back the words carved since mark_S. Code after this point takes the overlap from Scopy,
  // not from S.
  w.reset(m.mark_S);

  firstcart.assign(static_cast<size_t>(nshell), 0);
  // This call has to come before the sizes below, which are computed from ncart.
  gadd_(nshell, basis.shell_info.data(), ncart, firstcart.data());
  nttc = int64_t{ncart} * (ncart + 1) / 2;
  iac.assign(static_cast<size_t>(ncart) * ncart, 0);
  getg1a_(ncart, iac.data());
  Wsq.assign(static_cast<size_t>(n) * n + 1, 0.0);
  eigwork = Wsq;
}

// The result holds pointers into the molecule and owns nothing. Its ranges and products are not
// set here; FockTables points them at its own tables.
ov::twoint::BatchBasis Molecule::batch() const {
  ov::twoint::BatchBasis b;
  b.nshell = nshell;
  b.shell_info = basis.shell_info.data();
  b.coords = xyz.data();
  b.EXX = basis.EXX.data();
  b.coef = prim.coef;
  b.nt = prim.nt;
  b.pair_factors = prim.pair_factors;
  b.prim_offsets = prim.offsets;
  return b;
}

double Molecule::enuc() const { return enuc_(natoms, z.data(), xyz.data()); }

// A negative nb asks for the restricted guess: na = 5, nb = -1 gives uhf false and nbeta 0. The
// beta orbitals and energies go to local arrays and are dropped, so the caller gets the alpha set
// in both cases.
void Molecule::core_guess(int32_t na, int32_t nb, std::vector<double>& C, std::vector<double>& eps) {
  C.assign(static_cast<size_t>(n) * n, 0.0);
  eps.assign(static_cast<size_t>(n), 0.0);
  std::vector<double> Cb(C), eb(eps);
  ov::scf::GuessRequest g;
  g.kind = kGuessCore;
  g.uhf = nb >= 0;
  g.nalpha = na;
  g.nbeta = std::max(nb, 0);
  g.natoms = natoms;
  g.ian = z.data();
  g.coord = xyz.data();
  g.basis = view;
  g.first = bix.first;
  g.H = m.H;
  g.X = m.X;
  g.S = m.Scopy;
  g.symeig = sym.sao ? 1 : 0;
  g.sym = &sym;
  g.Wsq = Wsq.data();
  g.eigwork = eigwork.data();
  g.EIGA = eps.data();
  g.CMOA = C.data();
  g.EIGB = eb.data();
  g.CMOB = Cb.data();
  ov::scf::starting_orbitals(g, w);
}

std::vector<ov::oracle::Shell> Molecule::oracle_shells() const {
  std::vector<ov::oracle::Shell> out;
  for (int32_t s = 1; s <= nshell; ++s) {
    // Each shell record is five integers: type, number of primitives, first primitive and atom are
    // read, the last two counted from 1. A shell with 3 primitives starting at 4 therefore covers
    // p = 3, 4, 5 in the loop below.
    const int32_t* rec = basis.shell_info.data() + 5 * (s - 1);
    ov::oracle::Shell sh;
    sh.type = rec[0];
    sh.atom = rec[3];
    for (int x = 0; x < 3; ++x) sh.centre[x] = xyz[3 * (rec[3] - 1) + x];
    for (int32_t p = rec[2] - 1; p < rec[2] - 1 + rec[1]; ++p) {
      sh.exps.push_back(basis.EXX[p]);
      // CXX holds four values per primitive. For type 2 the first is replaced by zero whatever is
      // stored, while the next two are copied for every type.
      sh.cs.push_back(sh.type == 2 ? 0.0 : basis.CXX[4 * p]);
      sh.cp.push_back(basis.CXX[4 * p + 1]);
      sh.cd.push_back(basis.CXX[4 * p + 2]);
    }
    out.push_back(sh);
  }
  return out;
}

// The fields are filled by position and mostly point into m, so the order must follow the struct
// and m must stay alive while the result is used.
CartBasis cart_basis(const Molecule& m) {
  return {m.nshell, m.ncart, m.bix.maxtype, m.sym.nunique, m.firstcart.data(), m.iac.data(), m.sym.smap, m.batch()};
}

FockTables::FockTables(const CartBasis& m, int32_t capacity, int64_t buffer_words, bool use_group)
    : work(std::make_unique<ov::twoint::IntegralWorkspace>()), cb(m) {
  integral_tables();
  const bool d = m.maxtype > 1;
  // The class count and the largest batch size (f.largest) both hang on d and must change
  // together: 21 with 1296, or 6 with 256.
  const int32_t nclass = d ? 21 : 6;
  products.assign(4518, 0.0);
  ranges.assign(42, 0);
  setnorm_(products.data(), ranges.data());
  const int64_t nttc = int64_t{m.ncart} * (m.ncart + 1) / 2;
  W1.assign(static_cast<size_t>(nttc), 0.0);
  W2 = W1;
  const size_t ns2 = static_cast<size_t>(m.nshell) * m.nshell;
  Q.assign(ns2, 0.0);
  D = Ds = Q;
  pairs.assign(ns2, 0);
  offsets.assign(21, 0);
  masks.assign(static_cast<size_t>(ov::twoint::mask_words(nclass)), 0);
  setup_(m.ncart, m.nshell, W1.data(), W2.data(), pairs.data(), nclass, offsets.data(), masks.data());
  // Six integers per entry, capacity entries per class: a capacity of 100 with 21 classes takes
  // 12600.
  list.assign(6 * static_cast<size_t>(capacity) * nclass, 0);
  counts.assign(21, 0);
  buffer.assign(static_cast<size_t>(buffer_words), 0.0);

  f.nshell = m.nshell;
  f.ncart = m.ncart;
  f.nttc = nttc;
  f.options = use_group ? 1 : 0;
  // Without the group the shell map is still handed over, but a count of one operation goes with
  // it.
  f.nops = use_group ? m.nops : 1;
  f.shell_map = m.smap;
  f.iac = m.iac;
  f.firstcart = m.firstcart;
  f.q = {capacity, nclass, counts.data(), list.data()};
  f.basis = m.basis;
  f.basis.ranges = ranges.data();
  f.basis.products = products.data();
  f.largest = d ? 1296 : 256;
  f.buffer_words = buffer_words;
  f.buffer = buffer.data();
  f.shell_pairs = pairs.data();
  f.class_offsets = offsets.data();
  f.masks = masks.data();
  f.W1 = W1.data();
  f.W2 = W2.data();
  f.Q = Q.data();
  f.D = D.data();
  f.Dscaled = Ds.data();
  f.work = work.get();
  // The bounds through a roomy list and buffer of their own.
  std::vector<int32_t> blist(6 * 4096 * static_cast<size_t>(nclass));
  std::vector<double> bbuf(200000);
  // Comes last because f.basis must already point at the ranges and products. The list and buffer
  // are local, so the caller's capacity, however small, does not limit this step.
  intbnd_(f.basis, 4096, nclass, blist.data(), f.largest, static_cast<int64_t>(bbuf.size()), bbuf.data(),
          pairs.data(), Q.data());
}

double FockTables::fill_D(const std::vector<double>& dPa, const std::vector<double>* dPb) {
  // Cleared once and not between the spins, because both calls work on the same D. The result is
  // the sum of the two returned values, 0.5 and 0.25 giving 0.75, or the first alone when dPb is
  // null.
  std::fill(D.begin(), D.end(), 0.0);
  double da = 0.0, dm = 0.0;
  calcdm_(cb.nshell, cb.ncart, cb.iac, cb.firstcart, dPa.data(), D.data(), da);
  if (!dPb) return da;
  calcdm_(cb.nshell, cb.ncart, cb.iac, cb.firstcart, dPb->data(), D.data(), dm);
  return da + dm;
}

namespace {

// Captures the output and the process end of fn into r.
template <class F>
void captured(ScfRun& r, F fn) {
  // The trap must be in place before fn runs. Only ProcessEnd is caught, so any other exception
  // still reaches the test, and the text is collected whether fn returns or ends the process.
  ov::testing::ExitTrap trap;
  OVSetExitCB(AbInitioExit);
  ov::testing::CapturedOutput out;
  try {
    fn();
  } catch (const ov::testing::ProcessEnd& e) {
    r.exit_code = e.code;
  }
  r.text = out.text();
}

}  // namespace

ScfRun run_direct(Molecule& mol, const ScfControls& c, int32_t na, int32_t nb, const std::vector<double>& Ca,
                  const std::vector<double>& Cb, int64_t free_words, double energy_in,
                  ov::scf::DirectFockCounters* counters) {
  const bool uhf = nb >= 0;
  const int32_t n = mol.n;
  const size_t ntt = static_cast<size_t>(mol.ntt), nttc = static_cast<size_t>(mol.nttc);
  const size_t ns2 = static_cast<size_t>(mol.nshell) * mol.nshell;
  std::vector<int32_t> pairs(ns2);
  std::vector<double> W1(nttc), W2(nttc), Q(ns2), D(ns2);
  const int32_t nspin = uhf ? 2 : 1;
  // Ten DIIS slots per spin and four n x n work matrices: n = 7 unrestricted needs 10 x 28 x 2 =
  // 560 doubles in each store and 196 in dwork.
  std::vector<double> Fstore(10 * ntt * nspin), Estore(Fstore.size()), dwork(4 * static_cast<size_t>(n) * n);
  // free_words is the room beyond the fixed part, which lets a test choose how much memory the
  // driver has left.
  const int64_t words = ov::scf::direct_fixed_words(n, mol.ncart, mol.bix.maxtype) + free_words;
  std::vector<double> work(static_cast<size_t>(words));

  ov::scf::DirectScfArgs a;
  a.ctl = c.ctl;
  a.rctl = c.rctl;
  a.nshell = mol.nshell;
  a.n = n;
  a.ncart = mol.ncart;
  a.ntt = mol.ntt;
  a.nttc = mol.nttc;
  a.options = mol.use_sym ? 1 : 0;
  a.ia = mol.bix.ia;
  a.iac = mol.iac.data();
  a.first = mol.bix.first;
  a.firstcart = mol.firstcart.data();
  a.maxtype = mol.bix.maxtype;
  a.basis = mol.batch();
  a.H = mol.m.H;
  a.X = mol.m.X;
  a.S = mol.m.Scopy;
  a.shell_pairs = pairs.data();
  a.W1 = W1.data();
  a.W2 = W2.data();
  a.Q = Q.data();
  a.D = D.data();
  const ov::symmetry::SymmetryTables& t = mol.sym;
  a.sym = {mol.use_sym ? 1 : 0, mol.nshell,    t.nunique, t.smap, t.inverse, t.pmat, t.dmat, mol.bix.first,
           mol.bix.count,       t.sao ? 1 : 0, t.nrep,    t.cnt,  t.deg,     nullptr};
  a.diis = {Fstore.data(), Estore.data(), dwork.data(), nullptr};
  a.work = work.data();
  a.work_size = words;
  a.counters = counters;

  struct Spin {
    std::vector<double> G, Fprev, F, Pprev, P, dP, C, eps;
    ov::scf::DirectSpinArrays arrays() {
      return {G.data(), Fprev.data(), F.data(), Pprev.data(), P.data(), dP.data(), C.data(), eps.data()};
    }
  };
  auto make = [&](const std::vector<double>& C) {
    Spin s;
    // G and dP are packed over the ncart functions, the other matrices over n. A single pure d
    // shell has 21 values in the first kind and 15 in the second.
    s.G.assign(nttc, 0.0);
    s.dP = s.G;
    s.Fprev.assign(ntt, 0.0);
    s.F = s.Pprev = s.P = s.Fprev;
    s.C = C;
    s.eps.assign(static_cast<size_t>(n), 0.0);
    return s;
  };
  // Beta is built in a restricted run too, but drhf_ never receives it, so Cb then returns as the
  // starting Ca, and Pb and eb stay zero.
  Spin alpha = make(Ca), beta = make(uhf ? Cb : Ca);
  ScfRun r;
  r.energy = energy_in;
  captured(r, [&] {
    if (uhf)
      duhf_(a, na, nb, alpha.arrays(), beta.arrays(), r.status, r.energy);
    else
      drhf_(a, na, alpha.arrays(), r.status, r.energy);
  });
  // Copied after the capture, so a run cut short by a process end still reports the arrays as they
  // stood then.
  r.Ca = alpha.C;
  r.Cb = beta.C;
  r.Pa = alpha.P;
  r.Pb = beta.P;
  r.ea = alpha.eps;
  r.eb = beta.eps;
  return r;
}

namespace {

// The Raffenetti store (and the exchange store) of the molecule, carved
// above the mark; skeleton when the molecule uses its group.
ov::twoint::IncoreStores stores_of(Molecule& mol, bool exchange, bool skeleton) {
  // The floor of natoms matters for a single atom, where the product is 0 and the length becomes
  // 1; three atoms give 6.
  const int32_t entries = std::max(mol.natoms * (mol.natoms - 1), mol.natoms);
  ov::twoint::TwoElectronRequest req =
      ov::twoint::store_request(mol.view, mol.bix, mol.sym, mol.prim, mol.natoms, mol.xyz.data());
  for (int32_t*& l : req.lists) l = mol.w.ints(entries);
  req.offsets = mol.w.longs(mol.ntt);
  req.skeleton = skeleton ? -1 : 0;
  // The scratch takes whatever is left, so the lists and offsets must be carved first.
  req.scratch = mol.w.rest();
  req.scratch_words = mol.w.left();
  return ov::twoint::incore_stores(req, exchange, mol.bix.lists, ov::twoint::fill_incore_store);
}

}  // namespace

std::vector<double> incore_fock(Molecule& mol, const std::vector<double>& P) {
  const int64_t mark = mol.w.mark();
  // Asks for the full integrals even when the molecule uses its group, since no symmetrisation
  // follows buildf_.
  const ov::twoint::IncoreStores stores = stores_of(mol, false, false);
  std::vector<double> G(static_cast<size_t>(mol.ntt)), W(G);
  buildf_(G.data(), P.data(), stores.X2E, mol.n, mol.ntt, mol.bix.ia, W.data());
  ov::twoint::release_stores(stores);
  mol.w.reset(mark);
  return G;
}

ScfRun run_incore(Molecule& mol, const ScfControls& c, int32_t na, int32_t nb, const std::vector<double>& Ca,
                  const std::vector<double>& Cb) {
  const bool uhf = nb >= 0;
  const int64_t mark = mol.w.mark();
  const ov::twoint::IncoreStores stores = stores_of(mol, uhf, mol.use_sym);
  std::vector<double> dP(static_cast<size_t>(mol.ntt)), G(dP), ea(static_cast<size_t>(mol.n)), eb(ea);
  ScfRun r;
  r.Ca = Ca;
  r.Cb = uhf ? Cb : Ca;
  const int32_t symg = mol.use_sym ? 1 : 0, symeig = mol.sym.sao ? 1 : 0;
  ov::scf::ScfOutcome out;
  captured(r, [&] {
    out = ov::scf::incore_scf({c.ctl, c.rctl, uhf, na, std::max(nb, 0), mol.n, mol.nshell, &mol.bix, mol.m.H,
                               mol.m.X, mol.m.Scopy, mol.Wsq.data(), mol.eigwork.data(), symg, symeig, &mol.sym,
                               stores.X2E, stores.XK, dP.data(), G.data(), ea.data(), r.Ca.data(), eb.data(),
                               r.Cb.data()},
                              mol.w);
  });
  // Reached after a process end as well, because captured swallows it; the outcome then keeps its
  // initial values.
  ov::twoint::release_stores(stores);
  mol.w.reset(mark);
  r.status = out.cycles;
  r.energy = out.eelec;
  return r;
}

}  // namespace direct_testing
