// The archive: the text record of one job step's results (geometry, basis,
// energies, orbitals, and when present the MP2 density, the Hessian and the
// optimisation cycle), and the reader of its basis for the next step.
//
// Layout (columns from 1): two title lines (79 characters), the job line
// (8I4, 1X, A8, 1X, A15, 1X, A8, 1X, A4, 1X, A3), then sections that start
// with their 8-character label: GEOMETRY (I3, 3F14.7, bohr), BASIS (5I4 shell
// records, then per primitive its exponent and its four coefficient slots),
// ENERGY, WAVEFUNC (basis name in columns 13-27), BETA, MP2DENS, HESSIAN
// (basis name in columns 11-25, then the order in I4), OPTCYC (1X, I5,
// 2F10.6).  Real lists hold four values per line in 1PD19.10, every list on a
// new line.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// What one archive holds; the arrays are the caller's.  Texts are
// fixed-length in the file (titles 80, basis 15, group 3 characters; shorter
// views are blank-padded).
struct ArchiveContent {
  int32_t unrestricted = 0;  // odd: the BETA sections are written
  std::string_view title1, title2;
  int32_t runtype = 1;  // with iopt, the job line's method and job labels
  // GEOMETRY: ncentres atoms, atomic numbers and bohr coordinates (3 each).
  int32_t ncentres = 0;
  const int32_t* ian = nullptr;
  const double* xyz = nullptr;
  // BASIS: name, functions, shell records (5 per shell), exponents and
  // coefficient slots (4 per primitive).
  std::string_view basis;
  int32_t nbf = 0, nshell = 0;
  const int32_t* shells = nullptr;
  int32_t nprim = 0;
  const double* exx = nullptr;
  const double* cxx = nullptr;
  const int32_t* iopt = nullptr;  // the option words (getjob_ and the print level)
  int32_t charge = 0, mult = 1, status = 0;
  // ENERGY (2 values), WAVEFUNC and BETA: nmo orbitals of nbf coefficients
  // with their nbf energies.  Coefficients below 1e-8 are set to 0 in place.
  int32_t nmo = 0;
  const double* energies = nullptr;
  const double* eva = nullptr;
  double* ca = nullptr;
  const double* evb = nullptr;
  double* cb = nullptr;
  // MP2DENS when mp2flag is odd: nmp2 values each spin.
  int32_t mp2flag = 0, nmp2 = 0;
  const double* p2a = nullptr;
  const double* p2b = nullptr;
  // HESSIAN when nhess >= 1: nhess x nhess; with status < 1 its lower
  // triangle is written, elements below 1e-8 as 0 (the matrix itself is
  // left alone).
  int32_t nhess = 0;
  const double* hess = nullptr;
  // The point-group label (3 characters), fixed up in place (order digit,
  // "C1 ").
  char* group = nullptr;
  int32_t order = 1;
  // OPTCYC when cycle >= 1.
  int32_t cycle = 0;
  double cycle_r1 = 0.0, cycle_r2 = 0.0;
};

// Writes the archive of the ARCHIVE descriptor.  The file is built beside the
// archive and renamed into place; when it cannot be written the run ends with
// code 1 and the previous archive is left as it was.
void wrarc_(const ArchiveContent& c);

// Method, job and frequency labels of the job line (8, 8 and 4 characters,
// blank-padded) from the run type and the option words kOptUhf, kOptMp2,
// kOptMp2Window, kOptTsopt, kOptModel, kOptConstrain and kOptFreq.
void getjob_(int32_t runtype, const int32_t* iopt, std::string& method, std::string& job,
             std::string& freq);

// The point-group label as the archive writes it: the order digit in the
// second column of a generic label, "C1 " for a group of order 1.
void fix_group_label(char* group, int32_t order);

// Copies the archive to name (up to its first blank), or to name + "." + n in
// four digits when n > 0.  A name without a '/' is placed in the folder of
// the job's work base (that of <base>.ovinput), so jobs with their own bases
// keep their own copies.  Failures are reported and the run goes on.
void cparc_(const char* name, int32_t n);

// Reads the basis of the previous archive (PREVARC) into the basis arrays:
// basis name (15 characters) from the job line, counts, shell records (5 per
// shell), exponents and coefficient slots (4 per primitive).  Counts above
// maxshell / maxprim end with code 86 / 87.  Every record is checked before
// anything is stored (archive_read.h): a record cut short, an unreadable or
// non-finite field, a shell record out of range (type, primitives within the
// job line's count, atom within the archive's and the job's natoms, pure
// mark) or shells that do not count the job line's functions end with the
// damage message and code 5 (3 for a shell type); an sp shell with a zero p
// coefficient with "Error in general basis set input" and code 1.  natoms
// is the job's atom count (the room of the per-atom tables); without it only
// the archive's own count bounds the atoms.
void readprevarc_(std::string& basis, int32_t& nshell, int32_t& nbf, int32_t& nprim, int32_t* shells,
                  double* exx, double* cxx, int32_t maxshell, int32_t maxprim,
                  int32_t natoms = std::numeric_limits<int32_t>::max());

namespace ov::archive {
// Makes the archive writer fail after this many lines (tests of the failure
// path); a negative count switches it off.
void fail_after_lines(int64_t lines);
}  // namespace ov::archive
