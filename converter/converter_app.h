// The converter program: the main dialog, run modally; the program ends when
// it closes.
#pragma once

namespace ov::converter {

class CConverterApp {
 public:
  // Starts the window layer and runs the dialog; the exit status (0).
  int InitInstance(int& argc, char** argv);
};

}  // namespace ov::converter
