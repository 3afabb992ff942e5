// Fixtures of the MP2 tests: closed-shell orbitals with their in-core store
// in both layouts, and slow, plainly correct MO integrals to check against.
#pragma once

#include <cstdint>
#include <vector>

namespace ov::mp2::testing {

struct ClosedShell {
  int32_t nbf = 0, nocc = 0, ncore = 0;
  int64_t npair = 0;
  std::vector<int32_t> ia, lists;  // pair index table, pair lists
  std::vector<double> square;      // npair x npair plain store
  std::vector<double> packed;      // its upper triangle by rows
  std::vector<double> C, eps;      // orbitals by columns, energies ascending

  // Plain AO integral (pq|rs) (1-based functions).
  double ao(int32_t p, int32_t q, int32_t r, int32_t s) const;
  // Every MO integral (pq|rs), nbf^4 values, by a plain four-index loop
  // over the AO integrals: element ((s-1) n + r-1) n ... see mo().
  std::vector<double> mo_all() const;
  double mo(const std::vector<double>& all, int32_t p, int32_t q, int32_t r, int32_t s) const;
  // Fills ia, lists, packed from square.
  void finish_store();
};

// Every (pq|rs), p, q over the orbitals C1 and r, s over C2 (nbf x nbf by
// columns), from the plain square store (npair x npair by columns) by four
// plain quarter sums: nbf^4 values, (pq|rs) at ((p-1) n + q-1) n + r-1) n
// + s-1 (0-based p..s: ((p n + q) n + r) n + s).
std::vector<double> plain_mo_integrals(int32_t nbf, int64_t npair, const std::vector<double>& square,
                                       const std::vector<double>& C1, const std::vector<double>& C2);

// H2 in STO-3G at 1.4 bohr: the AO integrals from the closed-form formulas
// of s Gaussians (psi4's STO-3G exponents and coefficients for H), the
// orbitals sigma_g and sigma_u fixed by symmetry and their energies from
// the Fock operator of the sigma_g pair.
ClosedShell h2_sto3g();

// A closed shell of water's 6-31G* size (19 functions, 5 doubly occupied,
// 1 frozen): a positive definite store (ij|kl) = sum over k of B_k(ij)
// B_k(kl) from seeded random factors, random orthonormal orbitals, and
// energies ascending with a gap at the occupied edge.  No coefficient is at
// or below 1e-8 in magnitude.
ClosedShell synthetic_water();

// The closed-shell MP2 energy by the plain sum over all active i, j and
// virtual a, b.
double mp2_energy_plain(const ClosedShell& s, const std::vector<double>& mo);

}  // namespace ov::mp2::testing
