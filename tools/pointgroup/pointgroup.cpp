// pointgroup file.xyz [-v]: the point group, standard orientation and
// symmetry operations the engine finds for the atoms of an xyz file
// (Angstrom), with the engine's defaults: tolerance 1e-5, symmetry on, no
// forcing.  The first line is the family, n and the number of operations.
#include <cstdio>
#include <exception>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/symmetry/group_search.h"
#include "tools/xyz/xyz.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::fmt::F;
using ov::fmt::I;

std::string row3(double a, double b, double c) { return "  " + F(a, 16, 10) + F(b, 16, 10) + F(c, 16, 10); }

void print_result(const ov::tools::XyzAtoms& mol, const ov::symmetry::SymmetryResult& r, bool verbose) {
  const int32_t natoms = static_cast<int32_t>(mol.z.size());
  ov::out::write_line(ov::fmt::FreeLine().text(r.family).integer(r.n).integer(r.nops).str());
  ov::out::write_line(" Orientation matrix Q (new = Q (x - centre))");
  for (int i = 1; i <= 3; ++i) ov::out::write_line(row3(r.qrc(i, 1), r.qrc(i, 2), r.qrc(i, 3)));
  ov::out::write_line(" Standard orientation (Angstrom)");
  for (int32_t a = 0; a < natoms; ++a)
    ov::out::write_line(I(a + 1, 4) + I(mol.z[a], 4) + F(r.xyz[3 * a], 16, 10) + F(r.xyz[3 * a + 1], 16, 10) +
                        F(r.xyz[3 * a + 2], 16, 10));
  if (!verbose) return;
  for (int32_t k = 1; k <= r.nops; ++k) {
    ov::out::write_line(" Operation " + I(k, 2) + " (W, applied to points)");
    for (int i = 1; i <= 3; ++i) ov::out::write_line(row3(r.w(k, i, 1), r.w(k, i, 2), r.w(k, i, 3)));
    std::string map = "   atom map:";
    for (int32_t a = 1; a <= natoms; ++a) map += I(r.image(k, a), 4);
    ov::out::write_line(map);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  bool verbose = false, bad = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-v")
      verbose = true;
    else if (path.empty() && !arg.empty() && arg[0] != '-')
      path = arg;
    else
      bad = true;
  }
  if (path.empty() || bad) {
    std::fputs("usage: pointgroup file.xyz [-v]\n", stderr);
    return 2;
  }
  OVSetExitCB(AbInitioExit);
  ov::tools::XyzAtoms mol;
  if (!ov::tools::read_xyz_or_report("pointgroup", path, mol)) return 1;
  const auto r = ov::symmetry::find_symmetry(mol.z, mol.xyz, 1e-5, 1, 0);
  print_result(mol, r, verbose);
  ov::out::flush_unit();
  return 0;
}
