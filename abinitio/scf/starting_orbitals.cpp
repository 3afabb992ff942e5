// The guess stage of the drivers: one starting-orbital kind, its fallback
// and the alteration.
#include <algorithm>

#include "abinitio/matrix/kernels.h"
#include "abinitio/scf/archive_guess.h"
#include "abinitio/scf/guess.h"
#include "utils/output.h"

namespace ov::scf {

// Returns the kind that was really used, which differs from r.kind when the archive guess fails
// and the core guess replaces it. A kind that no branch handles leaves the orbital arrays as they
// came in, though the alteration at the end still applies to them.
int32_t starting_orbitals(const GuessRequest& r, ov::frame::WorkArray& w) {
  const int32_t nbf = r.basis.nbf, nshell = r.basis.nshell;
  const int64_t nn = int64_t{nbf} * nbf;
  const ov::symmetry::SymmetryTables& sym = *r.sym;
  auto copy_to_beta = [&]() {
    if (!r.uhf) return;
    std::copy(r.CMOA, r.CMOA + nn, r.CMOB);
    std::copy(r.EIGA, r.EIGA + nbf, r.EIGB);
  };
  int32_t kind = r.kind;
  if (kind == kGuessRetired) {
    expand_(nbf, r.S, r.Wsq);
    seguess_(nbf, r.Wsq, r.CMOA, r.EIGA);
  } else if (kind == kGuessArchive) {
    expand_(nbf, r.S, r.Wsq);
    const int64_t mark = w.mark();
    // Taken after the mark, so the reset below gives this scratch back. Without r.uhf the beta
    // outputs still need somewhere to go: energies to the work array, coefficients to r.eigwork.
    int32_t* counts = w.ints(nshell);
    double* eb = r.uhf ? r.EIGB : w.reals(nbf);
    double* cb = r.uhf ? r.CMOB : r.eigwork;
    ov::scf::ArchiveGuess got{counts, r.CMOA, cb, r.EIGA, eb, 0.0, 0};
    readguess_({r.uhf ? 1 : 0,
                r.nalpha,
                r.nbeta,
                {r.natoms, r.ian, r.coord},
                {nshell, r.basis.shell_info, r.first, r.basis.EXX, r.basis.CXX, nbf},
                r.Wsq,
                w.left(),
                w.rest(),
                r.print,
                0},
               got);
    const int32_t failed = got.flag;
    w.reset(mark);
    if (failed != 0) {
      if (r.print >= 2) ov::out::write_line(r.fallback_text);
      // The next test is a separate if, not an else, so this change of kind sends control into the
      // core guess, which fills the orbitals anew.
      kind = kGuessCore;
    }
  }
  if (kind == kGuessCore) {
    corguess_(nbf, r.H, r.X, r.CMOA, r.EIGA, r.Wsq, r.symeig, sym.nrep, sym.cnt, sym.deg, r.eigwork, r.print);
    copy_to_beta();
  } else if (kind == kGuessHuckel) {
    huckel_(r.natoms, r.ian, nbf, r.minimal, r.S, r.X, r.Wsq, r.CMOA, r.EIGA, r.symeig, sym.nrep, sym.cnt, sym.deg,
            r.eigwork, r.print);
    copy_to_beta();
  }
  // Runs last, after any copy to beta, so a UHF alteration starts from both complete sets.
  if (r.alter >= 1)
    altmos_(r.uhf ? 1 : 0, r.alter, r.nalpha, r.nbeta, nbf, r.print, r.CMOA, r.uhf ? r.CMOB : r.CMOA);
  return kind;
}

}  // namespace ov::scf
