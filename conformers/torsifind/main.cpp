// torsifind: the conformer search that Jobwright starts for a RunConfanal
// step.  Its one argument is the job command line; a first argument "-"
// sends the report to standard output instead of the job's output file.
#include <cstdio>
#include <cstring>
#include <string>

#include "conformers/torsifind/driver.h"
#include "conformers/torsifind/exit.h"
#include "conformers/torsifind/mechanics.h"
#include "conformers/torsifind/services.h"
#include "jobs/monitor/monitor.h"
#include "platform/process/process.h"
#include "utils/cmdline.h"
#include "utils/output.h"

int main(int argc, char** argv) {
  using namespace ov::torsifind;
  ov::cmdline::set_args(argc, argv);
  ov::platform::set_program_tag(kConformerTag);
  OVSetOutputCB(writeOutput);
  if (argc < 2 || std::strcmp(argv[1], "-") != 0) {
    std::string out;
    FILE* file = fileNameFor("OUT", out) && !readPathArgument().empty() ? std::fopen(out.c_str(), "w") : nullptr;
    if (file == nullptr) {
      std::fprintf(stderr, "torsifind: the output file \"%s\" cannot be created\n", out.c_str());
      conformerExit(3, nullptr, 0);
    }
    setOutputFile(file);
  }
  ov::monitor::OpenMonitor();
  const std::string base = readPathArgument();
  int code = kExitBadInput;
  if (base.empty())
    printError("No job named on the command line (\"*PATH*\" is missing)");
  else
    code = runConformerSearch(base);
  freeMechanics();
  conformerExit(code, nullptr, 0);
}
