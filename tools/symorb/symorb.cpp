// symorb file.xyz BASIS [PURED]: the symmetry-adapted orbitals the engine
// builds for the atoms of an xyz file (Angstrom) in a built-in basis.  Runs
// the point-group search (tolerance 1e-5, as the engine's default), the real
// character table, the symmetry tables over all operations and symorb_, then
// checks the result against the overlap matrix computed without symmetry.
// Prints
//   " family n nops nbf N"
//   one line per block: label, functions, dimension
//   " max |U'U - I|" and " max |U'SU| between blocks", each in E12.3
// A group without a real table prints one line saying so (exit 0); a
// failure of symorb_ prints its error line and exits with 1.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/matrix/kernels.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/symmetry/chartab.h"
#include "abinitio/symmetry/group_search.h"
#include "abinitio/symmetry/symorb.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::fmt::E;
using ov::fmt::I;

// Largest |U^T U - 1| and largest |U^T S U| between columns of different
// blocks (block k spans cnt(k) deg(k) columns; each component run of a
// block counts as a block of its own).
void report(int32_t n, const std::vector<double>& U, const std::vector<double>& Sp, int32_t nblock,
            const int32_t* cnt, const int32_t* deg) {
  const size_t nn = static_cast<size_t>(n) * n;
  std::vector<double> S(nn), W(nn), R(nn), G(nn);
  expand_(n, Sp.data(), S.data());
  sqmply_(n, W.data(), S.data(), U.data());
  tsqmply_(n, R.data(), U.data(), W.data());
  tsqmply_(n, G.data(), U.data(), U.data());
  std::vector<int32_t> run;
  for (int32_t k = 0, r = 0; k < nblock; ++k)
    for (int32_t e = 0; e < deg[k]; ++e, ++r)
      for (int32_t i = 0; i < cnt[k]; ++i) run.push_back(r);
  double orth = 0.0, between = 0.0;
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      const size_t k = i + static_cast<size_t>(n) * j;
      orth = std::max(orth, std::fabs(G[k] - (i == j ? 1.0 : 0.0)));
      if (run[i] != run[j]) between = std::max(between, std::fabs(R[k]));
    }
  ov::out::write_line(" max |U'U - I|             " + E(orth, 12, 3));
  ov::out::write_line(" max |U'SU| between blocks " + E(between, 12, 3));
}

}  // namespace

int main(int argc, char** argv) {
  const bool pured = argc == 4 && ov::tools::upper(argv[3]) == "PURED";
  if (argc < 3 || argc > 4 || (argc == 4 && !pured)) {
    std::fputs("usage: symorb file.xyz BASIS [PURED]\n", stderr);
    return 2;
  }
  OVSetOutputCB(fortparse);
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("symorb", argv[1], mol)) return 1;
  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  const ov::symmetry::SymmetryResult sym = ov::symmetry::find_symmetry(mol.z, mol.xyz, 1e-5, 1, 0);
  std::vector<double> xyz = sym.xyz;
  cvttoau_(natoms, xyz.data());

  int32_t ok = 0, nirrep = 0, nrows = 0, complex_flag = 0;
  std::vector<double> table(ov::symmetry::kRealTableValues);
  std::string labels(3 * ov::symmetry::kRealTableLabels, ' ');
  chtabl_(sym.family.c_str(), sym.n, ok, nirrep, nrows, complex_flag, labels.data(), table.data(), 3, 3);
  if (!ok) {
    ov::out::write_line(" No real character table for " + sym.family + I(sym.n, 3) +
                        ": no symmetry-adapted orbitals");
    ov::out::flush_unit();
    return 0;
  }

  const BasisArrays basis = ov::oneint::harness::build_basis(ov::tools::upper(argv[2]), mol.z, pured ? 1 : 0);
  const int32_t n = basis.nbf, nshell = basis.nshell;
  std::vector<int32_t> first(static_cast<size_t>(nshell)), count(first.size());
  int32_t lmax = 0;
  setdim_(nshell, basis.shell_info.data(), lmax, first.data(), count.data());

  std::vector<int32_t> amap(48 * static_cast<size_t>(natoms)), smap(48 * static_cast<size_t>(nshell)), iop(48),
      scratch(static_cast<size_t>(natoms) + 1);
  std::vector<double> pmat(9 * 48), dcart(36 * 48), dpure(36 * 48);
  getsymi_(natoms, sym.nops, sym.atmap.data(), sym.ops.data(), nshell, basis.shell_info.data(), amap.data(),
           smap.data(), iop.data(), pmat.data(), dcart.data(), dpure.data(), scratch.data());

  ov::out::write_line(
      ov::fmt::FreeLine().text(sym.family).integer(sym.n).integer(sym.nops).text(" nbf").integer(n).str());
  std::vector<int32_t> cnt(kMaxSymBlocks), deg(kMaxSymBlocks);
  std::string blab(3 * kMaxSymBlocks, ' ');
  std::vector<double> U(static_cast<size_t>(n) * n);
  SymorbBlocks blocks{0, cnt.data(), deg.data(), blab.data(), 3, U.data(), 0};
  symorb_({nshell,
           n,
           lmax,
           sym.nops,
           smap.data(),
           pmat.data(),
           dcart.data(),
           dpure.data(),
           first.data(),
           count.data(),
           {table.data(), nirrep, nrows, complex_flag, labels.data(), 3}},
          blocks);
  const int32_t nblock = blocks.nblock, status = blocks.status;
  if (status != 0) {
    ov::out::flush_unit();
    return 1;
  }
  for (int32_t k = 0; k < nblock; ++k)
    ov::out::write_line("  " + ov::fmt::A(blab.substr(3 * static_cast<size_t>(k), 3), 3) + I(cnt[k], 6) +
                        I(deg[k], 4));

  const ov::oneint::harness::Result ints = ov::oneint::harness::run(mol.z, xyz, basis);
  report(n, U, ints.S, nblock, cnt.data(), deg.data());
  ov::out::flush_unit();
  return 0;
}
