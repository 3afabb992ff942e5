#include "abinitio/setup/jobsetup.h"

#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/frame/input.h"
#include "abinitio/frame/options.h"
#include "utils/alloc.h"
#include "utils/format.h"
#include "utils/output.h"

// Until the calculation set-up exists, a job reads its input (so input errors
// end the run with their messages), reports what it collected and ends as a
// failure, never as a success.
void abinit2_(int32_t& maxat, const char* /*banner*/, int32_t& /*maxatoms*/, int32_t& /*maxbf*/,
              char (*lines)[kInputLineWidth], int32_t& nlines, int32_t& /*maxlines*/, int32_t* IANZ,
              int32_t* IAN, int32_t* FRZA, int32_t* MAPA, double* CZ1, double* CZ2, double* /*CZ3*/,
              double* /*CZ4*/, double* /*CZ5*/, int32_t* /*NEQA*/, double* /*PTRN*/,
              int32_t* /*unique1*/, double* /*unique2*/, int32_t& /*status*/) {
  static OptionRecord opt;
  std::string title, group;
  int32_t q = 1, charge = 0, mult = 0, natoms = 0, prevflag = 0;
  ovinput_(lines, nlines, q, title, opt, charge, mult, maxat, natoms, IANZ, CZ1, group, prevflag, MAPA);

  const int64_t label_words = 2 * (static_cast<int64_t>(natoms) + 1);
  auto* labels = reinterpret_cast<char(*)[kLabelWidth]>(memgrab_(label_words, "OV LABELS", 1));
  readlabs_(natoms, labels);

  int32_t nreal = 0;
  elimd_(natoms, IANZ, CZ1, nreal, IAN, CZ2, MAPA);
  for (int32_t a = 0; a < natoms; ++a) FRZA[a] = 1;
  load_selected_(natoms, FRZA, MAPA);
  chkopts_(opt, charge, mult, nreal, IAN);

  ov::out::write_line("");
  ov::out::write_line("  Input lines collected: " + ov::fmt::I(nlines, 4));
  ov::out::write_line("  Job set-up not available yet; no calculation is done");
  ov::out::write_line("");
  static const char kReason[] = "Job set-up not available";
  ovexitsf_(1, kReason, static_cast<int>(sizeof kReason - 1));
}
