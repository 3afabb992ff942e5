// Contraction loops of the d-shell gradient: for one primitive quartet, the
// root sums of three one-dimensional factors per density-factor term (the
// derivative factor on the component's axis, g2d on the other two), weighted
// by w = factor x table(sp code), added into centre vectors (x, y, z).
//
// A term's factor at root r (counted from 0) is at its 1-based position
// + r T.  The term lists are the DList records of the factor builders.
//
//   loopi_    one centre; the x, y and z lists feed only their component;
//             every term is used;
//   loopik_   two centres of a planar frame; the perpendicular list feeds y,
//             the in-plane list x and z, of both centres;
//   loopijk_  three centres (the columns of a 3 x 3 target) of the general
//             frame; every term feeds all nine components;
//   loopijkp_ three centres of a planar frame, lists as for loopik_.
//
// The loops of two and three centres pass over a term unless |w| > thresh.
// Callers pass 2..5 roots; another count is summed as 2 roots by loopi_ and
// adds nothing in the others.  Only the given vectors are written.
#pragma once

#include <cstdint>

#include "abinitio/dderiv/dfactors.h"

void loopi_(double* vec, const double* g2d, const double* dg, const double* table, const ov::dderiv::DList& xlist,
            const ov::dderiv::DList& ylist, const ov::dderiv::DList& zlist, const int32_t& T, const int32_t& nroots);

void loopik_(double* vec1, double* vec2, const double* g2d, const double* dg1, const double* dg2, const double* table,
             const ov::dderiv::DList& perp, const ov::dderiv::DList& inplane, const int32_t& T, const int32_t& nroots,
             const double& thresh);

void loopijk_(double* target, const double* g2d, const double* dg1, const double* dg2, const double* dg3,
              const double* table, const ov::dderiv::DList& list, const int32_t& T, const int32_t& nroots,
              const double& thresh);

void loopijkp_(double* target, const double* g2d, const double* dg1, const double* dg2, const double* dg3,
               const double* table, const ov::dderiv::DList& perp, const ov::dderiv::DList& inplane, const int32_t& T,
               const int32_t& nroots, const double& thresh);
