// Test support for the in-core SCF loops: a molecule's integrals and stores,
// its orthogonaliser, optional point-group tables, and one call of rhf_,
// rhfsp_ or uhf_ with every work array sized as the drivers size it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abinitio/scf/test_helpers.h"

namespace scf_testing {

// Point-group tables of a small molecule: what getsymi_ writes, plus the
// symmetry-adapted orthogonaliser of formsv_ and its block counts.
struct PointGroup {
  int32_t nshell = 0, nops = 1, nrep = 1;
  std::vector<int32_t> shell_map, inverse, first, nfn, cnt, deg;
  std::vector<double> pmat, dmat;  // dmat: cartesian then pure, 36 nops each
  std::vector<double> X;           // symmetry-adapted orthogonaliser
};

struct Problem {
  AoFixture ao;
  int32_t n = 0;
  int64_t ntt = 0;
  std::vector<int32_t> ia;
  std::vector<double> raff, exch, X;  // X from formv_
  std::vector<float> raff_sp;
  const PointGroup* group = nullptr;  // symmetric run when set
};
Problem make_problem(const AoFixture& ao);

// The minimal-basis H2 of Szabo and Ostlund (R = 1.4 bohr), four-digit
// textbook integrals.
AoFixture h2_textbook();

struct Controls {
  int32_t ctl[5] = {1, 0, 0, 0, 2};  // no damping, DIIS allowed, print level 2
  double rctl[7] = {0.0, 1e-9, 0.0, 0.0, 0.0, 0.0, 1.0};
};

struct Result {
  int32_t status = 0;
  double energy = 0.0;
  std::vector<double> Ca, Cb, eps_a, eps_b, Pa, Pb, Fa, Fb;
  std::string text;
};

// Core-Hamiltonian guess orbitals (fnsyeig_ with X, or with the group's X).
std::vector<double> core_orbitals(const Problem& p);

Result run_rhf(const Problem& p, const Controls& c, int32_t nocc, std::vector<double> C,
               double energy_in = 0.0, bool single = false);
Result run_uhf(const Problem& p, const Controls& c, int32_t na, int32_t nb, std::vector<double> C,
               double energy_in = 0.0);

// C2v tables of the water fixture (C2 along z, molecule in the yz plane) and
// of the methyl fixture's C2v subgroup (C2 along the first C-H bond, x).
PointGroup water_c2v(const Problem& p);
PointGroup methyl_c2v(const Problem& p);
// C2(z) tables of one atom carrying one pure d shell (n = 5).
PointGroup pure_d_c2(const Problem& p);

// Adds v to the Raffenetti store element of the packed pairs pq1 and pq2
// (either order), in both precisions.
void add_to_store(Problem& p, int64_t pq1, int64_t pq2, double v);

}  // namespace scf_testing
