// Everything get2e_ takes for a molecule in a built-in basis, built the way
// the job drivers build it (setdim_, get1a_, shlat_, exgen_), without
// symmetry: the probe and the benchmark share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"

namespace ov::tools {

class IncoreRun {
 public:
  // z atomic numbers, xyz coordinates in bohr (3 per atom), basis a built-in
  // name (upper case), pured for five pure d functions.  A bad basis name
  // ends the job through the engine's exit routine.
  IncoreRun(const std::vector<int32_t>& z, const std::vector<double>& xyz, const std::string& basis, bool pured);

  // One get2e_ pass into the supermatrix.
  void run();

  int32_t nbf() const { return m_basis.nbf; }
  int64_t npair() const { return m_npair; }
  const std::vector<double>& supermatrix() const { return m_sm; }
  const std::vector<int64_t>& offsets() const { return m_off; }

 private:
  int32_t m_natoms = 0, m_maxtype = 0, m_nt = 0;
  int64_t m_npair = 0;
  BasisArrays m_basis;
  std::vector<double> m_xyz, m_E, m_coef, m_scratch, m_sm, m_dops;
  std::vector<int32_t> m_first, m_ia, m_atom_shells, m_prim_offsets, m_atom_map, m_shell_map;
  std::vector<int32_t> m_list1, m_list2, m_list3;
  std::vector<int64_t> m_off;
  int32_t m_control[5] = {0, 0, 0, 0, 0};
};

}  // namespace ov::tools
