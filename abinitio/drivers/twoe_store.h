// The in-core supermatrix of a driver call: what the driver has prepared
// (primitive tables, pair tables, symmetry tables, scratch) handed to the
// two-electron integral driver in one place.
#pragma once

#include <cstdint>

#include "abinitio/drivers/driver.h"

// Primitive tables of exgen_ for one geometry (layout: intbase/primtab.h).
struct PrimitiveTables {
  int32_t nt = 0;                 // primitives over all shells
  double* exponents = nullptr;    // nt
  int32_t* atoms = nullptr;       // nt
  double* pair_factors = nullptr; // nt x nt
  int32_t* offsets = nullptr;     // first primitive of every shell, 0-based
  double* coef = nullptr;         // 4 per primitive: s + d, p, d, max(|s|, |p|)
};

struct TwoElectronRequest {
  int32_t pured = 0;      // some d shell is pure
  int32_t print = 0;      // print level
  int32_t layout = 0;     // store-layout word (kOptSmallMem)
  int32_t maxtype = 0;    // largest shell type
  int32_t skeleton = 0;   // odd: symmetry-unique quartets with weights
  int32_t replicate = 0;  // odd: replicate over the operations (diagonal ones only)
  const int32_t* first = nullptr;      // first function of every shell
  const int32_t* ia = nullptr;         // pair index table, nbf x nbf
  int64_t* offsets = nullptr;          // out: pair offsets (npair)
  int32_t nops = 1;                    // operations of the tables below
  const int32_t* atom_map = nullptr;   // (48, natoms)
  const int32_t* shell_map = nullptr;  // (48, nshell)
  const double* pmat = nullptr;        // 9 per operation
  const double* dmat = nullptr;        // 36 per operation: pure when pured, else Cartesian
  const int32_t* atom_shells = nullptr;  // (2, natoms): first shell, count - 1
  int32_t* lists[3] = {nullptr, nullptr, nullptr};  // natoms(natoms - 1) entries each
  const PrimitiveTables* prim = nullptr;
  double* scratch = nullptr;
  int64_t scratch_words = 0;
  int64_t npair = 0;
  double* store = nullptr;  // out: npair(npair + 1)/2 plain integrals
};

// Clears and fills the double-precision supermatrix of the job's basis.
void fill_incore_store(const DriverArgs& a, const TwoElectronRequest& r);
