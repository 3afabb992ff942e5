// Starting orbitals from the previous archive (descriptor PREVARC): the
// orbitals an earlier step of the same molecule left, projected onto the
// current basis, or copied unchanged for a gradient-only job.
//
// The archive is read forward once, one record per line (LF or CRLF), in
// fixed columns: two title lines; the job line (8I4: atoms, functions,
// shells, primitives, charge, multiplicity, stored orbitals, status; 1X, A8
// method; 1X, A15 model or basis name); then sections that start with their
// label in columns 1-8.  An ab initio archive has BASIS (5I4 shell records,
// then per primitive an exponent line and a line of its 4 coefficient
// slots), ENERGY, WAVEFUNC and, unrestricted, BETA; real lists hold four
// D19.10 fields per line (exponent letter D, E or the three-digit form),
// every list on a new line.  A semi-empirical archive (model field starting
// MNDOD, MNDO, PM3D, PM3 or AM1) has valence orbitals only, over the
// model's valence functions.
//
// Counts and values read from the file are checked before they size or fill
// anything: a damaged archive ends the job after the lines
// "  ***ERROR*** Cannot read previous archive at line N" and what was
// expected and found, with code 5 (unreadable or missing value, a record cut
// short before its last field, negative or inconsistent count, section cut
// off by the end of the file), 3 (a shell
// type other than s, sp, d) or 86 (more shells than functions).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "abinitio/frame/archive_read.h"
#include "abinitio/scf/projection.h"

namespace ov::scf {

// The previous archive open for one forward read, and the damage message
// (abinitio/frame/archive_read.h).
using PrevArchive = ov::archive::Reader;
[[noreturn]] inline void archive_damaged(int64_t line, const std::string& expected, const std::string& found,
                                         int32_t code = 5) {
  ov::archive::damaged(line, expected, found, code);
}

// Words of work readguess_ takes.  For an ab initio archive nshell, nprim, n
// are its shells, primitives and functions and valence is 0; for a
// semi-empirical one they are the minimal basis's shells, primitive bound
// and functions (minimal_basis_size) and valence its valence count.
struct GuessWorkSizes {
  int32_t nshell = 0, nprim = 0, n = 0, valence = 0;
  int32_t nbf = 0;  // current basis
  int32_t nalpha = 0, nbeta = 0;
  bool uhf = false;
  bool gradient = false;
};
int64_t guess_work_words(const GuessWorkSizes& s);

// Semi-empirical model of the job line's 15-character model field, as
// get_se_exp_ takes it, tested in this order: "MNDOD" 3, "MNDO" 0, "PM3D"
// 4, "PM3" 1, "AM1" 2; -1 for anything else (an ab initio archive).
int32_t se_model_code(std::string_view model);

}  // namespace ov::scf

namespace ov::scf {

// What readguess_ reads (fields below).
struct ArchiveGuessRequest {
  int32_t uhf = 0;
  int32_t nalpha = 0, nbeta = 0;
  ProjectionAtoms atoms;  // natoms, ian, coords
  ProjectionBasis basis;  // nshell, shells, first, exx, cxx; n = nbf
  const double* S = nullptr;
  int64_t lwork = 0;
  double* work = nullptr;
  int32_t iprint = 0;
  int32_t igrad = 0;
};

// What readguess_ writes, into the caller's arrays (fields below).
struct ArchiveGuess {
  int32_t* counts = nullptr;
  double* ca = nullptr;
  double* cb = nullptr;
  double* ea = nullptr;
  double* eb = nullptr;
  double energy = 0.0;
  int32_t flag = 0;
};

}  // namespace ov::scf

// Guess orbitals from the previous archive.  The fields of the request r:
//   uhf           odd: unrestricted (beta orbitals too)
//   atoms         the molecule: natoms, ian, coords (bohr, 3 per atom)
//   nalpha, nbeta occupied orbitals of each spin (nbeta read when uhf)
//   basis         the current basis (nbf functions): shell records, first
//                 function of every shell, exponents, coefficients
//   S             nbf x nbf overlap of the current basis
// and of the result out:
//   counts        out: functions of every current shell (nshell entries)
//   ca, cb        nbf x nbf out: the guess orbitals, occupied columns first
//   ea, eb        nbf out: the archive's orbital energies (an ab initio
//                 archive storing m < n orbitals has e(k) = e(k-1) +
//                 (e(m) - e(m-1)) + 0.1 for k > m)
//   energy        out: the archive's total energy (0 for a semi-empirical
//                 archive)
//   lwork, work   work of the caller, at least guess_work_words words; less
//                 ends the job through memchk_ (code 9)
//   iprint        above 1: the heading line
//   flag          out: 0 guess made; 1 no guess (no archive, a larger basis,
//                 no basis or energy section, a missing exponent, fewer
//                 stored orbitals than occupied ones, a projection that
//                 failed), after its message
//   igrad         bit 0: gradient call.  The archive basis must be the
//                 current one (same shell records, exponents to 1e-8
//                 relative), or the job ends with code 1 and "Basis sets not
//                 identical in GRADIENT call"; its orbitals are copied
//                 unprojected.  Every cause of flag 1 ends the job with code
//                 1 instead.
// Other endings: atom counts that differ, an unreadable parameter file, an
// atom beyond Z = 54 or a minimal basis larger than the current one
// (semi-empirical archive), no WAVEFUNC section: code 1; damage: see above.
void readguess_(const ov::scf::ArchiveGuessRequest& r, ov::scf::ArchiveGuess& out);

// Reads from the open archive's current position: the WAVEFUNC section (n
// orbital energies into ea, then nstored orbitals of n coefficients into the
// columns of ca, n x n; 0 <= nstored <= n) and, when uhf is odd, the BETA
// section that follows it into eb, cb.  Without a BETA label there the
// notice "  No Beta MOs found on archive - using Alpha MOs instead" is
// printed and cb = ca (eb is left alone).  No WAVEFUNC section ends the job
// with code 1.
void readmos_(ov::scf::PrevArchive& arc, int32_t uhf, int32_t n, int32_t nstored, double* ca, double* cb,
              double* ea, double* eb);

// Reads the BASIS section from the current position: nshell shell records
// (5 words) into shells, then nprim exponents and coefficient lines into
// exx and cxx (4 per primitive).  Every shell must have type 0-2, at least
// one primitive within the nprim, an atom in 1..natoms not before the
// previous shell's and a pure mark 0 or 1 (ov::archive::check_shell_record),
// and the shells must count nbf functions; every record must reach its last
// field.  status: 0
// read; 1 no BASIS section (after its message).
void readbas_(ov::scf::PrevArchive& arc, int32_t natoms, int32_t nshell, int32_t nbf, int32_t nprim,
              int32_t* shells, double* cxx, double* exx, int32_t& status);
