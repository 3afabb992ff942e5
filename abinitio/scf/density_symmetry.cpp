/*
 * Measures how far a packed density lies from its average over the symmetry group, and in symden_
 * replaces it by that average. Both entry points return early for a single operation; otherwise
 * average() forms the matrices a density transforms with, runs symgcl_ on a copy in T and returns
 * the largest change. Only symden_ writes to P.
 */
#include "abinitio/scf/density_symmetry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "abinitio/matrix/kernels.h"
#include "abinitio/symmetry/symgcl.h"

namespace {

// T = the group average of P; returns max |T - P|.
double average(const double* P, double* T, double* W, const int32_t& n, const int32_t* IA, const int32_t& nshell,
               const int32_t& nops, const int32_t* shell_map, const int32_t* inverse, const double* pmat,
               const double* dmat, const int32_t* first, const int32_t* nfn) {
  const int64_t ntt = ov::mat::packed_size(n);
  // The image rule of the coefficients: R'(g) = R(g^-1)^T, for the p, the
  // Cartesian d and the pure d matrices alike (the operations map onto the
  // same shells, so symgcl_'s shell map stays valid).
  std::vector<double> p(9 * static_cast<size_t>(nops)), d(72 * static_cast<size_t>(nops));
  const double* dcart = dmat;
  // The pure matrices follow all the Cartesian ones: with nops = 6 they start at element 216.
  const double* dpure = dmat + 36 * int64_t{nops};
  double* qcart = d.data();
  double* qpure = d.data() + 36 * int64_t{nops};
  for (int32_t g = 0; g < nops; ++g) {
    // The inverse list counts operations from 1.
    const int64_t h = inverse[g] - 1;
    // Swapping k and m transposes: element (0,1) of g, at 9g + 3, comes from 9h + 1.
    for (int k = 0; k < 3; ++k)
      for (int m = 0; m < 3; ++m) p[9 * g + k + 3 * m] = pmat[9 * h + m + 3 * k];
    for (int k = 0; k < 6; ++k)
      for (int m = 0; m < 6; ++m) {
        qcart[36 * g + k + 6 * m] = dcart[36 * h + m + 6 * k];
        qpure[36 * g + k + 6 * m] = dpure[36 * h + m + 6 * k];
      }
  }
  // symgcl_ works in place, so P stays intact for the comparison below.
  std::copy(P, P + ntt, T);
  symgcl_(T, W, n, IA, nshell, nops, shell_map, inverse, p.data(), qcart, qpure, first, nfn);
  double worst = 0.0;
  for (int64_t k = 0; k < ntt; ++k) worst = std::max(worst, std::fabs(T[k] - P[k]));
  return worst;
}

}  // namespace

bool symden_(double* P, double* T, double* W, const int32_t& n, const int32_t* IA, const int32_t& nshell,
             const int32_t& nops, const int32_t* shell_map, const int32_t* inverse, const double* pmat,
             const double* dmat, const int32_t* first, const int32_t* nfn) {
  if (nops <= 1) return false;
  const double worst = average(P, T, W, n, IA, nshell, nops, shell_map, inverse, pmat, dmat, first, nfn);
  // A difference equal to the tolerance still counts as symmetric.
  if (!(worst > kDensitySymmetryTol)) return false;
  std::copy(T, T + ov::mat::packed_size(n), P);
  return true;
}

bool asymden_(const double* P, double* T, double* W, const int32_t& n, const int32_t* IA, const int32_t& nshell,
              const int32_t& nops, const int32_t* shell_map, const int32_t* inverse, const double* pmat,
              const double* dmat, const int32_t* first, const int32_t* nfn) {
  if (nops <= 1) return false;
  const double worst = average(P, T, W, n, IA, nshell, nops, shell_map, inverse, pmat, dmat, first, nfn);
  // T and W have been overwritten by now, whatever the answer.
  return worst > kDensitySymmetryTol;
}
