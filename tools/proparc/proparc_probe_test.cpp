// Whole-program runs of the proparc probe on committed archives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "utils/test_support.h"

namespace {

namespace fs = std::filesystem;
using ov::testing::run_command;

// Runs the proparc probe as a separate process and checks its exit status, its printed lines and
// the bytes it leaves in the archive. The fixture class gives each test its own temporary
// directory, into which job_copy places a committed archive, so that --set rewrites the copy and
// not the fixture. The job name holds a blank, which the probe has to carry through its job
// command line as '*'.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProparcProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template must be a writable array. A failure
    // here is fatal and keeps the test body from building paths on an empty m_dir.
    char tmpl[] = "/tmp/proparc_probe.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { fs::remove_all(m_dir); }
  // A copy of a fixture as the property archive of a job base with a blank.
  std::string job_copy(const std::string& fixture) const {
    const std::string archive = m_dir + "/QV 1.ovproparc";
    // copy_file throws when the target exists, so a test can call job_copy only once.
    fs::copy_file(std::string(TESTDATA) + "/" + fixture, archive);
    return archive;
  }
  // Keeps the blank in "QV 1" from splitting the path into two shell arguments. A path that itself
  // holds a single quote would break this.
  static std::string quoted(const std::string& s) { return "'" + s + "'"; }

  std::string m_dir;
};

TEST_F(ProparcProbe, PrintsTheScalarOfTheArchive) {
  const std::string archive = job_copy("energy.ovproparc");
  const auto r = run_command(std::string(PROPARC_PATH) + " " + quoted(archive));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"1 ENERGY 1 1 -76.0107465"}));
  // The job base names the same archive.
  const auto b = run_command(std::string(PROPARC_PATH) + " " + quoted(m_dir + "/QV 1"));
  EXPECT_EQ(b.lines, r.lines);
}

TEST_F(ProparcProbe, SetWritesTheArchiveBack) {
  const std::string archive = job_copy("energy.ovproparc");
  const auto r = run_command(std::string(PROPARC_PATH) + " " + quoted(archive) + " --set X 1");
  ASSERT_EQ(r.status, 0);
  char energy[32];
  // '#' keeps trailing zeros and 15 is the field width: ten characters of number get five blanks
  // in front.
  std::snprintf(energy, sizeof energy, "%#15.8G", -76.0107465);
  EXPECT_EQ(read_all(archive), "  Orvane Properties Archive 6.0.12\n    \nPROP  VALUE ENERGY = " + std::string(energy) +
                                   "\nPROP  VALUE X =       1.0000000\n");
  // -76.0107465 is stored just below the decimal halfway point, so eight
  // significant digits round down.
  EXPECT_EQ(std::string(energy), "     -76.010746");
  const auto again = run_command(std::string(PROPARC_PATH) + " " + quoted(archive));
  EXPECT_EQ(again.lines, (std::vector<std::string>{"1 ENERGY 1 1 -76.010746", "1 X 1 1 1"}));
}

TEST_F(ProparcProbe, EveryFormOfTheWaterArchive) {
  const std::string archive = job_copy("water.ovproparc");
  const auto r = run_command(std::string(PROPARC_PATH) + " " + quoted(archive));
  EXPECT_EQ(r.status, 0);
  // VIBFREQ declares 3 rows of 10, yet its line stops at six numbers, the probe's limit per
  // property.
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "1 ENERGY 1 1 -76.010746",
                         "6 METHOD 1 1 \"RHF/6-31G*\"",
                         "2 CHARGES 3 1 -0.8654321 0.432716 0.432716",
                         "3 ORDER 2 1 0.9512 0.9512",
                         "7 LABELS 3 1 \"O1\" \"H2\" \"H3\"",
                         "20 MULLIKEN 3 1 -0.654321 0.3271605 0.3271605",
                         "20 DIPOLE 1 3 0 0 2.1234",
                         "21 VIBFREQ 3 10 1826.8 0 0 -0.07 0 0.43",
                     }));
  // The fixture is the writer's own output: read and written back, only the
  // header (one more blank) and the added property change.
  const std::string before = read_all(archive);
  ASSERT_EQ(run_command(std::string(PROPARC_PATH) + " " + quoted(archive) + " --set X 1").status, 0);
  EXPECT_EQ(read_all(archive), " " + before + "PROP  VALUE X =       1.0000000\n");
}

TEST_F(ProparcProbe, RefusesBadArgumentsAndMissingFiles) {
  const std::string tool = PROPARC_PATH;
  EXPECT_EQ(run_command(tool + " 2>/dev/null").status, 2);
  EXPECT_EQ(run_command(tool + " " + quoted(m_dir + "/none.ovproparc") + " 2>/dev/null").status, 1);
  const std::string archive = job_copy("energy.ovproparc");
  EXPECT_EQ(run_command(tool + " " + quoted(archive) + " --set X abc 2>/dev/null").status, 2);
  EXPECT_EQ(run_command(tool + " " + quoted(archive) + " --put X 1 2>/dev/null").status, 2);
  // The '?' is refused before the probe looks for the archive, so the status is 2 and not the 1 of
  // a missing file.
  EXPECT_EQ(run_command(tool + " '" + m_dir + "/a?b' 2>/dev/null").status, 2);
}

}  // namespace
