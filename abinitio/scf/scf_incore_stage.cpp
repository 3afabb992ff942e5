// The SCF stage of the in-core driver: its regions and the loop.
#include "abinitio/scf/scf_incore.h"

namespace ov::scf {

ScfOutcome incore_scf(const IncoreScfRequest& r, ov::frame::WorkArray& w) {
  const int64_t npair = int64_t{r.nbf} * (r.nbf + 1) / 2, nn = int64_t{r.nbf} * r.nbf;
  const int64_t spins = r.uhf ? 2 : 1;
  double* F = w.reals(npair + 1);
  double* Fb = r.uhf ? w.reals(npair + 1) : nullptr;
  double* W = w.reals(npair + 1);
  // A region the unrestricted loop once took and never read: kept, so that
  // the work a job needs stays what it was.
  if (r.uhf) w.reals(npair + 1);
  double* P = w.reals(npair + 1);
  double* Pb = r.uhf ? w.reals(npair + 1) : nullptr;
  double* Pold = w.reals(npair + 1);
  double* Pbold = r.uhf ? w.reals(npair + 1) : nullptr;
  // DIIS storage only when DIIS may run; the extrapolated Fock matrices are
  // kept in every case, since the SCF forms their addresses.
  double* Fext = w.reals(spins * npair + 1);
  double *Fstore = Fext, *Estore = Fext, *diiswork = Fext;
  if (r.ctl[3] == 0) {
    Fstore = w.reals(10 * spins * npair + 1);
    Estore = w.reals(10 * spins * npair + 1);
    diiswork = w.reals(4 * nn + 1);
  }
  const ov::symmetry::SymmetryTables& sym = *r.sym;
  const ov::basis::BasisIndex& x = *r.index;
  const ScfArgs a{r.ctl,
                  r.rctl,
                  r.nbf,
                  npair,
                  x.ia,
                  r.H,
                  r.X,
                  r.S,
                  W,
                  r.Wsq,
                  {r.symg, r.nshell, sym.nunique, sym.smap, sym.inverse, sym.pmat, sym.dmat, x.first, x.count,
                   r.symeig, sym.nrep, sym.cnt, sym.deg, r.eigwork},
                  {Fstore, Estore, diiswork, Fext}};
  ScfOutcome out;
  if (r.uhf)
    uhf_(a, r.nalpha, r.nbeta, {F, P, Pold, r.CMOA, r.EIGA}, {Fb, Pb, Pbold, r.CMOB, r.EIGB}, r.X2E, r.XK,
         out.cycles, out.eelec);
  else
    rhf_(a, r.nalpha, {F, P, Pold, r.CMOA, r.EIGA}, r.X2E, r.dP, r.G, out.cycles, out.eelec);
  return out;
}

}  // namespace ov::scf
