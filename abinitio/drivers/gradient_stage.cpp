// The gradient stage of the drivers and the gradient-only drivers.
#include "abinitio/drivers/gradient_stage.h"

#include "abinitio/drivers/driver_stages.h"
#include "abinitio/drivers/gradient.h"

namespace ov::drivers {

// Builds the densities a gradient needs from the orbitals and their energies, packs them with the
// basis, primitive and symmetry tables into GradArgs, and runs grad_. The work array is used as a
// stack: regions carved before a mark last to the end, while those behind it are reused after a
// reset. gradient_stage_words repeats this carving as arithmetic, so a change to one needs the
// same change in the other. The two entry points at the end settle the spins and go through
// gradient_only, which makes the basis and primitive tables first.
void gradient_stage(const DriverArgs& a, const ov::basis::BasisIndex& bix, const ov::intbase::PrimitiveTables& prim,
                    const GradientSpins& spins, bool use_sym, int32_t partial, WorkArray& w,
                    const CorrelationDensities* corr) {
  const int32_t nbf = a.basis.nbf, nshell = a.basis.nshell, natoms = a.natoms;
  const CartTables c = cart_tables(a, w);
  const int64_t nc = c.ncart, ncpair = nc * (nc + 1) / 2;

  // The operations of the whole group: an Abelian-only SCF still leaves a
  // density of the full symmetry; no symmetry-adapted orbitals are needed.
  ov::symmetry::SymmetryRequest sr = symmetry_request(a, false, bix);
  sr.use_sym = use_sym;
  sr.formsv_failed = true;
  const SymmetryTables sym = ov::symmetry::symmetry_tables(sr, w);

  // Cartesian orbitals, then the densities; the expansion table and the
  // beta W are given back once used.
  const bool pure = shell_counts(nshell, a.basis.shell_info).pure;
  double* Ca = w.reals(nc * nbf + 1);
  double* Cb = spins.uhf ? w.reals(nc * nbf + 1) : nullptr;
  double* Pa = w.reals(ncpair + 1);
  double* Wa = w.reals(ncpair + 1);
  double* Pb = spins.uhf ? w.reals(ncpair + 1) : nullptr;
  // The densities lie before this mark because grad_ reads them at the end. T and later Wb lie
  // behind it, and the reset lets the regions carved for grad_ take their place.
  const int64_t mark = w.mark();
  double* T = pure ? w.reals(int64_t{nbf} * nc + 1) : nullptr;
  expmos_(nshell, a.basis.shell_info, nbf, a.CMOA, bix.first, c.ncart, c.firstcart, Ca, T);
  if (spins.uhf) expmos_(nshell, a.basis.shell_info, nbf, a.CMOB, bix.first, c.ncart, c.firstcart, Cb, T);
  w.reset(mark);
  const double factor = spins.uhf ? 1.0 : 2.0;
  buildp_(spins.nalpha, c.ncart, factor, Pa, Ca);
  buildewp_(spins.nalpha, c.ncart, factor, Wa, Ca, a.EIGA);
  // The beta density stays separate because grad_ expands each spin on its own, whereas the
  // energy-weighted density enters as one matrix, so Wb is folded into Wa and released.
  if (spins.uhf) {
    buildp_(spins.nbeta, c.ncart, 1.0, Pb, Cb);
    double* Wb = w.reals(ncpair + 1);
    buildewp_(spins.nbeta, c.ncart, 1.0, Wb, Cb, a.EIGB);
    for (int64_t k = 0; k < ncpair; ++k) Wa[k] += Wb[k];
    w.reset(mark);
  }
  // The sums are made in place before grad_ runs, so the one-electron terms and the square density
  // expanded from Pa both include the correlation part.
  if (corr != nullptr)
    for (int64_t k = 0; k < ncpair; ++k) {
      Pa[k] += corr->P[k];
      Wa[k] += corr->W[k];
    }

  GradArgs g;
  g.uhf = spins.uhf;
  g.natoms = natoms;
  g.ian = a.ian;
  g.coord = a.coord;
  g.nshell = nshell;
  g.shell_info = a.basis.shell_info;
  g.firstcart = c.firstcart;
  g.EXX = a.basis.EXX;
  g.prim = prim;
  g.use_sym = use_sym;
  g.nunique = sym.nunique;
  g.umap = sym.amap;
  g.smap = sym.smap;
  g.pmat = sym.pmat;
  g.ncart = c.ncart;
  g.atom_shells = bix.atom_shells;
  g.ncpair = ncpair;
  g.Pa = Pa;
  g.Pb = Pb;
  g.W = Wa;
  g.iac = c.iac;
  g.shell_pairs = w.ints(int64_t{nshell} * nshell);
  g.zreal = w.reals(natoms + 1);
  // One atom has no pairs, and the lower bound of 1 keeps the request from being empty.
  const int64_t pair_entries = std::max<int64_t>(int64_t{natoms} * (natoms - 1), 1);
  g.pair_atoms[0] = w.ints(pair_entries);
  g.pair_atoms[1] = w.ints(pair_entries);
  g.pair_cost = w.ints(pair_entries);
  g.grad_cut = a.grad_cut;
  // grad_ checks its scratch against this same function, using the largest type it finds in the
  // shell records, so bix.maxtype must agree with them.
  const int64_t words = grad_scratch_words(natoms, bix.maxtype);
  g.scratch = w.reals(words);
  g.scratch_words = words;
  g.gradient = a.gradient;
  g.partial = partial;
  g.free_atoms = a.free_atoms;
  g.xfac = a.ropt[kRoptJkRatio];
  if (corr != nullptr) g.gamma = corr->gamma;

  const int64_t sq = nc * nc;
  // The square matrices come from memgrab_ rather than from w, so gradient_stage_words does not
  // include them.
  g.Dsq = memgrab_(sq, "OVEF G  ", 1);
  // A restricted run grabs one word that grad_ leaves alone, so the grab and the release need no
  // branch; memjunk_ receives the same counts as memgrab_.
  const int64_t bwords = spins.uhf ? sq : 1;
  g.Dbsq = memgrab_(bwords, "OVEF GB ", 1);
  grad_(g);
  memjunk_(g.Dsq, sq);
  memjunk_(g.Dbsq, bwords);
}

ShellCounts shell_counts(int32_t nshell, const int32_t* shell_info) {
  ShellCounts c;
  for (int32_t s = 1; s <= nshell; ++s) {
    const auto sh = ov::basis::shell(shell_info, s);
    // Pure shells are counted at their cartesian size too: an s, a pure sp and a pure d shell give
    // 1 + 4 + 6 = 11, although they have only 9 functions in the job's basis.
    c.ncart += sh.type() == 0 ? 1 : sh.type() == 1 ? 4 : 6;
    c.maxtype = std::max(c.maxtype, sh.type());
    c.pure = c.pure || sh.pure();
  }
  return c;
}

int64_t gradient_stage_words(int32_t natoms, int32_t nshell, const int32_t* shell_info, int32_t nbf) {
  // Integer regions of n entries take n/2 + 1 words (WorkArray::ints).
  const auto ints = [](int64_t n) { return n / 2 + 1; };
  const ShellCounts sc = shell_counts(nshell, shell_info);
  const int64_t nc = sc.ncart, ncpair = nc * (nc + 1) / 2, ops = kMaxOps;
  const int64_t cart = ints(nshell) + ints(nc * nc);
  // The symmetry tables of one operation, without symmetry-adapted orbitals.
  const int64_t sym = 2 * ints(ops * natoms) + ints(ops * nshell) + ints(ops) + 2 * (9 * ops + 1) + 72 * ops + 1 +
                      ints(int64_t{natoms} + 1);
  // One orbital matrix and the packed P and W, each with its spare word; the beta arrays are
  // absent because the estimate is for restricted orbitals.
  const int64_t densities = nc * nbf + 1 + 2 * (ncpair + 1);
  const int64_t expansion = sc.pure ? int64_t{nbf} * nc + 1 : 0;
  const int64_t pair_entries = std::max<int64_t>(int64_t{natoms} * (natoms - 1), 1);
  const int64_t grad = ints(int64_t{nshell} * nshell) + natoms + 1 + 3 * ints(pair_entries) +
                       grad_scratch_words(natoms, sc.maxtype);
  // The expansion table is released before the regions for grad_ are carved, so the larger of the
  // two counts, not their sum. One atom with a single pure d shell needs 5 * 6 + 1 = 31 words for
  // the table against 9 for the rest, so 31 is added.
  return cart + sym + densities + std::max(expansion, grad);
}

namespace {

// Carving starts at the beginning of a.work, so anything an earlier call left there is
// overwritten; the orbitals and their energies must lie outside it.
void gradient_only(DriverArgs& a, int32_t partial, const GradientSpins& spins) {
  WorkArray w(a.work, a.work_size);
  chkshl_(a.natoms, a.basis.nshell, a.basis.shell_info, a.basis.nprim, a.basis.nbf);
  const ov::basis::BasisIndex bix = ov::basis::basis_index(a.basis, a.natoms, w);
  const ov::intbase::PrimitiveTables prim = ov::intbase::primitive_tables(a.basis, a.natoms, a.coord, w);
  gradient_stage(a, bix, prim, spins, a.point_group.use_sym, partial, w);
}

}  // namespace

}  // namespace ov::drivers

void scfgrad_(DriverArgs& a, int32_t partial) {
  ov::drivers::GradientSpins s;
  // A multiplicity above 1 is unrestricted whatever the option word says; a singlet becomes so
  // only when that word is nonzero.
  s.uhf = a.mult > 1 || a.iopt[kOptUhf] != 0;
  ov::drivers::electron_split(a, s.uhf, s.nalpha, s.nbeta);
  ov::drivers::gradient_only(a, partial, s);
}

void orvanegrad_(DriverArgs& a, int32_t partial, bool uhf, int32_t nalpha, int32_t nbeta) {
  // For restricted orbitals nalpha is the number of doubly occupied ones, and the beta count is
  // set to 0 whatever the caller passed.
  ov::drivers::gradient_only(a, partial, {uhf, nalpha, uhf ? nbeta : 0});
}
