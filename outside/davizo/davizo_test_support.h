// Helpers of the core library's tests: scratch folders, atoms and the error
// log's text, beside the shared whole-file and command helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "outside/davizo/molecule.h"
#include "outside/davizo/stream.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

namespace davizo_test {

using ov::testing::read_file;
using ov::testing::run_command;
using ov::testing::write_file;

// A fresh folder under the test's temporary folder, ending without '/'.
inline std::string scratch_folder() {
  std::string pattern = testing::TempDir() + "davizoXXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return pattern;
}

// An atom of atomic number z at (x, y, w) Angstrom with a label.
inline ov::davizo::CAtom atom(int z, double x, double y, double w, const std::string& label = "") {
  ov::davizo::CAtom a;
  a.z = z;
  a.xyz[0] = x;
  a.xyz[1] = y;
  a.xyz[2] = w;
  a.label = label;
  return a;
}

inline std::string error_log_text() {
  const ov::davizo::CStream& log = ov::davizo::errorLog;
  return std::string(log.GetStringPtr(), static_cast<size_t>(log.GetSize()));
}

}  // namespace davizo_test
