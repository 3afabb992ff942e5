// Test helpers of the numerical basis: a run that ends the process, caught
// with what it printed, and the basis files the generator writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/common/test_sink.h"
#include "graphics/grid/numerical/basisfile.h"
#include "graphics/grid/numerical/setup.h"
#include "platform/process/process.h"

namespace ov::graphics::grid::testing {

struct CaughtRun {
  bool ended = false;  // the process end was reached
  int32_t code = -1;
  uint32_t status = 0;  // the 32-bit code of the status record
  std::string out, err;
};

struct Ended {
  int32_t code;
  uint32_t status;
};

// Runs f with the output call-back and standard error captured and the
// process end turned into a return.
template <class F>
CaughtRun run_captured(F&& f) {
  CaughtRun run;
  ::ov::graphics::testing::OutputSink sink;
  ::testing::internal::CaptureStderr();
  ov::platform::set_exit_hook([](int32_t c, uint32_t s) { throw Ended{c, s}; });
  try {
    f();
  } catch (const Ended& e) {
    run.ended = true, run.code = e.code, run.status = e.status;
  }
  ov::platform::set_exit_hook(nullptr);
  run.err = ::testing::internal::GetCapturedStderr();
  run.out = ::ov::graphics::testing::OutputSink::text();
  return run;
}

// The committed basis file.
inline std::string committed_basis() { return std::string(TESTDATA) + "/DFT99.ovp"; }

// A folder of this process's own, removed when the process ends.
class ProcessFolder {
 public:
  ProcessFolder() {
    std::string pattern = ::testing::TempDir() + "/dftbasis_XXXXXX";
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~ProcessFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// A variant written by the generator into this process's folder.
inline std::string basis_variant(const std::string& name) {
  static const ProcessFolder folder;
  const std::string path = folder.path() + "/" + name + ".ovp";
  const std::string command = "/usr/bin/python3 '" + std::string(DFTBASIS_SCRIPT) + "' --variant " + name + " '" +
                              path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

// A hydrogen job archive the generator writes (--archive NAME) as
// <folder>/NAME.ovarchive; returns the job's base path.
inline std::string archive_variant(const std::string& name) {
  static const ProcessFolder folder;
  const std::string base = folder.path() + "/" + name;
  const std::string command = "/usr/bin/python3 '" + std::string(DFTBASIS_SCRIPT) + "' --archive " + name + " '" +
                              base + ".ovarchive'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return base;
}

// Fresh program state: options, tables and the basis file to read.
inline void fresh_state(const std::string& basis_file, const char* basis_type = "DN*") {
  ::ov::graphics::testing::reset_graphics_state();
  reset_dft_tables();
  set_basis_file(basis_file);
  settings().numerical_basis = 1;
  std::snprintf(settings().numerical_basis_name, sizeof settings().numerical_basis_name, "%s", basis_type);
}

// A molecule of the given nuclear charges and basis-function count.
inline molecule_record molecule_of(const std::vector<int>& charges, int basis_count) {
  molecule_record m;
  m.atom_count = static_cast<int32_t>(charges.size());
  m.basis_count = basis_count;
  m.core_charges.assign(charges.begin(), charges.end());
  m.atomic_numbers = m.core_charges;
  m.coordinates.assign(3 * charges.size(), 0.0f);
  return m;
}

}  // namespace ov::graphics::grid::testing
