// Job set-up: turns the collected input lines into a ready job and runs it.
#pragma once

#include <cstdint>

#include "abinitio/frame/input.h"

// What the main flow hands the job set-up: room for maxat atoms, the
// 80-character banner, the atom and basis-function limits, the input lines
// with their count and capacity, and the per-atom arrays (the "OV1 ..."
// blocks; layouts in abinitio/setup/dispatch.h): IANZ, CZ1 every input centre,
// IAN, CZ2 ... CZ4 the real atoms, FRZA, MAPA, CZ5, the symmetry maps NEQA
// (48 per atom) and PTRN (48 operations of 9), and the orbit work unique1
// (maxat + 1 integers) and unique2 (maxat x maxat words).
struct JobStart {
  int32_t maxat = 0;
  const char* banner = nullptr;
  int32_t maxatoms = 0, maxbf = 0;
  char (*lines)[kInputLineWidth] = nullptr;
  int32_t nlines = 0, maxlines = 0;
  int32_t* IANZ = nullptr;
  int32_t* IAN = nullptr;
  int32_t* FRZA = nullptr;
  int32_t* MAPA = nullptr;
  double* CZ1 = nullptr;
  double* CZ2 = nullptr;
  double* CZ3 = nullptr;
  double* CZ4 = nullptr;
  double* CZ5 = nullptr;
  int32_t* NEQA = nullptr;
  double* PTRN = nullptr;
  int32_t* unique1 = nullptr;
  double* unique2 = nullptr;
};

// Sets up and runs the job of start (its line count may change as the input
// is read); status is the job status on return.
void abinit2_(JobStart& start, int32_t& status);
