// The basis arrays every integral, SCF, gradient and MP2 routine reads, the
// limits block `maxorbs`, and the steps shared by the built-in sets and the
// general basis file: function counts and normalisation.
//
// Layout (all indices 1-based in the descriptions, arrays 0-based in C++):
//
//   shell_info  5 int32 per shell, shell i at shell_info[5(i-1) .. 5(i-1)+4]:
//               word 1  type: 0 s, 1 sp (or p, see word 5), 2 d
//               word 2  number of primitives, at least 1
//               word 3  first primitive of the shell in EXX / CXX (1-based);
//                       word3(i+1) = word3(i) + word2(i), shell 1 starts at 1
//               word 4  atom number (position in the molecule's atom list)
//               word 5  pure mark 0 or 1: a d shell with the mark is five pure
//                       (spherical) d functions instead of six Cartesian
//                       ones; an sp shell with the mark is a p shell (three
//                       functions, s coefficients exactly 0); no effect on s.
//   EXX         1 double per primitive: the exponent alpha in bohr^-2.
//   CXX         4 doubles per primitive, primitive k at CXX[4(k-1) .. 4(k-1)+3]:
//               slot 1 s coefficient, slot 2 p coefficient, slot 3 d
//               coefficient, slot 4 always 0.
//
// The stored coefficients already hold the primitive normalisation and the
// contraction renormalisation, so integrals over unnormalised primitives
// x^a y^b z^c exp(-alpha r^2) are multiplied by them directly.  A d
// coefficient normalises the x^2, y^2, z^2 components; xy, xz, yz need a
// further factor sqrt(3), which the integral code applies.
//
// Shells are stored atom by atom in the atoms' list order; within an atom
// core shells, valence shells, diffuse shell, polarisation shells.  Basis
// functions are numbered shell after shell: s 1; sp 4 (p only: 3); d 6
// (pure: 5).
#pragma once

#include <cstdint>
#include <vector>

// Limits block shared by the whole engine.  Word k (1-based) is word[k-1].
// While the basis is built: word 1 the shell limit and word 2 the primitive
// limit that setinf_ checks, word 3 the basis-function estimate.  Afterwards
// (final_basis_limits): natoms + nshell, nprim + natoms + 20, natoms + the
// function estimate + 10, word1^2, word1^3, (word1 + 1)/2.  64-bit because
// word1^3 passes 2^31 at word1 = 1291.
struct MaxOrbs {
  int64_t word[6] = {0, 0, 0, 0, 0, 0};
  int64_t& at(int k) { return word[k - 1]; }
  int64_t at(int k) const { return word[k - 1]; }
};
extern MaxOrbs maxorbs;

// The basis arrays with their counts, sized from the limits before building:
// room for word 1 + 50 shells and word 2 + 500 primitives.
struct BasisArrays {
  std::vector<int32_t> shell_info;
  std::vector<double> EXX;
  std::vector<double> CXX;
  int32_t nshell = 0;
  int32_t nprim = 0;
  int32_t nbf = 0;

  void allocate(const MaxOrbs& limits);
  int64_t shell_capacity() const { return static_cast<int64_t>(shell_info.size() / 5); }
  int64_t primitive_capacity() const { return static_cast<int64_t>(EXX.size()); }

  // Words of shell i (1-based).
  int32_t type(int32_t i) const { return shell_info[5 * (i - 1)]; }
  int32_t nprim_of(int32_t i) const { return shell_info[5 * (i - 1) + 1]; }
  int32_t first(int32_t i) const { return shell_info[5 * (i - 1) + 2]; }
  int32_t atom(int32_t i) const { return shell_info[5 * (i - 1) + 3]; }
  int32_t pure(int32_t i) const { return shell_info[5 * (i - 1) + 4]; }
  // Exponent and coefficient slot (1-4) of primitive k (1-based).
  double exponent(int32_t k) const { return EXX[k - 1]; }
  double coef(int32_t k, int slot) const { return CXX[4 * (k - 1) + (slot - 1)]; }
};

namespace ov::basis {

// Limits before building, from the atomic numbers of the real atoms:
// 25 primitives, 1 shell, 10 functions plus a per-Z amount for every atom;
// MEMOVERRIDE doubles the shell and function sums and triples the primitive
// sum; word 1 = 10 natoms + shells, word 2 primitives, word 3 functions.
MaxOrbs estimate_basis_limits(int32_t natoms, const int32_t* z, bool memoverride);

// Limits after building (words 1-6 as described at MaxOrbs); function_estimate
// is word 3 of the estimate.
MaxOrbs final_basis_limits(int32_t natoms, int32_t nshell, int32_t nprim, int64_t function_estimate);

// Basis functions of one shell: s 1, sp 4 or p 3, d 6 or 5, type 3 10 or 7;
// any other type 0.
int32_t functions_per_shell(int32_t type, int32_t pure);
int32_t count_functions(int32_t nshell, const int32_t* shell_info);

// Primitive normalisation then contraction renormalisation of every shell.
// zero_guards (the general basis file): a pair term is added only when its
// denominator is not 0 and a factor is 0 when its sum is 0.  Without them
// only the s part of an sp shell is guarded (a p-only shell keeps s = 0).
void normalize_shells(int32_t nshell, const int32_t* shell_info, const double* EXX, double* CXX,
                      bool zero_guards);

}  // namespace ov::basis
