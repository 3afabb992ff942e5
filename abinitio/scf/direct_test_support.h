// Test support of the direct Fock build and the direct SCF: one molecule
// built as the drivers build it, by the stage functions (basis index,
// symmetry tables, primitive tables, one-electron matrices, orthogonaliser,
// core guess), with the cartesian tables of the direct methods, and one call
// of drhf_/duhf_ or of the in-core rhf_/uhf_ on get2e_'s store.  Test use
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/basis_index.h"
#include "abinitio/basis/onee_matrices.h"
#include "abinitio/frame/workarray.h"
#include "abinitio/intbase/oracle/basis.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/scf/fock_direct.h"
#include "abinitio/scf/scf_direct.h"
#include "abinitio/symmetry/symmetry_tables.h"

namespace direct_testing {

constexpr double kBohr = 0.529177249;  // the engine's Angstrom per bohr

// Angstrom to bohr at the engine's factor.
std::vector<double> to_bohr(std::vector<double> ang);

struct Molecule {
  // z, geometry in bohr; basis by built-in name; pured: the PURED flag;
  // use_sym: the point group of the geometry is found and used (the
  // geometry then stands in its standard orientation).
  Molecule(std::vector<int32_t> z, const std::vector<double>& bohr, const char* basis_name, int32_t pured,
           bool use_sym);
  Molecule(const Molecule&) = delete;
  Molecule& operator=(const Molecule&) = delete;

  std::vector<int32_t> z;
  std::vector<double> xyz;
  int32_t natoms = 0, n = 0, ncart = 0, nshell = 0;
  int64_t ntt = 0, nttc = 0;
  bool use_sym = false;
  BasisArrays basis;
  ov::basis::BasisView view;
  std::vector<double> work_store, onee;
  ov::frame::WorkArray w;
  ov::basis::BasisIndex bix;
  ov::symmetry::SymmetryTables sym;
  ov::intbase::PrimitiveTables prim;
  ov::basis::OneElectronMatrices m;
  std::vector<int32_t> firstcart, iac;
  std::vector<double> Wsq, eigwork;

  ov::twoint::BatchBasis batch() const;  // ranges and products not set
  double enuc() const;
  // The core-Hamiltonian guess (beta a copy of alpha).
  void core_guess(int32_t na, int32_t nb, std::vector<double>& C, std::vector<double>& eps);
  // The oracle's shells of the cartesian basis (pure marks dropped).
  std::vector<ov::oracle::Shell> oracle_shells() const;
};

// The cartesian side of a basis as the direct build reads it.
struct CartBasis {
  int32_t nshell = 0, ncart = 0, maxtype = 0, nops = 1;
  const int32_t* firstcart = nullptr;
  const int32_t* iac = nullptr;
  const int32_t* smap = nullptr;
  ov::twoint::BatchBasis basis;  // ranges and products not set
};
CartBasis cart_basis(const Molecule& m);

// The direct build's tables over one basis: setup_, the bounds, a list and
// buffer of the given sizes, D from the packed cartesian densities.
struct FockTables {
  FockTables(const CartBasis& cb, int32_t capacity, int64_t buffer_words, bool use_group);
  FockTables(const Molecule& m, int32_t capacity, int64_t buffer_words, bool use_group)
      : FockTables(cart_basis(m), capacity, buffer_words, use_group) {}
  // D from dP (one or two packed cartesian densities) through calcdm_;
  // returns the largest element (for two: the sum calcg2u_ expects).
  double fill_D(const std::vector<double>& dPa, const std::vector<double>* dPb = nullptr);

  std::vector<double> products, W1, W2, Q, D, Ds, buffer;
  std::vector<int32_t> ranges, offsets, masks, pairs, list, counts;
  std::unique_ptr<ov::twoint::IntegralWorkspace> work;
  ov::scf::DirectFock f;
  CartBasis cb;
};

struct ScfControls {
  int32_t ctl[5] = {0, 1, 0, 0, 0};
  double rctl[7] = {0.0, 1e-7, 0.0, 0.0, 0.0, 0.0, 0.0};
};

struct ScfRun {
  int32_t status = 0;
  double energy = 0.0;  // electronic
  std::vector<double> Ca, Cb, Pa, Pb;
  std::vector<double> ea, eb;  // orbital energies of the direct run
  std::string text;
  int32_t exit_code = -1;  // set when the call ended the process
};

// drhf_ (nb < 0) or duhf_ over the molecule from the orbitals C (beta Cb).
// free_words: the work beyond the fixed tables.
ScfRun run_direct(Molecule& mol, const ScfControls& c, int32_t na, int32_t nb, const std::vector<double>& Ca,
                  const std::vector<double>& Cb, int64_t free_words = 400000, double energy_in = 0.0,
                  ov::scf::DirectFockCounters* counters = nullptr);
// J(P) - K(P)/2 by buildf_ on get2e_'s Raffenetti store of the molecule
// (every quartet, no symmetry), P packed over n.
std::vector<double> incore_fock(Molecule& mol, const std::vector<double>& P);

// rhf_ (nb < 0) or uhf_ on get2e_'s store of the same molecule.
ScfRun run_incore(Molecule& mol, const ScfControls& c, int32_t na, int32_t nb, const std::vector<double>& Ca,
                  const std::vector<double>& Cb);

}  // namespace direct_testing
