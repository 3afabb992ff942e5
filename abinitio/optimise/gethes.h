// The optimiser's starting Hessian (a diagonal guess weighted by the atomic
// numbers, or the HESSIAN section of the previous archive) and the turning
// of its Cartesian arrays when the standard orientation changes.
//
// Hessians are n x n, column order, n = 3 natoms coordinates (x, y, z of
// atom 1 first); R is 3 x 3, column order, the rotation symtry_ returns
// (group_search.h's Q, input frame to standard orientation).  Logicals are
// int32, true -1, only bit 0 tested.
#pragma once

#include <cstdint>

#include "abinitio/frame/options.h"

// The initial Hessian H by the option words kOptHessian (the source; -10 is
// rewritten to 6), kOptTsopt (transition-state search) and kOptPrint (print
// level):
//   0        5 for a minimum search, 8 for a transition-state search;
//   6        the diagonal guess, "  Hessian initialized as a unit matrix";
//   1, 3, 4, and magnitudes of 9 or more: the diagonal guess and a warning;
//   2, 5, 7, 8 (by magnitude): the HESSIAN section of the previous archive
//            (descriptor PREVARC); a missing file leaves the diagonal guess.
// The diagonal guess is 1 + 0.01 Z per coordinate (1.0 when n is not
// 3 natoms).  Sources 1, 2 and 7 hold a Hessian of the input frame and are
// turned into the standard orientation with R (chkrot_, rothes_ with the nine
// words of work); the engine's own archives (5, 8) already are.  symcheck
// becomes -1, or 0 when the archive's job record carries +-99.  An archive
// without a whole HESSIAN section, of another size, or holding an unfinished
// frequency checkpoint ends the run with code 1 after its message.
void gethes_(const int32_t& natoms, const int32_t& n, const int32_t* Z, const double* R, int32_t* iopt,
             int32_t& symcheck, double* work, double* H);

// rotate -1 unless R(1,1), R(2,2) and R(3,3) are all exactly 1.0, then 0;
// listed with R at print level above 3.
void chkrot_(const double* R, const int32_t& print, int32_t& rotate);

// Every 3 x 3 atom block B of H (leading dimension n) becomes R B R^T; work
// holds 9 words.
void rothes_(const int32_t& natoms, const int32_t& n, const double* R, double* work, double* H);

// v_a := R v_a and w_a := R w_a for every atom a of the two vector sets (3
// per atom); A and B are work of 3 natoms words each.
void rotdg_(const int32_t& natoms, const double* R, double* A, double* B, double* v, double* w);

// For every atom I with frozen[I] 0: its diagonal block becomes
// diag(e, e + 0.02, e + 0.04) with e = 1 + 0.1 I (single-precision
// constants) and its couplings to every other atom 0.  Other atoms are left
// alone.
void freezehess_(const int32_t& natoms, const int32_t& n, double* H, const int32_t* frozen);
