// Test helpers: a job folder with its base path set on the command line, the
// fixtures and the psi4 reference matrices.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/properties.h"
#include "graphics/isosurf/archive.h"
#include "graphics/isosurf/density.h"
#include "graphics/isosurf/requestfiles.h"
#include "platform/storage/storage_test_support.h"
#include "utils/cmdline.h"
#include "utils/output.h"

namespace ov::graphics::testing {

using ov::testing::read_file;
using ov::testing::write_file;

// A fresh folder holding job.*; the command line names its base path.  The
// process-wide state of the graphics program starts clean.
class TestJob {
 public:
  TestJob() {
    char pattern[] = "/tmp/isosurf_test_XXXXXX";
    m_dir = mkdtemp(pattern);
    m_base = m_dir + "/job";
    ov::cmdline::set_args(std::vector<std::string>{"isosurf", "*PATH*" + m_base});
    reset_graphics_state();
    reset_property_state();
    reset_density_counter();
    clear_molecule_list();
    request_slots().clear();
  }
  ~TestJob() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  TestJob(const TestJob&) = delete;
  TestJob& operator=(const TestJob&) = delete;

  const std::string& dir() const { return m_dir; }
  const std::string& base() const { return m_base; }
  // Copies testdata/<name>.ovarchive and .ovinput to job.*.
  void use_fixture(const std::string& name) const {
    for (const char* suffix : {".ovarchive", ".ovinput"})
      std::filesystem::copy_file(std::string(TESTDATA) + "/" + name + suffix, m_base + suffix);
  }
  void write(const std::string& suffix, const std::string& text) const { write_file(m_base + suffix, text); }

 private:
  std::string m_dir, m_base;
};

// Reads a fixture's archive; a failure is reported with what was printed.
inline std::unique_ptr<molecule_record> load_fixture(const char* fixture) {
  TestJob job;
  job.use_fixture(fixture);
  std::string printed;
  auto saved = OVGetOutputCB();
  static std::string* sink = nullptr;
  sink = &printed;
  OVSetOutputCB([](const char* t) { *sink += t; });
  std::unique_ptr<molecule_record> m;
  const int r = read_archive(job.base(), m);
  OVSetOutputCB(saved);
  EXPECT_EQ(r, 0) << printed;
  return m;
}

// The lines "<molecule> <label> numbers..." of a psi4 figures file by
// "<molecule> <label>" (the energy lines too).
inline std::map<std::string, std::vector<double>> read_psi4_figures(const std::string& path) {
  std::map<std::string, std::vector<double>> t;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string molecule, label;
    s >> molecule >> label;
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    t[molecule + " " + label] = v;
  }
  return t;
}

// The psi4 matrices of testdata/psi4_densities.txt by "<molecule> <label>".
inline const std::vector<double>& psi4_matrix(const std::string& key) {
  static const std::map<std::string, std::vector<double>> table =
      read_psi4_figures(std::string(TESTDATA) + "/psi4_densities.txt");
  return table.at(key);
}

// tr(P S) of two packed symmetric matrices.
inline double trace_product(const std::vector<float>& p, const std::vector<double>& s) {
  double sum = 0;
  size_t e = 0;
  for (int i = 0; e < s.size(); ++i)
    for (int j = 0; j <= i; ++j, ++e) sum += (i == j ? 1.0 : 2.0) * p[e] * s[e];
  return sum;
}

}  // namespace ov::graphics::testing
