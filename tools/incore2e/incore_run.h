// Everything get2e_ takes for a molecule in a built-in basis, built by the
// stage functions the in-core driver calls (basis_index, symmetry_tables
// without symmetry, primitive_tables) and filled by fill_incore_store: the
// probe and the benchmark share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/twoint/incore_store.h"

namespace ov::tools {

class IncoreRun {
 public:
  // z atomic numbers, xyz coordinates in bohr (3 per atom), basis a built-in
  // name (upper case), pured for five pure d functions.  A bad basis name
  // ends the job through the engine's exit routine.
  IncoreRun(const std::vector<int32_t>& z, const std::vector<double>& xyz, const std::string& basis, bool pured);
  IncoreRun(const IncoreRun&) = delete;
  IncoreRun& operator=(const IncoreRun&) = delete;

  // One get2e_ pass into the supermatrix.
  void run();

  int32_t nbf() const { return m_basis.nbf; }
  int64_t npair() const { return m_request.npair; }
  const std::vector<double>& supermatrix() const { return m_sm; }
  const std::vector<int64_t>& offsets() const { return m_off; }
  // The tables of the pass (shells, first functions, IA, atom shells,
  // primitive tables) for other stages of the same molecule.
  const ov::twoint::TwoElectronRequest& request() const { return m_request; }

 private:
  BasisArrays m_basis;
  std::vector<double> m_xyz, m_work, m_sm;
  std::vector<int64_t> m_off;
  ov::intbase::PrimitiveTables m_prim;
  ov::twoint::TwoElectronRequest m_request;
};

}  // namespace ov::tools
