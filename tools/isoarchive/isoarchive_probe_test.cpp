/*
 * Runs the built isoarchive program on copies of stored jobs and searches its standard output for
 * expected fragments. The helper makes a temporary directory, runs the program there, and hands
 * back the text and the exit status. The tests match pieces rather than the whole output, so lines
 * they do not name can change without a failure.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Runs the probe on a copy of a fixture; its output and exit status.
std::string probe(const std::string& fixture, int* status) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/isoarchive_test_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  // Just these two are copied, so the program runs without a BASE.ovproparc.
  for (const char* suffix : {".ovarchive", ".ovinput"})
    std::filesystem::copy_file(std::string(TESTDATA) + "/" + fixture + suffix, dir + "/job" + suffix);
  const std::string command = std::string(ISOARCHIVE_PATH) + " " + dir + "/job";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Reads to end of file before pclose, so a long output cannot fill the pipe and stall the
  // program.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int raw = pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Comes after pclose, when the program has ended and no longer needs its input.
  std::filesystem::remove_all(dir);
  return out;
}

// Water has 8 + 1 + 1 = 10 electrons, so 5 alpha orbitals are filled; the closed shell is reported
// with 0 beta electrons.
TEST(IsoarchiveProbe, Water) {
  int status = -1;
  const std::string out = probe("water", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("atoms 3 functions 7 shells 4 primitives 12 orbitals 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha electrons 5 beta electrons 0\ncore charges 8 1 1\nlargest replaced Z 0\n"),
            std::string::npos);
  // psi4's total density, P(1,1) and P(2,1) (testdata/psi4_densities.txt).
  EXPECT_NE(out.find("density total (28)\n  2.10629"), std::string::npos) << out;
  // Orbital 3 after the phase rule.
  EXPECT_NE(out.find("\n  0.00000000e+00 0.00000000e+00 0.00000000e+00 6.06561005e-01 0.00000000e+00 "
                     "4.45108801e-01 -4.45108801e-01\n"),
            std::string::npos)
      << out;
}

TEST(IsoarchiveProbe, MethylAndAmmonia) {
  int status = -1;
  std::string out = probe("methyl", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("open shell 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha electrons 5 beta electrons 4\n"), std::string::npos);
  // An open shell carries four densities, each a packed triangle of 8*9/2 = 36 numbers.
  for (const char* name : {"alpha", "beta", "total", "spin"})
    EXPECT_NE(out.find(std::string("density ") + name + " (36)"), std::string::npos) << name;
  EXPECT_NE(out.find("beta orbitals"), std::string::npos);
  out = probe("ammonia", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("atoms 4 functions 8"), std::string::npos) << out;
  EXPECT_NE(out.find("alpha electrons 5 "), std::string::npos);
}

}  // namespace
