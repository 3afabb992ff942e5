// symdof file.xyz: the orbits of equivalent atoms, the number of totally
// symmetric internal coordinates and the unique operations the engine finds
// for the atoms of an xyz file (Angstrom; tolerance 1e-5, symmetry on).
// Lines: family, n and the number of operations; "orbits", their count and
// "representatives" with the atom numbers; "ndof"; "unique operations" with
// the lengths of the full and the diagonal-only lists.  Exit 1 when the
// degrees of freedom report a failure (status 15) or the file is unreadable,
// 2 for a usage error.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/symmetry/dof.h"
#include "abinitio/symmetry/group_search.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::fmt::FreeLine;
using ov::symmetry::kMaxOps;

int run(const ov::tools::XyzAtoms& mol) {
  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  char family[3];
  int32_t n = 0, nops = 0;
  std::vector<double> xyz(mol.xyz.size());
  double Q[9];
  std::vector<int32_t> atmap(static_cast<size_t>(kMaxOps) * natoms);
  std::vector<double> ops(9 * kMaxOps);
  symtry_(natoms, mol.z.data(), mol.xyz.data(), family, n, xyz.data(), Q, nops, atmap.data(), ops.data(), 1.0e-5,
          1, 0, 3);
  const std::string name(family, 3);
  ov::out::write_line(FreeLine().text(name).integer(n).integer(nops).str());

  int32_t ndof = 0, norbits = 0, status = 0;
  std::vector<int32_t> reps(static_cast<size_t>(natoms));
  std::vector<int32_t> work(static_cast<size_t>(natoms) * natoms);
  mmnumdof_(natoms, nops, family, n, ndof, norbits, reps.data(), atmap.data(), ops.data(), work.data(), status, 3);
  if (status != 0) {
    ov::out::write_line(FreeLine().text("status").integer(status).str());
    return 1;
  }
  FreeLine orbits;
  orbits.text("orbits").integer(norbits).text(" representatives");
  for (int32_t i = 0; i < norbits; ++i) orbits.integer(reps[i]);
  ov::out::write_line(orbits.str());
  ov::out::write_line(FreeLine().text("ndof").integer(ndof).str());

  int32_t all = 0, diagonal = 0;
  std::vector<int32_t> umap(atmap.size());
  std::vector<double> uops(ops.size());
  unqops_(0, nops, natoms, atmap.data(), ops.data(), all, umap.data(), uops.data());
  unqops_(1, nops, natoms, atmap.data(), ops.data(), diagonal, umap.data(), uops.data());
  ov::out::write_line(FreeLine().text("unique operations").integer(all).text(" diagonal").integer(diagonal).str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: symdof file.xyz\n", stderr);
    return 2;
  }
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("symdof", argv[1], mol)) return 1;
  const int rc = run(mol);
  ov::out::flush_unit();
  return rc;
}
