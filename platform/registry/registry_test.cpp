/*
 * Exercises the store through its public functions and compares the file's exact text where the
 * form matters. The fixture points XDG_CONFIG_HOME at a fresh directory, so registry_file leads
 * there and the user's own store is left alone. The last two tests fork writers to check the lock
 * and the rename between processes; reap turns the end of each into one number.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace reg = ov::platform::registry;
namespace fs = std::filesystem;

namespace {
// Key paths are written unescaped, so the blank, the backquote and the single backslashes stand in
// the header as they are.
const std::string kKey = "Software\\Calverin\\Orvane `Zenith\\Parameters";

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovregXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
  }
  void TearDown() override {
    // The hook belongs to the whole process and would otherwise still be called by the writes of a
    // later test.
    reg::set_before_rename_hook(nullptr);
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(m_dir);
  }
  std::string file_text() {
    std::ifstream in(reg::registry_file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string m_dir;
};

// Exit codes and signals stay apart: exit 3 gives 3, SIGKILL gives 109, and a failed wait gives
// -1.
int reap(pid_t pid) {
  int w = 0;
  if (waitpid(pid, &w, 0) != pid) return -1;
  return WIFEXITED(w) ? WEXITSTATUS(w) : 100 + WTERMSIG(w);
}
}  // namespace

TEST_F(Registry, DwordRoundTripAndFileForm) {
  EXPECT_EQ(reg::registry_file(), m_dir + "/orvane/registry.ini");
  EXPECT_FALSE(reg::read_dword(kKey, "MaxJobs").has_value());  // no file
  ASSERT_TRUE(reg::write_dword(kKey, "MaxJobs", 3));
  EXPECT_EQ(reg::read_dword(kKey, "MaxJobs"), 3u);
  EXPECT_EQ(file_text(), "[" + kKey + "]\nMaxJobs=dword:00000003\n");
  EXPECT_EQ(fs::status(reg::registry_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(reg::write_dword(kKey, "JobMemory", 0xFFFFFFFFu));
  ASSERT_TRUE(reg::write_dword(kKey, "maxjobs", 1));  // names ignore case, the stored one stays
  ASSERT_TRUE(reg::write_dword("Software\\Calverin\\Other\\Parameters", "MaxJobs", 7));
  EXPECT_EQ(reg::read_dword(kKey, "MAXJOBS"), 1u);
  EXPECT_EQ(reg::read_dword(kKey, "JobMemory"), 0xFFFFFFFFu);
  EXPECT_EQ(reg::read_dword("Software\\Calverin\\Other\\Parameters", "MaxJobs"), 7u);
  // JobMemory went in directly below MaxJobs; the second key got its own section after a blank
  // line.
  EXPECT_EQ(file_text(), "[" + kKey + "]\nMaxJobs=dword:00000001\nJobMemory=dword:ffffffff\n\n"
                         "[Software\\Calverin\\Other\\Parameters]\nMaxJobs=dword:00000007\n");
  // Missing key, missing value, the other kind of value.
  EXPECT_FALSE(reg::read_dword("Software\\Calverin\\None\\Parameters", "MaxJobs").has_value());
  EXPECT_FALSE(reg::read_dword(kKey, "JobDisk").has_value());
  EXPECT_FALSE(reg::read_text(kKey, "MaxJobs").has_value());
}

TEST_F(Registry, TextsAndHandWrittenFiles) {
  fs::create_directories(m_dir + "/orvane");
  // Has a line that is no value, CRLF ends and a number of one digit. "xyz" is not hexadecimal and
  // 123456789 has nine digits, so both must read as nothing.
  std::ofstream(reg::registry_file()) << "; kept\r\n[" << kKey << "]\r\nMaxJobs=dword:2\r\nOdd=dword:xyz\r\n"
                                      << "Long=dword:123456789\r\n\r\n[Next]\r\nA=sz:b\r\n";
  EXPECT_EQ(reg::read_dword(kKey, "MaxJobs"), 2u);
  EXPECT_FALSE(reg::read_dword(kKey, "Odd").has_value());
  EXPECT_FALSE(reg::read_dword(kKey, "Long").has_value());
  EXPECT_EQ(reg::read_text("next", "a"), "b");
  // Holds each character that escape changes, and a '=' and brackets, which must not be taken for
  // a separator or a header.
  const std::string tricky = "C:\\a b\nline two\r=[x]";
  ASSERT_TRUE(reg::write_text(kKey, "Folder", tricky));
  EXPECT_EQ(reg::read_text(kKey, "Folder"), tricky);
  EXPECT_EQ(reg::read_dword(kKey, "MaxJobs"), 2u);
  EXPECT_EQ(reg::read_text("next", "a"), "b");
  // The write changed the CRLF to LF, so the line is now seven characters long.
  EXPECT_EQ(file_text().substr(0, 7), "; kept\n");  // lines it does not know stay
  // Each pair breaks one rule for keys or names, so the write is refused.
  for (const auto& [key, name] : {std::pair<std::string, std::string>{"", "A"}, {"K]", "A"}, {"K\n", "A"},
                                  {kKey, ""}, {kKey, "a=b"}, {kKey, "[x"}, {kKey, "a\nb"}})
    EXPECT_FALSE(reg::write_dword(key, name, 1)) << key << " " << name;
}

TEST_F(Registry, ConfigFolderFallsBackToHome) {
  const char* home = std::getenv("HOME");
  // Copied because the setenv below may invalidate the pointer from getenv.
  const std::string saved = home ? home : "";
  setenv("HOME", m_dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
  EXPECT_EQ(reg::registry_file(), m_dir + "/.config/orvane/registry.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(reg::registry_file(), m_dir + "/.config/orvane/registry.ini");
  // Neither .config nor orvane exists yet, so this write has to create both.
  ASSERT_TRUE(reg::write_dword(kKey, "MaxJobs", 5));
  EXPECT_EQ(reg::read_dword(kKey, "MaxJobs"), 5u);
  setenv("HOME", saved.c_str(), 1);
}

TEST_F(Registry, TwoWritersAtOnceKeepBothValues) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  auto writer = [&](const char* name) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      // Nothing is ever sent: read returns 0 once the last write end of the pipe is closed, which
      // lets both children start together.
      if (read(gate[0], &c, 1) != 0) _exit(3);
      // Each write reads the file again and replaces it whole. Without the lock one child could
      // put back a file that lacks the other's latest number.
      for (uint32_t i = 1; i <= 20; ++i)
        if (!reg::write_dword(kKey, name, i)) _exit(1);
      _exit(0);
    }
    return pid;
  };
  const pid_t a = writer("First");
  const pid_t b = writer("Second");
  close(gate[0]);
  // This is the last open write end, as each child closes its own copy; without it both would wait
  // forever.
  close(gate[1]);
  EXPECT_EQ(reap(a), 0);
  EXPECT_EQ(reap(b), 0);
  EXPECT_EQ(reg::read_dword(kKey, "First"), 20u);
  EXPECT_EQ(reg::read_dword(kKey, "Second"), 20u);
}

TEST_F(Registry, WriterKilledBeforeItsRenameLeavesTheOldFile) {
  ASSERT_TRUE(reg::write_dword(kKey, "MaxJobs", 3));
  const std::string before = file_text();
  const pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so only the child has it. It strikes when the temporary file is complete
    // but not yet renamed, and the _exit below is not reached.
    reg::set_before_rename_hook([] { raise(SIGKILL); });
    reg::write_dword(kKey, "MaxJobs", 9);
    _exit(0);
  }
  EXPECT_EQ(reap(pid), 100 + SIGKILL);
  EXPECT_EQ(file_text(), before);
  EXPECT_EQ(reg::read_dword(kKey, "MaxJobs"), 3u);
  // Its lock went with it: the next writer goes ahead.
  ASSERT_TRUE(reg::write_dword(kKey, "MaxJobs", 4));
  EXPECT_EQ(reg::read_dword(kKey, "MaxJobs"), 4u);
}
