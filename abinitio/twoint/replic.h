// Symmetry replication: one computed block stored at its own quartet and at
// every image quartet under the operations with diagonal 3x3 matrices, each
// image being the block times the operation's component signs (genitr_).
//
// Arguments as for stows_ (store.h), and (ReplicationTables):
//   nops        operations; operation 1 is the identity
//   shell_map   48 int32 per shell: the image of shell s under operation t
//               at shell_map[48 (s-1) + (t-1)]
//   sign1       nops segments of 4875 signs, every class with D's component
//               fastest (genitr_ table 1, read for classes 1-6)
//   sign2       the same with classes 7-21 in their own block order, A's
//               component fastest (genitr_ table 2, read for classes 7-21)
// The block is modified in place: d normalisation and, with pure_d nonzero,
// the pure transformation of its pure d shells.  An operation that maps each
// of the four shells onto itself stores nothing more.
#pragma once

#include <cstdint>

#include "abinitio/symmetry/group_search.h"
#include "abinitio/twoint/store.h"

namespace ov::twoint {
// Rows of the shell map: the most operations a symmetry table holds.
inline constexpr int32_t kShellMapRows = ov::symmetry::kMaxOps;

struct ReplicationTables {
  int32_t nops = 1;
  const int32_t* shell_map = nullptr;
  const double* sign1 = nullptr;
  const double* sign2 = nullptr;
};
}  // namespace ov::twoint

void replics_(double* block, const ov::twoint::BlockQuartet& q, const ov::twoint::StoreTables& t,
              const ov::twoint::ReplicationTables& r, double* sm);

// The same into the single-precision store.
void replicsp_(double* block, const ov::twoint::BlockQuartet& q, const ov::twoint::StoreTables& t,
               const ov::twoint::ReplicationTables& r, float* sm);
