// Test support of the MP2 gradient stage: a closed-shell molecule built by
// the engine's stage functions, its converged in-core SCF, the plain
// in-core store in both layouts, and slow, plainly correct MO quantities
// to check the stage against.  Test use only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "abinitio/mp2/gradmp2.h"
#include "abinitio/scf/direct_test_support.h"

namespace gradmp2_testing {

struct Case {
  std::unique_ptr<direct_testing::Molecule> mol;
  int32_t n = 0, nocc = 0, ncart = 0;
  int64_t M = 0;
  std::vector<int32_t> ij, ijc;     // pair index tables of both bases
  std::vector<double> C, eps;       // converged orbitals and energies
  std::vector<double> Cc;           // C' (ncart x n)
  std::vector<double> packed;       // plain store, upper triangle by rows
  std::vector<double> square;       // the same, M x M
  std::vector<double> Sc;           // overlap of the gradient basis (oracle), ncart x ncart
  std::vector<double> Mz, Mx, My;   // first moments of the gradient basis (oracle)
  double escf = 0.0;                // total SCF energy
};

// z atomic numbers, Angstrom coordinates; basis by built-in name.  The
// gradient basis is the Cartesian basis (n' = N without pure d shells).
Case make_case(std::vector<int32_t> z, const std::vector<double>& angstrom, const char* basis, int32_t pured);

Case water(const char* basis, int32_t pured = 0);
Case ammonia();
Case formaldehyde();
Case helium();

// What gradmp2_ returns for a case, with the work and X it was given.
struct Outcome {
  double e2 = 0.0;
  std::vector<double> P, W, Gamma;  // P', W' packed lower; Gamma packed upper (m')
  int64_t status = 0;
};
Outcome run(const Case& c, int32_t store_kind, int32_t print = 0);
// run with the given work and X lengths (the need, or less).
Outcome run_sized(const Case& c, int32_t store_kind, int64_t work_words, int64_t x_words, int32_t print = 0);

// Every MO integral (pq|rs), n^4 values, by the plain four-index loop over
// the store.
std::vector<double> mo_integrals(const Case& c);
inline double mo(const std::vector<double>& g, int32_t n, int p, int q, int r, int s) {
  return g[((static_cast<size_t>(p - 1) * n + (q - 1)) * n + (r - 1)) * n + (s - 1)];
}

// Square matrix of order n from the packed lower triangle.
std::vector<double> unpack(int32_t n, const std::vector<double>& packed);

}  // namespace gradmp2_testing
