// benchdoc WORD ...: a scripted document of the window program on Qt's
// offscreen platform (the words are listed in benchdoc.h).
#include <QtGlobal>
#include <iostream>

#include "platform/window/window_app.h"
#include "tools/benchdoc/benchdoc.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: benchdoc WORD ...  (new open save close add addfile rename delete active step animate unique"
                 " names title caption busy view switch switches column summary cell scell sheet)\n";
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::vector<std::string> words(argv + 1, argv + argc);
  const auto app = ov::platform::window::start_window_app(argc, argv);
  return ov::benchdoc::run_benchdoc(words, std::cout, std::cerr);
}
