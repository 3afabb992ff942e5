// Fixtures of the open-shell MP2 tests: a molecule's converged UHF orbitals
// from the engine's own in-core SCF, with its plain in-core store in both
// layouts, and slow, plainly correct MO integrals to check against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::mp2::testing {

struct OpenShell {
  int32_t nbf = 0, na = 0, nb = 0, ncore = 0;
  int64_t npair = 0;
  double euhf = 0.0;                       // total SCF energy
  std::vector<int32_t> ia, lists;          // pair index table, pair lists
  std::vector<double> packed, square;      // plain store: upper triangle by rows; npair x npair
  std::vector<double> Ca, Cb, ea, eb;      // orbitals by columns, energies ascending
  std::vector<double> S;                   // overlap, nbf x nbf

  // Plain AO integral (pq|rs), 1-based functions.
  double ao(int32_t p, int32_t q, int32_t r, int32_t s) const;
  // Every (pq|rs) with p, q over C1's orbitals and r, s over C2's, nbf^4
  // values by a plain quarter-at-a-time loop; read with mo().
  std::vector<double> mo_all(const std::vector<double>& C1, const std::vector<double>& C2) const;
  double mo(const std::vector<double>& all, int32_t p, int32_t q, int32_t r, int32_t s) const;
};

// z and geometry (bohr) run through the engine's UHF in the built-in basis
// (pured: the PURED flag), core guess, density converged to 1e-10; ncore
// frozen orbitals.  The run is cached per argument set.
const OpenShell& uhf_molecule(const std::vector<int32_t>& z, const std::vector<double>& bohr, const char* basis,
                              int32_t pured, int32_t na, int32_t nb, int32_t ncore);

// The methyl example (examples/methyl.ovinput), doublet, one frozen core.
const OpenShell& methyl(const char* basis, int32_t pured = 0);

// The closed-shell determinant of the same geometry run as UHF with the
// alpha orbitals copied into beta: water, 5 + 5 electrons.
const OpenShell& water_as_uhf(const char* basis);

// A copy of s whose MO coefficients of magnitude at most 1e-8 are set to
// 1e-6 (the orbitals are then no longer orthonormal, which no
// transformation minds): the packed store's screen then skips nothing, so
// both stores must agree to rounding.
OpenShell unscreened(const OpenShell& s);

// The npair x npair blocks of (pq|rs) with every element written, over the
// alpha orbitals (aa), the beta ones (bb), and alpha pairs by beta pairs
// (ab): what fulltr_ and trnsab_ (range mode 2) hand the energy and density
// routines over the elements those read.
struct Blocks {
  std::vector<double> aa, bb, ab;
};
Blocks blocks_of(const OpenShell& s);

// ump2dens_ over the three spin cases from those blocks with ncore frozen
// orbitals: the MO-basis corrections (nbf x nbf each; filled with 5.0
// before, so that what is not written shows).
struct Densities {
  std::vector<double> Pa, Pb;
};
Densities densities(const OpenShell& s, const Blocks& b, int32_t ncore);

// The plain MP2 energies of the three spin cases over every active i, j
// and virtual a, b (same spin with the factor 1/4 over ordered quadruples).
struct SpinEnergies {
  double aa = 0.0, bb = 0.0, ab = 0.0;
  double total() const { return aa + bb + ab; }
};
SpinEnergies ump2_plain(const OpenShell& s);

}  // namespace ov::mp2::testing
