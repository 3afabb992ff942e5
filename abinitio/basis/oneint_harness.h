// Runs oneint_ on a basis the way the SCF drivers do: the first-function
// list and the pair-index table of the basis bookkeeping (basis_index.h),
// the working coefficient table and the scratch arrays of oneint_'s sizes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/basis_index.h"
#include "abinitio/basis/getbas.h"
#include "abinitio/basis/oneint.h"
#include "abinitio/matrix/kernels.h"

namespace ov::oneint::harness {

// First basis function (1-based) of every shell, by setdim_.
inline std::vector<int32_t> first_functions(int32_t nshell, const int32_t* shell_info) {
  std::vector<int32_t> first(static_cast<size_t>(nshell)), count(static_cast<size_t>(nshell));
  int32_t maxtype = 0;
  setdim_(nshell, shell_info, maxtype, first.data(), count.data());
  return first;
}

// nbf x nbf table of packed positions, the same for (i, j) and (j, i).
inline std::vector<int32_t> pair_index_table(int32_t nbf) {
  std::vector<int32_t> t(static_cast<size_t>(nbf) * nbf);
  getg1a_(nbf, t.data());
  return t;
}

// The working coefficient table of the integral codes from CXX.
inline std::vector<double> working_coefficients(int32_t nprim, const double* cxx) {
  std::vector<double> w(4 * static_cast<size_t>(nprim));
  ov::basis::working_coefficients(nprim, cxx, w.data());
  return w;
}

// A built-in basis by name for the atoms z (flags: PURED, SONLY words).
inline BasisArrays build_basis(std::string_view name, const std::vector<int32_t>& z, int32_t pured = 0) {
  const int32_t natoms = static_cast<int32_t>(z.size());
  maxorbs = ov::basis::estimate_basis_limits(natoms, z.data(), false);
  BasisArrays b;
  b.allocate(maxorbs);
  const int32_t flags[2] = {pured, 0};
  getbas_(name, flags, natoms, z.data(), b.nshell, b.shell_info.data(), b.nprim, b.EXX.data(), b.CXX.data(), b.nbf);
  return b;
}

struct Result {
  std::vector<double> S, H;  // packed, nbf(nbf+1)/2
};

// The driver tables oneint_ reads: first function of every shell, the pair
// index table and the working coefficients.
struct DriverTables {
  std::vector<int32_t> first, pairs;
  std::vector<double> coef;
};

inline DriverTables driver_tables(const BasisArrays& b) {
  return {first_functions(b.nshell, b.shell_info.data()), pair_index_table(b.nbf),
          working_coefficients(b.nprim, b.CXX.data())};
}

// S and H of the atoms z at xyz (bohr) with the given driver tables.
// symflag, nops, images as oneint_ takes them (images: 48 per shell).
inline Result run(const std::vector<int32_t>& z, const std::vector<double>& xyz, const BasisArrays& b,
                  const DriverTables& t, int32_t symflag = 0, int32_t nops = 1,
                  const std::vector<int32_t>& images = {}) {
  const int32_t natoms = static_cast<int32_t>(z.size());
  int32_t pured = 0;
  for (int32_t k = 1; k <= b.nshell; ++k) pured |= b.type(k) == 2 && b.pure(k) != 0;
  Result r;
  r.S.assign(static_cast<size_t>(ov::mat::packed_size(b.nbf)), 0.0);
  r.H.assign(r.S.size(), 0.0);
  const size_t n = static_cast<size_t>(natoms);
  std::vector<double> scratch(9 * n), fboys(5 * n);
  std::vector<int32_t> iw(2 * n);
  auto part = [&](int k) { return std::span<double>(scratch.data() + k * n, n); };
  oneint_(pured, natoms, z, xyz, b.nshell, std::span<const int32_t>(b.shell_info.data(), 5 * size_t(b.nshell)),
          t.first, std::span<const double>(b.EXX.data(), size_t(b.nprim)), t.coef, b.nbf, t.pairs,
          {symflag, nops, images}, r.S, r.H,
          {part(0), part(1), part(2), part(3), part(4), part(5), part(6), part(7), part(8), fboys, iw});
  return r;
}

// The same with the tables built here.
inline Result run(const std::vector<int32_t>& z, const std::vector<double>& xyz, const BasisArrays& b,
                  int32_t symflag = 0, int32_t nops = 1, const std::vector<int32_t>& images = {}) {
  return run(z, xyz, b, driver_tables(b), symflag, nops, images);
}

}  // namespace ov::oneint::harness
