#include "outside/qvaux/qvaux.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/storage/storage_test_support.h"

using namespace ov::qvaux;
using ov::testing::read_file;
using ov::testing::write_file;

namespace {
class Qvaux : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovqvauxXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    base = T + "/QV5";
  }
  void TearDown() override {
    unsetenv("ORVANE_STANDIN_PROFILE");
    std::filesystem::remove_all(T);
  }
  std::string T, base;
};

TEST_F(Qvaux, WithoutAProfileItFailsAndSaysSo) {
  write_file(base + ".txt", "before\n");
  unsetenv("ORVANE_STANDIN_PROFILE");
  EXPECT_EQ(C_startDyncon(base, T + "/mol.orvane", 4), 0);
  C_setOutput(" Wall");
  C_setOutput(" Time\n");
  EXPECT_EQ(read_file(base + ".txt"), "before\n  Energy profile: outside library, not part of this build\n");
  C_flushOutput();
  EXPECT_EQ(read_file(base + ".txt"), "before\n  Energy profile: outside library, not part of this build\n Wall Time\n");
  EXPECT_FALSE(std::filesystem::exists(base + ".1.ovinput"));
}

TEST_F(Qvaux, ProfileSetsCopyTheJobFiles) {
  write_file(base + ".ovinput", "INPUT\n");
  write_file(base + ".ovarchive", "ARCHIVE\n");
  setenv("ORVANE_STANDIN_PROFILE", "3", 1);
  EXPECT_EQ(C_startDyncon(base, T + "/mol.orvane", 4), 1);
  for (int k = 1; k <= 3; ++k) {
    const std::string stem = base + "." + std::to_string(k) + ".";
    EXPECT_EQ(read_file(stem + "ovinput"), "INPUT\n");
    EXPECT_EQ(read_file(stem + "ovarchive"), "ARCHIVE\n");
    EXPECT_EQ(read_file(stem + "txt"), "profile point " + std::to_string(k) + " txt\n");
    EXPECT_EQ(read_file(stem + "ovproparc"), "profile point " + std::to_string(k) + " ovproparc\n");
  }
  EXPECT_FALSE(std::filesystem::exists(base + ".4.ovinput"));
  // A value that is no positive whole number asks for no profile.
  for (const char* v : {"x", "-2", "0", "3x"}) {
    setenv("ORVANE_STANDIN_PROFILE", v, 1);
    EXPECT_EQ(C_startDyncon(T + "/QV6", T + "/mol.orvane", 4), 0) << v;
  }
}
}  // namespace
