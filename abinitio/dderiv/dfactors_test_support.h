// Test support of the density-factor tests: a shell quartet of one class
// over a small cartesian basis (its shell records, first functions and the
// pair-index table of get1a_), random symmetric densities from fixed seeds,
// and the two-particle density factor that a list entry must hold, formed
// here from the whole matrices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "abinitio/dderiv/dfactors.h"
#include "abinitio/dderiv/dtables.h"
#include "abinitio/dderiv/test_components.h"

namespace ov::dderiv::testing {

// Whether shells can show pattern (b1, b2, b3): one pair in both places
// (b3 = 0) makes positions 1 and 2 one shell exactly when 3 and 4 are.
bool pattern_possible(int b1, int b2, int b3);

// A canonical quartet of class cls with the shell coincidences of (b1, b2,
// b3): position shells numbered from 1 in order of first appearance, their
// functions after `pad` leading functions that belong to no shell of the
// quartet.
struct Quartet {
  int cls = 0;
  int b1 = 1, b2 = 1, b3 = 1;
  int nshell = 0, nbf = 0;
  std::array<int, 4> shell{};             // 1-based shell of each position
  std::vector<int> type, first;           // per shell (0-based by shell - 1)
  std::vector<int32_t> info, IA;          // 5 words per shell; nbf x nbf
  std::vector<double> d1, d2;             // densities, nbf x nbf by columns
  double xfac = 1.0;
  bool open = false;

  Quartet(int cls, int b1, int b2, int b3, int pad = 2);
  // Basis function (1-based) of component c of position p.
  int function(int p, int c) const { return first[shell[p] - 1] + c - 1; }
  double P1(int m, int n) const { return d1[(m - 1) + static_cast<size_t>(nbf) * (n - 1)]; }
  double P2(int m, int n) const { return d2[(m - 1) + static_cast<size_t>(nbf) * (n - 1)]; }

  // Random symmetric densities (closed: d1 only; open: both), from seed.
  void random_densities(uint64_t seed, bool open_shell);

  FactorQuartet factor_quartet(int irot = 0, const double* trns = nullptr) const;
  FactorDensities densities() const;

  // Gamma of the function quartet (m n|l s) from the whole matrices.
  double gamma(int m, int n, int l, int s) const;
  // The factor the lists should hold for components c (no rotation):
  // Gamma N1 N2 N3 N4 4 / ((1 + d_mn)(1 + d_ls)(1 + d_mn,ls)).
  double expected(const std::array<int, 4>& c) const;
  // The size of the terms of that factor (its weight times the sum of the
  // magnitudes of the density products), the scale of its rounding.
  double scale(const std::array<int, 4>& c) const;
  // Unique function quartets of the shell quartet, as component quartets
  // (the first met in full order stands for each 8-fold class).
  std::vector<std::array<int, 4>> unique_quartets() const;
};

// The lists of one call, zero-initialised once as the driver does.
struct Lists {
  std::unique_ptr<DList> l1 = std::make_unique<DList>(), l2 = std::make_unique<DList>(),
                         l3 = std::make_unique<DList>();
  double dfmax = -1.0;
};

}  // namespace ov::dderiv::testing
