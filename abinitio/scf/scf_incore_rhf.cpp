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

using ov::scf::incore::SymmetryArgs;
namespace fmt = ov::fmt;

struct RestrictedArgs {
  const int32_t* ctl;
  const double* rctl;
  const int32_t& nocc;
  const int32_t& n;
  const int32_t* IA;
  const double* H;
  const double* X;
  double* F;
  double* W;
  double* Wsq;
  double* P;
  double* Pold;
  const int64_t& ntt;
  const SymmetryArgs& sym;
  const double* S;
  double* Fstore;
  double* Estore;
  double* diiswork;
  double* Fext;
  int32_t& status;
  double& energy;
  double* C;
  double* eps;
  double* dP;
  double* G;
};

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
void restricted_scf(const RestrictedArgs& a, FockBuild fock, const char* tag, bool flush) {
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
  st.eprev = a.energy;
  std::copy(a.H, a.H + ntt, a.F);
  std::fill(a.Pold, a.Pold + ntt, 0.0);
  st.damp = ctl[0] == 0;
  st.factor = rctl[0] == 0.0 ? 0.5 : rctl[0];
  st.maxcyc = ov::scf::incore::max_cycles(ctl[2], a.nocc);
  st.diis_allowed = ctl[3] == 0;

  if (print > 1) {
    line("");
    line("  Iter   Elec. Energy (a.u.)    Del E       RMS P     DIIS Acurcy");
    line("  ----   -------------------   -------   ----------   -----------");
  }

  for (;;) {
    ++st.cycle;
    buildp_(a.nocc, a.n, 2.0, a.P, a.C);
    if (st.diis_allowed && st.cycle > 1 && st.rms_prev <= diis_start) st.diis_on = true;
    if (st.damp && st.cycle > 1 && st.rms_prev > 0.005) dampp_(ntt, st.factor, a.P, a.Pold);
    // G is free until the Fock build.
    ov::scf::incore::symmetric_density(a.sym, a.P, a.G, a.W, a.n, a.IA);

    // Only the change of the density enters the contraction; F carries the
    // rest from the cycles before.
    for (int64_t k = 0; k < ntt; ++k) a.dP[k] = a.P[k] - a.Pold[k];
    fock(a.G, a.dP);
    ov::scf::incore::symmetrise(a.sym, a.G, a.W, a.n, a.IA);
    for (int64_t k = 0; k < ntt; ++k) a.F[k] += a.G[k];

    const double* to_diagonalise = a.F;
    if (st.diis_on &&
        dodiis_(a.F, a.Fstore, st.kdiis, a.n, a.P, a.S, a.diiswork, a.Estore, st.B, a.Fext,
                st.diis_err, ntt))
      to_diagonalise = a.Fext;

    const double e = evale_(a.n, a.H, a.F, a.P, a.IA);
    const double rms = rmdiff_(ntt, a.P, a.Pold);
    const double de = e - st.eprev;
    a.energy = e;

    if (print > 1)
      line(fmt::X(2) + fmt::I(st.cycle, 3) + fmt::X(5) + fmt::F(e, 16, 9) + fmt::X(4) +
           fmt::G(de, 8, 2) + fmt::X(4) + fmt::G(rms, 8, 2) + fmt::X(6) + fmt::G(st.diis_err, 8, 2));

    if (rms <= threshold && st.cycle >= 3) {
      a.status = st.cycle;
      if (print > 1) {
        line("");
        line(ov::scf::incore::converged_line(rms, st.cycle));
      }
      return;
    }

    st.eprev = e;
    st.rms_prev = rms;
    std::copy(a.P, a.P + ntt, a.Pold);
    ov::scf::incore::diagonalise(a.sym, a.n, to_diagonalise, a.X, a.C, a.eps, a.Wsq);

    if (st.cycle >= st.maxcyc) {
      a.status = -st.maxcyc;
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

void rhf_(const int32_t* ctl, const double* rctl, const int32_t& nocc, const int32_t& n,
          const int32_t* IA, const double* H, const double* X, double* F, double* W, double* Wsq,
          double* P, double* Pold, const int64_t& ntt, const double* SM, const int32_t& symg,
          const int32_t& nshell, const int32_t& nops, const int32_t* shell_map,
          const int32_t* inverse, const double* pmat, const double* dmat, const int32_t* first,
          const int32_t* nfn, const int32_t& symeig, const int32_t& nrep, const int32_t* cnt,
          const int32_t* deg, double* eigwork, const double* S, double* Fstore, double* Estore,
          double* diiswork, double* Fext, int32_t& status, double& energy, double* C, double* eps,
          double* dP, double* G) {
  const SymmetryArgs sym{symg, nshell, nops, shell_map, inverse, pmat, dmat,
                         first, nfn,   symeig, nrep, cnt,     deg,  eigwork};
  const RestrictedArgs a{ctl,    rctl,   nocc,     n,    IA,     H,      X,    F,   W,
                         Wsq,    P,      Pold,     ntt,  sym,    S,      Fstore, Estore, diiswork,
                         Fext,   status, energy,   C,    eps,    dP,     G};
  restricted_scf(
      a, [&](double* Gout, const double* D) { buildf_(Gout, D, SM, n, ntt, IA, W); }, "rhf", false);
}

void rhfsp_(const int32_t* ctl, const double* rctl, const int32_t& nocc, const int32_t& n,
            const int32_t* IA, const double* H, const double* X, double* F, double* W, double* Wsq,
            double* P, double* Pold, const int64_t& ntt, const float* SMsp, const int32_t& symg,
            const int32_t& nshell, const int32_t& nops, const int32_t* shell_map,
            const int32_t* inverse, const double* pmat, const double* dmat, const int32_t* first,
            const int32_t* nfn, const int32_t& symeig, const int32_t& nrep, const int32_t* cnt,
            const int32_t* deg, double* eigwork, const double* S, double* Fstore, double* Estore,
            double* diiswork, double* Fext, int32_t& status, double& energy, double* C,
            double* eps, double* dP, double* G, float* Asp) {
  const SymmetryArgs sym{symg, nshell, nops, shell_map, inverse, pmat, dmat,
                         first, nfn,   symeig, nrep, cnt,     deg,  eigwork};
  const RestrictedArgs a{ctl,    rctl,   nocc,     n,    IA,     H,      X,    F,   W,
                         Wsq,    P,      Pold,     ntt,  sym,    S,      Fstore, Estore, diiswork,
                         Fext,   status, energy,   C,    eps,    dP,     G};
  // The ntt doubles of W hold the single-precision weighted density during
  // the Fock build and serve as the symmetrisation's scratch afterwards.
  float* Wsp = reinterpret_cast<float*>(W);
  restricted_scf(
      a, [&](double* Gout, const double* D) { buildfsp_(Gout, D, SMsp, n, ntt, IA, Wsp, Asp); },
      "rhfsp", true);
}
