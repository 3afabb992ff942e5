// dftsetup BASE [TYPE]: reads the job archive BASE.ovarchive as the graphics
// program does, runs the numerical-basis set-up (the basis file DFT99.ovp
// beside this program) and prints the element list, the basis-function
// table and the expansion table.  TYPE replaces the archive's basis-type
// word, as if the archive had named it.  Exit status: 0; the archive
// reader's code; 1 for an archive without a numerical basis; a set-up
// failure ends as the graphics program does (code 2).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/grid/drivers.h"
#include "graphics/grid/numerical/setup.h"
#include "graphics/isosurf/archive.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace {

namespace grid = ov::graphics::grid;

std::string tables_text() {
  const grid::NumericalBasisTables& t = grid::dft_tables();
  std::string s;
  char line[160];
  std::snprintf(line, sizeof line, "elements %d\n", t.Nbas);
  s += line;
  for (const grid::ElementBasis& el : t.B) {
    std::snprintf(line, sizeof line, "  Z %2d %-16s ndim %2d npts %3d lmax %d\n", static_cast<int>(el.Z),
                  el.label().c_str(), el.ndim, el.npts, el.lmax);
    s += line;
  }
  std::snprintf(line, sizeof line, "basis functions %d\n     f  L  m ib atom\n", t.Norbs);
  s += line;
  for (size_t f = 0; f < t.functions.size(); ++f) {
    const grid::BasisFunctionEntry& e = t.functions[f];
    std::snprintf(line, sizeof line, "  %4zu %2d %2d %2d %4d\n", f, e.L, e.m, e.ib, e.iat);
    s += line;
  }
  std::snprintf(line, sizeof line, "expansion components %d\n     k  l  m atom\n",
                t.first_component.empty() ? 0 : t.first_component.back());
  s += line;
  for (size_t k = 0; k < t.expansion.size(); ++k) {
    const grid::ExpansionEntry& e = t.expansion[k];
    std::snprintf(line, sizeof line, "  %4zu %2d %2d %4d\n", k, e.l, e.m, e.iat);
    s += line;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: dftsetup BASE [TYPE]\n");
    return 2;
  }
  const std::string base = argv[1];
  ov::cmdline::set_args(std::vector<std::string>{argv[0], "*PATH*" + base});
  OVSetExitCB(ov::graphics::graphics_exit_callback);
  OVSetOutputCB(ov::graphics::graphics_output);
  std::unique_ptr<ov::graphics::molecule_record> m;
  if (const int r = ov::graphics::read_archive(base, m)) {
    std::printf("read_archive: %d\n", r);
    return r;
  }
  ov::graphics::graphics_settings& s = ov::graphics::settings();
  if (argc == 3) {
    s.numerical_basis = 1;
    std::snprintf(s.numerical_basis_name, sizeof s.numerical_basis_name, "%s", argv[2]);
  }
  if (s.numerical_basis == 0) {
    std::printf("no numerical basis in %s.ovarchive (basis %s)\n", base.c_str(), m->basis_name.c_str());
    return 1;
  }
  std::printf("basis type %s, %d atoms, %d basis functions in the archive\n", s.numerical_basis_name, m->atom_count,
              m->basis_count);
  // The name the request processor calls.
  ov::graphics::setdft(*m, s.numerical_basis);
  const std::string first = tables_text();
  std::fputs(first.c_str(), stdout);
  ov::graphics::setdft(*m, s.numerical_basis);
  std::printf("second setdft: %s\n", tables_text() == first ? "unchanged" : "CHANGED");
  return 0;
}
