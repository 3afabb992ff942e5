// orbitalis: the ab initio engine.  Reads the job input named by the job
// command line, runs the job and ends with a coded exit status.
#include <cstdio>
#include <cstring>
#include <string>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/geometry.h"
#include "abinitio/frame/startup.h"
#include "abinitio/setup/jobsetup.h"
#include "platform/process/process.h"
#include "utils/alloc.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"
#include "utils/timing.h"

// OpenBLAS's own calls, declared weak: with another BLAS they are absent
// and nothing is asked.
extern "C" void openblas_set_num_threads(int) __attribute__((weak));
extern "C" int blas_thread_shutdown_() __attribute__((weak));

namespace {
// Fixed-length texts of the start-up block are blank-padded, like the fields
// they are printed in.
std::string field(const char* text, int len) { return std::string(text, static_cast<size_t>(len)); }

int32_t* int_block(int64_t nint, const char* label) {
  return reinterpret_cast<int32_t*>(memgrab_(nint, label, 1));
}
}  // namespace

[[noreturn]] static void MAIN(int argc, char** argv) {
  ov::platform::set_program_tag(kEngineTag);
  // The engine runs on one core.  The threaded OpenBLAS starts a worker per
  // core when it is loaded, and each spins on sched_yield for a while before
  // it sleeps, again after every call it takes part in: half the CPU time of
  // a small in-core job on a busy machine.  One thread from here on, and the
  // workers ended.
  if (openblas_set_num_threads) openblas_set_num_threads(1);
  if (blas_thread_shutdown_) blas_thread_shutdown_();
  ov::cmdline::set_args(argc, argv);

  static char inpath[kPathCap], outpath[kPathCap];
  setupmain_(inpath, outpath, kPathCap, kPathCap);

  if (outpath[0] && !ov::out::open_unit(outpath)) {
    std::fprintf(stderr, "orbitalis: unable to open the output file %s\n", outpath);
    pc_exit(1, kEngineTag);
  }

  FILE* in = inpath[0] ? std::fopen(inpath, "r") : nullptr;
  if (!in) {
    std::string padded(inpath);
    padded.resize(kPathCap, ' ');
    ov::out::write_line(ov::fmt::FreeLine().text("Unable to open file input file ").text(padded).str());
    static const char kReason[] = "HF unable to open input file";
    ovexitsf_(99, kReason, static_cast<int>(sizeof kReason - 1));
  }

  f_signal_();
  set_line_buf_();
  int32_t status = 0;

  char banner[80];
  int blen = 0;
  setban_(banner, &blen, 80);
  char host[40];
  int hlen = 0;
  ovhostname_(host, &hlen, 40);
  char date[26];
  int dlen = 0;
  datestr_(date, &dlen, 26);
  std::memset(date + dlen, ' ', sizeof date - static_cast<size_t>(dlen));

  ov::out::write_line("");
  ov::out::write_line(field(banner, 79));
  ov::out::write_line("  Job run on machine : " + ov::fmt::Aw(field(host, 40), 55));
  ov::out::write_line("  Calculation started: " + field(date, 26));
  ov::out::flush_unit();

  static char lines[kMaxInputLines][kInputLineWidth];
  int32_t nlines = collect_input_lines(in, lines, kMaxInputLines);

  // An input without a keyword line or a geometry is refused, never run as
  // an empty job.
  require_job_lines(lines, nlines);

  int32_t maxat = nlines + 1;
  const int64_t nint = (maxat + 1) / 2 + 1;
  int32_t* IANZ = int_block(nint, "OV1 IANZ");
  int32_t* IAN = int_block(nint, "OV1 IAN ");
  int32_t* FRZA = int_block(nint, "OV1 FRZA");
  int32_t* MAPA = int_block(nint, "OV1 MAPA");
  double* CZ1 = memgrab_(3 * maxat, "OV1 CZ1 ", 1);
  double* CZ2 = memgrab_(3 * maxat, "OV1 CZ2 ", 1);
  double* CZ3 = memgrab_(3 * maxat, "OV1 CZ3 ", 1);
  double* CZ4 = memgrab_(3 * maxat, "OV1 CZ4 ", 1);
  double* CZ5 = memgrab_(3 * maxat, "OV1 CZ5 ", 1);
  int32_t* NEQA = int_block(48 * static_cast<int64_t>(maxat), "OV1 NEQA");
  double* PTRN = memgrab_(432, "OV1 PTRN", 1);
  int32_t* unique1 = int_block(nint, "OV1 uniq");
  double* unique2 = memgrab_(static_cast<int64_t>(maxat) * maxat, "OV1 uniq", 1);

  JobStart start{.maxat = maxat,
                 .banner = banner,
                 .maxatoms = 201,
                 .maxbf = 950,
                 .lines = lines,
                 .nlines = nlines,
                 .maxlines = kMaxInputLines,
                 .IANZ = IANZ,
                 .IAN = IAN,
                 .FRZA = FRZA,
                 .MAPA = MAPA,
                 .CZ1 = CZ1,
                 .CZ2 = CZ2,
                 .CZ3 = CZ3,
                 .CZ4 = CZ4,
                 .CZ5 = CZ5,
                 .NEQA = NEQA,
                 .PTRN = PTRN,
                 .unique1 = unique1,
                 .unique2 = unique2};
  abinit2_(start, status);

  ovexit_(job_status_exit_code(status, do_soft_kill_() == 1));
}

int main(int argc, char** argv) { MAIN(argc, argv); }
