// The symmetry steps of the numerical Hessian: the rows of atoms equivalent
// to a displaced one (symhes_), the average over the point group
// (symtrize_) and the return of a gradient from the standard orientation
// (rotg_).
//
// Matrices are column order.  An operation's stored nine values read column
// by column give R; R(r, s) is element (r, s), and the operation moves points
// by R^T (the W of the symmetry tables), so a Hessian block of atoms (a, j)
// becomes R^T B R at the images (b, jb).  The atom map is (48, natoms),
// entry (op, i) the image of atom i, 1-based.  Hessians are n x n,
// hartree/bohr^2, n = 3 natoms.
#pragma once

#include <cstdint>

// Simple groups (Cs, Ci, C2, D2, C2v, C2h, D2h) need no group average: their
// operations are their own inverses and symhes_ alone gives an invariant
// matrix.  family is the 3-character generic name.
bool simple_group(const char* family, int32_t order);

// Fills the rows of the atoms that are not unique from the unique atoms'
// rows: for every unique atom a and every operation carrying it to a new
// image b, block (b, image of j) += R^T H(a, j) R.  unique holds nunique
// atoms first; work is not used.
void symhes_(const int32_t& natoms, const int32_t& n, const int32_t& nunique, const int32_t* unique,
             const int32_t& nops, const int32_t* atom_map, const double* ops, double* work, double* H);

// H = (1 / nops) sum_op P A P^T, P the n x n matrix with block (i, image of
// i) = R of op.  A, P and T are n x n each (A is read only; P and T are
// work); H may not overlap them.
void symtrize_(const int32_t& natoms, const int32_t& n, const int32_t& nops, const int32_t* atom_map,
               const double* ops, const double* A, double* P, double* T, double* H);

// Every atom's gradient vector g becomes Q^T g (Q turns the input frame into
// the standard orientation).  scratch holds 3 natoms values.
void rotg_(const int32_t& natoms, const double* Q, double* scratch, double* g);
