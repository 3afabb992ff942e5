#include "abinitio/setup/jobsetup.h"

#include "abinitio/frame/exit.h"
#include "utils/format.h"
#include "utils/output.h"

// Until the calculation set-up exists, a job reports what it collected and
// ends as a failure, never as a success.
void abinit2_(int32_t& /*maxat*/, const char* /*banner*/, int32_t& /*maxatoms*/, int32_t& /*maxbf*/,
              char (*/*lines*/)[kInputLineWidth], int32_t& nlines, int32_t& /*maxlines*/,
              int32_t* /*IANZ*/, int32_t* /*IAN*/, int32_t* /*FRZA*/, int32_t* /*MAPA*/,
              double* /*CZ1*/, double* /*CZ2*/, double* /*CZ3*/, double* /*CZ4*/, double* /*CZ5*/,
              int32_t* /*NEQA*/, double* /*PTRN*/, int32_t* /*unique1*/, double* /*unique2*/,
              int32_t& /*status*/) {
  ov::out::write_line("");
  ov::out::write_line("  Input lines collected: " + ov::fmt::I(nlines, 4));
  ov::out::write_line("  Job set-up not available yet; no calculation is done");
  ov::out::write_line("");
  static const char kReason[] = "Job set-up not available";
  ovexitsf_(1, kReason, static_cast<int>(sizeof kReason - 1));
}
