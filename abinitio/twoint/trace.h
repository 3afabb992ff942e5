// Test hooks of the in-core integral pass: a recorder that a test hands to
// the pass through its workspace (workspace.h) to count and list what the
// class dispatch, the quartet loops and the drivers do.  While the
// workspace holds none nothing is recorded and each hook costs one pointer
// test.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "abinitio/intbase/quartet.h"

namespace ov::twoint::trace {

// One quartet as the dispatch received it: class, canonical shells, mode and
// whether a planar kernel computed it.
struct Quartet {
  int32_t iclass, A, B, C, D, mode;
  bool planar;
};

// One atom block that passed its symmetry test and ran its shell loops:
// kind 'o' for the one-centre block of atom I (J = 0), 'a' .. 'f' for the
// blocks of the atom-pair loop of (I, J); atoms holds the block's atom label
// (W X|Y Z).
struct Block {
  char kind;
  int32_t I, J;
  std::array<int32_t, 4> atoms;
  double weight;
  int32_t mode;
};

// One loop call of a driver: pass 1 the one-centre loop of atom I (J = 0),
// pass 2 the atom-pair loop of (I, J).
struct Loop {
  int32_t pass, I, J;
};

struct Recorder {
  // Kernel calls per class (index 1-21): general and planar kernels.
  std::array<int64_t, ov::intbase::kClassCount + 1> general{}, planar{};
  bool keep_quartets = false;  // list every quartet (large for big bases)
  std::vector<Quartet> quartets;
  std::vector<Block> blocks;
  std::vector<Loop> loops;

  int64_t kernel_calls() const;
};

}  // namespace ov::twoint::trace
