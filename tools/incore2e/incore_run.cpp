#include "tools/incore2e/incore_run.h"

#include <algorithm>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/intbase/primtab.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/twoint/incore.h"
#include "abinitio/twoint/supermatrix.h"

namespace ov::tools {

IncoreRun::IncoreRun(const std::vector<int32_t>& z, const std::vector<double>& xyz, const std::string& basis,
                     bool pured)
    : m_natoms(static_cast<int32_t>(z.size())), m_xyz(xyz) {
  m_basis = ov::oneint::harness::build_basis(basis, z, pured ? 1 : 0);
  const BasisArrays& b = m_basis;
  maxorbs = ov::basis::final_basis_limits(m_natoms, b.nshell, b.nprim, maxorbs.at(3));

  const size_t nshell = static_cast<size_t>(b.nshell);
  std::vector<int32_t> count(nshell);
  m_first.resize(nshell);
  setdim_(b.nshell, b.shell_info.data(), m_maxtype, m_first.data(), count.data());
  m_npair = ov::twoint::pair_count(b.nbf);
  m_ia.resize(static_cast<size_t>(b.nbf) * static_cast<size_t>(b.nbf));
  std::vector<int32_t> lists(2 * static_cast<size_t>(m_npair));
  get1a_(b.nbf, static_cast<int32_t>(m_npair), m_ia.data(), lists.data());
  m_atom_shells.assign(2 * static_cast<size_t>(m_natoms), 0);
  shlat_(m_natoms, b.nshell, b.shell_info.data(), m_atom_shells.data());

  for (size_t k = 0; k < nshell; ++k) m_nt += b.shell_info[5 * k + 1];
  const size_t nt = static_cast<size_t>(m_nt);
  std::vector<double> exponents(nt);
  std::vector<int32_t> prim_atoms(nt);
  m_E.resize(nt * nt);
  m_coef.resize(4 * static_cast<size_t>(b.nprim));
  m_prim_offsets.resize(nshell);
  exgen_(b.nshell, b.shell_info.data(), b.nprim, b.EXX.data(), b.CXX.data(), m_natoms, m_xyz.data(), exponents.data(),
         prim_atoms.data(), m_nt, m_E.data(), m_prim_offsets.data(), m_coef.data());

  // The identity alone.
  m_atom_map.assign(48 * static_cast<size_t>(m_natoms), 0);
  m_shell_map.assign(48 * nshell, 0);
  for (int32_t a = 1; a <= m_natoms; ++a) m_atom_map[48 * static_cast<size_t>(a - 1)] = a;
  for (int32_t s = 1; s <= b.nshell; ++s) m_shell_map[48 * static_cast<size_t>(s - 1)] = s;
  m_dops.assign(36, 0.0);
  for (int k = 0; k < 6; ++k) m_dops[7 * k] = 1.0;

  for (int32_t s = 1; s <= b.nshell; ++s) m_control[0] |= b.type(s) == 2 && b.pure(s) != 0;
  const size_t nlist = std::max<size_t>(static_cast<size_t>(m_natoms) * (m_natoms - 1), static_cast<size_t>(m_natoms));
  m_list1.resize(nlist);
  m_list2.resize(nlist);
  m_list3.resize(nlist);
  m_scratch.resize(static_cast<size_t>(ov::twoint::incore_scratch_words(false, 1)));
  m_off.resize(static_cast<size_t>(m_npair));
  m_sm.resize(static_cast<size_t>(ov::twoint::supermatrix_elements(m_npair)));
}

void IncoreRun::run() {
  static const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const BasisArrays& b = m_basis;
  get2e_(m_control, m_natoms, b.nbf, b.nshell, b.shell_info.data(), m_xyz.data(), m_maxtype, b.EXX.data(),
         m_coef.data(), m_first.data(), m_ia.data(), m_off.data(), 0, 0, 1, m_atom_map.data(), m_shell_map.data(),
         kIdentity, m_dops.data(), m_atom_shells.data(), m_list1.data(), m_list2.data(), m_list3.data(), m_nt,
         m_E.data(), m_prim_offsets.data(), m_scratch.data(), static_cast<int64_t>(m_scratch.size()), m_npair,
         m_sm.data());
}

}  // namespace ov::tools
