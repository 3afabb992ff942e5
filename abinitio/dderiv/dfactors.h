// Two-particle density factors of one canonical d-class shell quartet: for
// the component quartets that matter, the weighted element of the
// Hartree-Fock two-particle density with the rys2d positions of its
// integrals and its sp code, filed into the lists that the Rys derivative
// routine contracts.
//
//   formd2c_  two-centre quartets (axis along z): dlist1 x-, dlist2 y- and
//             dlist3 z-derivative combinations, by the parities of the summed
//             x and y exponents (odd/even, even/odd, even/even; odd/odd is
//             never filed);
//   formd3c_  three centres or four coplanar ones (plane normal along y):
//             dlist1 odd, dlist2 even summed y exponent; walks the planar
//             lists and visits only quartets distinct under shell
//             coincidences;
//   formd4c_  four general centres (no rotation): every kept quartet in
//             dlist1, walking cq4.
//
// A list that a routine does not write keeps what it held (dlist3 after
// formd3c_, dlist2 and dlist3 after formd4c_).  Nothing is kept between calls.
// Closed shell: Gamma = P(m,n) P(l,s) - xfac/4 [P(m,l) P(n,s) + P(m,s) P(n,l)];
// open shell: the sums Pa + Pb in the Coulomb part and xfac/2 against each
// same-spin exchange product.
#pragma once

#include <array>
#include <cstdint>

#include "abinitio/dderiv/dclasses.h"
#include "abinitio/dderiv/dtables.h"
#include "abinitio/intbase/packed_gamma.h"

namespace ov::dderiv {

// One density-factor list, owned by the driver: a count and, per entry
// (0-based here), the factor G, the 1-based x, y, z positions in rys2d and the
// sp code 1..16.
struct DList {
  int32_t count = 0;
  std::array<double, kListCapacity> factor{};
  std::array<int32_t, kListCapacity> x{}, y{}, z{}, sp{};
};

// One position of the canonical quartet: shell number, its shell_info entry
// (5 words; word 1, the type 0 s / 1 sp / 2 d, is read) and its first
// cartesian basis function (1-based).
struct FactorShell {
  int32_t shell = 0;
  const int32_t* info = nullptr;
  int32_t first = 0;
};

// The quartet: open-shell flag word (bit 0), class 7..21, the frame's
// rotation flag irot (bit 0: rotate the density blocks through trns) and
// trns (gettrns_), and the four positions in canonical order.  formd4c_ reads
// neither irot, trns nor the shell numbers.
struct FactorQuartet {
  int32_t open = 0;
  int32_t iclass = 0;
  int32_t irot = 0;
  const double* trns = nullptr;
  std::array<FactorShell, 4> shells{};
};

// The densities: nbf (leading dimension), density 1 (total, or alpha for an
// open shell) and density 2 (beta, open shell only), square nbf x nbf by
// columns and symmetric; the pair-index table IA (nbf x nbf, get1a_); the
// exchange weight xfac.
struct FactorDensities {
  int32_t nbf = 0;
  const double* d1 = nullptr;
  const double* d2 = nullptr;
  const int32_t* IA = nullptr;
  double xfac = 1.0;
  // An optional non-separable Gamma over the function pairs
  // (packed_gamma.h), added to every element before its weights and turned
  // into the standard frame like the density blocks.
  ov::intbase::PackedGamma gamma{};
};

// Cuts on |G| (strict): formd2c_ and formd3c_ in double, formd4c_ the
// single-precision value of 1e-6.
inline constexpr double kCut = 1e-6;
inline constexpr double kCut4c = static_cast<double>(1e-6f);  // 9.999999974752427e-7

// Tests only: while set, every non-zero factor is filed (both cuts 0).
void set_factor_cuts_off_for_testing(bool off);

}  // namespace ov::dderiv

// Two-centre quartets: fills dlist1..3 and dfmax (largest |G| of the three).
void formd2c_(const ov::dderiv::FactorQuartet& q, const ov::dderiv::FactorDensities& d, ov::dderiv::DList& dlist1,
              ov::dderiv::DList& dlist2, ov::dderiv::DList& dlist3, double& dfmax);

// Three-centre and coplanar four-centre quartets: fills dlist1 (odd) and
// dlist2 (even) from the planar lists, and dfmax.
void formd3c_(const ov::dderiv::FactorQuartet& q, const ov::dderiv::FactorDensities& d,
              const ov::dderiv::PlanarColumns& planar, ov::dderiv::DList& dlist1, ov::dderiv::DList& dlist2,
              double& dfmax);

// Non-planar four-centre quartets (four different shells): fills dlist1 from
// the class's block of cq4, and dfmax.
void formd4c_(const ov::dderiv::FactorQuartet& q, const ov::dderiv::FactorDensities& d,
              const ov::dderiv::QuartetColumns& cq4, ov::dderiv::DList& dlist1, double& dfmax);
