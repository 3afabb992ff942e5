// The quadratic penalty that holds constraints near their targets in the
// penalty-function optimiser: only its gradient is ever formed.
#pragma once

#include <cstdint>

// gradient += sum_c SIGMA_c (q_c - RCON_c) dq_c/dx, the gradient of
// 1/2 sum_c SIGMA_c (q_c - RCON_c)^2 (distances in bohr, angles and
// dihedrals in radians).  deviation (m) receives RCON_c - q_c, a dihedral's
// brought into [-pi, pi]; B (n x m, column order) column c the negative
// derivative -dq_c/dx.  With partial 1 the coordinates of frozen atoms
// (flag 0) get no term, and a constraint whose atoms are all frozen ends
// the job (code 1) after "  Constraint involving stationary atoms -
// terminating".
void pengrad_(const int32_t& n, const int32_t& m, const int32_t* ICTYP, const double* RCON, const double* SIGMA,
              const int32_t* IC1, const int32_t* IC2, const int32_t* IC3, const int32_t* IC4, double* deviation,
              const double* x, double* gradient, double* B, const int32_t& partial, const int32_t* frozen);
