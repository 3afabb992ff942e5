/*
 * Sizes the basis arrays, counts basis functions and normalises the contraction coefficients.
 * Limits are estimated from the atomic numbers, the arrays are allocated from them, and once
 * shells have been stored the real counts give the final limits. Normalisation rewrites CXX in
 * place using the finished shell records and exponents, so it must run once, after building.
 */
#include "abinitio/basis/basis.h"

#include <cmath>

MaxOrbs maxorbs;

// Discards any earlier basis and zeroes everything, including the counts. The zero fill also gives
// coefficient slots that no one writes their required 0.
void BasisArrays::allocate(const MaxOrbs& limits) {
  const int64_t shells = limits.at(1) + 50;
  const int64_t prims = limits.at(2) + 500;
  shell_info.assign(static_cast<size_t>(5 * shells), 0);
  EXX.assign(static_cast<size_t>(prims), 0.0);
  CXX.assign(static_cast<size_t>(4 * prims), 0.0);
  nshell = nprim = nbf = 0;
}

namespace ov::basis {

namespace {
struct PerZ {
  int32_t zmax;
  int32_t prims, shells, functions;
};
// Room per atom by row of the periodic table; the last row covers every Z
// above 86.
constexpr PerZ kPerZ[] = {{2, 16, 5, 7},    {10, 24, 6, 29},  {18, 32, 8, 33},  {36, 40, 12, 52},
                          {54, 48, 18, 62}, {86, 56, 32, 72}, {INT32_MAX, 64, 40, 82}};

// Constants of the normalisation, written to 12 digits as the engine has
// always used them.
constexpr double kNormS = 0.712705470355;  // (2/pi)^(3/4)
constexpr double kNormP = 1.42541094071;   // (128/pi^3)^(1/4)
constexpr double kNormD = 1.64592278065;   // (2048/(9 pi^3))^(1/4)
constexpr double kPi32 = 5.568327996832;   // pi^1.5
constexpr double kInvSqrt3 = 0.5773502691896248;

// Sum over all primitive pairs of the shell (both orders, the diagonal
// included) of w c_i c_j pi^1.5 / (a_i + a_j)^power.
double pair_sum(int32_t n, const double* a, const double* cxx, int slot, double w, double power,
                bool zero_guards) {
  // This is the self-overlap of the contracted function. For s, w = 1 and power = 1.5 give
  // (pi/p)^1.5 with p = a_i + a_j; each further x^2 in the integrand brings in powers of 1/(2p),
  // hence 0.5 with 2.5 for p and 0.25 with 3.5 for d.
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      const double den = std::pow(a[i] + a[j], power);
      if (zero_guards && den == 0.0) continue;
      sum += w * cxx[4 * i + slot] * cxx[4 * j + slot] * kPi32 / den;
    }
  return sum;
}

// Unguarded, a zero sum gives infinity, and scaling zero coefficients by that would turn them into
// NaN.
double factor(double sum, bool guard) { return guard && sum == 0.0 ? 0.0 : 1.0 / std::sqrt(sum); }

void scale_slot(int32_t n, double* cxx, int slot, double f) {
  for (int32_t i = 0; i < n; ++i) cxx[4 * i + slot] *= f;
}
}  // namespace

MaxOrbs estimate_basis_limits(int32_t natoms, const int32_t* z, bool memoverride) {
  int64_t prims = 25, shells = 1, functions = 10;
  // The first row whose zmax reaches Z is taken, so kPerZ must stay in ascending order. Water
  // gives 25 + 24 + 2*16 = 81 primitives, 1 + 6 + 2*5 = 17 shells and 53 functions; word 1 becomes
  // 30 + 17 = 47.
  for (int32_t a = 0; a < natoms; ++a)
    for (const PerZ& row : kPerZ)
      if (z[a] <= row.zmax) {
        prims += row.prims;
        shells += row.shells;
        functions += row.functions;
        break;
      }
  if (memoverride) {
    shells *= 2;
    functions *= 2;
    prims *= 3;
  }
  MaxOrbs m;
  m.at(1) = 10 * static_cast<int64_t>(natoms) + shells;
  m.at(2) = prims;
  m.at(3) = functions;
  return m;
}

// Three atoms with 4 shells and 12 primitives give w1 = 7, so words 1, 2, 4, 5 and 6 are 7, 35,
// 49, 343 and 4. Widening before the sums and products keeps them from overflowing 32 bits.
MaxOrbs final_basis_limits(int32_t natoms, int32_t nshell, int32_t nprim, int64_t function_estimate) {
  MaxOrbs m;
  const int64_t w1 = static_cast<int64_t>(natoms) + nshell;
  m.at(1) = w1;
  m.at(2) = static_cast<int64_t>(nprim) + natoms + 20;
  m.at(3) = static_cast<int64_t>(natoms) + function_estimate + 10;
  m.at(4) = w1 * w1;
  m.at(5) = w1 * w1 * w1;
  m.at(6) = (w1 + 1) / 2;
  return m;
}

int32_t functions_per_shell(int32_t type, int32_t pure) {
  switch (type) {
    case 0: return 1;
    case 1: return pure ? 3 : 4;
    case 2: return pure ? 5 : 6;
    case 3: return pure ? 7 : 10;
    default: return 0;
  }
}

int32_t count_functions(int32_t nshell, const int32_t* shell_info) {
  int32_t nbf = 0;
  for (int32_t i = 0; i < nshell; ++i) nbf += functions_per_shell(shell_info[5 * i], shell_info[5 * i + 4]);
  return nbf;
}

void normalize_shells(int32_t nshell, const int32_t* shell_info, const double* EXX, double* CXX,
                      bool zero_guards) {
  for (int32_t i = 0; i < nshell; ++i) {
    const int32_t* rec = shell_info + 5 * i;
    const int32_t n = rec[1];
    const double* a = EXX + (rec[2] - 1);
    double* c = CXX + 4 * (rec[2] - 1);
    // All three slots get their primitive factor whatever the type, but only the slots of the
    // shell's own type are renormalised below. This must come first, since pair_sum expects
    // coefficients of unnormalised primitives.
    for (int32_t k = 0; k < n; ++k) {
      c[4 * k + 0] *= kNormS * std::pow(a[k], 0.75);
      c[4 * k + 1] *= kNormP * std::pow(a[k], 1.25);
      c[4 * k + 2] *= kNormD * std::pow(a[k], 1.75);
    }
    switch (rec[0]) {
      case 0:
        scale_slot(n, c, 0, factor(pair_sum(n, a, c, 0, 1.0, 1.5, zero_guards), zero_guards));
        break;
      case 1: {
        // The s part is guarded always: a p-only shell has no s coefficients.
        const double ss = pair_sum(n, a, c, 0, 1.0, 1.5, zero_guards);
        const double sp = pair_sum(n, a, c, 1, 0.5, 2.5, zero_guards);
        scale_slot(n, c, 0, factor(ss, true));
        scale_slot(n, c, 1, factor(sp, zero_guards));
        break;
      }
      case 2:
        // The weight 0.25 belongs to an xy-like component, while kNormD normalises x^2. One
        // primitive with coefficient 1 therefore sums to 1/3, giving a factor sqrt(3), which
        // kInvSqrt3 brings back to 1.
        scale_slot(n, c, 2,
                   factor(pair_sum(n, a, c, 2, 0.25, 3.5, zero_guards), zero_guards) * kInvSqrt3);
        break;
      default: break;
    }
  }
}

}  // namespace ov::basis
