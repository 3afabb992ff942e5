// The restart of an interrupted numerical-frequency run: reads the Hessian
// rows of a frequency checkpoint from the previous archive (PREVARC).
#pragma once

#include <cstdint>

// n = 3 natoms of the current job; coord (3, natoms) bohr, the geometry the
// run displaces.  On return start is one past the archive's completed
// position and H (n x n, column order) holds every archived row, H(i, j) =
// row i.  Ends the run with code 1 when the archive is missing, is not a
// frequency checkpoint, has no complete HESSIAN section, has another
// dimension, or was written at another geometry (more than 1e-6 bohr off),
// and with the previous archive's damage message (the line and what it
// should hold) when a HESSIAN record is not exactly its row's next four
// values (fewer at a row's end), each with a finite square, or the section
// runs past its dimension; H is untouched then.
void rstfreq_(const int32_t& n, int32_t& start, double* H, const double* coord);

// The checks that need the unique-atom list: the completed positions
// (start - 1) may not exceed nunique, and every coordinate row of the unique
// atoms they count must hold a value.  Ends the run with code 1 otherwise.
void check_restart_rows(int32_t n, int32_t start, int32_t nunique, const int32_t* unique, const double* H);
