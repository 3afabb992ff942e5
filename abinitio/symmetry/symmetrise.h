// Exactly symmetric Cartesian data from the orbit representatives of
// mmnumdof_ and the operation list of group_search.h.
//
// Coordinates and gradients are 3 x natoms doubles (x, y, z of atom 1
// first).  reps holds the representative atom of each of the norbits orbits.
// Operation k carries the data of atom a to atom atmap(k, a) as W_k times
// it (W_k the nine stored values read row by row).  Each orbit is rebuilt
// from its representative: the operations k = 1 ... nops in order, each new
// image atom taking W_k times the representative's data, an atom reached
// twice keeping the first value; the representatives are never changed.
//
// nops above 48, a representative or a reached atom map entry outside
// 1 ... natoms end the job with a message and exit code 1.
#pragma once

#include <cstdint>

// Cleans a geometry with the geometric tolerance tol (units of xyz):
//  1. every coordinate below 0.5 tol in magnitude becomes +0;
//  (nothing more when norbits is 0 or natoms)
//  2. a coordinate whose magnitude is within 0.005 tol of that of a non-zero
//     coordinate of the same or an earlier atom takes that magnitude, keeping
//     its sign;
//  3. each orbit's representative becomes its first member with the most
//     exactly zero coordinates, when one has any (reps is updated);
//  4. forcesym_ regenerates the orbits.
// work holds natoms integers.
void tidysym_(const int32_t& natoms, const int32_t& norbits, int32_t* reps, const int32_t& nops,
              const int32_t* atmap, const double* ops, int32_t* work, double* xyz, const double& tol);

// Rewrites the coordinates of every non-representative atom.
void forcesym_(const int32_t& natoms, const int32_t& norbits, const int32_t* reps, const int32_t& nops,
               const int32_t* atmap, const double* ops, double* xyz);

// Rewrites the gradient of every non-representative atom; nothing when every
// atom is its own orbit.  work holds natoms integers.
void symgrad_(const int32_t& natoms, const int32_t& norbits, const int32_t* reps, const int32_t& nops,
              const int32_t* atmap, const double* ops, int32_t* work, double* grad);
