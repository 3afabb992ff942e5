// The program jobwright: one argument, the job command line.
#include "jobs/jobwright/jobwright.h"
#include "platform/process/process.h"
#include "utils/cmdline.h"

int main(int argc, char** argv) {
  ov::cmdline::set_args(argc, argv);
  // Jobwright carries no program tag: its codes are its own.
  pc_exit(ov::jobwright::jobwright_main(), 0);
}
