/*
 * Checks the time formatting and clock readings by direct calls, and the whole program by running
 * its binary. The program tests give each run a temporary folder, write a job input there and then
 * compare three results: the exit status, the full status word in the status file and the text
 * output beside the input. The last test also runs the engine itself on independent inputs, so the
 * profile's energies are checked against a second calculation as well as stored reference values.
 */
#include "jobs/kinetra/kinetra.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "outside/qvaux/profile_test_support.h"

#include "platform/process/process.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

using namespace ov::kinetra;

TEST(Kinetra, TimeLinesSplitSecondsTruncating) {
  // 3600001 is 1000 hours and 1 second, which shows that three digits are a minimum width; -1 must
  // read as zero.
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {{3725, "001:02:05"}, {0, "000:00:00"}, {59, "000:00:59"}, {3599, "000:59:59"},
               {3600001, "1000:00:01"}, {-1, "000:00:00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRunTime(" Wall Time: %03d:%02d:%02d", c.seconds), std::string(" Wall Time: ") + c.text)
        << c.seconds;
    EXPECT_EQ(FormatRunTime(" CPU Time:  %03d:%02d:%02d", c.seconds), std::string(" CPU Time:  ") + c.text);
  }
}

TEST(Kinetra, OwnTimesAreSmallAndKnown) {
  const int64_t wall = WallSeconds(), cpu = CpuSeconds();
  EXPECT_GE(wall, 0);
  EXPECT_LT(wall, 3600);  // this test process started moments ago
  EXPECT_GE(cpu, 0);
  // The two clocks are read one after the other and truncated separately: wall read at 1.99 s
  // gives 1, CPU read just after at 2.00 s gives 2.
  EXPECT_LE(cpu, wall + 1);
}

namespace {
class KinetraProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovkinXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    // A process's exit status keeps only the low 8 bits, so 0xAB000001 arrives as 1; the tag can
    // be checked only through this file.
    setenv("ORVANE_STATUS_FILE", (T + "/status").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORVANE_STATUS_FILE");
    std::filesystem::remove_all(T);
  }
  int run(const std::string& args) {
    return ov::testing::run_command(std::string(KINETRA_PATH) + " " + args + " </dev/null").status;
  }
  std::string T;
};
}  // namespace

TEST_F(KinetraProgram, WithoutArgumentsItEndsWith1) {
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(ov::platform::read_status_file(T + "/status"), 1u);
}

TEST_F(KinetraProgram, AJobWithoutAProfileFailsWithTheTagAndItsTimes) {
  // The folder name holds a blank, which the argument below writes as '*'; finding the output
  // under this base proves that it was turned back.
  const std::string base = T + "/My Job/QV5";
  std::filesystem::create_directories(T + "/My Job");
  ov::testing::write_file(base + ".ovinput", "RHF STO-3G\nWater\n0 1\nO 0 0 0\nH 0 0.757 0.587\nH 0 -0.757 0.587\n"
                                             "ENDCART\n");
  EXPECT_EQ(run("'*PATH*" + T + "/My*Job/QV5?NAME?" + T + "/mol.orvane?PROD?4'"), 1);
  EXPECT_EQ(ov::platform::read_status_file(T + "/status"), 0xAB000001u);
  const std::string out = ov::testing::read_file(base + ".txt");
  // The first line made of a blank marks where the time block starts, so the text before it is the
  // library's own message.
  EXPECT_EQ(out.substr(0, out.find(" \n")),
            "  Energy profile: the job input has no DYNCON block: there is no coordinate to step\n");
  // The pattern stops before the last digit, so any run under ten seconds matches.
  EXPECT_NE(out.find(" \n Wall Time: 000:00:0"), std::string::npos) << out;
  EXPECT_NE(out.find("\n CPU Time:  000:00:0"), std::string::npos) << out;
  // The CPU line's newline is followed by the closing blank line, and nothing comes after that.
  EXPECT_EQ(out.substr(out.size() - 3), "\n \n");
  // No input for a first point may be left when the job is refused.
  EXPECT_FALSE(std::filesystem::exists(base + ".1.ovinput"));
  // A path too long to read whole is never used cut.
  EXPECT_EQ(run("'*PATH*/" + std::string(1100, 'p') + "'"), 1);
  EXPECT_EQ(ov::platform::read_status_file(T + "/status"), 0xAB000001u);
}

// The H-O-O-H dihedral of hydrogen peroxide at HF/STO-3G from 0 to 180
// degrees in 7 points: each point's engine run holds its dihedral, its
// energy is psi4's and that of a run of the engine on an input written by
// hand (another start) within 1e-6 hartree, and cis is the highest point.
TEST_F(KinetraProgram, TheHydrogenPeroxideDihedralProfile) {
  const std::string base = T + "/QV7";
  // The input is copied so that the point files and the output land in the temporary folder.
  ov::testing::write_file(base + ".ovinput", ov::testing::read_file(PROFILE_TESTDATA "/h2o2_profile.ovinput"));
  EXPECT_EQ(run("'*PATH*" + base + "?NAME?" + T + "/mol.orvane?PROD?4'"), 0);
  EXPECT_EQ(ov::platform::read_status_file(T + "/status"), 0xAB000000u);
  const std::string out = ov::testing::read_file(base + ".txt");
  EXPECT_NE(out.find("    dihedral 1-2-3-4 from 0.0000 to 180.0000 degrees in 7 points\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" \n Wall Time: 000:00:"), std::string::npos) << out;
  EXPECT_NE(out.find("\n CPU Time:  000:00:"), std::string::npos) << out;
  EXPECT_EQ(out.find("failed"), std::string::npos) << out;
  // The engine binary is expected in the same folder as kinetra.
  const std::string engine = std::filesystem::path(KINETRA_PATH).parent_path().string() + "/orbitalis";
  double highest = -1e9;
  int highestPoint = 0;
  for (int n = 1; n <= 7; ++n) {
    // Seven points over 180 degrees leave six steps of 30, so point 4 stands at 90.
    const double target = 30.0 * (n - 1);
    const std::string point = base + "." + std::to_string(n);
    const std::string archive = ov::testing::read_file(point + ".ovarchive");
    const double e = ov::testing::archive_energy(archive);
    EXPECT_NEAR(e, ov::testing::kPsi4H2o2Profile[n - 1], 1e-6) << n;
    EXPECT_NEAR(ov::testing::archive_dihedral(archive), target, 0.1) << n;
    char line[96];
    std::snprintf(line, sizeof line, "  %5d %11.4f  %16.8f   0xA3000000\n", n, target, e);
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
    if (e > highest) highest = e, highestPoint = n;
    // A separate constrained run from a start of its own (O-O 1.45, O-H 1.0).
    const double t = target * M_PI / 180;
    // The O-O bond lies on the z axis and the first H at angle 0 around it, so the last H's angle
    // around z is the dihedral: 90 degrees puts it at (0, 1, 1.2).
    std::snprintf(line, sizeof line, "H %.10f %.10f 1.2\n", std::cos(t), std::sin(t));
    const std::string own = T + "/own" + std::to_string(n);
    ov::testing::write_file(own + ".ovinput", "OPT CONSTRAIN RHF STO-3G\nH2O2\n0 1\nH 1.0 0 0.25\nO 0 0 0\nO 0 0 1.45\n" +
                                                  std::string(line) + "ENDCART\nCONSTRAINT\n1 2 3 4 " +
                                                  std::to_string(target) + "\nENDCON\n");
    // The variable set in SetUp is overridden for this command, which keeps the engine run away
    // from kinetra's status file.
    ASSERT_EQ(ov::testing::run_command("ORVANE_STATUS_FILE= '" + engine + "' '*PATH*" + own + "'").status, 0);
    EXPECT_NEAR(ov::testing::archive_energy(ov::testing::read_file(own + ".ovarchive")), e, 1e-6) << n;
  }
  EXPECT_EQ(highestPoint, 1);  // cis
}
