// Shared helpers of the SCF tests: trapped process ends and the AO integral
// fixtures written once by tools/psi4_dump_ints.py.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scf_testing {

// Runs fn, which must end the process; returns the exit code and leaves the
// printed text in *text.
int32_t exit_code_of(const std::function<void()>& fn, std::string* text = nullptr);

// AO integrals of one molecule: packed overlap and core Hamiltonian, the full
// (ij|kl) tensor, and psi4's nuclear repulsion and SCF energies.
struct AoFixture {
  int32_t n = 0;
  double enuc = 0.0;
  double ehf = 0.0;
  std::vector<double> S, H;  // packed, n(n+1)/2
  std::vector<double> eri;   // n^4, every permutation filled
  double operator()(int i, int j, int k, int l) const {  // 1-based (ij|kl)
    return eri[(((i - 1) * n + (j - 1)) * n + (k - 1)) * n + (l - 1)];
  }
};
// Reads testdata/<name>.txt (working directory: the test's folder).
AoFixture read_ao_fixture(const std::string& name);

// Supermatrix stores built straight from the tensor (upper triangle row by
// row over packed pairs):
// Raffenetti (ij|kl) - [(ik|jl) + (il|jk)]/4 and exchange [(ik|jl) + (il|jk)]/2.
std::vector<double> raffenetti_store(const AoFixture& f);
std::vector<double> exchange_store(const AoFixture& f);

// Pair index table of order n (IA(i, j) = packed position), column order.
std::vector<int32_t> pair_table(int32_t n);

}  // namespace scf_testing
