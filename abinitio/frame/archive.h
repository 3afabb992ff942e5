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

// Writes the archive of the ARCHIVE descriptor.  Texts are fixed-length
// (titles 80, basis 15, group 3 characters; shorter views are blank-padded).
// MO coefficients below 1e-8 are set to 0 in ca/cb; with status < 1 so are
// the lower-triangle Hessian elements below 1e-8.  group is fixed up in place
// (order digit, "C1 ").  The file is built beside the archive and renamed into
// place; when it cannot be written the run ends with code 1 and the previous
// archive is left as it was.
void wrarc_(int32_t unrestricted, std::string_view title1, std::string_view title2, int32_t runtype,
            int32_t ncentres, const int32_t* ian, const double* xyz, std::string_view basis,
            int32_t nbf, int32_t nshell, const int32_t* shells, int32_t nprim, const double* exx,
            const double* cxx, const int32_t* iopt, int32_t charge, int32_t mult, int32_t status,
            int32_t nmo, const double* energies, const double* eva, double* ca, const double* evb,
            double* cb, int32_t mp2flag, int32_t nmp2, const double* p2a, const double* p2b,
            int32_t nhess, double* hess, char* group, int32_t order, int32_t cycle, double cycle_r1,
            double cycle_r2);

// Method, job and frequency labels of the job line (8, 8 and 4 characters,
// blank-padded) from the run type and the option words kOptUhf, kOptMp2,
// kOptMp2Window, kOptTsopt, kOptModel, kOptConstrain and kOptFreq.
void getjob_(int32_t runtype, const int32_t* iopt, std::string& method, std::string& job,
             std::string& freq);

// The point-group label as the archive writes it: the order digit in the
// second column of a generic label, "C1 " for a group of order 1.
void fix_group_label(char* group, int32_t order);

// Copies the archive to name (up to its first blank), or to name + "." + n in
// four digits when n > 0.  Failures are reported and the run goes on.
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
