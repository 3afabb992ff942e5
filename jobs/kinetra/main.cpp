// The program kinetra: one argument, the job command line.
#include "jobs/kinetra/kinetra.h"
#include "utils/cmdline.h"

int main(int argc, char** argv) {
  ov::cmdline::set_args(argc, argv);
  ov::kinetra::kinetra_main();
}
