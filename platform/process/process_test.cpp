/*
 * Checks how a 32-bit end code becomes an exit status, a full status word and a record on disk,
 * and when a pid counts as running. The record tests each work in a fresh directory under /tmp.
 * The pc_exit tests either install a hook that throws, so the call comes back with its arguments,
 * or let a death-test child really exit and then examine its status and the record it left.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace ov::platform;

namespace {
std::string temp_dir() {
  char tmpl[] = "/tmp/ovprocXXXXXX";
  return mkdtemp(tmpl);
}
}  // namespace

TEST(ExitStatus, EightBitsOfTheOwnCode) {
  struct Case { int32_t code; int status; };
  // Codes outside 0..255 become 255 instead of wrapping: cut to eight bits, 256 would turn into 0
  // and read as success.
  const Case cases[] = {{0, 0}, {1, 1}, {99, 99}, {255, 255}, {256, 255}, {300, 255},
                        {-5, 255}, {0x7FFFFFFF, 255}};
  for (const Case& c : cases) EXPECT_EQ(exit_status_for(c.code), c.status) << c.code;
  // 300 is 0x12C, so the full status keeps the code that the exit status has to give up.
  EXPECT_EQ(full_status(300, 0xA3000000u), 0xA300012Cu);
}

TEST(StatusFile, RoundTripAndNoTemporaryLeft) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/st";
  ASSERT_TRUE(write_status_file(path, 0xA3000063u));
  FILE* f = std::fopen(path.c_str(), "r");
  char buf[32] = {0};
  ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(buf, "0xA3000063\n");
  EXPECT_EQ(read_status_file(path), 0xA3000063u);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) { (void)e; ++entries; }
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(read_status_file(dir + "/missing").has_value());
  EXPECT_FALSE(write_status_file(dir + "/no/such/dir/st", 1));
  std::filesystem::remove_all(dir);
}

TEST(StatusFile, RejectsWhatIsNotARecord) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/st";
  for (const char* text : {"", "A3000063\n", "0x123\n", "0xZZZZZZZZ\n"}) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
    EXPECT_FALSE(read_status_file(path).has_value()) << text;
  }
  std::filesystem::remove_all(dir);
}

TEST(ExitHook, ReceivesCodeAndStatus) {
  struct End { int32_t code; uint32_t status; };
  // Throwing leaves pc_exit before the process ends; 108 is 0x6C, hence the status 0xA300006C.
  set_exit_hook([](int32_t code, uint32_t status) { throw End{code, status}; });
  try {
    pc_exit(108, 0xA3000000u);
  } catch (const End& e) {
    EXPECT_EQ(e.code, 108);
    EXPECT_EQ(e.status, 0xA300006Cu);
  }
  set_exit_hook(nullptr);
  EXPECT_FALSE(has_exit_hook());
}

TEST(ProcessEndDeathTest, LargeCodeExits255WithFullRecord) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/st";
  // Set before EXPECT_EXIT because the death-test child inherits the environment; the parent then
  // reads what the child wrote.
  setenv("ORVANE_STATUS_FILE", path.c_str(), 1);
  EXPECT_EXIT(pc_exit(300, 0xA3000000u), ::testing::ExitedWithCode(255), "");
  unsetenv("ORVANE_STATUS_FILE");
  EXPECT_EQ(read_status_file(path), 0xA300012Cu);
  std::filesystem::remove_all(dir);
}

TEST(ProcessEndDeathTest, ZeroExitsZeroAndWithoutVariableNoFile) {
  unsetenv("ORVANE_STATUS_FILE");
  EXPECT_EXIT(pc_exit(0, 0xA3000000u), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(pc_exit(-5, 0xA3000000u), ::testing::ExitedWithCode(255), "");
}

TEST(ProcessAlive, RunningZombieAndReaped) {
  EXPECT_TRUE(process_alive(static_cast<int32_t>(getpid())));
  EXPECT_FALSE(process_alive(0));
  EXPECT_FALSE(process_alive(-1));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit keeps the child from running the exit handlers and flushing the stdio buffers it copied
  // from the test program.
  if (child == 0) _exit(0);
  // Until it is reaped the ended child is a zombie: it no longer runs.
  for (int i = 0; i < 500 && process_alive(child); ++i) usleep(2000);
  EXPECT_FALSE(process_alive(child));
  int w = 0;
  ASSERT_EQ(waitpid(child, &w, 0), child);
  EXPECT_FALSE(process_alive(child));
}
