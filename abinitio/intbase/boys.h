// Boys function F_m(T) = integral_0^1 t^(2m) exp(-T t^2) dt for m = 0..5 and
// 0 <= T < 20.025, by Everett interpolation (Comrie's throwback) on the grid
// T = 0, 0.025, ..., 20.025: the table of the s and sp class kernels, which
// switch to the asymptotic form themselves at T >= 20.  Relative error below
// about 1e-10.
#pragma once

#include <cstdint>

// Builds the value, difference and curvature tables (802 rows x 6 orders
// each) from the order-6 samples of the one-electron tables by the downward
// recurrence F_m = (2T F_{m+1} + exp(-T)) / (2m + 1).  A rebuild writes the
// same values.
void sfsmalli_();

// F[0..n-1] = F_0(T) .. F_{n-1}(T).  n < 1 writes nothing; n > 6 and T
// outside [0, 20.025) are the caller's error (asserted).  A call before the
// first sfsmalli_ ends the job.
void sfsmall_(double T, double* F, int32_t n);
