// The whole-program test fixture of the engine: one job of the built
// engine in a fresh folder, as the job driver starts it, with its output,
// archive and status, and the psi4 energy table of the examples.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <charconv>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace fs = std::filesystem;

namespace {

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class Orbitalis : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovrunXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
  }
  void TearDown() override { fs::remove_all(T); }

  // Runs a shell command line (the engine is $ORB) and returns its exit status.
  int run(const std::string& cmd, bool with_status_file = true) {
    std::string line = "ORB='" + std::string(ORBITALIS_PATH) + "'; ";
    line += with_status_file ? "export ORVANE_STATUS_FILE='" + T + "/st'; " : "unset ORVANE_STATUS_FILE; ";
    line += cmd + " </dev/null >'" + T + "/stdout' 2>'" + T + "/stderr'";
    const int w = std::system(("bash -c \"" + escape(line) + "\"").c_str());
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  }
  static std::string escape(const std::string& s) {
    std::string o;
    for (char c : s) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') o.push_back('\\');
      o.push_back(c);
    }
    return o;
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(T + "/" + name) << text; }
  std::vector<std::string> lines(const std::string& name) {
    std::ifstream in(T + "/" + name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::optional<uint32_t> status() { return ov::platform::read_status_file(T + "/st"); }
  static bool has_line(const std::vector<std::string>& l, const std::string& want) {
    for (const auto& x : l)
      if (x == want) return true;
    return false;
  }
  static bool has_text(const std::vector<std::string>& l, const std::string& want) {
    for (const auto& x : l)
      if (x.find(want) != std::string::npos) return true;
    return false;
  }

  // One job of the engine on the input text, in the test's folder.
  struct Job {
    int code = -1;
    std::vector<std::string> out;  // the output text, trailing blanks removed
    std::vector<std::string> arc;  // the archive, empty when none was written
    bool archived = false;
  };
  Job job(const std::string& input) {
    write("job.ovinput", input);
    fs::remove_all(T + "/job.ovarchive");
    Job j;
    j.code = run("cd '" + T + "' && \"$ORB\" '*PATH*" + T + "/job'");
    j.out = lines("job.txt");
    for (auto& x : j.out) x = rtrim(x);
    j.archived = fs::is_regular_file(T + "/job.ovarchive");
    if (j.archived) j.arc = lines("job.ovarchive");
    return j;
  }
  // The engine's end: the reason line followed by the two time lines.
  static std::string reason(const Job& j) {
    return j.out.size() >= 4 ? j.out[j.out.size() - 4] : std::string();
  }
  std::string T;
};

// An example molecule with its keyword line replaced.
inline std::string example(const std::string& name, const std::string& keywords) {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/" + name + ".ovinput");
  std::string first, rest, line;
  std::getline(in, first);
  while (std::getline(in, line)) rest += line + "\n";
  return keywords + "\n" + rest;
}

// E(HF) of the archive's ENERGY section (1PD19.10).
inline double archive_energy(const std::vector<std::string>& arc) {
  for (size_t k = 0; k + 1 < arc.size(); ++k)
    if (arc[k].rfind("ENERGY", 0) == 0) {
      std::string field = arc[k + 1].substr(0, 19);
      field.erase(0, field.find_first_not_of(' '));
      for (char& c : field)
        if (c == 'D') c = 'E';
      double v = 0.0;
      const char* b = field.data() + (field[0] == '+');
      if (std::from_chars(b, field.data() + field.size(), v).ec == std::errc()) return v;
    }
  return 0.0;
}

inline std::vector<std::string> section_labels(const std::vector<std::string>& arc) {
  std::vector<std::string> out;
  for (const auto& l : arc)
    for (const char* s : {"GEOMETRY", "BASIS", "ENERGY", "WAVEFUNC", "BETA", "MP2DENS", "HESSIAN", "OPTCYC"})
      if (rtrim(l.substr(0, 8)) == s) out.push_back(s);
  return out;
}

// psi4 1.3.2 by hand (testdata/hf_energies.psi4 wrote testdata/hf_energies.txt,
// testdata/second_row_energies.psi4 its .txt): molecule, basis, E(nuc), E(HF).
struct Reference {
  std::string molecule, basis;
  double enuc, ehf;
};
inline std::vector<Reference> references(const std::string& file = "hf_energies.txt") {
  std::ifstream in("testdata/" + file);  // tests run in abinitio/
  std::vector<Reference> out;
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '#') continue;
    std::istringstream ls(l);
    Reference r;
    ls >> r.molecule >> r.basis >> r.enuc >> r.ehf;
    out.push_back(r);
  }
  return out;
}
inline double reference(const std::string& molecule, const std::string& basis,
                        const std::string& file = "hf_energies.txt") {
  for (const auto& r : references(file))
    if (r.molecule == molecule && r.basis == basis) return r.ehf;
  ADD_FAILURE() << "no reference for " << molecule << " " << basis;
  return 0.0;
}

}  // namespace
