// The program jobwright: one argument, the job command line.
#include "jobs/jobwright/jobwright.h"
#include "platform/process/process.h"
#include "utils/cmdline.h"

int main(int argc, char** argv) {
  ov::cmdline::set_args(argc, argv);
  // Jobwright carries no program tag: its codes are its own, or in direct
  // mode the back end's, whose high byte is that program's tag.
  const uint32_t code = ov::jobwright::jobwright_main();
  pc_exit(static_cast<int32_t>(code & 0xFFFFFFu), code & 0xFF000000u);
}
