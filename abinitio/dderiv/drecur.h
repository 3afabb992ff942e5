// Derivative recurrences of the d-shell gradient: from one primitive
// quartet's two-dimensional Rys integrals g2d and one coefficient set, the
// derivative two-dimensional integrals dg2d with respect to one atom,
//
//   dg2d(e) = cfac g2d(e) + sum_s n_s f_s g2d(e - s_s)
//
// for every coordinate (outer), root and element e = 1 + n_l + d_l (n_k +
// d_k (n_j + d_j n_i)) of class iclass (7..21).  The members differ in which
// shells share a lowering coefficient:
//
//   derivabcd_  fi, fj, fk, fl own; reads element 1 of every block;
//   derivabcc_  fkl serves k and l; element 1 of the x and y blocks counts as
//               1 and is never read;
//   derivaacd_  fij serves i and j; element 1 of x and y as for derivabcc_.
//
// cfac is cfac(nroots, 3); the f arrays hold one value per root.  Only the
// arrays of the shells that carry a lowered term are read, and exactly the
// class's 3 nroots T values of dg2d are written.  dg2d must not overlap any
// input; fi and fj may be one array.  A class code outside 7..21 runs class 7.
#pragma once

#include <cstdint>

void derivabcd_(const double* g2d, double* dg2d, const double* cfac, const double* fi, const double* fj,
                const double* fk, const double* fl, const int32_t& iclass);
void derivabcc_(const double* g2d, double* dg2d, const double* cfac, const double* fi, const double* fj,
                const double* fkl, const int32_t& iclass);
void derivaacd_(const double* g2d, double* dg2d, const double* cfac, const double* fij, const double* fk,
                const double* fl, const int32_t& iclass);
