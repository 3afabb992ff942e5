// Unrestricted in-core SCF on the Raffenetti and exchange stores.
#include <algorithm>
#include <string>

#include "abinitio/scf/diis.h"
#include "abinitio/scf/fock_incore.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/scf/scf_incore_common.h"
#include "utils/format.h"
#include "utils/output.h"

namespace fmt = ov::fmt;
using ov::scf::ScfArgs;
using ov::scf::SpinArrays;

// Both spin densities are built from the current orbitals, the Fock matrices from the densities,
// and the orbitals are renewed only while the run has not converged. alpha.C and beta.C must hold
// starting orbitals on entry. status returns the cycle count on convergence, or minus the cycle
// limit.
void uhf_(const ScfArgs& args, int32_t na, int32_t nb, const SpinArrays& alpha, const SpinArrays& beta,
          const double* SMR, double* SMX, int32_t& status, double& energy) {
  const int32_t* ctl = args.ctl;
  const double* rctl = args.rctl;
  const int32_t n = args.n;
  const int64_t ntt = args.ntt;
  const int32_t* IA = args.IA;
  const double *H = args.H, *X = args.X, *S = args.S;
  double *W = args.W, *Wsq = args.Wsq;
  double *Fa = alpha.F, *Pa = alpha.P, *Paold = alpha.Pold, *Ca = alpha.C, *eps_a = alpha.eps;
  double *Fb = beta.F, *Pb = beta.P, *Pbold = beta.Pold, *Cb = beta.C, *eps_b = beta.eps;
  double *Fstore = args.diis.Fstore, *Estore = args.diis.Estore, *diiswork = args.diis.work, *Fext = args.diis.Fext;
  const ov::scf::ScfSymmetry& sym = args.sym;
  const int32_t print = ctl[4];
  const double threshold = ctl[1] != 0 ? rctl[1] : 1e-6;
  const double diis_start = rctl[6];
  const bool damp = ctl[0] == 0;
  // A factor of 0.0 is read as 0.5, so damping is turned off by a non-zero ctl[0], not by the
  // factor.
  const double factor = rctl[0] == 0.0 ? 0.5 : rctl[0];
  const int32_t maxcyc = ov::scf::incore::max_cycles(ctl[2], na);
  const bool diis_allowed = ctl[3] == 0;
  // Fext holds both spins back to back, alpha first, so it needs 2 * ntt elements.
  double* Fext_a = Fext;
  double* Fext_b = Fext + ntt;

  // State of this call.
  int32_t cycle = 0;
  // The energy passed in serves only the first Del E: -1.5 on entry and -1.831 in cycle 1 print as
  // -0.33.
  double eprev = energy;
  double rmsa_prev = 0.0, rmsb_prev = 0.0;
  bool diis_on = false;
  int32_t kdiis = 1;
  double diis_err = 0.0;
  double B[11 * 11] = {};  // the DIIS matrix, rebuilt row by row as DIIS proceeds

  // Against zero old densities, the RMS change of cycle 1 is the RMS of the density itself.
  std::fill(Paold, Paold + ntt, 0.0);
  std::fill(Pbold, Pbold + ntt, 0.0);

  if (print > 1) {
    ov::out::write_line("");
    ov::out::write_line("  Iter   Elec. Energy (a.u.)    Del E     RMS PA    RMS PB   DIIS Acurcy");
    ov::out::write_line("  ----   -------------------   -------   --------  --------  -----------");
  }

  for (;;) {
    ++cycle;
    buildp_(na, n, 1.0, Pa, Ca);
    buildp_(nb, n, 1.0, Pb, Cb);
    // The switch latches: once on, DIIS stays on even if the changes grow again. Cycle 1 is
    // excluded because its previous changes are still the initial zeros, which would pass the
    // test.
    if (diis_allowed && cycle > 1 && std::max(rmsa_prev, rmsb_prev) <= diis_start) diis_on = true;
    if (damp && cycle > 1) {
      // Each spin is damped on its own previous change, so one may be mixed with its old density
      // while the other is not.
      if (rmsa_prev > 0.005) dampp_(ntt, factor, Pa, Paold);
      if (rmsb_prev > 0.005) dampp_(ntt, factor, Pb, Pbold);
    }
    // Wsq is free until the Fock build.
    ov::scf::incore::symmetric_density(sym, Pa, Wsq, W, n, IA);
    ov::scf::incore::symmetric_density(sym, Pb, Wsq, W, n, IA);

    // Full rebuild every cycle: G into the Fock arrays, then H added.  Wsq
    // (n x n >= ntt) is the second work vector of the build.
    buildfu_(n, ntt, Pa, Pb, SMR, SMX, IA, W, Wsq, Fa, Fb);
    ov::scf::incore::symmetrise(sym, Fa, W, n, IA);
    ov::scf::incore::symmetrise(sym, Fb, W, n, IA);
    // H goes in after the symmetrisation, which therefore acts on the two-electron part alone.
    for (int64_t k = 0; k < ntt; ++k) {
      Fa[k] += H[k];
      Fb[k] += H[k];
    }

    // The plain Fock matrices are diagonalised unless dodiisu_ reports success; the energy below
    // uses Fa and Fb in either case.
    const double* diag_a = Fa;
    const double* diag_b = Fb;
    if (diis_on && dodiisu_(Fa, Fb, Fstore, kdiis, n, Pa, Pb, S, diiswork, Estore, B, Fext_a, Fext_b, diis_err, ntt)) {
      diag_a = Fext_a;
      diag_b = Fext_b;
    }

    const double e = evale_(n, H, Fa, Pa, IA) + evale_(n, H, Fb, Pb, IA);
    const double rmsa = rmdiff_(ntt, Pa, Paold);
    const double rmsb = rmdiff_(ntt, Pb, Pbold);
    const double rms = std::max(rmsa, rmsb);
    energy = e;

    if (print > 1)
      ov::out::write_line(fmt::X(2) + fmt::I(cycle, 3) + fmt::X(5) + fmt::F(e, 16, 9) + fmt::X(4) +
                          fmt::G(e - eprev, 8, 2) + fmt::X(4) + fmt::G(rmsa, 8, 2) + fmt::X(2) +
                          fmt::G(rmsb, 8, 2) + fmt::X(3) + fmt::G(diis_err, 8, 2));

    // At least four cycles run, even if the density never changes. Returning before the
    // diagonalisation leaves C as the orbitals this cycle's densities were built from.
    if (rms <= threshold && cycle >= 4) {
      // The exchange store is no longer needed and lends its room as the
      // second n x n scratch.
      const double ssq = uhfssq_(na, nb, n, Ca, Cb, ntt, S, Wsq, SMX);
      status = cycle;
      if (print > 1) {
        ov::out::write_line("");
        ov::out::write_line(ov::scf::incore::converged_line(rms, cycle) + "<S**2> = " + fmt::F(ssq, 5, 3));
      }
      return;
    }

    eprev = e;
    rmsa_prev = rmsa;
    rmsb_prev = rmsb;
    std::copy(Pa, Pa + ntt, Paold);
    std::copy(Pb, Pb + ntt, Pbold);
    ov::scf::incore::diagonalise(sym, n, diag_a, X, Ca, eps_a, Wsq);
    ov::scf::incore::diagonalise(sym, n, diag_b, X, Cb, eps_b, Wsq);

    // The limit is tested after the diagonalisation, so a failed run returns orbitals one step
    // newer than its densities.
    if (cycle >= maxcyc) {
      status = -maxcyc;
      if (print > 0) {
        ov::out::write_line("");
        ov::out::write_line("  ***ERROR*** SCF failed. Converged to " + fmt::G(rms, 8, 2) + " after " +
                            fmt::I(cycle, 3) + " cycles");
        ov::out::write_line("");
      }
      return;
    }
  }
}
