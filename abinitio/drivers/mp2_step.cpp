/*
 * Takes the SCF's orbitals and its Raffenetti store to a correlation energy: the store is made
 * plain, a request is filled and drvmp2_ runs on the free work. The caller adds the energy to its
 * SCF total and tests the status for a negative value.
 */
#include "abinitio/drivers/mp2_step.h"

#include "abinitio/frame/options.h"
#include "abinitio/mp2/drvmp2.h"
#include "abinitio/mp2/ncore.h"
#include "abinitio/twoint/raffenetti.h"
#include "utils/output.h"

namespace ov::drivers {

void mp2_shortage_lines() {
  ov::out::write_line("");
  ov::out::write_line("  ***ERROR*** Not enough memory to carry out MP2 request");
  ov::out::write_line("");
}

Mp2StepOutcome incore_mp2_step(const DriverArgs& a, const Mp2StepInput& in, double* dens_a, double* dens_b) {
  const int32_t* io = a.iopt;
  const int32_t nbf = a.basis.nbf;
  const int64_t npair = a.basis.npair();
  const int32_t ncore = io[kOptMp2Window] != 0 ? 0 : ncore_(a.natoms, a.ian);
  // Overwrites in.store, so the SCF must be finished with it; another SCF would need the store
  // refilled.
  unraffs_(nbf, npair, in.store, in.bix->lists, in.bix->ia, in.offsets);

  ov::mp2::Mp2Request r;
  r.mode = io[kOptMp2];
  r.print = io[kOptPrint];
  // The in-core store is filled in the packed layout whatever the SMALLMEM
  // word says, so the packed readers are the ones that match it.
  r.store_kind = 1;
  r.open_shell = in.unrestricted ? -1 : 0;
  r.ncore = ncore;
  r.nalpha = in.nalpha;
  r.nbeta = in.nbeta;
  r.nbf = nbf;
  r.eps_a = a.EIGA;
  r.eps_b = a.EIGB;
  r.C_a = a.CMOA;
  r.C_b = a.CMOB;
  r.ia = in.bix->ia;
  r.lists = in.bix->lists;
  r.npair = npair;
  r.store = in.store;
  r.work = in.work;
  r.work_words = in.words;
  ov::mp2::Mp2Result out;
  out.dens_a = dens_a;
  out.dens_b = dens_b;
  drvmp2_(r, out);
  // Only a negative status is a failure; otherwise it counts words used and passes through.
  if (out.status < 0) {
    mp2_shortage_lines();
    return {0.0, out.status};
  }
  return {out.energy, out.status};
}

}  // namespace ov::drivers
