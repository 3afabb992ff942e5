// Helpers of the store tests: the pair tables as the job drivers build them
// (get1a_'s rule), the first-function table, the d-normalisation tables, and
// a walk of every canonical quartet of an s/sp basis through switch_,
// frmps_, the class kernels and stows_.
#pragma once

#include <cstdint>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"

namespace ov::twoint::testing {

// Pair index table (nbf x nbf by columns), pair lists and offsets.
struct PairTables {
  int32_t nbf;
  int64_t npair;
  std::vector<int32_t> ia, lists;
  std::vector<int64_t> off;
  explicit PairTables(int32_t nbf);
};

// First basis function (1-based) of each shell: s 1, sp 4, d 6 functions,
// less the shell's pure mark for sp and d.
std::vector<int32_t> first_functions(const std::vector<int32_t>& shell_info);

// setnorm_'s products and ranges.
struct DNorm {
  std::vector<double> products;
  std::vector<int32_t> ranges;
  DNorm();
};

// Canonical shell quartets i >= j, k >= l, (ij) >= (kl), 1-based.
struct ShellQuartet {
  int32_t i, j, k, l;
};
std::vector<ShellQuartet> canonical_quartets(int32_t nshell);

// The supermatrix of an s/sp basis from the kernels: every canonical
// quartet put in order by switch_, its frame from frmps_, its block from the
// class kernel with the in-core screening values, stored by stows_.
std::vector<double> kernel_supermatrix(const std::vector<ov::oracle::Shell>& shells,
                                       const std::vector<ov::oracle::Atom>& atoms);

}  // namespace ov::twoint::testing
