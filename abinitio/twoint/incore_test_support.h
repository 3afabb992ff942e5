// Helpers of the in-core driver tests: every argument of get2e_ built for a
// molecule as the job drivers build it (setdim_, get1a_, shlat_, exgen_,
// getsymi_), from the integral oracle's shells.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/twoint/trace.h"

namespace ov::twoint::testing {

// A symmetry operation with a diagonal matrix: the signs of x, y, z and the
// image of every atom (1-based, one entry per atom).
struct DiagonalOperation {
  std::array<double, 3> signs;
  std::vector<int32_t> images;
};

struct IncoreJob {
  IncoreJob(const std::vector<ov::oracle::Shell>& shells, const std::vector<ov::oracle::Atom>& atoms);

  // Symmetry tables of the operations (the identity first) through getsymi_;
  // sets nops, the maps and the 3x3 and d matrices (pure ones when the basis
  // has pure d shells).
  void use_operations(const std::vector<DiagonalOperation>& ops);

  // The drivers; each call clears and fills the supermatrix (sm or
  // sm_single, kept between calls) and returns a copy.
  std::vector<double> get2e();
  std::vector<float> get2esp();
  std::vector<double> core2e();

  int32_t natoms = 0, nbf = 0, nshell = 0, nt = 0, maxtype = 0;
  int64_t npair = 0;
  std::array<int32_t, 5> control{};  // pure-d flag, print level
  int32_t skeleton = 0, replicate = 0, nops = 1;
  std::vector<int32_t> shell_info, first, ia, atom_shells, atom_map, shell_map, prim_offsets;
  std::vector<double> coords, EXX, coef, E, ops, dops;
  std::vector<int32_t> list1, list2, list3;
  std::vector<double> scratch;  // sized for the replicating path of 8 operations
  int64_t scratch_words = 0;    // what the drivers are told
  std::vector<int64_t> off;
  std::vector<double> sm;        // npair(npair+1)/2, -1.0 until a driver runs
  std::vector<float> sm_single;  // the same for get2esp_
  // Counts and lists what the drivers do while set (through the pass's
  // workspace).
  ov::twoint::trace::Recorder* recorder = nullptr;
};

// The water molecule of the checks, G1 and G2 (intbase/oracle/molecules.h).
using ov::oracle::water_g1;
using ov::oracle::water_g2;

// Basis functions of the shells that are d functions (0-based flags).
std::vector<bool> d_functions(const std::vector<ov::oracle::Shell>& shells);

// f(i, j, k, l, at) for every supermatrix element of the job's basis:
// i >= j, k >= l, p(i, j) <= p(k, l), at its 0-based position.
template <class F>
void for_each_element(const IncoreJob& job, F f) {
  for (int32_t i = 1; i <= job.nbf; ++i)
    for (int32_t j = 1; j <= i; ++j)
      for (int32_t k = 1; k <= job.nbf; ++k)
        for (int32_t l = 1; l <= k; ++l) {
          const int64_t P = static_cast<int64_t>(i) * (i - 1) / 2 + j, Q = static_cast<int64_t>(k) * (k - 1) / 2 + l;
          if (Q >= P) f(i, j, k, l, static_cast<size_t>(job.off[P - 1] + Q - 1));
        }
}

// Elements of sm farther from ref than tol_sp when none of their four
// functions is a d function, or than 2e-7 + 3e-7 |ref| when one is (the d
// kernels hold single-precision constants and Gauss-Hermite nodes).  The
// first few are reported as test failures.
int count_outside(const IncoreJob& job, const std::vector<bool>& d, const std::vector<double>& sm,
                  const std::vector<double>& ref, double tol_sp);

}  // namespace ov::twoint::testing
