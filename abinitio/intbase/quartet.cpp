/*
 * Sorts a shell quartet into canonical type order with its permutation code and class, and
 * separately forms a label that is the same for all eight index orders. The sort compares shell
 * types alone and the label compares indices alone, so neither needs the other. The label overload
 * without a base rereads maxorbs on each call, so that block must be filled first.
 */
#include "abinitio/intbase/quartet.h"

#include <algorithm>
#include <utility>

#include "abinitio/basis/basis.h"

namespace {
// Type of shell s (1-based) from its shell_info record.
int32_t shell_type(const int32_t* shell_info, int32_t s) { return shell_info[5 * (s - 1)]; }
}  // namespace

void switch_(int32_t i, int32_t j, int32_t k, int32_t l, const int32_t* shell_info, int32_t& A, int32_t& B, int32_t& C,
             int32_t& D, int32_t& iclass, int32_t& code) {
  A = i;
  B = j;
  code = 1;
  if (shell_type(shell_info, i) > shell_type(shell_info, j)) {
    A = j;
    B = i;
    code = 2;
  }
  C = k;
  D = l;
  if (shell_type(shell_info, k) > shell_type(shell_info, l)) {
    C = l;
    D = k;
    code += 2;
  }
  // Read after both pair sorts, so these are each pair's larger type: types (2 0|0 0) have code 2
  // here and leave with 6.
  const int32_t tb = shell_type(shell_info, B), td = shell_type(shell_info, D);
  if (tb > td || (tb == td && shell_type(shell_info, A) > shell_type(shell_info, C))) {
    std::swap(A, C);
    std::swap(B, D);
    code += 4;
  }
  iclass = ov::intbase::kClassTable[27 * shell_type(shell_info, A) + 9 * shell_type(shell_info, B) +
                                    3 * shell_type(shell_info, C) + shell_type(shell_info, D)];
}

ov::intbase::LabelBase ov::intbase::label_base() {
  return {maxorbs.at(1), maxorbs.at(4), maxorbs.at(5), maxorbs.at(6)};
}

int64_t nprio_(int32_t i, int32_t j, int32_t k, int32_t l, const ov::intbase::LabelBase& base) {
  int64_t P = std::max(i, j), Q = std::min(i, j);
  int64_t R = std::max(k, l), S = std::min(k, l);
  // Without this exchange (ij|kl) and (kl|ij) would get different labels.
  if (P < R || (P == R && Q < S)) {
    std::swap(P, R);
    std::swap(Q, S);
  }
  return base.m3 * (P - base.half) + base.m2 * Q + base.m * R + S;
}

int64_t nprio_(int32_t i, int32_t j, int32_t k, int32_t l) { return nprio_(i, j, k, l, ov::intbase::label_base()); }
