// Helpers shared by the one-electron kernels (private to abinitio/basis):
// the Cartesian exponents of the local components, the component ranges of
// the pair classes, the layout of the expansion tables and the
// one-dimensional factors built from them.
#pragma once

#include <cstdint>

namespace ov::oneint {

// Cartesian exponents (x, y, z) of local component c = 1 ... 10 (row 0
// unused).
inline constexpr int kExp[11][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                    {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
// Function type of a component: 0 s, 1 p, 2 d.
constexpr int component_kind(int c) { return c == 1 ? 0 : c <= 4 ? 1 : 2; }

// Components of A (columns) and B (rows) that a pair class computes, and the
// highest Cartesian exponent of each side.
struct ClassShape {
  int a_first, a_last, b_first, b_last;
  int la, lb;
};
inline constexpr ClassShape kShape[7] = {
    {1, 1, 1, 1, 0, 0},   // (any other code: class 1)
    {1, 1, 1, 1, 0, 0},   // 1 (s, s)
    {1, 1, 1, 4, 0, 1},   // 2 (s, sp)
    {1, 1, 5, 10, 0, 2},  // 3 (s, d)
    {1, 4, 1, 4, 1, 1},   // 4 (sp, sp)
    {1, 4, 5, 10, 1, 2},  // 5 (sp, d)
    {5, 10, 5, 10, 2, 2}, // 6 (d, d)
};
constexpr int class_index(int32_t iclass) { return iclass >= 1 && iclass <= 6 ? iclass : 0; }

// Index into W of the contraction product of (A component a, B component b).
constexpr int product_index(int a, int b) {
  constexpr int w[3][3] = {{0, 1, 2}, {3, 4, 5}, {-1, -1, 6}};
  return w[component_kind(a)][component_kind(b)];
}

// 0-based entry of c_k(i, j) in an expansion table (i <= 4 of A, j <= 2 of
// B), -1 where nothing is stored: the top coefficient c_(i+j) = 1, the pair
// (0, 0), and the odd k of i = 3 and 4, which no integral reads.
constexpr int expansion_entry(int i, int j, int k) {
  constexpr int start[5][3] = {{-1, 0, 1}, {3, 4, 6}, {9, 11, 14}, {18, 20, 22}, {25, 27, 30}};
  if (k >= i + j || start[i][j] < 0) return -1;
  if (i <= 2) return start[i][j] + k;
  return k % 2 == 0 ? start[i][j] + k / 2 : -1;
}

// One direction's expansion coefficient c_k(i, j) from its table.
inline double expansion_coef(const double* C, int i, int j, int k) {
  if (k == i + j) return 1.0;
  return C[expansion_entry(i, j, k)];
}

// One-dimensional factors of one direction, h = 1/(2p):
//   E(i, j) = sum over even k of c_k (k-1)!! h^(k/2)       (overlap / R)
//   O(i, j) = sum over odd k of c_k k!! h^((k-1)/2)
//   D(i, j) = -sum over even k >= 2 of c_k (k-1)!! (k/2) h^(k/2)
// E is formed for i <= la + 2 (the kinetic energy raises A by two) and
// j <= lb, O and D for i <= la and j <= lb; only table entries the class
// wrote are read.
struct Factors1D {
  double E[5][3];
  double O[3][3];
  double D[3][3];
};
void make_factors(const double* C, double h, int la, int lb, bool with_odd, Factors1D& out);

}  // namespace ov::oneint
