// The conformer archive: the short archive written beside every conformer
// input (and the job's own after a mechanics frequency run), and the reader
// of the geometry and energy of any step's archive.
//
// Geometry is written in bohr (x 1.8897259885789233) and read back in
// Angstrom (x 0.5291769999368131); the two factors are the program's own
// and multiply to 0.99999953.
#pragma once

#include <cstdio>

#include "libraries/bondrot/bondrot.h"

namespace ov::torsifind {

constexpr double kAngstromToBohr = 1.8897259885789233;
constexpr double kBohrToAngstrom = 0.5291769999368131;
constexpr double kHartreeToKcal = 627.51;
// kcal/mol per square Angstrom to hartree per square bohr.
constexpr double kHessianToAtomic = 0.00044625309451692377;

// Writer flags: force field (bits 0x700000), optimisation (0x200, 0x800),
// frequency run (0x2000000 or 0x4000000).
enum : int {
  kArchiveOpt = 0x200,
  kArchiveXopt = 0x800,
  kArchiveMmff = 0x200000,
  kArchiveCharmm = 0x300000,
  kArchiveFrequency = 0x2000000,
};

// Writes an archive of n atoms (atomicNumbers[n], xyz[3n] in Angstrom;
// atoms of atomic number 0 are left out).  matrix, when given, is the
// (3n x 3n) second-derivative matrix in kcal/mol per square Angstrom,
// column-major.  pointGroup may be null.
void writeArchive(FILE* file, int n, const int* atomicNumbers, const double* xyz, int flags,
                  double energy, int charge, const double* matrix, const char* title1,
                  const char* title2, const char* pointGroup);

// The conformer archive of the record's geometry (geometry[3 atomCount] in
// Angstrom, or null for the record's atoms) into `file`, or into the job's
// "ARCHIVE" file when file is null.  0, or -10 (with an error) when the file
// cannot be opened.
int writeMechanicsArchive(BRMolecule* mol, const double* geometry, FILE* file, int frequency);

// Reads the geometry and energy of the archive `name` (null: the job's
// "ARCHIVE" file) into the record: 1 when both were read, else 0 (with a
// warning, except for a missing file).  The atoms are changed only when the
// whole geometry was read.
int readArchive(BRMolecule* mol, const char* name);

}  // namespace ov::torsifind
