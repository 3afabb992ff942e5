// Job set-up: turns the collected input lines into a ready job and runs it.
#pragma once

#include <cstdint>

#include "abinitio/frame/input.h"

// Every argument by reference, as the main flow passes them: room for maxat
// atoms, the 80-character banner, the atom and basis-function limits, the
// input lines and their count and capacity, the per-atom arrays, and the job
// status set on return.
void abinit2_(int32_t& maxat, const char* banner, int32_t& maxatoms, int32_t& maxbf,
              char (*lines)[kInputLineWidth], int32_t& nlines, int32_t& maxlines, int32_t* IANZ,
              int32_t* IAN, int32_t* FRZA, int32_t* MAPA, double* CZ1, double* CZ2, double* CZ3,
              double* CZ4, double* CZ5, int32_t* NEQA, double* PTRN, int32_t* unique1,
              double* unique2, int32_t& status);
