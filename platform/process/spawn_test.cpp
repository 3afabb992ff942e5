/*
 * Starts real programs with spawn_detached and compares what wait_child and terminate report with
 * what the kernel and the files show. The fixture gives each test its own directory and one status
 * path in it, used by both the spawning and the waiting call. Short scripts go through run_sh,
 * which does both at once; the other tests keep the child running so they can look at it under
 * /proc or end it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.h"

using namespace ov::platform;

namespace {
class Spawn : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovspawnXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
    status = T + "/exit0";
  }
  void TearDown() override { std::filesystem::remove_all(T); }
  ChildEnd run_sh(const std::string& script) {
    const Spawned s = spawn_detached("/bin/sh", {"-c", script}, status);
    EXPECT_GT(s.pid, 0);
    return wait_child(s.pid, status);
  }
  static std::string text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Field n (1-based) of /proc/<pid>/stat, counted after the program name.
  static long stat_field(int32_t pid, int n) {
    std::string s = text("/proc/" + std::to_string(pid) + "/stat");
    // The program name may itself hold blanks or parentheses, so the search is for the last ')'.
    // Two characters further on stands field 3, which is why the loop starts at 3; for n = 6 it
    // reads four words and keeps the fourth.
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::string f;
    for (int i = 3; i <= n; ++i) rest >> f;
    return std::stol(f);
  }
  std::string T, status;
};
}  // namespace

TEST_F(Spawn, HowTheChildEndedGivesTheCode) {
  struct Case {
    const char* script;
    uint32_t code;
    int signal;
    bool record;
  };
  // Without a record a signal gives 0x80 plus its number, so 15 becomes 0x8F. With one, the
  // record's number wins: 0x00003039 is 12345. The doubled backslash leaves \n for the shell's
  // printf to turn into the line end.
  const Case cases[] = {
      {"exit 0", 0, 0, false},
      {"exit 7", 7, 0, false},
      {"kill -9 $$", 0x89, 9, false},
      {"kill -15 $$", 0x8F, 15, false},
      {"printf '0xA3000009\\n' > \"$ORVANE_STATUS_FILE\"; exit 9", 0xA3000009, 0, true},
      // The record holds the code even when the process then dies.
      {"printf '0x00003039\\n' > \"$ORVANE_STATUS_FILE\"; kill -9 $$", 12345, 9, true},
  };
  for (const Case& c : cases) {
    const ChildEnd e = run_sh(c.script);
    EXPECT_TRUE(e.waited) << c.script;
    EXPECT_EQ(e.code, c.code) << c.script;
    EXPECT_EQ(e.signal, c.signal) << c.script;
    EXPECT_EQ(e.record, c.record) << c.script;
    EXPECT_FALSE(std::filesystem::exists(status)) << c.script;  // read, then deleted
  }
}

TEST_F(Spawn, AMissingProgramGivesItsErrno) {
  const Spawned s = spawn_detached(T + "/no such program", {"x"}, status);
  EXPECT_EQ(s.pid, -1);
  EXPECT_EQ(s.error, ENOENT);
  // wait4 refuses a pid that is not a child of the caller, so waited stays false.
  EXPECT_EQ(wait_child(getpid() + 100000, status).waited, false);
}

TEST_F(Spawn, TheStatusFileReplacesTheCallersOwn) {
  setenv("ORVANE_STATUS_FILE", (T + "/mine").c_str(), 1);
  // The count of 1 shows that the caller's entry was dropped, not merely joined by a second one.
  // With -c and no further arguments $0 is the shell's own argv[0] and $1 is empty.
  const ChildEnd e = run_sh("env | grep -c '^ORVANE_STATUS_FILE=' > " + T + "/count; printf %s \"$ORVANE_STATUS_FILE\" > " +
                            T + "/value; printf %s \"$0$1\" > " + T + "/args");
  unsetenv("ORVANE_STATUS_FILE");
  EXPECT_EQ(e.code, 0u);
  EXPECT_EQ(text(T + "/count"), "1\n");
  EXPECT_EQ(text(T + "/value"), status);
  EXPECT_EQ(text(T + "/args"), "/bin/sh");  // argv[0] is the program path
}

TEST_F(Spawn, DetachedAtIdlePriorityWithOnlyTheStandardStreams) {
  // A descriptor left open without close-on-exec must not reach the child.
  const int leak = dup(1);
  ASSERT_GE(leak, 3);
  const Spawned s = spawn_detached("/bin/sleep", {"30"}, status);
  close(leak);
  ASSERT_GT(s.pid, 0);
  std::vector<std::string> fds;
  // A program may hold further descriptors for a moment while it loads, so the list is taken again
  // up to 200 times, 10 ms apart.
  for (int i = 0; i < 200 && fds.size() != 3; ++i) {
    usleep(10000);
    fds.clear();
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(s.pid) + "/fd"))
      fds.push_back(e.path().filename());
  }
  // A directory iterator promises no order.
  std::sort(fds.begin(), fds.end());
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  for (int fd = 0; fd < 3; ++fd)
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(s.pid) + "/fd/" + std::to_string(fd)),
              "/dev/null");
  EXPECT_EQ(stat_field(s.pid, 6), s.pid);  // session id
  EXPECT_EQ(stat_field(s.pid, 19), 19);    // nice
  // Ended as from the monitor: the record carries the code.
  EXPECT_TRUE(terminate(s.pid, 12345));
  // The child was killed, yet the code is 12345: terminate found the status path in the child's
  // environment and wrote the record that wait_child reads here.
  const ChildEnd e = wait_child(s.pid, status);
  EXPECT_EQ(e.code, 12345u);
  EXPECT_EQ(e.signal, SIGKILL);
  EXPECT_TRUE(e.record);
}

TEST_F(Spawn, CpuTimeIsUserPlusSystem) {
  // process_time counts user and system time together, so the loop burns 0.3 s of CPU however busy
  // the machine is.
  const Spawned s = spawn_detached("/usr/bin/python3", {"-c", "import time\nwhile time.process_time() < 0.3: pass"},
                                   status);
  ASSERT_GT(s.pid, 0);
  const ChildEnd e = wait_child(s.pid, status);
  EXPECT_EQ(e.code, 0u);
  EXPECT_GE(e.cpu_ms, 300);
  // Catches a wrong unit: 0.3 s counted in microseconds would be 300000.
  EXPECT_LT(e.cpu_ms, 5000);
}

TEST_F(Spawn, TerminateWithoutAStatusFileOnlyKills) {
  // Forked by hand because spawn_detached puts the variable into each child's environment.
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("ORVANE_STATUS_FILE");
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Leaves time for the exec; until then /proc still shows the environment the test program was
  // started with.
  usleep(50000);
  EXPECT_TRUE(terminate(pid, 12345));
  int w = 0;
  ASSERT_EQ(waitpid(pid, &w, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL);
  EXPECT_TRUE(std::filesystem::is_empty(T));
  EXPECT_FALSE(terminate(0, 1));
}
