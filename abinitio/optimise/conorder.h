// Two helpers of the Lagrange-multiplier optimiser: the reordering of the
// bordered Hessian's negative modes so that those carrying most multiplier
// weight come first (conorder_), and the step correction after an
// interpolated geometry has replaced the current one (modd_).
#pragma once

#include <cstdint>

// nt unknowns of which the first n are coordinates, r constraint modes and f
// leading non-positive eigenvalues (r < f).  The weight of mode e (1..f) is
// the sum of squares of its last nt - n components.  The f modes are ranked
// by weight; a mode among the first r ranks that is not among the first r
// columns is exchanged (" ** Warning:  Exchanging modes ") with each
// lower-ranked mode that is, until the r heaviest modes hold columns 1..r;
// then columns 1..r and r+1..f are each sorted by eigenvalue.  keys holds f
// integers and weights nt reals of scratch; b and V (nt x nt, one column a
// mode) are reordered in place.
void conorder_(const int32_t& nt, const int32_t& n, const int32_t& r, const int32_t& f, int32_t* keys,
               double* weights, double* b, double* V);

// step(i) += xnew(i) - xold(i) for i = 1..n: the step that the Hessian
// update sees runs from the old point to the geometry actually evaluated.
void modd_(const int32_t& n, const double* xold, const double* xnew, double* step);
