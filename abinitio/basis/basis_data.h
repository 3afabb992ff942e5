// Numbers of the built-in basis sets, converted once from Debian psi4's basis
// files by tools/gbs2tables/gbs2tables.py into basis_data.cpp (committed).
//
// Every value is a float, the nearest single-precision number of the
// published decimal; readers widen it to double.  Exponents are in bohr^-2
// with the family's scale factors already applied (psi4 gives only the
// products).  Only the element-data routines (elements.h) read these tables.
#pragma once

#include <cstdint>

namespace ov::basis::data {

// One primitive: exponent, then the s, p and d contraction coefficients of
// normalised primitives (0 for a part the shell does not have).
struct Primitive {
  float e, s, p, d;
};

// One labelled shell of one element ("1S", "2SP", "3SP", "3D", "4SP", "4D",
// "5SP").  Its n primitives are primitives[first .. first+n-1] of its family.
// A split-valence shell keeps its ninner inner primitives first and the outer
// primitive last (ninner == n for a shell that is not split).
struct LabelledShell {
  int32_t z;
  char label[4];
  int32_t n;
  int32_t ninner;
  int32_t first;
};

struct Family {
  const LabelledShell* shells;
  int32_t nshells;
  const Primitive* primitives;
};

extern const Family sto3g;  // Z 1-53
extern const Family b321;   // Z 1-54
extern const Family b631;   // Z 1-18

// 6-311G: per element (row Z-1, Z 1-36) its primitives in file order, shell
// after shell; rows of elements without the set are all zero.
inline constexpr int kRecords6311 = 33;
extern const Primitive b6311_records[36][kRecords6311];

}  // namespace ov::basis::data
