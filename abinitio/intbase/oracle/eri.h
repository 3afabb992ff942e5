// Reference two-electron integrals of the integral oracle: McMurchie-Davidson
// (Helgaker, Jorgensen, Olsen, Molecular Electronic-Structure Theory, 2000,
// sec. 9.5 and 9.9) in the laboratory frame, long double, no screening.
// Test use only; shares no code with the engine's kernels or tables.
//
// Blocks, supermatrices and tensors over whole bases, with the sums that
// check them.
#pragma once

#include <cstdint>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"

namespace ov::oracle {

// (ab|cd) over the unnormalised primitives x^la y^ma z^na exp(-a r^2) ...
// with centres A..D (bohr) and cartesian powers la..ld (3 each).
long double primitive_eri(double a, const double* A, const int* la, double b, const double* B, const int* lb, double c,
                          const double* C, const int* lc, double d, const double* D, const int* ld);

// Element order of a block of the quartet (A B|C D): D's component fastest
// (A slowest), or A's component fastest (D slowest).
enum class Layout { d_fastest, a_fastest };

// All cartesian components of (A B|C D) with the shells' coefficients: sp
// s, x, y, z; d xx, yy, zz, xy, xz, yz, every d component with the
// coefficient of xx (no sqrt(3)).  A p-only shell keeps its s component (0).
std::vector<double> eri_block(const Shell& A, const Shell& B, const Shell& C, const Shell& D, Layout layout);

// (ij|kl) over the normalised functions of a basis: xy, xz, yz times
// 1.73205080756888, a pure d shell's five functions by the store's
// cartesian-to-pure rows (z2, x2-y2, xy, xz, yz), a p shell without its s.
// Element (i, j, k, l), 0-based, at ((i n + j) n + k) n + l.
struct Tensor {
  int32_t nbf = 0;
  std::vector<double> v;
  double at(int32_t i, int32_t j, int32_t k, int32_t l) const {
    return v[((static_cast<size_t>(i) * nbf + j) * nbf + k) * nbf + l];
  }
};
Tensor eri_tensor(const std::vector<Shell>& shells);

// The tensor in the supermatrix layout: pair p(i, j) = i(i-1)/2 + j for
// i >= j (1-based), npair pairs, (ij|kl) at off(u) + v (1-based; index
// off(u) + v - 1 here) with u, v the smaller and larger pair and
// off(p) = p(2 npair - p + 1)/2 - npair.
std::vector<double> supermatrix(const Tensor& t);

// J = sum (ii|kk), K = sum (ij|ij), F = sum (ij|kl)^2 over all indices.
struct Sums {
  double J = 0, K = 0, F = 0;
};
Sums sums(const Tensor& t);
Sums sums(int32_t nbf, const std::vector<double>& supermatrix);

}  // namespace ov::oracle
