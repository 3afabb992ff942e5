// Restricted and unrestricted integral-direct SCF over one cycle body.
#include "abinitio/scf/scf_direct.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/axis_frame.h"
#include "abinitio/intbase/quartet.h"
#include "abinitio/scf/diis.h"
#include "abinitio/scf/dtransform.h"
#include "abinitio/scf/fock_direct.h"
#include "abinitio/scf/scf_incore_common.h"
#include "abinitio/twoint/bounds.h"
#include "utils/format.h"
#include "utils/output.h"
#include "utils/timing.h"

namespace {

namespace fmt = ov::fmt;
using ov::scf::DirectScfArgs;
using ov::scf::DirectSpinArrays;

// Runs the integral-direct SCF for one density or for an alpha/beta pair through the same loop.
// Set-up carves every scratch table from the caller's work array and computes the shell-pair
// bounds once; each cycle then turns the density change into a two-electron increment, adds it to
// the last Fock matrix, diagonalises and rebuilds the density. The loop rests on Fprev being the
// Fock matrix of Pprev, so the two have to advance together. Two square scratch matrices are
// shared by nearly every step, and nothing left in them may be relied on afterwards.
constexpr int64_t kMinFreeWords = 20000;
// The shortfall of the memory message is counted from this figure.
constexpr int64_t kSuggestedFreeWords = 25000;
constexpr double kDensityThreshold = 0.01;
constexpr double kEnergyThreshold = 1e-5;
constexpr double kDampAbove = 0.005;
constexpr int64_t kNormWords = 4519;  // setnorm_'s 4518 factors and a word of gap
constexpr int32_t kRangeInts = 42;    // two per class

void line(const std::string& text) { ov::out::write_line(text); }

// The one test behind the class count, mask size and block size, so the layout and
// direct_fixed_words switch to the larger tables together.
bool has_d(int32_t maxtype) { return maxtype > 1; }
int32_t class_count(int32_t maxtype) { return has_d(maxtype) ? ov::intbase::kClassCount : 6; }
int32_t mask_block(int32_t maxtype) {
  return has_d(maxtype) ? ov::intbase::kAllComponents : ov::intbase::kSpComponents;
}
int32_t largest_block(int32_t maxtype) { return has_d(maxtype) ? ov::intbase::kLargestBlock : 256; }

// The carved work of one call.
struct Layout {
  // sq1 serves the density symmetriser, the basis transforms, the diagonaliser and, as Dscaled,
  // the Fock build; sq2 serves the symmetrisers, the eigen work and the UHF total change. A new
  // use must not overlap one of these.
  double *sq1 = nullptr, *sq2 = nullptr;  // ncart x ncart + 1 each
  // Both stay null when ncart equals n; the transform helpers test the same condition before
  // touching them.
  double *T = nullptr, *Tw = nullptr;     // getpt_'s table and the transforms' work (pure shells)
  int32_t nclass = 0;
  // The quartet list in fock refers to this array, so a Layout must stay where it is once lay_out
  // has run: a copy would still point at the original's counts.
  int32_t counts[ov::intbase::kClassCount] = {};
  ov::scf::DirectFock fock;
};

[[noreturn]] void not_enough_space(int64_t free, bool uhf) {
  line("  Not enough space for efficient Direct SCF");
  line("  available space: " + fmt::I(free, 8) + " words");
  // With 19999 words free this asks for 25000 - 19999 = 5001 more, although one word would pass
  // the check; the margin keeps the figure positive whenever the check fails.
  line("  Need at least :  " + fmt::I(kSuggestedFreeWords - free, 8) +
       (uhf ? " more.  See keyword EXTRAMEM" : " more.  See EXTRAMEM keywrod"));
  ovexit_(9);
}

// Steps 1-6 of the layout, the set-up tables and the bounds.
void lay_out(const DirectScfArgs& a, bool uhf, Layout& L) {
  ov::frame::WorkArray w(a.work, a.work_size);
  const int64_t sq = int64_t{a.ncart} * a.ncart + 1;
  L.sq1 = w.reals(sq);
  L.sq2 = w.reals(sq);
  if (a.ncart > a.n) {
    L.T = w.reals(int64_t{a.ncart} * a.n + 1);
    L.Tw = w.reals(int64_t{a.ncart} * a.n + 1);
    getpt_(a.nshell, a.n, a.ncart, a.basis.shell_info, a.first, a.firstcart, L.T);
  }
  // A local copy takes the products and ranges pointers, since the caller's arguments are const.
  // Both the Fock build and the bounds must get this copy, not a.basis.
  ov::twoint::BatchBasis basis = a.basis;
  if (has_d(a.maxtype)) {
    double* products = w.reals(kNormWords);
    int32_t* ranges = w.ints(kRangeInts);
    setnorm_(products, ranges);
    basis.products = products;
    basis.ranges = ranges;
  }
  L.nclass = class_count(a.maxtype);
  int32_t* class_offsets = w.ints(L.nclass);
  int32_t* masks = w.ints(int64_t{ov::twoint::kMaskColumns} * mask_block(a.maxtype));
  setup_(a.ncart, a.nshell, a.W1, a.W2, a.shell_pairs, L.nclass, class_offsets, masks);

  // Measured only after all fixed tables are carved, because the list and the buffer share
  // whatever remains.
  const int64_t free = w.left();
  if (free < kMinFreeWords) not_enough_space(free, uhf);
  const int64_t half = free / 2;
  // Two 32-bit integers fit in a word, hence 2 * half. With 25200 words free, half is 12600; 21
  // classes of 6 entries give nq = 25200 / 126 = 200, which fills the half exactly. The list then
  // takes 12601 words and the buffer gets 12599.
  const int64_t nq = 2 * half / (int64_t{ov::twoint::kListEntries} * L.nclass);
  int32_t* list = w.ints(int64_t{ov::twoint::kListEntries} * nq * L.nclass);
  // The list's integer region takes one word beyond half when 6 nq nclass
  // fills its half exactly; the buffer then gives that word up.
  const int64_t buffer_words = std::min(half, w.left());
  double* buffer = w.reals(buffer_words);

  ov::scf::DirectFock& f = L.fock;
  f.nshell = a.nshell;
  f.ncart = a.ncart;
  f.nttc = a.nttc;
  f.options = a.options;
  f.nops = a.sym.nops;
  f.shell_map = a.sym.shell_map;
  f.iac = a.iac;
  f.firstcart = a.firstcart;
  f.q = {static_cast<int32_t>(nq), L.nclass, L.counts, list};
  f.basis = basis;
  f.largest = largest_block(a.maxtype);
  f.buffer_words = buffer_words;
  f.buffer = buffer;
  f.shell_pairs = a.shell_pairs;
  f.class_offsets = class_offsets;
  f.masks = masks;
  f.W1 = a.W1;
  f.W2 = a.W2;
  f.Q = a.Q;
  f.D = a.D;
  // Ties up sq1 for the whole Fock build, so anything else needed during the build has to live in
  // sq2.
  f.Dscaled = L.sq1;

  const int64_t ns2 = int64_t{a.nshell} * a.nshell;
  std::fill(a.Q, a.Q + ns2, 0.0);
  // Borrows the quartet list and integral buffer as scratch, which is possible because no cycle
  // has started yet. The bounds depend on the basis and not on the density, so one evaluation
  // serves all cycles.
  intbnd_(basis, static_cast<int32_t>(nq), L.nclass, list, f.largest, buffer_words, buffer, a.shell_pairs, a.Q);
}

// The state of one call.
struct CycleState {
  int32_t cycle = 0;
  double eprev = 0.0;
  bool damp = false;
  double factor = 0.5;
  double dthresh = kDensityThreshold, ethresh = kEnergyThreshold;
  int32_t maxcyc = 50;
  bool diis_allowed = false, diis_on = false;
  int32_t kdiis = 1;
  // Stays 0.0, and is printed as such, until the first DIIS step sets it.
  double diis_err = 0.0;
  double B[11 * 11] = {};
};

void header(int32_t print, bool uhf) {
  if (print <= 1) return;
  if (uhf) {
    line("");
    line("  UHF direct SCF procedure requested");
  }
  line("");
  line(fmt::X(2 + 47) + "               Cputime ");
  line("  Iter   Elec. Energy (a.u.)    Del E     RMS P  " "  DIIS Acurcy (minutes)");
  line("  ----   -------------------  --------  ----------" " ----------- ----------");
}

// One spin's cycle steps 2-6: dP, D, transform, and (caller) the Fock build.
void density_change(const DirectScfArgs& a, const DirectSpinArrays& s) {
  // The difference has to be taken before Pprev is overwritten. In cycle 1 Pprev is zero, so dP is
  // the whole starting density.
  for (int64_t k = 0; k < a.ntt; ++k) s.dP[k] = s.P[k] - s.Pprev[k];
  std::copy(s.P, s.P + a.ntt, s.Pprev);
}

void to_cartesian(const DirectScfArgs& a, const Layout& L, double* M) {
  if (a.ncart > a.n) ptocm_(a.n, a.ncart, L.T, L.Tw, L.sq1, L.sq1, M);
}
// Symmetrisation runs even without pure shells, and after the transform, because its index table
// covers the n SCF functions and not the cartesian ones.
void to_scf_basis(const DirectScfArgs& a, const Layout& L, double* M) {
  if (a.ncart > a.n) ctopm_(a.n, a.ncart, L.T, L.Tw, L.sq1, L.sq1, M);
  ov::scf::incore::symmetrise(a.sym, M, L.sq2, a.n, a.ia);
}

void direct_scf(const DirectScfArgs& a, bool uhf, int32_t na, int32_t nb, const DirectSpinArrays* spins,
                int32_t& status, double& energy) {
  // The header numbers the controls from 1, the code from 0: ctl[3] is control word 4 and rctl[6]
  // is control real 7.
  const int32_t* ctl = a.ctl;
  const double* rctl = a.rctl;
  const int64_t ntt = a.ntt;
  const int32_t nspin = uhf ? 2 : 1;
  const int32_t nocc[2] = {na, nb};
  const double occupation = uhf ? 1.0 : 2.0;

  Layout L;
  // The kernels' work storage lives for the call, not the process.
  const auto kernels = std::make_unique<ov::twoint::IntegralWorkspace>();
  // lay_out fills the other members of fock but not work and counters, which are set here.
  L.fock.work = kernels.get();
  L.fock.counters = a.counters;
  lay_out(a, uhf, L);
  // A copy again, so that eigwork can point to sq2; each diagonalisation therefore overwrites both
  // squares.
  ov::scf::ScfSymmetry eigsym = a.sym;
  eigsym.eigwork = L.sq2;

  CycleState st;
  st.damp = ctl[0] == 0;
  st.factor = rctl[0] == 0.0 ? 0.5 : rctl[0];
  // Only the chosen threshold changes; the other keeps its default and must still be met. With
  // ctl[1] = 2 and rctl[1] = 1e-7, convergence needs RMS <= 0.01 and |dE| <= 1e-7.
  if (ctl[1] == 1) st.dthresh = rctl[1];
  if (ctl[1] == 2) st.ethresh = rctl[1];
  st.maxcyc = ov::scf::incore::max_cycles(ctl[2], na);
  st.diis_allowed = ctl[3] == 0;
  const int32_t print = ctl[4];

  for (int32_t x = 0; x < nspin; ++x) {
    const DirectSpinArrays& s = spins[x];
    // Starting from F = H and a zero density makes the first increment the full two-electron
    // matrix: F1 = H + G(P1). As G is linear, F2 = F1 + G(P2 - P1) = H + G(P2), and so on.
    std::copy(a.H, a.H + ntt, s.Fprev);
    std::fill(s.Pprev, s.Pprev + ntt, 0.0);
    buildp_(nocc[x], a.n, occupation, s.P, s.C);
  }
  st.eprev = energy;
  header(print, uhf);

  const int64_t ns2 = int64_t{a.nshell} * a.nshell;
  for (;;) {
    const double t0 = ovtim_();
    ++st.cycle;

    // The change of the (totally symmetric) density and its shell-pair
    // table: the screening of this cycle.
    std::fill(a.D, a.D + ns2, 0.0);
    double dfirst = 0.0, dlargest = 0.0;
    double rms_start = 0.0;  // first cycle: the RMS of the whole starting density
    for (int32_t x = 0; x < nspin; ++x) {
      const DirectSpinArrays& s = spins[x];
      // Comes before the difference is formed, so that P, Pprev and dP all refer to the
      // symmetrised density.
      ov::scf::incore::symmetric_density(a.sym, s.P, L.sq1, L.sq2, a.n, a.ia);
      // Must precede density_change, which overwrites the zero Pprev this is measured against.
      if (st.cycle == 1) rms_start = std::max(rms_start, rmdiff_(ntt, s.P, s.Pprev));
      density_change(a, s);
      // Reads dP over the n SCF functions, so it has to run before to_cartesian. D is cleared once
      // per cycle and not per spin, so it ends up with the larger change of the two spins.
      calcdm_(a.nshell, a.n, a.ia, a.first, s.dP, a.D, dlargest);
      if (x == 0) dfirst = dlargest;
    }
    // After the beta pass dlargest covers both spins, so the sum bounds the total change. Largest
    // changes of 0.3 for alpha and 0.1 for beta give 0.3 + 0.3 = 0.6, above the possible 0.4.
    const double dmax = uhf ? dfirst + dlargest : dlargest;
    // The tolerance tightens as the density settles, but only with the square root: dmax = 1 gives
    // 1e-8 and dmax = 1e-4 gives 1e-10.
    const double tau = 1e-8 * std::sqrt(dmax);
    if (print > 1) line("  Integral/Density Tolerance this cycle is: " + fmt::G(tau, 8, 2));

    // G of the change in the cartesian basis, back, symmetrised; F grows
    // by it.
    for (int32_t x = 0; x < nspin; ++x) to_cartesian(a, L, spins[x].dP);
    if (uhf) {
      // The total change in the second square, free during the build.
      calcg2u_(L.fock, spins[0].dP, spins[1].dP, L.sq2, dmax, tau, spins[0].G, spins[1].G);
    } else {
      calcg2_(L.fock, spins[0].dP, dmax, tau, spins[0].G);
    }
    double e = 0.0;
    for (int32_t x = 0; x < nspin; ++x) {
      const DirectSpinArrays& s = spins[x];
      to_scf_basis(a, L, s.G);
      for (int64_t k = 0; k < ntt; ++k) s.F[k] = s.Fprev[k] + s.G[k];
      e += evale_(a.n, a.H, s.F, s.P, a.ia);
    }

    // DIIS writes its extrapolation into the density-change arrays.
    bool extrapolated = false;
    if (st.diis_on && st.cycle > 1) {
      // DIIS works on a copy in Fprev, so F stays the plain Fock matrix that the next increment
      // builds on.
      for (int32_t x = 0; x < nspin; ++x) std::copy(spins[x].F, spins[x].F + ntt, spins[x].Fprev);
      if (uhf)
        extrapolated = dodiisu_(spins[0].Fprev, spins[1].Fprev, a.diis.Fstore, st.kdiis, a.n, spins[0].P,
                                spins[1].P, a.S, a.diis.work, a.diis.Estore, st.B, spins[0].dP, spins[1].dP,
                                st.diis_err, ntt);
      else
        extrapolated = dodiis_(spins[0].Fprev, a.diis.Fstore, st.kdiis, a.n, spins[0].P, a.S, a.diis.work,
                               a.diis.Estore, st.B, spins[0].dP, st.diis_err, ntt);
    }

    double rms = 0.0;
    for (int32_t x = 0; x < nspin; ++x) {
      const DirectSpinArrays& s = spins[x];
      // An extrapolated matrix is used only to get orbitals. Leaving it in dP does no harm, since
      // the next cycle recomputes dP from P and Pprev.
      ov::scf::incore::diagonalise(eigsym, a.n, extrapolated ? s.dP : s.F, a.X, s.C, s.eps, L.sq1);
      buildp_(nocc[x], a.n, occupation, s.P, s.C);
      // Pprev already holds the density this cycle's Fock matrix was built from, so this is the
      // change made by the diagonalisation. The worse spin decides.
      rms = std::max(rms, rmdiff_(ntt, s.P, s.Pprev));
    }
    const double de = e - st.eprev;
    energy = e;
    const double minutes = (ovtim_() - t0) / 60.0;

    if (print > 1)
      line(fmt::X(2) + fmt::I(st.cycle, 3) + fmt::X(5) + fmt::F(e, 16, 9) + fmt::X(4) + fmt::G(de, 8, 2) +
           fmt::X(3) + fmt::G(rms, 8, 2) + fmt::X(4) + fmt::G(st.diis_err, 8, 2) + fmt::X(3) +
           fmt::F(minutes, 8, 3));
    ov::out::flush_unit();

    // Tested before the cycle limit, so converging in the very last allowed cycle still counts as
    // success. Returning here also leaves P undamped and consistent with C.
    if (rms <= st.dthresh && std::fabs(de) <= st.ethresh) {
      status = st.cycle;
      std::string spin;
      if (uhf)
        spin = "  <S**2> = " +
               fmt::F(uhfssq_(na, nb, a.n, spins[0].C, spins[1].C, ntt, a.S, L.sq1, L.sq2), 6, 4);
      if (print > 1) {
        line("");
        if (ctl[1] == 1)
          line("  RMS Density converged to " + fmt::G(rms, 8, 2) + " in " + fmt::I(st.cycle, 3) + " cycles" + spin);
        else
          line("  Energy converged to " + fmt::G(de, 8, 2) + " in " + fmt::I(st.cycle, 3) + " cycles" + spin);
      }
      ov::out::flush_unit();
      return;
    }
    if (st.cycle >= st.maxcyc) {
      status = -st.cycle;
      line("");
      line("");
      line("  ********************************************");
      line("  **  SCF failed to converge in Direct SCF  **");
      line("  ********************************************");
      line("");
      line("");
      line("");
      line("  RMS Density is " + fmt::G(rms, 8, 2) + " after " + fmt::I(st.cycle, 3) + " cycles");
      ov::out::flush_unit();
      return;
    }
    // Damping changes the density that enters the next cycle's difference; the rms used below
    // remains the undamped value.
    if (st.damp && rms > kDampAbove)
      for (int32_t x = 0; x < nspin; ++x) dampp_(ntt, st.factor, spins[x].P, spins[x].Pprev);
    // The first cycle's change, the starting density against a zero one,
    // opens DIIS for cycle 2 as in the in-core loops.  Without it a start
    // whose undamped changes stay above the DIIS start (a symmetric
    // oscillation between two sets of occupied orbitals) never extrapolates.
    if (st.diis_allowed && (rms <= rctl[6] || (st.cycle == 1 && rms_start <= rctl[6]))) st.diis_on = true;
    st.eprev = e;
    // Restores the pairing of Fprev with Pprev for the next increment. Storing the extrapolated
    // matrix here would carry its deviation into every later cycle.
    for (int32_t x = 0; x < nspin; ++x) std::copy(spins[x].F, spins[x].F + ntt, spins[x].Fprev);
  }
}

}  // namespace

// Mirrors the carving order and sizes in lay_out; a table added or resized there has to be changed
// here too.
int64_t ov::scf::direct_fixed_words(int32_t n, int32_t ncart, int32_t maxtype) {
  // Two integers per word plus a spare one: the 42 range integers take 42 / 2 + 1 = 22 words.
  const auto ints = [](int64_t k) { return k / 2 + 1; };
  int64_t words = 2 * (int64_t{ncart} * ncart + 1);
  if (ncart > n) words += 2 * (int64_t{ncart} * n + 1);
  if (has_d(maxtype)) words += kNormWords + ints(kRangeInts);
  words += ints(class_count(maxtype)) + ints(int64_t{ov::twoint::kMaskColumns} * mask_block(maxtype));
  return words;
}

void drhf_(const ov::scf::DirectScfArgs& a, int32_t nocc, const ov::scf::DirectSpinArrays& s, int32_t& status,
           double& energy) {
  direct_scf(a, false, nocc, 0, &s, status, energy);
}

void duhf_(const ov::scf::DirectScfArgs& a, int32_t na, int32_t nb, const ov::scf::DirectSpinArrays& alpha,
           const ov::scf::DirectSpinArrays& beta, int32_t& status, double& energy) {
  // Copies only the pointers, so results still land in the caller's arrays.
  const DirectSpinArrays spins[2] = {alpha, beta};
  direct_scf(a, true, na, nb, spins, status, energy);
}

void calcdm_(int32_t nshell, int32_t n, const int32_t* ia, const int32_t* first, const double* dP, double* D,
             double& largest) {
  // Shells and functions count from 1, so first[s] is the start of the shell after s. With first =
  // {1, 5} and n = 8, shell 1 ends at 4 and shell 2, having no successor, at 8.
  const auto last = [&](int32_t s) { return s < nshell ? first[s] - 1 : n; };
  const int64_t ns = nshell;
  for (int32_t I = 1; I <= nshell; ++I)
    for (int32_t J = 1; J <= I; ++J) {
      // Starting from the stored value and not from zero is what lets a second call merge another
      // spin; the caller must clear D before the first.
      double m = D[(I - 1) + ns * (J - 1)];
      for (int32_t mu = first[I - 1]; mu <= last(I); ++mu)
        for (int32_t nu = first[J - 1]; nu <= last(J); ++nu)
          m = std::max(m, std::fabs(dP[ia[(mu - 1) + int64_t{n} * (nu - 1)] - 1]));
      D[(I - 1) + ns * (J - 1)] = m;
      D[(J - 1) + ns * (I - 1)] = m;
    }
  largest = 0.0;
  for (int64_t k = 0; k < ns * ns; ++k) largest = std::max(largest, D[k]);
}
