// isoarchive BASE: reads the job archive BASE.ovarchive (with BASE.ovinput
// and BASE.ovproparc) as the graphics program does, fixes the orbital
// phases and prints what it read.  Exit status: 0, or the reader's code.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/common/text.h"
#include "graphics/grid/phase.h"
#include "graphics/isosurf/archive.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace {
using ov::graphics::molecule_record;

// A line break comes before each value whose index is a multiple of per_line, so 7 values at 4 a
// line print as 4 and 3. per_line must not be 0, because it is the divisor of the remainder. An
// empty vector prints just the label and a line end.
void print_values(const char* label, const std::vector<float>& v, int per_line) {
  std::printf("%s", label);
  for (size_t i = 0; i < v.size(); ++i)
    std::printf("%s%.8e", i % static_cast<size_t>(per_line) == 0 ? "\n  " : " ", static_cast<double>(v[i] + 0.0f));  // -0 (a negated 0) prints as 0
  std::printf("\n");
}

void print_ints(const char* label, const std::vector<int32_t>& v) {
  std::printf("%s", label);
  for (int32_t x : v) std::printf(" %d", x);
  std::printf("\n");
}

// Works on the orbital arrays of the record itself, so it has to run before they are printed. The
// beta set is handled only for an open shell, the same condition main uses to print it.
void fix_phases(molecule_record& m) {
  ov::graphics::fix_mo_phase(&m, &m.shell_count, &m.orbital_count, &m.basis_count, m.atomic_numbers.data(),
                             m.shells.data(), m.alpha_orbitals.data());
  if (m.open_shell)
    ov::graphics::fix_mo_phase(&m, &m.shell_count, &m.orbital_count, &m.basis_count, m.atomic_numbers.data(),
                               m.shells.data(), m.beta_orbitals.data());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: isoarchive BASE\n");
    return 2;
  }
  const std::string base = argv[1];
  // The argument list is replaced before the reader runs, and names the same base that
  // read_archive receives.
  ov::cmdline::set_args(std::vector<std::string>{argv[0], "*PATH*" + base});
  OVSetOutputCB(ov::graphics::graphics_output);
  std::unique_ptr<molecule_record> m;
  // A nonzero code is printed and becomes the exit status. The record is dereferenced only past
  // this point.
  if (const int r = ov::graphics::read_archive(base, m)) {
    std::printf("read_archive: %d\n", r);
    return r;
  }
  fix_phases(*m);
  // These settings are held outside the molecule record, so they are fetched after the archive has
  // been read.
  const ov::graphics::graphics_settings& s = ov::graphics::settings();
  std::printf("atoms %d functions %d shells %d primitives %d orbitals %d\n", m->atom_count, m->basis_count,
              m->shell_count, m->primitive_count, m->orbital_count);
  std::printf("charge %d multiplicity %d model %d semiempirical %d open shell %d\n", m->charge, m->multiplicity,
              m->model_kind, m->semiempirical_kind, m->open_shell);
  std::printf("method %s basis %s\n", m->method.c_str(), m->basis_name.c_str());
  std::printf("alpha electrons %d beta electrons %d\n", m->alpha_electrons, m->beta_electrons);
  print_ints("core charges", m->core_charges);
  std::printf("largest replaced Z %d\n", m->max_core_atomic_number);
  std::printf("print level %d numerical basis %d '%s'\n", s.print_level, s.numerical_basis,
              s.numerical_basis_name);
  std::printf("energies %.8e %.8e\n", static_cast<double>(m->energy_first), static_cast<double>(m->energy_second));
  // The number in brackets is the stored length, a packed triangle: 7 functions give 7*8/2 = 28.
  // An entry without a name prints an empty one.
  for (const auto& e : m->density_entries) {
    const std::string label = "density " + e->name.value_or("") + " (" + std::to_string(e->matrix.size()) + ")";
    print_values(label.c_str(), e->matrix, 4);
  }
  // One orbital per line, with one coefficient per basis function. The fallback of 1 keeps the
  // remainder in print_values from dividing by zero when there are no functions.
  const int per = m->basis_count > 0 ? m->basis_count : 1;
  print_values("alpha energies", m->alpha_energies, 4);
  print_values("alpha orbitals", m->alpha_orbitals, per);
  if (m->open_shell) {
    print_values("beta energies", m->beta_energies, 4);
    print_values("beta orbitals", m->beta_orbitals, per);
  }
  return 0;
}
