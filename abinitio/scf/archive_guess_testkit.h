// Shared set-up of the archive-guess tests: a job folder whose PREVARC is a
// file the test writes, semi-empirical parameter files in the installation
// directory (the test program's folder, locked against the other test
// processes), the molecules and basis sets, and one readguess_ call with
// every array sized.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/oneint_harness.h"
#include "abinitio/frame/exit.h"
#include "abinitio/intbase/oracle/molecules.h"
#include "abinitio/scf/archive_guess.h"
#include "abinitio/scf/bookkeeping.h"
#include "platform/paths/paths.h"
#include "utils/cmdline.h"
#include "utils/output.h"
#include "utils/test_support.h"

namespace guess_testing {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A temporary job folder: ARCHIVE is <dir>/job.ovarchive, PREVARC
// <dir>/job.ovprevarc.
class JobFolder {
 public:
  JobFolder() {
    char tmpl[] = "/tmp/ovguessXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    m_dir = tmpl;
    ov::cmdline::set_args({"orbitalis", "*PATH*" + m_dir + "/job"});
  }
  ~JobFolder() {
    ov::cmdline::set_args({});
    std::filesystem::remove_all(m_dir);
  }
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;
  const std::string& dir() const { return m_dir; }
  std::string archive() const { return m_dir + "/job.ovarchive"; }
  std::string prevarc() const { return m_dir + "/job.ovprevarc"; }
  void put_prevarc(const std::string& text) const { std::ofstream(prevarc(), std::ios::binary) << text; }
  void drop_prevarc() const { std::filesystem::remove(prevarc()); }

 private:
  std::string m_dir;
};

// Parameter files in the installation directory for the life of the
// object; ctest runs the cases as parallel processes that share it.
class ParameterFiles {
 public:
  ParameterFiles() {
    m_dir = ov::platform::install_dir();
    m_lock = ::open((m_dir + "/archive_guess_test.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX) != 0) throw std::runtime_error("parameter-file lock");
    remove_all();
  }
  ~ParameterFiles() {
    remove_all();
    ::close(m_lock);
  }
  ParameterFiles(const ParameterFiles&) = delete;
  ParameterFiles& operator=(const ParameterFiles&) = delete;
  void put(const std::string& descriptor, const std::string& text) const {
    std::ofstream(m_dir + "/" + descriptor + ".ovp", std::ios::binary) << text;
  }
  void put_fixture(const std::string& descriptor, const std::string& fixture) const {
    put(descriptor, slurp(fixture));
  }
  void remove(const std::string& descriptor) const { std::filesystem::remove(m_dir + "/" + descriptor + ".ovp"); }

 private:
  void remove_all() const {
    for (const char* d : {"MNDO", "PM3", "AM1", "MNDOD", "PM3D"}) remove(d);
  }
  std::string m_dir;
  int m_lock = -1;
};

// The reference water (intbase/oracle/molecules.h) in bohr at the given
// angstrom-per-bohr factor (the engine's 0.529177249, or psi4's
// 0.52917721067 for the psi4 integral fixtures).
inline std::vector<double> water_xyz(double bohr = 0.529177249) {
  return ov::oracle::bohr_coordinates(ov::oracle::water_reference(), bohr);
}
inline const std::vector<int32_t> kWater = ov::oracle::water_reference().z;

// Planar methyl radical of the psi4 fixture, bohr at psi4's factor.
inline std::vector<double> methyl_xyz() {
  return ov::oracle::bohr_coordinates(ov::oracle::methyl_reference(), 0.52917721067);
}
inline const std::vector<int32_t> kMethyl = ov::oracle::methyl_reference().z;

// STO-3G with the numbers of Debian psi4's sto-3g.gbs (H, C, O), normalised
// as the engine normalises its basis arrays.  Shells: per heavy atom a 1s
// and an sp shell, per H one s shell; three primitives each.
inline BasisArrays psi4_sto3g(const std::vector<int32_t>& z) {
  const double s1[3] = {0.15432897, 0.53532814, 0.44463454};
  const double s2[3] = {-0.09996723, 0.39951283, 0.70011547};
  const double p2[3] = {0.15591627, 0.60768372, 0.39195739};
  const double h[3] = {3.42525091, 0.62391373, 0.16885540};
  const double c1[3] = {71.6168370, 13.0450960, 3.5305122}, c2[3] = {2.9412494, 0.6834831, 0.2222899};
  const double o1[3] = {130.7093200, 23.8088610, 6.4436083}, o2[3] = {5.0331513, 1.1695961, 0.3803890};
  BasisArrays b;
  auto shell = [&](int32_t type, int32_t atom, const double* e, const double* cs, const double* cp) {
    b.shell_info.insert(b.shell_info.end(), {type, 3, b.nprim + 1, atom, 0});
    for (int k = 0; k < 3; ++k) {
      b.EXX.push_back(e[k]);
      b.CXX.insert(b.CXX.end(), {cs[k], cp ? cp[k] : 0.0, 0.0, 0.0});
    }
    ++b.nshell;
    b.nprim += 3;
    b.nbf += type == 0 ? 1 : 4;
  };
  for (size_t a = 0; a < z.size(); ++a) {
    const int32_t atom = static_cast<int32_t>(a + 1);
    if (z[a] == 1) {
      shell(0, atom, h, s1, nullptr);
    } else {
      shell(0, atom, z[a] == 8 ? o1 : c1, s1, nullptr);
      shell(1, atom, z[a] == 8 ? o2 : c2, s2, p2);
    }
  }
  ov::basis::normalize_shells(b.nshell, b.shell_info.data(), b.EXX.data(), b.CXX.data(), false);
  return b;
}

// A built-in basis of the engine.
inline BasisArrays engine_basis(const std::string& name, const std::vector<int32_t>& z, int32_t pured = 0) {
  return ov::oneint::harness::build_basis(name, z, pured);
}

inline std::vector<int32_t> first_functions(const BasisArrays& b) {
  std::vector<int32_t> first(static_cast<size_t>(b.nshell)), count(static_cast<size_t>(b.nshell));
  int32_t maxtype = 0;
  setdim_(b.nshell, b.shell_info.data(), maxtype, first.data(), count.data());
  return first;
}

// The square overlap of a basis from oneint_ (no symmetry).
inline std::vector<double> square_overlap(const std::vector<int32_t>& z, const std::vector<double>& xyz,
                                          const BasisArrays& b) {
  const auto r = ov::oneint::harness::run(z, xyz, b);
  std::vector<double> S(static_cast<size_t>(b.nbf) * b.nbf);
  expand_(b.nbf, r.S.data(), S.data());
  return S;
}

// What one readguess_ call gave: code -1 when it returned, else the exit
// code of the ended job.
struct GuessRun {
  int32_t code = -1;
  int32_t flag = -1;
  double energy = 0.0;
  std::vector<double> ca, cb, ea, eb;
  std::vector<int32_t> counts;
  std::string text;
  std::vector<std::string> lines() const { return lines_of(text); }
};

struct GuessJob {
  std::vector<int32_t> z;
  std::vector<double> xyz;
  BasisArrays basis;
  std::vector<double> S;  // square; from oneint_ when empty
  int32_t nalpha = 5, nbeta = 5;
  bool uhf = false;
  int32_t igrad = 0;
  int32_t iprint = 1;
  int64_t lwork = -1;  // -1: a generous work array
};

inline GuessRun run_guess(const GuessJob& job) {
  ov::testing::ExitTrap trap;
  ov::testing::CapturedOutput out;
  OVSetExitCB(AbInitioExit);
  GuessRun r;
  const BasisArrays& b = job.basis;
  const int32_t nbf = b.nbf;
  const std::vector<double> S = job.S.empty() ? square_overlap(job.z, job.xyz, b) : job.S;
  const std::vector<int32_t> first = first_functions(b);
  const size_t nn = static_cast<size_t>(nbf) * nbf;
  r.ca.assign(nn, -7.0);
  r.cb.assign(nn, -7.0);
  r.ea.assign(static_cast<size_t>(nbf), -7.0);
  r.eb.assign(static_cast<size_t>(nbf), -7.0);
  r.counts.assign(static_cast<size_t>(b.nshell), -1);
  const int64_t lwork = job.lwork >= 0 ? job.lwork : 200000;
  std::vector<double> work(static_cast<size_t>(std::max<int64_t>(lwork, 1)));
  ov::scf::ArchiveGuess got{r.counts.data(), r.ca.data(), r.cb.data(), r.ea.data(), r.eb.data(), r.energy, r.flag};
  try {
    readguess_({job.uhf ? 1 : 0,
                job.nalpha,
                job.nbeta,
                {static_cast<int32_t>(job.z.size()), job.z.data(), job.xyz.data()},
                {b.nshell, b.shell_info.data(), first.data(), b.EXX.data(), b.CXX.data(), nbf},
                S.data(),
                lwork,
                work.data(),
                job.iprint,
                job.igrad},
               got);
  } catch (const ov::testing::ProcessEnd& e) {
    r.code = e.code;
  }
  r.energy = got.energy;
  r.flag = got.flag;
  r.text = out.text();
  return r;
}

inline bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// Replaces the first occurrence of from; fails the test when it is absent.
inline std::string edit(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" to edit";
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Line k (1-based) of a text replaced.
inline std::string with_line(const std::string& text, size_t k, const std::string& line) {
  std::vector<std::string> ls = lines_of(text);
  EXPECT_LE(k, ls.size());
  if (k <= ls.size()) ls[k - 1] = line;
  std::string out;
  for (const std::string& l : ls) out += l + "\n";
  return out;
}

inline std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The orbital section of an archive, read back here on its own: the values
// of the list that starts after the record `label` (four D19.10 fields per
// record), count values.
inline std::vector<double> archive_list(const std::string& text, const std::string& label, size_t skip,
                                        size_t count) {
  std::vector<std::string> ls = lines_of(text);
  size_t at = 0;
  while (at < ls.size() && ls[at].compare(0, label.size(), label) != 0) ++at;
  std::vector<double> v;
  for (size_t k = at + 1; k < ls.size() && v.size() < skip + count; ++k) {
    std::string l = ls[k];
    if (!l.empty() && l.back() == '\r') l.pop_back();
    for (size_t f = 0; f + 19 <= l.size() && v.size() < skip + count; f += 19) {
      std::string field = l.substr(f, 19);
      std::replace(field.begin(), field.end(), 'D', 'E');
      v.push_back(std::stod(field));
    }
  }
  return std::vector<double>(v.begin() + static_cast<long>(std::min(skip, v.size())), v.end());
}

}  // namespace guess_testing
