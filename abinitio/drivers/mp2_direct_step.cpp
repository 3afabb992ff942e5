/*
 * Sizes, checks and runs a direct MP2 energy step on a caller-supplied work array. The step
 * expands the orbitals to Cartesian functions, lays out its tables at the front of that array and
 * gives what remains to the restricted or unrestricted MP2 routine. The word count must follow the
 * same layout, so a change to one needs the other. The fit check allocates nothing: it compares
 * the cost of a one-orbital batch with the memory limit.
 */
#include "abinitio/drivers/mp2_direct_step.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "abinitio/drivers/gradient.h"
#include "abinitio/frame/options.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/mp2/drmp2.h"
#include "abinitio/mp2/dump2.h"
#include "abinitio/mp2/ncore.h"
#include "utils/format.h"
#include "utils/output.h"

namespace ov::drivers {

// Products are widened to 64 bits before multiplying, since they can overflow 32. The shell-pair
// table holds 32-bit integers, two to a word: 3 shells give 9 entries and 9 / 2 + 1 = 5 words.
int64_t direct_mp2_step_words(int32_t nshell, int32_t nbf, int32_t ncart, bool d_shells, bool unrestricted) {
  const int64_t n = nbf, c = ncart, ns2 = int64_t{nshell} * nshell;
  const int64_t spins = unrestricted ? 2 : 1;
  // Cartesian orbitals, expmos_'s table, the shell-pair table, the bounds.
  const int64_t step = spins * c * n + n * c + (ns2 / 2 + 1) + ns2;
  return step + ov::mp2::direct_mp2_words(ncart, d_shells);
}

Mp2StepOutcome direct_mp2_step(const DriverArgs& a, const DirectMp2StepInput& in) {
  const int32_t* io = a.iopt;
  const int32_t nbf = a.basis.nbf, nshell = a.basis.nshell, ncart = in.ncart;
  ov::frame::WorkArray w(in.work, in.words);
  double* Ca = w.reals(int64_t{ncart} * nbf);
  double* Cb = in.unrestricted ? w.reals(int64_t{ncart} * nbf) : nullptr;
  double* T = w.reals(int64_t{nbf} * ncart);
  expmos_(nshell, a.basis.shell_info, nbf, a.CMOA, in.bix->first, ncart, in.firstcart, Ca, T);
  // T is scratch for both expansions; the beta call may overwrite it because the request carries
  // only Ca and Cb.
  if (in.unrestricted) expmos_(nshell, a.basis.shell_info, nbf, a.CMOB, in.bix->first, ncart, in.firstcart, Cb, T);
  int32_t* shell_pairs = w.ints(int64_t{nshell} * nshell);
  double* B = w.reals(int64_t{nshell} * nshell);

  ov::mp2::DirectMp2Request r;
  r.print = io[kOptPrint];
  r.memory_bytes = memory_limit_bytes(io, a.ropt);
  // A nonzero window option correlates all orbitals. direct_mp2_fits repeats this choice and must
  // stay in step with it.
  r.ncore = io[kOptMp2Window] != 0 ? 0 : ncore_(a.natoms, a.ian);
  r.nalpha = in.nalpha;
  r.nbeta = in.nbeta;
  r.nshell = nshell;
  r.nmo = nbf;
  r.ncart = ncart;
  r.npaircart = int64_t{ncart} * (ncart + 1) / 2;
  r.maxtype = in.bix->maxtype;
  r.basis.nshell = nshell;
  r.basis.shell_info = a.basis.shell_info;
  r.basis.coords = a.coord;
  r.basis.EXX = a.basis.EXX;
  r.basis.coef = in.prim->coef;
  r.basis.nt = in.prim->nt;
  r.basis.pair_factors = in.prim->pair_factors;
  r.basis.prim_offsets = in.prim->offsets;
  r.P = in.iac;
  r.firstcart = in.firstcart;
  r.shell_pairs = shell_pairs;
  r.B = B;
  r.Ca = Ca;
  r.Cb = Cb;
  r.eps_a = a.EIGA;
  r.eps_b = a.EIGB;
  // Taken last, after every table has been carved out, so that the solver's space does not overlap
  // them.
  r.work = w.rest();
  r.free_words = w.left();

  double e2 = 0.0;
  int32_t status = 0;
  if (in.unrestricted)
    dump2_(r, e2, status);
  else
    drmp2_(r, e2, status);
  // A negative status goes back to the caller with a zero energy, after the shortage lines are
  // printed.
  if (status < 0) {
    mp2_shortage_lines();
    return {0.0, status};
  }
  return {e2, 0};
}

bool direct_mp2_fits(const DriverArgs& a, bool unrestricted, int32_t nalpha, int32_t nbeta, int32_t ncart) {
  const int32_t* io = a.iopt;
  const int32_t ncore = io[kOptMp2Window] != 0 ? 0 : ncore_(a.natoms, a.ian);
  // The batches run over the correlated orbitals of the spin with fewer.
  const int64_t ncorr = (unrestricted ? nbeta : nalpha) - int64_t{ncore};
  // With no correlated orbital there is no batch to hold, as for a lone hydrogen atom with nbeta
  // 0.
  if (ncorr < 1) return true;
  const int64_t npaircart = int64_t{ncart} * (ncart + 1) / 2;
  const int64_t per_orbital = (unrestricted ? 16 : 8) * int64_t{ncart} * npaircart;
  if (per_orbital <= memory_limit_bytes(io, a.ropt)) return true;
  constexpr int64_t kMegabyte = 1048576;
  const double mb = static_cast<double>(per_orbital) / kMegabyte;
  // Rounded up, so the advised setting is enough: 100 Cartesians, restricted, take 8 * 100 * 5050
  // = 4040000 bytes, about 3.85 megabytes, and give 4.
  const int64_t least = (per_orbital + kMegabyte - 1) / kMegabyte;
  const auto fixed = [](double v, int d) {
    const std::string t = ov::fmt::F(v, 16, d);
    return t.substr(t.find_first_not_of(' '));
  };
  mp2_shortage_lines();
  ov::out::write_line("  MEMORY=" + std::to_string(least) + " runs it (megabytes; each orbital of a batch takes " +
                      fixed(mb, 1) + ", all " + std::to_string(ncorr) + " at once " +
                      std::to_string(std::llround(mb * static_cast<double>(ncorr))) + ")");
  ov::out::write_line("");
  return false;
}

}  // namespace ov::drivers
