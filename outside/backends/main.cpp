// A stand-in for one outside back end (its name comes from the build).
#include "outside/backends/standin.h"
#include "utils/cmdline.h"

int main(int argc, char** argv) {
  ov::cmdline::set_args(argc, argv);
  ov::outside::standin_main(STANDIN_NAME);
}
