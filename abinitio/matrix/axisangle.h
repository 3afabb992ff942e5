// Rotation axis, angle and scale of a (possibly scaled, possibly improper)
// rotation matrix.
#pragma once

#include <cstdint>

// Q: 3 x 3, column order.  axis: unit vector (zero for the inversion), its
// largest component positive; angle in radians in (-pi, pi], in the sense of
// the transpose: Q(1,2) = -1, Q(2,1) = 1 (a quarter turn about z) gives axis
// (0, 0, 1) and angle -pi/2; scale: length of row 1 of Q, negative for an
// improper matrix.
void rm2vec_(const double* Q, double* axis, double& angle, double& scale);

// The same on a 4 x 4 array whose 3 x 3 block is m[0..2], m[4..6], m[8..10]
// (the columns of Q).  The block is negated in place when the matrix is found
// improper.  depth is 0 from outside; the routine calls itself once with 1.
void convertMatrixAxisAngle(double* m, double* x, double* y, double* z, double* angle, double* scale,
                            int depth);

// Normalises v and returns 1 with its length (after a pre-division by the
// largest component when that exceeds 1000); returns 0 for the zero vector (v
// and length untouched) and for a vector whose largest component is below
// 1e-12 (v set to zero).
int V_Normd1(double* v, double* length);
