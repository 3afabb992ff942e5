// The core library's door to the alignment library: CConformer loads
// libqvaux.so from the installation folder (never by bare name, through the
// platform's plug-in checks) and calls its entries (outside/qvaux/align.h).
#pragma once

#include <functional>
#include <string>

#include "platform/plugin/plugin.h"

namespace ov::davizo {

class CConformer {
 public:
  // Loads the library; a library that is missing, refused or lacks an entry
  // leaves the conformer in error.
  CConformer();
  // True when the library is not loaded or lacks one of its entries.
  bool IsError() const { return !m_ok; }
  // Why (empty when it loaded).
  const std::string& GetError() const { return m_error; }

  // The library's entries (each does nothing and gives 0 or null while the
  // conformer is in error).  The copy entries act on the current molecule:
  // the one C_createMol made last, or C_setMolPtr chose.
  void* C_createMol(int atoms, int bonds, int reserved1, int reserved2);
  int C_setAtom(int i, int atomicNumber, int frozen, int reserved, double x, double y, double z);
  int C_setBond(int i, int a, int b, int type);
  void C_setMolPtr(void* molecule);
  void C_freeMol();
  // count matrices of 16 doubles, row by row (see align.h); 1 or 0.
  int C_alignMols(void* const* molecules, int count, int active, const int* marks, double* matrices, int flags);

 private:
  bool m_ok = false;
  std::string m_error;
  ov::platform::Plugin m_library;
  void* (*m_create)(int, int, int, int) = nullptr;
  int (*m_setAtom)(int, int, int, int, double, double, double) = nullptr;
  int (*m_setBond)(int, int, int, int) = nullptr;
  void (*m_setMolPtr)(void*) = nullptr;
  void (*m_free)() = nullptr;
  int (*m_align)(void* const*, int, int, const int*, double*, int) = nullptr;
};

// install_dir() + "/libqvaux.so".
std::string QvauxLibraryPath();

namespace hooks {
// Tests: the library to load in place of the installation's (empty: the
// installation's).
void set_qvaux_path(std::string path);
// Tests: called with the matrices after each alignment that gave 1.
void set_align_result(std::function<void(double* matrices, int count)> after);
}  // namespace hooks

}  // namespace ov::davizo
