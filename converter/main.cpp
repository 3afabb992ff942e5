// converter: moves one molecule's files between the Unix directory layout
// and the PC flat files.  Takes no arguments.
#include "converter/converter_app.h"

int main(int argc, char** argv) {
  ov::converter::CConverterApp app;
  return app.InitInstance(argc, argv);
}
