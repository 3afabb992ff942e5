#include "platform/paths/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

TEST(InstallDir, IsTheDirectoryOfTheRunningProgram) {
  const std::string dir = ov::platform::install_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  char exe[PATH_MAX] = {0};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(ov::platform::join_path(dir, "paths_test"), std::string(exe));
}

TEST(JoinPath, UsesOneSlash) {
  EXPECT_EQ(ov::platform::join_path("/a/b", "c"), "/a/b/c");
  EXPECT_EQ(ov::platform::join_path("/a/b/", "c"), "/a/b/c");
  EXPECT_EQ(ov::platform::join_path("", "c"), "c");
}
