// The job input as the engine's input stage reads it, through its public
// entry points: the line collection, ovinput_ (keywords, title, charge and
// multiplicity, Cartesian block), the atom labels, the dummy-centre removal,
// the frozen atoms and the option check.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "abinitio/frame/geometry.h"
#include "abinitio/frame/input.h"
#include "abinitio/frame/options.h"
#include "abinitio/frame/startup.h"
#include "fuzz/harness.h"

namespace {
void input_stage() {
  const std::string path = ov::fuzz::folder() + "/job.ovinput";
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!in) return;
  static char lines[kMaxInputLines][kInputLineWidth];
  const int32_t nlines = collect_input_lines(in.get(), lines, kMaxInputLines);
  in.reset();
  if (nlines <= 1) return;
  // The arrays of the main program, sized as it sizes them.
  int32_t maxat = nlines + 1;
  const size_t na = static_cast<size_t>(maxat) + 2;
  std::vector<int32_t> IANZ(na), IAN(na), FRZA(na), MAPA(na);
  std::vector<double> CZ1(3 * na), CZ2(3 * na);
  OptionRecord opt;
  std::string title, group;
  int32_t q = 1, charge = 0, mult = 0, natoms = 0, prevflag = 0;
  ovinput_(lines, nlines, q, title, opt, charge, mult, maxat, natoms, IANZ.data(), CZ1.data(), group, prevflag,
           MAPA.data());
  std::vector<char> labels(2 * kLabelWidth * (static_cast<size_t>(natoms) + 1));
  readlabs_(natoms, reinterpret_cast<char(*)[kLabelWidth]>(labels.data()));
  int32_t nreal = 0;
  elimd_(natoms, IANZ.data(), CZ1.data(), nreal, IAN.data(), CZ2.data(), MAPA.data());
  std::fill(FRZA.begin(), FRZA.begin() + natoms, 1);
  load_selected_(natoms, FRZA.data(), MAPA.data());
  chkopts_(opt, charge, mult, nreal, IAN.data());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ov::fuzz::write_file("job.ovinput", data, size);
  ov::fuzz::run_trapped(input_stage);
  return 0;
}
