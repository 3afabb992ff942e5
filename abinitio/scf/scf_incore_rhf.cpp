// Restricted closed-shell in-core SCF, double- and single-precision store.
#include <algorithm>
#include <string>

#include "abinitio/scf/diis.h"
#include "abinitio/scf/fock_incore.h"
#include "abinitio/scf/scf_incore.h"
#include "abinitio/scf/scf_incore_common.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::scf::ScfArgs;
using ov::scf::SpinArrays;
namespace fmt = ov::fmt;

// State of one call; nothing carries over to the next.
struct CycleState {
  int32_t cycle = 0;
  double eprev = 0.0;
  double rms_prev = 0.0;
  bool damp = false;
  double factor = 0.5;
  int32_t maxcyc = 50;
  bool diis_allowed = false;
  bool diis_on = false;
  int32_t kdiis = 1;
  double diis_err = 0.0;
  double B[11 * 11] = {};  // the DIIS matrix, rebuilt row by row as DIIS proceeds
};

// fock(G, dP) puts the closed-shell two-electron matrix of dP into G.  tag
// names the routine in the failure line; flush makes every printed line
// reach the output file at once.
template <class FockBuild>
void restricted_scf(const ScfArgs& a, int32_t nocc, const SpinArrays& s, double* dP, double* G, int32_t& status,
                    double& energy, FockBuild fock, const char* tag, bool flush) {
  const int32_t* ctl = a.ctl;
  const double* rctl = a.rctl;
  const int64_t ntt = a.ntt;
  const int32_t print = ctl[4];
  const double threshold = rctl[1];
  const double diis_start = rctl[6];
  auto line = [&](const std::string& text) {
    ov::out::write_line(text);
    if (flush) ov::out::flush_unit();
  };

  CycleState st;
  st.eprev = energy;
  std::copy(a.H, a.H + ntt, s.F);
  std::fill(s.Pold, s.Pold + ntt, 0.0);
  st.damp = ctl[0] == 0;
  st.factor = rctl[0] == 0.0 ? 0.5 : rctl[0];
  st.maxcyc = ov::scf::incore::max_cycles(ctl[2], nocc);
  st.diis_allowed = ctl[3] == 0;

  if (print > 1) {
    line("");
    line("  Iter   Elec. Energy (a.u.)    Del E       RMS P     DIIS Acurcy");
    line("  ----   -------------------   -------   ----------   -----------");
  }

  for (;;) {
    ++st.cycle;
    buildp_(nocc, a.n, 2.0, s.P, s.C);
    if (st.diis_allowed && st.cycle > 1 && st.rms_prev <= diis_start) st.diis_on = true;
    if (st.damp && st.cycle > 1 && st.rms_prev > 0.005) dampp_(ntt, st.factor, s.P, s.Pold);
    // G is free until the Fock build.
    ov::scf::incore::symmetric_density(a.sym, s.P, G, a.W, a.n, a.IA);

    // Only the change of the density enters the contraction; F carries the
    // rest from the cycles before.
    for (int64_t k = 0; k < ntt; ++k) dP[k] = s.P[k] - s.Pold[k];
    fock(G, dP);
    ov::scf::incore::symmetrise(a.sym, G, a.W, a.n, a.IA);
    for (int64_t k = 0; k < ntt; ++k) s.F[k] += G[k];

    const double* to_diagonalise = s.F;
    if (st.diis_on &&
        dodiis_(s.F, a.diis.Fstore, st.kdiis, a.n, s.P, a.S, a.diis.work, a.diis.Estore, st.B, a.diis.Fext,
                st.diis_err, ntt))
      to_diagonalise = a.diis.Fext;

    const double e = evale_(a.n, a.H, s.F, s.P, a.IA);
    const double rms = rmdiff_(ntt, s.P, s.Pold);
    const double de = e - st.eprev;
    energy = e;

    if (print > 1)
      line(fmt::X(2) + fmt::I(st.cycle, 3) + fmt::X(5) + fmt::F(e, 16, 9) + fmt::X(4) +
           fmt::G(de, 8, 2) + fmt::X(4) + fmt::G(rms, 8, 2) + fmt::X(6) + fmt::G(st.diis_err, 8, 2));

    if (rms <= threshold && st.cycle >= 3) {
      status = st.cycle;
      if (print > 1) {
        line("");
        line(ov::scf::incore::converged_line(rms, st.cycle));
      }
      return;
    }

    st.eprev = e;
    st.rms_prev = rms;
    std::copy(s.P, s.P + ntt, s.Pold);
    ov::scf::incore::diagonalise(a.sym, a.n, to_diagonalise, a.X, s.C, s.eps, a.Wsq);

    if (st.cycle >= st.maxcyc) {
      status = -st.maxcyc;
      if (print > 0) {
        line("");
        line("  SCF failed.  Converged to " + fmt::G(rms, 8, 2) + " after " + fmt::I(st.cycle, 3) +
             " cycles (" + tag + ")");
        line("");
      }
      return;
    }
  }
}

}  // namespace

void rhf_(const ScfArgs& a, int32_t nocc, const SpinArrays& s, const double* SM, double* dP, double* G,
          int32_t& status, double& energy) {
  restricted_scf(
      a, nocc, s, dP, G, status, energy,
      [&](double* Gout, const double* D) { buildf_(Gout, D, SM, a.n, a.ntt, a.IA, a.W); }, "rhf", false);
}

void rhfsp_(const ScfArgs& a, int32_t nocc, const SpinArrays& s, const float* SMsp, double* dP, double* G,
            float* Asp, int32_t& status, double& energy) {
  // The ntt doubles of W hold the single-precision weighted density during
  // the Fock build and serve as the symmetrisation's scratch afterwards.
  float* Wsp = reinterpret_cast<float*>(a.W);
  restricted_scf(
      a, nocc, s, dP, G, status, energy,
      [&](double* Gout, const double* D) { buildfsp_(Gout, D, SMsp, a.n, a.ntt, a.IA, Wsp, Asp); }, "rhfsp",
      true);
}
