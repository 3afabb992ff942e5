#include "jobs/kinetra/kinetra.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/process/process.h"
#include "platform/storage/storage_test_support.h"
#include "utils/test_support.h"

using namespace ov::kinetra;

TEST(Kinetra, TimeLinesSplitSecondsTruncating) {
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
  EXPECT_LE(cpu, wall + 1);
}

namespace {
class KinetraProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovkinXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    setenv("ORVANE_STATUS_FILE", (T + "/status").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORVANE_STATUS_FILE");
    unsetenv("ORVANE_STANDIN_PROFILE");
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

TEST_F(KinetraProgram, TheProfileStatusTravelsWithTheTag) {
  const std::string base = T + "/My Job/QV5";
  ov::testing::write_file(base + ".ovinput", "OPT\n");
  // Without the library's profile: failure, and the time lines all the same.
  EXPECT_EQ(run("'*PATH*" + T + "/My*Job/QV5?NAME?" + T + "/mol.orvane?PROD?4'"), 1);
  EXPECT_EQ(ov::platform::read_status_file(T + "/status"), 0xAB000001u);
  const std::string out = ov::testing::read_file(base + ".txt");
  EXPECT_EQ(out.substr(0, out.find(" \n")), "  Energy profile: outside library, not part of this build\n");
  EXPECT_NE(out.find(" \n Wall Time: 000:00:0"), std::string::npos) << out;
  EXPECT_NE(out.find("\n CPU Time:  000:00:0"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 3), "\n \n");
  setenv("ORVANE_STANDIN_PROFILE", "2", 1);
  EXPECT_EQ(run("'*PATH*" + T + "/My*Job/QV5?NAME?" + T + "/mol.orvane?PROD?4'"), 0);
  EXPECT_EQ(ov::platform::read_status_file(T + "/status"), 0xAB000000u);
  EXPECT_EQ(ov::testing::read_file(base + ".2.ovinput"), "OPT\n");
  // A path too long to read whole is never used cut.
  EXPECT_EQ(run("'*PATH*/" + std::string(1100, 'p') + "'"), 1);
  EXPECT_EQ(ov::platform::read_status_file(T + "/status"), 0xAB000001u);
}
