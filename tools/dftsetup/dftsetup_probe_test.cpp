// The probe as a program: installed in a fresh folder with the committed
// basis file beside it, run on testdata/methane (a synthetic "DN*" archive
// of methane with 22 basis functions: carbon 1s 2s 2p 3s 3p 3d, hydrogen 1s 2s).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/process/process.h"

namespace {

namespace fs = std::filesystem;

// status stays -1 unless the command exited normally; record is empty when no status record could
// be read.
struct ProbeRun {
  int status = -1;
  std::optional<uint32_t> record;
  std::string out, err;
};

// A file that cannot be opened yields an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A private folder holding the program and its input, deleted with the object. The program looks
// for its basis file beside itself, so it is copied here and not run from where it was built.
class Installed {
 public:
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array. The
  // methane files are renamed to job.*, the base name that run passes.
  explicit Installed(bool with_basis) {
    char pattern[] = "/tmp/dftsetup_test_XXXXXX";
    m_dir = mkdtemp(pattern);
    fs::copy_file(DFTSETUP_PATH, m_dir + "/dftsetup");
    if (with_basis) fs::copy_file(BASIS_FILE, m_dir + "/DFT99.ovp");
    for (const char* suffix : {".ovarchive", ".ovinput"})
      fs::copy_file(std::string(TESTDATA) + "/methane" + suffix, m_dir + "/job" + suffix);
  }
  ~Installed() { fs::remove_all(m_dir); }
  const std::string& dir() const { return m_dir; }

  // The old record is removed first, so that one found afterwards belongs to this run. type stands
  // outside the quotes: when empty it adds no argument, and the program keeps the archive's own
  // basis type.
  ProbeRun run(const std::string& type = "") const {
    const std::string record = m_dir + "/status";
    std::remove(record.c_str());
    const std::string command = "ORVANE_STATUS_FILE='" + record + "' '" + m_dir + "/dftsetup' '" + m_dir + "/job' " +
                                type + " > '" + m_dir + "/out' 2> '" + m_dir + "/err'";
    // system returns a wait status, from which the exit code has to be extracted.
    const int raw = std::system(command.c_str());
    ProbeRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.record = ov::platform::read_status_file(record);
    r.out = slurp(m_dir + "/out");
    r.err = slurp(m_dir + "/err");
    return r;
  }

 private:
  std::string m_dir;
};

// Carbon has 1+1+3+1+3+5 = 14 functions, numbered 0 to 13, and each of the four hydrogens has 2,
// which makes 22. Atoms are numbered from 0 in these tables, and functions of one shell share
// their ib value.
TEST(DftsetupProbe, MethaneTables) {
  const Installed probe(true);
  const ProbeRun r = probe.run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string expected_head =
      "basis type DN*, 5 atoms, 22 basis functions in the archive\n"
      "elements 2\n"
      "  Z  1 H                ndim  5 npts 300 lmax 0\n"
      "  Z  6 C                ndim 10 npts 300 lmax 2\n"
      "basis functions 22\n"
      "     f  L  m ib atom\n"
      "     0  0  0  0    0\n"
      "     1  0  0  1    0\n"
      "     2  1  1  2    0\n"
      "     3  1 -1  2    0\n"
      "     4  1  0  2    0\n"
      "     5  0  0  3    0\n"
      "     6  1  1  4    0\n"
      "     7  1 -1  4    0\n"
      "     8  1  0  4    0\n"
      "     9  2  0  8    0\n"
      "    10  2  2  8    0\n"
      "    11  2 -2  8    0\n"
      "    12  2  1  8    0\n"
      "    13  2 -1  8    0\n"
      "    14  0  0  0    1\n"
      "    15  0  0  1    1\n";
  EXPECT_EQ(r.out.substr(0, expected_head.size()), expected_head);
  // The expansion goes one l beyond each element's lmax: carbon has l = 0..3, so 16 components,
  // and each hydrogen l = 0..1, so 4. That makes 16 + 4*4 = 32.
  EXPECT_NE(r.out.find("    21  0  0  1    4\nexpansion components 32\n"), std::string::npos) << r.out;
  // Carbon's l = 2 components in the expansion order, then hydrogen's first.
  EXPECT_NE(r.out.find("     4  2  0    0\n     5  2  1    0\n     6  2 -1    0\n     7  2  2    0\n"
                       "     8  2 -2    0\n"),
            std::string::npos);
  // Component 15 is carbon's last, and 16 starts the first hydrogen.
  EXPECT_NE(r.out.find("    15  3 -3    0\n    16  0  0    1\n"), std::string::npos);
  // The program runs the set-up twice and compares the printed tables, so a repeated call must not
  // add to or alter them.
  EXPECT_NE(r.out.find("    31  1  0    4\nsecond setdft: unchanged\n"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(DftsetupProbe, FailuresEndWithCodeTwo) {
  {
    // "DNP+" numbers 68 functions, the archive holds 22.
    const Installed probe(true);
    const ProbeRun r = probe.run("DNP+");
    EXPECT_EQ(r.status, 2);
    ASSERT_TRUE(r.record.has_value());
    EXPECT_EQ(*r.record, 0xA5000002u);
    const std::string line = "\n Error: setdft: Norbs=68 while nbasis=22 ... exit to system ...\n";
    // The message goes to both streams, but the reason line follows it on standard output only;
    // standard error must hold the message and nothing else.
    EXPECT_NE(r.out.find(line + "  Reason for exit: No Message Returned\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, line);
  }
  {
    // No basis file beside the program.
    const Installed probe(false);
    // The same input passes in MethaneTables, so the absent basis file is the only difference. The
    // expected message contains the temporary folder's path and is therefore built at run time.
    const ProbeRun r = probe.run();
    EXPECT_EQ(r.status, 2);
    ASSERT_TRUE(r.record.has_value());
    EXPECT_EQ(*r.record, 0xA5000002u);
    EXPECT_NE(r.err.find(" Error: cannot open " + probe.dir() + "/DFT99.ovp to read ... exit"), std::string::npos)
        << r.err;
  }
}

}  // namespace
