// The penalty gradient over the constraint columns of constraints.h.
#include "abinitio/optimise/penalty.h"

#include <cstring>

#include "abinitio/optimise/constraints.h"

void pengrad_(const int32_t& n, const int32_t& m, const int32_t* ICTYP, const double* RCON, const double* SIGMA,
              const int32_t* IC1, const int32_t* IC2, const int32_t* IC3, const int32_t* IC4, double* deviation,
              const double* x, double* gradient, double* B, const int32_t& partial, const int32_t* frozen) {
  const size_t ld = static_cast<size_t>(n);
  std::memset(B, 0, sizeof(double) * ld * static_cast<size_t>(m));
  constraint_columns(n, n, m, ICTYP, RCON, IC1, IC2, IC3, IC4, x, B, deviation, partial, frozen);
  // (t - q) sigma times -dq/dx is sigma (q - t) dq/dx.
  for (int32_t c = 0; c < m; ++c) {
    const double s = deviation[c] * SIGMA[c];
    const double* column = B + ld * static_cast<size_t>(c);
    for (int32_t i = 0; i < n; ++i)
      if (partial == 0 || frozen[i / 3] == 1) gradient[i] += s * column[i];
  }
}
