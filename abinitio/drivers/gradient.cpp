// The analytic gradient: orbital expansion, energy-weighted density, the
// assembly of the gradient terms and its table.
#include "abinitio/drivers/gradient.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "abinitio/basis/basis_index.h"
#include "abinitio/dderiv/dtables.h"
#include "abinitio/dderiv/dtwoecd.h"
#include "abinitio/deriv/eftgen.h"
#include "abinitio/deriv/onederiv.h"
#include "abinitio/deriv/twldrv.h"
#include "abinitio/frame/exit.h"
#include "abinitio/matrix/elements.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/scf/dtransform.h"
#include "abinitio/symmetry/group_search.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

namespace fmt = ov::fmt;

// Assembles the analytic gradient from cartesian orbitals, densities and shell tables. A caller
// expands the orbitals with expmos_, forms the energy-weighted density with buildewp_ and hands
// everything to grad_, which adds one term after another into a.gradient. The terms share
// a.scratch: its first 3 natoms words serve in turn as one-electron output, two-electron sum and
// copy for the symmetry step, while the words behind them hold one block per d-shell atom pair.
// The order is fixed: block 1 must be emptied between uses, and the symmetry completion must come
// after the integral terms but before the nuclear repulsion, which already runs over all atoms.
int32_t largest_type(int32_t nshell, const int32_t* shell_info) {
  int32_t t = 0;
  for (int32_t s = 1; s <= nshell; ++s) t = std::max(t, ov::basis::shell(shell_info, s).type());
  return t;
}

// The d-shell two-electron terms of the sorted pair list: pair j fills
// block j + 1 of the scratch (3 natoms words each, cleared by the call),
// then blocks 2.. are summed into block 1 in list order.
void dshell_terms(const GradArgs& a, int64_t npairs) {
  // A single atom has no ordered pairs even when it carries d shells, so the tables are not built
  // for it.
  if (npairs == 0) return;
  const int64_t n3 = 3 * int64_t{a.natoms};
  // The component-quartet lists and the working storage of the pair calls.
  auto cq4 = std::make_unique<ov::dderiv::Cq4Table>();
  auto planar = std::make_unique<ov::dderiv::PlanarTables>();
  ov::dderiv::build_tables(*cq4, *planar);
  auto work = std::make_unique<ov::dderiv::DtwoecdWork>();
  std::vector<int32_t> hasd(static_cast<size_t>(a.natoms), 0);
  for (int32_t s = 1; s <= a.nshell; ++s) {
    const ov::basis::ShellRecord r = ov::basis::shell(a.shell_info, s);
    if (r.type() == 2) hasd[static_cast<size_t>(r.atom() - 1)] = 1;
  }
  ov::dderiv::DtwoecdArgs d;
  d.natoms = a.natoms;
  d.nbf = a.ncart;
  d.nshell = a.nshell;
  d.shell_info = a.shell_info;
  d.coords = a.coord;
  d.EXX = a.EXX;
  d.cwork = a.prim.coef;
  d.first_bf = a.firstcart;
  d.symmetry = a.use_sym ? -1 : 0;
  d.nop = a.use_sym ? a.nunique : 1;
  d.atom_map = a.umap;
  d.atom_shells = a.atom_shells;
  d.nprim = a.prim.nt;
  d.kpair = a.prim.pair_factors;
  d.prim_offsets = a.prim.offsets;
  d.open_shell = a.uhf ? -1 : 0;
  d.IA = a.iac;
  d.D1 = a.Dsq;
  // A restricted run never fills Dbsq, so the second density points at the same square matrix as
  // the first.
  d.D2 = a.uhf ? a.Dbsq : a.Dsq;
  d.selection_mode = a.partial;
  d.selected = a.free_atoms;
  d.cq4 = cq4->columns();
  d.hasd = hasd.data();
  d.planar = planar->columns();
  d.xfac = a.xfac;
  d.gamma = a.gamma;
  d.work = work.get();
  for (int64_t j = 0; j < npairs; ++j) {
    d.atom_a = a.pair_atoms[0][j];
    d.atom_b = a.pair_atoms[1][j];
    // With 3 atoms n3 is 9: pair 0 writes words 9 to 17 and pair 5, the last, words 54 to 62,
    // which is the end of the 63 words grad_scratch_words gives.
    d.grad = a.scratch + (j + 1) * n3;
    dtwoecd_(d);
  }
  // Block 1 is added to, not set, so it must be zero on entry; grad_ clears it after the
  // one-electron terms. Floating-point sums depend on their order, so a different pair order can
  // change the last digits.
  for (int64_t j = 1; j <= npairs; ++j)
    for (int64_t k = 0; k < n3; ++k) a.scratch[k] += a.scratch[j * n3 + k];
}

}  // namespace

void expmos_(const int32_t& nshell, const int32_t* shell_info, const int32_t& nbf, const double* C,
             const int32_t* first, const int32_t& ncart, const int32_t* firstcart, double* Ccart, double* T) {
  bool pure = false;
  for (int32_t s = 1; s <= nshell; ++s) pure = pure || ov::basis::shell(shell_info, s).pure();
  const int64_t n = nbf, nc = ncart;
  // Without a pure shell both bases have the same functions, so n * n words are the whole matrix
  // and T may be null.
  if (!pure) {
    std::copy(C, C + n * n, Ccart);
    return;
  }
  getpt_(nshell, nbf, ncart, shell_info, first, firstcart, T);
  // The loop below accumulates, so Ccart must start at zero; a cartesian function without a pure
  // partner, such as the s slot of a pure sp shell, keeps this zero.
  std::fill(Ccart, Ccart + nc * n, 0.0);
  // Ccart(c, k) = sum_p T(p, c) C(p, k); T has at most three entries per
  // column.
  for (int64_t c = 0; c < nc; ++c)
    for (int64_t p = 0; p < n; ++p) {
      const double t = T[p + n * c];
      if (t == 0.0) continue;
      for (int64_t k = 0; k < n; ++k) Ccart[c + nc * k] += t * C[p + n * k];
    }
}

// The running index ij follows the packed rows, so 0-based element (2, 1) lands in W[4]. Only the
// first nocc columns of C and entries of eps are read. For example, factor 2, energies -2 and
// -0.5, and rows (1, 0.5) and (2, -1) give W[1] = 2 (-4 + 0.25) = -7.5.
void buildewp_(const int32_t& nocc, const int32_t& n, const double& factor, double* W, const double* C,
               const double* eps) {
  int64_t ij = 0;
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int64_t k = 0; k < nocc; ++k) s += eps[k] * C[i + n * k] * C[j + n * k];
      W[ij++] = factor * s;
    }
}

namespace ov::drivers {

int64_t dshell_pair_count(int32_t natoms, int32_t maxtype) {
  return maxtype >= 2 ? int64_t{natoms} * (natoms - 1) : 0;
}

// The allocation and the check in grad_ both rely on this figure. It grows with the cube of the
// atom count once a d shell is present: 4 atoms need 12 words without d shells and 12 * 13 = 156
// with them.
int64_t grad_scratch_words(int32_t natoms, int32_t maxtype) {
  return 3 * int64_t{natoms} * (dshell_pair_count(natoms, maxtype) + 1);
}

// I, J and cost must each hold natoms(natoms - 1) entries. An atom with an s, an sp and a d shell
// costs 1 + 2 + 3 = 6, so paired with an atom of one s shell it gives 7 in either order.
int64_t dshell_pairs(int32_t natoms, const int32_t* shell_info, const int32_t* atom_shells, int32_t* I, int32_t* J,
                     int32_t* cost) {
  auto atom_cost = [&](int32_t at) {
    const int32_t first = atom_shells[2 * (at - 1)], last = first + atom_shells[2 * (at - 1) + 1];
    int32_t c = 0;
    for (int32_t s = first; s <= last; ++s) c += ov::basis::shell(shell_info, s).type() + 1;
    return c;
  };
  int64_t n = 0;
  for (int32_t i = 1; i <= natoms; ++i)
    for (int32_t j = 1; j <= natoms; ++j) {
      if (i == j) continue;
      I[n] = i;
      J[n] = j;
      cost[n] = atom_cost(i) + atom_cost(j);
      ++n;
    }
  // Only a strictly larger cost is exchanged, but the exchanges can still reorder equal pairs.
  // Another sort could therefore arrange ties differently and alter the rounding of the block sum
  // in dshell_terms.
  for (int64_t i = 0; i + 1 < n; ++i)
    for (int64_t j = i + 1; j < n; ++j)
      if (cost[j] > cost[i]) {
        std::swap(I[i], I[j]);
        std::swap(J[i], J[j]);
        std::swap(cost[i], cost[j]);
      }
  return n;
}

}  // namespace ov::drivers

void grad_(const GradArgs& a) {
  const int32_t natoms = a.natoms, nshell = a.nshell, ncart = a.ncart;
  const int32_t maxtype = largest_type(nshell, a.shell_info);
  const int64_t n3 = 3 * int64_t{natoms};
  memchk_(ov::drivers::grad_scratch_words(natoms, maxtype), a.scratch_words);

  // 1. Charges and the shell-pair numbers i(i-1)/2 + j.
  for (int32_t i = 0; i < natoms; ++i) a.zreal[i] = a.ian[i];
  // This table numbers shell pairs and goes to twldrv_ alone; the one-electron and d-shell calls
  // take a.iac, which numbers pairs of cartesian functions.
  getg1a_(nshell, a.shell_pairs);

  // 2. One-electron terms.
  OnedrvArgs o;
  o.open_shell = a.uhf ? -1 : 0;
  o.natoms = natoms;
  o.charges = a.zreal;
  o.coords = a.coord;
  o.nshell = nshell;
  o.shell_info = a.shell_info;
  o.first_bf = a.firstcart;
  o.exx = a.EXX;
  o.cwork = a.prim.coef;
  o.use_sym = a.use_sym ? -1 : 0;
  o.nop = a.use_sym ? a.nunique : 1;
  o.shell_images = a.smap;
  o.nbf = ncart;
  o.npacked = a.ncpair;
  o.pair_index = a.iac;
  o.density = a.Pa;
  o.beta_density = a.uhf ? a.Pb : nullptr;
  o.wdensity = a.W;
  o.gradient = a.scratch;
  onedrv_(o);
  // The copy overwrites a.gradient, so its earlier contents do not matter; later steps add to it.
  std::copy(a.scratch, a.scratch + n3, a.gradient);
  // Steps 4 and 5 add into block 1. If the one-electron terms stayed there, step 6 would count
  // them twice.
  std::fill(a.scratch, a.scratch + n3, 0.0);

  // 3. Square densities for the two-electron terms.
  expand_(ncart, a.Pa, a.Dsq);
  if (a.uhf) expand_(ncart, a.Pb, a.Dbsq);

  // 4. d-shell quartets, one block per ordered atom pair.
  if (maxtype >= 2) {
    const int64_t npairs =
        ov::drivers::dshell_pairs(natoms, a.shell_info, a.atom_shells, a.pair_atoms[0], a.pair_atoms[1], a.pair_cost);
    dshell_terms(a, npairs);
  }

  // 5. s and sp quartets, added into block 1.
  std::vector<double> ftab(ov::deriv::kFtabSize);
  eftgen_(ftab.data());
  const double unused = 0.0;
  ov::deriv::TwoElectronDerivArgs t;
  t.open_shell = a.uhf ? -1 : 0;
  t.natoms = natoms;
  t.coords = a.coord;
  t.nshell = nshell;
  t.shell_info = a.shell_info;
  t.EXX = a.EXX;
  t.cwork = a.prim.coef;
  t.first_bf = a.firstcart;
  t.symmetry = a.use_sym ? -1 : 0;
  t.nop = a.use_sym ? a.nunique : 1;
  t.shell_map = a.smap;
  t.D = a.Dsq;
  t.Db = a.uhf ? a.Dbsq : a.Dsq;
  t.ftab = ftab.data();
  t.grad = a.scratch;
  t.unused = &unused;
  t.nbf = ncart;
  t.kpair = a.prim.pair_factors;
  t.nprim = a.prim.nt;
  t.pair_index = a.shell_pairs;
  t.selection_mode = a.partial;
  t.selected = a.free_atoms;
  t.xfac = a.xfac;
  t.gamma = a.gamma;
  twldrv_(t);

  // 6. The two-electron block joins the one-electron terms.
  for (int64_t k = 0; k < n3; ++k) a.gradient[k] += a.scratch[k];

  // 7. The skeleton sums of the integral steps completed by the other
  // unique operations: the image atom takes the turned copy.
  if (a.use_sym && a.nunique > 1) {
    // The turned rows are added to a.gradient while the untouched sums are read from this copy;
    // reading a.gradient itself would turn contributions already added by an earlier operation or
    // atom. Block 1 is free by now, its two-electron sum having been added in step 6.
    double* v = a.scratch;
    std::copy(a.gradient, a.gradient + n3, v);
    constexpr int64_t kOps = ov::symmetry::kMaxOps;
    // The identity comes first and its share is already in a.gradient, so the loop starts at the
    // second operation.
    for (int32_t k = 2; k <= a.nunique; ++k) {
      // The nine numbers are stored by columns, and each component below takes three consecutive
      // ones, so the vector is multiplied by the transpose of the stored matrix.
      const double* e = a.pmat + 9 * int64_t{k - 1};
      for (int32_t i = 1; i <= natoms; ++i) {
        const int64_t at = a.umap[(k - 1) + kOps * (i - 1)];
        const double* vi = v + 3 * int64_t{i - 1};
        double* g = a.gradient + 3 * (at - 1);
        g[0] += e[0] * vi[0] + e[1] * vi[1] + e[2] * vi[2];
        g[1] += e[3] * vi[0] + e[4] * vi[1] + e[5] * vi[2];
        g[2] += e[6] * vi[0] + e[7] * vi[1] + e[8] * vi[2];
      }
    }
  }

  // 8. Nuclear repulsion.
  for (int32_t A = 2; A <= natoms; ++A)
    for (int32_t B = 1; B < A; ++B) {
      double d[3], r2 = 0.0;
      for (int q = 0; q < 3; ++q) {
        d[q] = a.coord[3 * (A - 1) + q] - a.coord[3 * (B - 1) + q];
        r2 += d[q] * d[q];
      }
      // The derivative of Z_A Z_B / r with respect to A is -Z_A Z_B d / r^3, and B takes the
      // opposite sign, so each pair adds nothing to the total. Two unit charges 1.4 bohr apart on
      // z give f = 1 / (1.96 * 1.4), hence -1/1.96 = -0.5102 on the upper atom and +0.5102 on the
      // lower.
      const double f = a.zreal[A - 1] * a.zreal[B - 1] / (r2 * std::sqrt(r2));
      for (int q = 0; q < 3; ++q) {
        a.gradient[3 * (A - 1) + q] -= f * d[q];
        a.gradient[3 * (B - 1) + q] += f * d[q];
      }
    }

  // A frozen atom's sums leave out the quartets of frozen atoms alone: its
  // row would be a partial figure, so it reads 0.
  if (a.partial == 1)
    for (int32_t i = 0; i < natoms; ++i)
      if (a.free_atoms[i] != 1) std::fill(a.gradient + 3 * int64_t{i}, a.gradient + 3 * int64_t{i} + 3, 0.0);
}

void prgrad_(const int32_t& natoms, const int32_t* ian, const double* gradient) {
  ov::out::write_line("");
  ov::out::write_line("                  Cartesian gradient (a.u.)");
  ov::out::write_line("    Atom         X            Y            Z     ");
  ov::out::write_line("    ----   ------------ ------------ ------------");
  ov::out::write_line("");
  for (int32_t i = 1; i <= natoms; ++i) {
    // A null symbol prints as two question marks, which keeps the number columns in place.
    const char* s = ov::matrix::element_symbol(ian[i - 1]);
    std::string line = "    " + (s ? fmt::A(s, 2) : std::string("??")) + fmt::I(i, 3);
    // Seven decimals and the point take 8 of the 10 places, leaving room for a sign and one digit,
    // or two digits, before the point.
    for (int q = 0; q < 3; ++q) line += fmt::X(3) + fmt::F(gradient[3 * int64_t{i - 1} + q], 10, 7);
    ov::out::write_line(line);
  }
}
